/*
 * Builds the whole dialog in the constructor: the `checked` text as a selectable label, the report
 * in a read-only, unwrapped, fixed-width view, and a row with Close and Copy. Copy puts
 * ReportText, the string kept from construction, on the clipboard; Close reaches reject() through
 * the box's rejected signal.
 */
#include "UnitCheckDialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::app {

UnitCheckDialog::UnitCheckDialog(const QString& unit, const QString& checked, const QString& report, QWidget* parent)
    : QDialog(parent), ReportText(report) {
    setWindowTitle(QStringLiteral("Check unit: %1").arg(unit));
    auto* layout = new QVBoxLayout(this);

    Checked = new QLabel(checked);
    // Plain text, so characters in `checked` that look like markup show as typed.
    Checked->setTextFormat(Qt::PlainText);
    Checked->setWordWrap(true);
    Checked->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Checked);

    // The report's lines stay whole and aligned, as the command line prints them.
    Report = new QPlainTextEdit;
    Report->setReadOnly(true);
    Report->setLineWrapMode(QPlainTextEdit::NoWrap);
    Report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Report->setPlainText(report);
    // Stretch 1 gives the report all the height the dialog gains when resized.
    layout->addWidget(Report, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    CloseAction = buttons->button(QDialogButtonBox::Close);
    Copy = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    // Otherwise Copy, once it has focus, could take the Enter key away from Close.
    Copy->setAutoDefault(false);
    Copy->setToolTip(QStringLiteral("Copy the whole report"));
    connect(Copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(ReportText); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    CloseAction->setDefault(true);  // once in the dialog, or the dialog picks its own

    resize(600, 400);
}

}  // namespace kestrova::app
