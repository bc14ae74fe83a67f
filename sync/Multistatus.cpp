/*
 * Reads WebDAV XML answers and escapes text for requests. parseMultistatus() works down through
 * readResponse(), readPropstat() and readProperty(), which share one stream reader: each is
 * entered on a start element and has to leave at that element's end, or the caller's loop loses
 * its place. A syntax error ends the loops early and is looked for once, after them. Responses
 * read before it stay in the result, so a caller must look at error first.
 */
#include "Multistatus.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace carddav {

namespace {

QString qualifiedName(const QXmlStreamReader& xml)
{
    // Built from the namespace, not the prefix, so d:href and D:href give the same name when both
    // prefixes stand for DAV:.
    return u'{' + xml.namespaceUri().toString() + u'}' + xml.name().toString();
}

// "HTTP/1.1 404 Not Found" → 404.
int statusCode(const QString& line)
{
    const QStringList parts = line.simplified().split(u' ');
    // A line without a readable number gives 0, which does not pass as 2xx.
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

bool isDav(const QXmlStreamReader& xml, QStringView name)
{
    return xml.namespaceUri() == u"DAV:" && xml.name() == name;
}

// Reads one property element up to its end: its text, nested hrefs and direct children.
DavProperty readProperty(QXmlStreamReader& xml)
{
    DavProperty property;
    // The reader already stands on the property's start tag, so depth begins at 1 and the matching
    // end tag brings it to 0. For a resourcetype holding one collection it runs 1, 2, 1, 0.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth == 1)
                property.children << qualifiedName(xml);
            ++depth;
            // readElementText() also consumes the end tag, so no EndElement will follow for this
            // href and depth is taken back by hand.
            if (isDav(xml, u"href")) {
                property.hrefs << xml.readElementText().trimmed();
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth == 1)
                property.text += xml.text();
            break;
        default:
            break;
        }
    }
    return property;
}

// One <propstat>: its properties count only with a 2xx status.
void readPropstat(QXmlStreamReader& xml, DavResponse& response)
{
    // Collected apart because the status may come after the properties it applies to. Without a
    // status element, 200 is assumed.
    QHash<QString, DavProperty> properties;
    int status = 200;
    while (xml.readNextStartElement()) {
        if (isDav(xml, u"prop")) {
            // C++ leaves open which argument is evaluated first. Either order gives the right key,
            // as readProperty() stops on the end tag, which has the same name.
            while (xml.readNextStartElement())
                properties.insert(qualifiedName(xml), readProperty(xml));
        } else if (isDav(xml, u"status")) {
            status = statusCode(xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }
    if (status / 100 == 2)
        response.properties.insert(properties);
}

// One <response>, as one answer per resource: a response may name several hrefs that share
// one status, as a server grouping the members gone from a collection does.
QList<DavResponse> readResponse(QXmlStreamReader& xml)
{
    DavResponse response;
    QStringList hrefs;
    while (xml.readNextStartElement()) {
        if (isDav(xml, u"href"))
            hrefs << xml.readElementText().trimmed();
        else if (isDav(xml, u"status"))
            response.status = statusCode(xml.readElementText());
        else if (isDav(xml, u"propstat"))
            readPropstat(xml, response);
        else
            xml.skipCurrentElement();
    }
    // An empty href still yields one entry, so the status and properties of such a response are
    // not lost.
    if (hrefs.isEmpty())
        hrefs << QString();
    QList<DavResponse> responses;
    for (const QString& href : std::as_const(hrefs)) {
        response.href = href;
        responses << response;
    }
    return responses;
}

// A declared encoding such as UTF-7 can decode into half a surrogate pair, which no text
// written back (a multiget's href, an If-Match) can hold.
bool holdsBrokenText(const Multistatus& status)
{
    const auto broken = [](const QString& text) { return !QStringView(text).isValidUtf16(); };
    if (broken(status.syncToken))
        return true;
    for (const DavResponse& response : status.responses) {
        if (broken(response.href))
            return true;
        for (const DavProperty& property : response.properties)
            if (broken(property.text) ||
                std::any_of(property.hrefs.begin(), property.hrefs.end(), broken) ||
                std::any_of(property.children.begin(), property.children.end(), broken))
                return true;
    }
    return false;
}

} // namespace

const DavProperty* DavResponse::property(const QString& name) const
{
    const auto it = properties.constFind(name);
    // The pointer leads into this response's own hash, so it is good only while the response lives
    // and its properties stay unchanged.
    return it == properties.constEnd() ? nullptr : &*it;
}

Multistatus parseMultistatus(const QByteArray& body)
{
    Multistatus result;
    QXmlStreamReader xml(body);
    // An empty body ends here too, as no start element is found.
    if (!xml.readNextStartElement() || !isDav(xml, u"multistatus")) {
        result.error = QStringLiteral("服务器的回答不是 WebDAV 多状态回答");
        return result;
    }
    while (xml.readNextStartElement()) {
        if (isDav(xml, u"response"))
            result.responses << readResponse(xml);
        else if (isDav(xml, u"sync-token"))
            result.syncToken = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    // A body cut off midway also counts as an error, so a partial list is not taken for a complete
    // one.
    if (xml.hasError())
        result.error = QStringLiteral("服务器的回答读不懂：%1（第 %2 行）")
                           .arg(xml.errorString())
                           .arg(xml.lineNumber());
    else if (holdsBrokenText(result))
        result.error = QStringLiteral("服务器的回答含有无效的字符");
    return result;
}

QString davErrorCondition(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || !isDav(xml, u"error"))
        return {};
    // Only the first child is read: an error element holding valid-sync-token gives
    // {DAV:}valid-sync-token, one without children an empty string.
    const QString condition = xml.readNextStartElement() ? qualifiedName(xml) : QString();
    return QStringView(condition).isValidUtf16() ? condition : QString();
}

QString xmlText(const QString& text)
{
    // Markup is escaped first; done last, it would turn &#10; into &amp;#10;. Single quotes stay
    // as they are, so an attribute value needs double quotes around it.
    return text.toHtmlEscaped()
        .replace(u'\r', QStringLiteral("&#13;"))
        .replace(u'\n', QStringLiteral("&#10;"))
        .replace(u'\t', QStringLiteral("&#9;"));
}

} // namespace carddav
