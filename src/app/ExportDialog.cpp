#include "ExportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <array>

#include "FormMain/ActionLoop.h"

namespace kestrova::app {
namespace {

struct FormatEntry {
    ExportFormat Format;
    const char* Label;
    const char* Extension;
};

constexpr std::array<FormatEntry, 3> Formats{{
    {ExportFormat::Gif, "Animated GIF", "gif"},
    {ExportFormat::WebP, "Animated WebP", "webp"},
    {ExportFormat::Sheet, "PNG sprite sheet and JSON", "png"},
}};

constexpr std::array<int, 3> Magnifications{1, 2, 4};

const FormatEntry& EntryOf(ExportFormat format) {
    for (const FormatEntry& entry : Formats)
        if (entry.Format == format) return entry;
    return Formats.front();
}

}  // namespace

QString ExportExtension(ExportFormat format) { return QString::fromLatin1(EntryOf(format).Extension); }

QString ExportNameFilter(ExportFormat format) {
    const FormatEntry& entry = EntryOf(format);
    return QStringLiteral("%1 (*.%2)").arg(QString::fromLatin1(entry.Label), QString::fromLatin1(entry.Extension));
}

QString WithExportExtension(const QString& fileName, ExportFormat format) {
    const QString suffix = QLatin1Char('.') + ExportExtension(format);
    return fileName.endsWith(suffix, Qt::CaseInsensitive) ? fileName : fileName + suffix;
}

ExportDialog::ExportDialog(const QString& unit, const QString& action, const ExportChoices& initial, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Export action"));
    auto* form = new QFormLayout(this);
    UnitName = new QLabel(unit);
    UnitName->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Unit:"), UnitName);
    ActionName = new QLabel(action);
    ActionName->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Action:"), ActionName);

    FormatSelector = new QComboBox;
    for (const FormatEntry& entry : Formats)
        FormatSelector->addItem(ExportNameFilter(entry.Format), static_cast<int>(entry.Format));
    FormatSelector->setCurrentIndex(FormatSelector->findData(static_cast<int>(initial.Format)));
    form->addRow(QStringLiteral("Format:"), FormatSelector);

    MagnifySelector = new QComboBox;
    for (int m : Magnifications) MagnifySelector->addItem(QStringLiteral("%1x").arg(m), m);
    MagnifySelector->setCurrentIndex(std::max(0, MagnifySelector->findData(initial.Magnify)));
    form->addRow(QStringLiteral("Magnification:"), MagnifySelector);

    DelayField = new QSpinBox;
    DelayField->setRange(MinExportDelay, MaxExportDelay);
    DelayField->setSuffix(QStringLiteral(" ms"));
    DelayField->setValue(initial.DelayMs);
    DelayField->setToolTip(QStringLiteral("Milliseconds per frame"));
    form->addRow(QStringLiteral("Delay:"), DelayField);

    ColumnsField = new QSpinBox;
    ColumnsField->setRange(0, static_cast<int>(MaxLoopFrames));
    ColumnsField->setSpecialValueText(QStringLiteral("One row"));
    ColumnsField->setValue(initial.Columns);
    ColumnsField->setToolTip(QStringLiteral("Sprite sheet cells per row"));
    form->addRow(QStringLiteral("Columns:"), ColumnsField);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* exportButton = buttons->addButton(QStringLiteral("Export..."), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    exportButton->setDefault(true);  // once in the dialog, or the dialog picks its own

    connect(FormatSelector, &QComboBox::currentIndexChanged, this, [this] { ShowFormat(); });
    ShowFormat();
}

ExportChoices ExportDialog::Choices() const {
    ExportChoices choices;
    choices.Format = static_cast<ExportFormat>(FormatSelector->currentData().toInt());
    choices.Magnify = MagnifySelector->currentData().toInt();
    choices.DelayMs = DelayField->value();
    choices.Columns = ColumnsField->value();
    return choices;
}

// Columns are the sprite sheet's alone.
void ExportDialog::ShowFormat() {
    ColumnsField->setEnabled(static_cast<ExportFormat>(FormatSelector->currentData().toInt()) == ExportFormat::Sheet);
}

}  // namespace kestrova::app
