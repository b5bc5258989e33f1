#include "FileFilters.h"

#include <QRegularExpression>

namespace kestrova::app {
namespace {

QString JoinedPatterns(const QString& patterns) {
    static const QRegularExpression separators(QStringLiteral("[; ]+"));
    return patterns.split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

// "PCX image (*.pcx)" with the patterns "*.pcx" becomes "PCX image".
QString LabelWithoutPatterns(const QString& label, const QString& patterns) {
    const qsizetype open = label.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !label.endsWith(QLatin1Char(')'))) return label;
    if (JoinedPatterns(label.mid(open + 1, label.size() - open - 2)) != patterns) return label;
    return label.left(open).trimmed();
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = JoinedPatterns(parts[i + 1]);
        if (patterns.isEmpty()) continue;
        const QString label = LabelWithoutPatterns(parts[i].trimmed(), patterns);
        result << label + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return result;
}

}  // namespace kestrova::app
