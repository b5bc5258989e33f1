/*
 * Shows every kind of box through RunBox, a modal QMessageBox with an OK button whose plain text
 * comes from BoxText. The default error box alone counts its open instances, so that errors raised
 * while boxes are nested can fall back to stderr.
 */
#include "MessageBoxes.h"

#include <QMessageBox>
#include <cstdio>

#include "Platform/MessageBox.h"

namespace kestrova::app {
namespace {

// Only ShowDefaultErrorBox raises or lowers this count; boxes of the other kinds are never
// counted.
int OpenBoxes = 0;

void RunBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text) {
    QMessageBox box(icon, QString::fromStdString(caption), BoxText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QMessageBox::Icon IconOf(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::Information: return QMessageBox::Information;
        case MessageBoxKind::Warning: return QMessageBox::Warning;
        case MessageBoxKind::Error: return QMessageBox::Critical;
        case MessageBoxKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QString BoxText(const std::string& text) {
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // CR LF is replaced before a lone CR; in the other order, each "\r\n" would become two line
    // breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

void ShowPlainBox(const std::string& caption, const std::string& text) {
    RunBox(QMessageBox::NoIcon, caption, text);
}

void ShowWarningBox(const std::string& caption, const std::string& text) {
    RunBox(QMessageBox::Warning, caption, text);
}

void ShowDefaultErrorBox(const std::string& text) {
    // At the limit the text goes to stderr behind the title, as "Kestrova: <text>", and no box
    // opens.
    if (OpenBoxes >= MaxOpenErrorBoxes) {
        std::fprintf(stderr, "%s: %s\n", ApplicationTitle, text.c_str());
        return;
    }
    ++OpenBoxes;
    // The destructor lowers the count when RunBox returns and also when it leaves by an exception,
    // so the count cannot stay raised.
    struct Closed {
        ~Closed() { --OpenBoxes; }
    } closed;
    RunBox(QMessageBox::Critical, ApplicationTitle, text);
}

int OpenErrorBoxes() { return OpenBoxes; }

void InstallMessageBoxHook() {
    SetMessageBoxHook([](const std::string& caption, const std::string& text, MessageBoxKind kind) {
        RunBox(IconOf(kind), caption, text);
    });
}

}  // namespace kestrova::app
