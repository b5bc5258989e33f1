#pragma once
// "Export action...": what the export of the current action writes (animated GIF, animated
// WebP or a PNG sprite sheet with its JSON), at which magnification, delay and sheet columns.
// The save dialog that follows asks where; ExportAction writes it.
#include <QDialog>
#include <QString>

#include "Writers/ActionExport.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace kestrova::app {

struct ExportChoices {
    ExportFormat Format = ExportFormat::Gif;
    int Magnify = 1;  // 1, 2 or 4
    int DelayMs = 100;
    int Columns = 0;  // sprite sheets; 0 puts every frame in one row
};

// "gif", "webp" or "png".
QString ExportExtension(ExportFormat format);
// The save dialog's filter for the format, as in "Animated GIF (*.gif)".
QString ExportNameFilter(ExportFormat format);
// `fileName` with the format's extension appended unless it already ends in it (any case), so
// that the file written is of the format chosen.
QString WithExportExtension(const QString& fileName, ExportFormat format);

class ExportDialog : public QDialog {
public:
    // Exports `action` of `unit`.
    ExportDialog(const QString& unit, const QString& action, const ExportChoices& initial, QWidget* parent = nullptr);

    ExportChoices Choices() const;

    // The controls, for the tests.
    QLabel* UnitLabel() const { return UnitName; }
    QLabel* ActionLabel() const { return ActionName; }
    QComboBox* FormatBox() const { return FormatSelector; }
    QComboBox* MagnifyBox() const { return MagnifySelector; }
    QSpinBox* DelayBox() const { return DelayField; }
    QSpinBox* ColumnsBox() const { return ColumnsField; }

private:
    void ShowFormat();

    QLabel* UnitName = nullptr;
    QLabel* ActionName = nullptr;
    QComboBox* FormatSelector = nullptr;
    QComboBox* MagnifySelector = nullptr;
    QSpinBox* DelayField = nullptr;
    QSpinBox* ColumnsField = nullptr;
};

}  // namespace kestrova::app
