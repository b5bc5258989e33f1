#pragma once
// "Check unit...": the report of the unit check in a read-only text view whose text can be
// selected and copied, with a Copy button for the whole of it.
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kestrova::app {

class UnitCheckDialog : public QDialog {
public:
    // `checked` says what was checked against what, above the report.
    UnitCheckDialog(const QString& unit, const QString& checked, const QString& report, QWidget* parent = nullptr);

    // The components, for the tests.
    QLabel* CheckedLabel() const { return Checked; }
    QPlainTextEdit* ReportView() const { return Report; }
    QPushButton* CopyButton() const { return Copy; }
    QPushButton* CloseButton() const { return CloseAction; }

private:
    QLabel* Checked = nullptr;
    QPlainTextEdit* Report = nullptr;
    QPushButton* Copy = nullptr;
    QPushButton* CloseAction = nullptr;
    QString ReportText;
};

}  // namespace kestrova::app
