/*
 * Takes the input first as an error body and then as a multistatus answer, and puts each through
 * the same cycle: parse, write as XML, parse again, compare. A parsed multistatus is first reduced
 * to an Answer, so the comparison covers what the sync uses and ignores anything else in the body.
 * Both parsers get the same bytes, and an input with an error condition still goes on to the
 * multistatus check. The cards are checked last, once the cycle has held.
 */
#include "DavClient.h"
#include "Multistatus.h"
#include "NormalFormRules.h"

#include <optional>

using carddav::dav::kCardDav;
using carddav::dav::kDav;

namespace {

// What the sync takes from one response: the resource, its status, its ETag and its card.
struct Member
{
    QString href;
    int status = 0;
    // Having no value means the property was absent, which differs from an empty text. The default
    // comparison keeps the two apart, and so does the written XML: an absent property gets no
    // element, an empty one gets an element without text.
    std::optional<QString> etag;
    std::optional<QString> card;

    bool operator==(const Member&) const = default;
};

struct Answer
{
    // Compared position by position, so a reread answer with the same members in another order
    // counts as different.
    QList<Member> members;
    QString syncToken;

    bool operator==(const Answer&) const = default;

    QString described() const
    {
        QString text = QStringLiteral("token [%1]").arg(syncToken);
        for (const Member& member : members)
            text += QStringLiteral("\n[%1] %2 etag [%3] card [%4]")
                        .arg(member.href, QString::number(member.status),
                             member.etag.value_or(QStringLiteral("(none)")),
                             member.card.value_or(QStringLiteral("(none)")));
        return text;
    }
};

// An absent property comes back from the lookup as a null pointer and becomes nullopt here.
std::optional<QString> textOf(const carddav::DavResponse& response, const QString& name)
{
    const carddav::DavProperty* property = response.property(name);
    return property ? std::optional(property->text) : std::nullopt;
}

Answer answerOf(const carddav::Multistatus& status)
{
    Answer answer{{}, status.syncToken};
    for (const carddav::DavResponse& response : status.responses)
        answer.members.append({response.href, response.status,
                               textOf(response, kDav + QStringLiteral("getetag")),
                               textOf(response, kCardDav + QStringLiteral("address-data"))});
    return answer;
}

// The text is escaped but the name is not, so callers pass only fixed names. Both go into one arg
// call, which fills the places in a single pass: a text such as "a%1" keeps its %1 instead of
// having the name put into it.
QString element(const QString& name, const QString& text)
{
    return QStringLiteral("<%1>%2</%1>").arg(name, carddav::xmlText(text));
}

// The answer as a server would write it, a namespace prefix of its own for each namespace.
QByteArray written(const Answer& answer)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<d:multistatus xmlns:d=\"DAV:\" "
                                 "xmlns:c=\"urn:ietf:params:xml:ns:carddav\">");
    // An empty token gets no element, so an answer without one must read back with an empty token.
    if (!answer.syncToken.isEmpty())
        xml += element(QStringLiteral("d:sync-token"), answer.syncToken);
    for (const Member& member : answer.members) {
        // The status stands on the response itself, with X as a filler for the reason phrase: 404
        // is written as "HTTP/1.1 404 X".
        xml +=
            QStringLiteral("<d:response>") + element(QStringLiteral("d:href"), member.href) +
            element(QStringLiteral("d:status"), QStringLiteral("HTTP/1.1 %1 X").arg(member.status));
        if (member.etag || member.card) {
            xml += QStringLiteral("<d:propstat><d:prop>");
            if (member.etag)
                xml += element(QStringLiteral("d:getetag"), *member.etag);
            if (member.card)
                xml += element(QStringLiteral("c:address-data"), *member.card);
            xml += QStringLiteral("</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>");
        }
        xml += QStringLiteral("</d:response>");
    }
    return (xml + QStringLiteral("</d:multistatus>")).toUtf8();
}

// An error body naming condition, "{namespace}name".
QByteArray writtenError(const QString& condition)
{
    // For "{DAV:}name" the brace is at 5, so mid(1, 4) gives the namespace "DAV:" and mid(6) gives
    // "name". The namespace is declared as the default on the element itself, so the name needs no
    // prefix.
    const qsizetype close = condition.indexOf(u'}');
    return (QStringLiteral("<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\"><%1 xmlns=\"%2\"/>"
                           "</d:error>")
                .arg(condition.mid(close + 1), carddav::xmlText(condition.mid(1, close - 1))))
        .toUtf8();
}

} // namespace

// Any bytes as a server's answer. The members, ETags, cards and sync token it reads are what a
// server that writes them back sends, and read again the same; the condition of an error body
// likewise. Every card in it keeps the rules of the normal form.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = inputBytes(data, size);
    const QString condition = carddav::davErrorCondition(body);
    if (!condition.isEmpty()) {
        const QByteArray again = writtenError(condition);
        FUZZ_REQUIRE(carddav::davErrorCondition(again) == condition,
                     condition + QStringLiteral(" written as ") + QString::fromUtf8(again));
    }
    const carddav::Multistatus status = carddav::parseMultistatus(body);
    // A body that does not parse has no members to compare, so the run ends here without a
    // failure.
    if (!status.error.isEmpty())
        return 0;
    // Each href, whatever it holds, is resolved against a fixed book address. The result is
    // dropped; the call only has to cope with the text.
    const QUrl book(QStringLiteral("https://dav.example.com/anna/contacts/"));
    for (const carddav::DavResponse& response : status.responses)
        carddav::DavClient::resolved(book, response.href);
    const Answer answer = answerOf(status);
    const QByteArray again = written(answer);
    const carddav::Multistatus reread = carddav::parseMultistatus(again);
    FUZZ_REQUIRE(reread.error.isEmpty(), reread.error + u'\n' + QString::fromUtf8(again));
    FUZZ_REQUIRE(answerOf(reread) == answer, answer.described() +
                                                 QStringLiteral("\nwritten and read back as\n") +
                                                 answerOf(reread).described());
    for (const Member& member : answer.members)
        if (member.card)
            checkNormalForm(member.card->toUtf8());
    return 0;
}
