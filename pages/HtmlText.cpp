#include "HtmlText.h"

#include <QRegularExpression>

QString escapeHtml(const QString& text)
{
    QString escaped = text.toHtmlEscaped(); // &, <, > and "
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return escaped;
}

QString unescapeHtml(const QString& html)
{
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    QString text;
    qsizetype from = 0;
    for (auto match = reference.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QString name = found.captured(1);
        QString replacement;
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)) {
            bool ok = false;
            const char32_t code = name.mid(2).toUInt(&ok, 16);
            if (ok)
                replacement = QString::fromUcs4(&code, 1);
        } else if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const char32_t code = name.mid(1).toUInt(&ok, 10);
            if (ok)
                replacement = QString::fromUcs4(&code, 1);
        } else if (name == QLatin1String("amp")) {
            replacement = QStringLiteral("&");
        } else if (name == QLatin1String("lt")) {
            replacement = QStringLiteral("<");
        } else if (name == QLatin1String("gt")) {
            replacement = QStringLiteral(">");
        } else if (name == QLatin1String("quot")) {
            replacement = QStringLiteral("\"");
        } else if (name == QLatin1String("apos")) {
            replacement = QStringLiteral("'");
        } else if (name == QLatin1String("nbsp")) {
            replacement = QString(QChar(0xA0));
        }
        if (replacement.isNull())
            continue; // not a reference we know: left as written
        text += html.mid(from, found.capturedStart() - from) + replacement;
        from = found.capturedEnd();
    }
    return text + html.mid(from);
}

std::optional<QString> readCellValue(const QString& html)
{
    // Start at the last input: the field's caption before it may itself read "value=".
    const qsizetype input = html.lastIndexOf(QLatin1String("<input"), -1, Qt::CaseInsensitive);
    if (input < 0)
        return std::nullopt;
    const QLatin1String valueAttribute("value=");
    const qsizetype at = html.indexOf(valueAttribute, input, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype start = at + valueAttribute.size();
    const QChar quote = start < html.size() ? html[start] : QChar();
    if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
        // A quote inside the value is always written as a reference, so the next one closes it.
        const qsizetype end = html.indexOf(quote, start + 1);
        return unescapeHtml(html.mid(start + 1, (end < 0 ? html.size() : end) - start - 1));
    }
    static const QRegularExpression valueEnd(QStringLiteral("[\\s>]"));
    const qsizetype end = html.indexOf(valueEnd, start);
    return unescapeHtml(html.mid(start, (end < 0 ? html.size() : end) - start));
}
