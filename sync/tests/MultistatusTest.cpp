#include "Multistatus.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QStringList hrefsWithStatus(const carddav::Multistatus& status, int code)
{
    QStringList hrefs;
    for (const carddav::DavResponse& response : status.responses)
        if (response.status == code)
            hrefs << response.href;
    return hrefs;
}

} // namespace

// A server may name every member gone from the collection in one response with one status;
// each of them is a deletion.
TEST(MultistatusTest, hrefsThatShareAStatusAreEachAnAnswer)
{
    const carddav::Multistatus status = carddav::parseMultistatus(R"(<?xml version="1.0"?>
<d:multistatus xmlns:d="DAV:">
  <d:response>
    <d:href>/u/book/a.vcf</d:href>
    <d:propstat><d:prop><d:getetag>"1"</d:getetag></d:prop>
      <d:status>HTTP/1.1 200 OK</d:status></d:propstat>
  </d:response>
  <d:response>
    <d:href>/u/book/b.vcf</d:href>
    <d:href>/u/book/c%20d.vcf</d:href>
    <d:href> /u/book/e.vcf </d:href>
    <d:status>HTTP/1.1 404 Not Found</d:status>
  </d:response>
  <d:sync-token>http://example.com/sync/2</d:sync-token>
</d:multistatus>)");
    EXPECT_TRUE(status.error.isEmpty()) << status.error.toStdString();
    EXPECT_EQ(hrefsWithStatus(status, 404),
              (QStringList{"/u/book/b.vcf", "/u/book/c%20d.vcf", "/u/book/e.vcf"}));
    EXPECT_EQ(hrefsWithStatus(status, 200), QStringList{"/u/book/a.vcf"});
    ASSERT_NE(status.responses.first().property(carddav::dav::kDav + "getetag"), nullptr);
    EXPECT_EQ(status.responses.first().property(carddav::dav::kDav + "getetag")->text, "\"1\"");
    EXPECT_EQ(status.syncToken, "http://example.com/sync/2");
}

// What a request body says (an href, a sync token, a UID) reaches the server's XML reader as it
// is, whatever characters it holds.
TEST(MultistatusTest, textWrittenAsXmlIsReadBackUnchanged)
{
    const QString texts[] = {
        QStringLiteral("/u/book/a\rb.vcf"),          QStringLiteral("/u/book/a\r\nb\nc.vcf"),
        QStringLiteral("/u/book/tab\there.vcf"),     QStringLiteral("/u/book/<x> & \"y\" 'z'.vcf"),
        QStringLiteral("/u/book/]]>&amp;&#13;.vcf"), QStringLiteral("/u/book/李四 𠀀,;.vcf"),
    };
    for (const QString& text : texts) {
        const QString written = carddav::xmlText(text);
        const carddav::Multistatus status = carddav::parseMultistatus(
            (QStringLiteral("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>%1"
                            "</d:href><d:propstat><d:prop><d:displayname>\r%1\t</d:displayname>"
                            "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                            "</d:response></d:multistatus>")
                 .arg(written))
                .toUtf8());
        ASSERT_TRUE(status.error.isEmpty()) << written.toStdString();
        ASSERT_EQ(status.responses.size(), 1);
        EXPECT_EQ(status.responses[0].href, text) << written.toStdString();
        const carddav::DavProperty* name =
            status.responses[0].property(carddav::dav::kDav + QStringLiteral("displayname"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text, u'\n' + text + u'\t') << written.toStdString();
    }
}

// An answer that declares UTF-7 can decode into half a surrogate pair: an href or ETag no
// request can carry back. It is refused with the reason; the same text without it is read.
TEST(MultistatusTest, anAnswerDecodingIntoBrokenTextIsRefused)
{
    const QByteArray answer = R"(<?xml version="1.0" encoding="utf-7"?>
<multistatus xmlns="DAV:"><response><href>/u/book/%1.vcf</href>
<propstat><prop><getetag>"%2"</getetag></prop><status>HTTP/1.1 200 OK</status></propstat>
</response></multistatus>)";
    const struct
    {
        QByteArray href;
        QByteArray etag;
        bool refused;
    } cases[] = {
        {"+2AA-", "1", true},     // U+D800 alone
        {"a", "+3AA-", true},     // U+DC00 alone
        {"+2D3cAA-", "1", false}, // U+D83D U+DC00, a whole pair
        {"a", "+AGE-", false},    // "a"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href.toStdString() + " " + c.etag.toStdString());
        const carddav::Multistatus status = carddav::parseMultistatus(
            QByteArray(answer).replace("%1", c.href).replace("%2", c.etag));
        EXPECT_EQ(status.error, c.refused ? QStringLiteral("服务器的回答含有无效的字符") : QString());
    }
}
