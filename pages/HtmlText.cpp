#include "HtmlText.h"

#include <QRegularExpression>

#include <algorithm>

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

namespace {

// Reads the attributes of one tag as the page serialises them, from just after its name.
class TagReader
{
public:
    TagReader(const QString& html, qsizetype from) : m_html(html), m_at(from) {}

    // The next attribute's name and value; false at the end of the tag.
    bool next(QString& name, QString& value)
    {
        skipBlanks();
        if (m_at >= m_html.size() || m_html[m_at] == u'>')
            return false;
        name = readUntil(u"=> \t\n\r\f/");
        skipBlanks();
        value.clear();
        if (m_at < m_html.size() && m_html[m_at] == u'=') {
            ++m_at;
            skipBlanks();
            value = readValue();
        }
        return true;
    }

    // Just after the tag's ">", once next() has said it is at the end.
    qsizetype afterTag() const { return std::min(m_at + 1, m_html.size()); }

private:
    void skipBlanks()
    {
        while (m_at < m_html.size() && (m_html[m_at].isSpace() || m_html[m_at] == u'/'))
            ++m_at;
    }

    QString readUntil(QStringView stops)
    {
        const qsizetype start = m_at;
        while (m_at < m_html.size() && !stops.contains(m_html[m_at]))
            ++m_at;
        return m_html.mid(start, m_at - start);
    }

    // A quote inside a quoted value is always written as a reference, so the next one closes
    // it; "<", ">", line breaks and "value=" inside it are the value's own.
    QString readValue()
    {
        const QChar quote = m_at < m_html.size() ? m_html[m_at] : QChar();
        if (quote != u'"' && quote != u'\'')
            return readUntil(u"> \t\n\r\f");
        const qsizetype start = ++m_at;
        const qsizetype end = m_html.indexOf(quote, start);
        m_at = end < 0 ? m_html.size() : end + 1;
        return m_html.mid(start, (end < 0 ? m_html.size() : end) - start);
    }

    const QString& m_html;
    qsizetype m_at;
};

} // namespace

namespace {

// A memo's text is the textarea's content, which the page writes with "<" and "&" escaped: the
// first "</textarea" ends it. The engine writes a leading line break as it is.
QString textAreaValue(const QString& html, qsizetype afterName)
{
    TagReader reader(html, afterName);
    QString name;
    QString value;
    while (reader.next(name, value)) {
    }
    const qsizetype start = reader.afterTag();
    const qsizetype end = html.indexOf(QLatin1String("</textarea"), start, Qt::CaseInsensitive);
    return unescapeHtml(html.mid(start, (end < 0 ? html.size() : end) - start));
}

} // namespace

std::optional<QString> readCellValue(const QString& html)
{
    // The caption before the control is text, which the page always writes with "<" escaped:
    // the first "<input" or "<textarea" is the control. A value may itself hold "<input".
    const QLatin1String inputTag("<input");
    const QLatin1String areaTag("<textarea");
    const qsizetype input = html.indexOf(inputTag, 0, Qt::CaseInsensitive);
    const qsizetype area = html.indexOf(areaTag, 0, Qt::CaseInsensitive);
    if (area >= 0 && (input < 0 || area < input))
        return textAreaValue(html, area + areaTag.size());
    if (input < 0)
        return std::nullopt;
    TagReader reader(html, input + inputTag.size());
    QString name;
    QString value;
    while (reader.next(name, value))
        if (name.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0)
            return unescapeHtml(value);
    return QString();
}
