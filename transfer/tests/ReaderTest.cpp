#include "ImportPlan.h"
#include "QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace transfer;

namespace {

// A record as "key=text" entries, then "photos=n" and "problem=…" when there are any.
QStringList described(const SourceRecord& record)
{
    QStringList entries;
    for (const SourceValue& value : record.values)
        entries << value.key + u'=' + value.text;
    if (record.photos > 0)
        entries << QStringLiteral("photos=%1").arg(record.photos);
    if (!record.problem.isEmpty())
        entries << QStringLiteral("problem=") + record.problem;
    return entries;
}

struct ExpectedRecord
{
    int line;
    QStringList entries;
};

struct FormCase
{
    const char* file;
    QList<ExpectedRecord> records;
    int linesOutside = 0;
};

void PrintTo(const FormCase& form, std::ostream* out)
{
    *out << form.file;
}

class ReaderTest : public ::testing::TestWithParam<FormCase>
{
};

} // namespace

TEST_P(ReaderTest, readsEveryRecordOfTheForm)
{
    const FormCase& form = GetParam();
    QFile file(QStringLiteral(QINGHE_TRANSFER_FIXTURES "/") + QString::fromUtf8(form.file));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ImportScan scan = scanFile(file.fileName());
    const std::unique_ptr<RecordReader> reader = makeReader(scan.format, file);
    SourceRecord record;
    int number = 0;
    while (reader->next(record)) {
        ASSERT_LT(number, form.records.size()) << "more records than expected";
        const ExpectedRecord& expected = form.records.at(number++);
        EXPECT_EQ(record.number, number);
        EXPECT_EQ(record.line, expected.line) << "record " << number;
        EXPECT_EQ(described(record), expected.entries) << "record " << number;
    }
    EXPECT_EQ(number, form.records.size());
    EXPECT_EQ(scan.records, form.records.size());
    EXPECT_EQ(reader->linesOutsideRecords(), form.linesOutside);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReaderTest,
    ::testing::Values(
        // 2.1 from older phones: quoted-printable GBK and GB2312 with a soft line break, bare
        // types, a second mobile number, a base64 photo running to an empty line.
        FormCase{"phone-2.1-gbk.vcf",
                 {{1,
                   {QStringLiteral("name=张三"), QStringLiteral("mobile=138 0000 0000"),
                    QStringLiteral("home=010-1234"), QStringLiteral("mobile2=139"),
                    QStringLiteral("note=第一行\n第二行；分号"), QStringLiteral("photos=1")}},
                  {13,
                   {QStringLiteral("name=李四"), QStringLiteral("fax=010-9999"),
                    QStringLiteral("address=中国北京市海淀区中关村大街1号 100080")}}}},
        // 3.0 from mail programs: byte order mark, grouped properties, quoted and listed types,
        // a folded note with escapes, a folded photo, several categories.
        FormCase{
            "mail-3.0.vcf",
            {{1,
              {QStringLiteral("name=Li Lei"), QStringLiteral("org=青禾公司 研发部"),
               QStringLiteral("title=工程师"), QStringLiteral("phone=+86 10 8888 0000"),
               QStringLiteral("work=010-6666"), QStringLiteral("mobile=13900000000"),
               QStringLiteral("email=li@example.com"), QStringLiteral("email2=lei@example.com"),
               QStringLiteral("note=a, b; c\\ d\nsecond line that is long enough to be "
                              "folded by the writer at seventy-five octets"),
               QStringLiteral("birthday=1980-05-17"), QStringLiteral("url=https://example.com/"),
               QStringLiteral("nickname=小李"), QStringLiteral("categories=同事"),
               QStringLiteral("photos=1")}}}},
        // 4.0: numbers as URIs, basic dates, a birthday without a year, a data-URI photo.
        FormCase{"modern-4.0.vcf",
                 {{1,
                   {QStringLiteral("name=王五"), QStringLiteral("mobile=+86-138-0000-1111"),
                    QStringLiteral("birthday=1990-01-02"), QStringLiteral("note=𠀀 罕见字"),
                    QStringLiteral("photos=1")}},
                  {9, {QStringLiteral("name=赵六"), QStringLiteral("birthday=--0517")}}}},
        // A bad line and a missing END spoil only their own cards.
        FormCase{"broken.vcf",
                 {{1, {QStringLiteral("name=好人")}},
                  {5, {QStringLiteral("name=没有冒号"), QStringLiteral("problem=第 8 行无法识别")}},
                  {10,
                   {QStringLiteral("name=没有结束"),
                    QStringLiteral("problem=名片没有以 END:VCARD 结束")}},
                  {13, {QStringLiteral("name=最后")}}}},
        // A card without END keeps the next card whole, and a soft line break at the end of a
        // value does not take END with it; a line after the last card is counted.
        FormCase{
            "unended.vcf",
            {{1,
              {QStringLiteral("name=First"), QStringLiteral("problem=名片没有以 END:VCARD 结束")}},
             {4, {QStringLiteral("name=Second"), QStringLiteral("mobile=111")}},
             {8, {QStringLiteral("name=Third"), QStringLiteral("note=ends with=")}},
             {13, {QStringLiteral("name=Fourth")}}},
            1},
        // A stray byte in UTF-8 text stays UTF-8; GBK text labelled UTF-8 is read as GBK.
        FormCase{"declared-charset.vcf",
                 {{1, {QStringLiteral("name=ÑÑÑ\uFFFD")}}, {5, {QStringLiteral("name=张三")}}}},
        // A line break written as a lone CR, as old Mac programs did, is one LF like any other.
        FormCase{"lone-cr.vcf",
                 {{1,
                   {QStringLiteral("name=甲"), QStringLiteral("note=第一行\n第二行"),
                    QStringLiteral("categories=朋友\n同事")}}}},
        // Two files joined with cat, each with a byte order mark.
        FormCase{"joined-bom.vcf",
                 {{1, {QStringLiteral("name=One")}}, {5, {QStringLiteral("name=Two")}}}},
        // Further values of a field are numbered, and a field may itself be named so: every
        // value keeps a key of its own.
        FormCase{"numbered-names.vcf",
                 {{1,
                   {QStringLiteral("name=甲"), QStringLiteral("field:电话=a"),
                    QStringLiteral("field:电话2=b"), QStringLiteral("field:电话22=c")}},
                  {8,
                   {QStringLiteral("name=乙"), QStringLiteral("field:电话2=c"),
                    QStringLiteral("field:电话=a"), QStringLiteral("field:电话3=b")}}}},
        // CSV from webmail: byte order mark, quoted commas, quotes and line breaks, a blank
        // line, empty cells, a header that comes twice.
        FormCase{
            "webmail-utf8.csv",
            {{2,
              {QStringLiteral("column1=张, 三"), QStringLiteral("column2=13800000000"),
               QStringLiteral("column3=第一行\r\n第二行 \"引号\""), QStringLiteral("column4=青禾"),
               QStringLiteral("column5=010-1"), QStringLiteral("column6=010-2")}},
             {5, {QStringLiteral("column1=李四"), QStringLiteral("column3=只有备注")}}}},
        // Empty cells anywhere, and a later row wider than the header with a gap.
        FormCase{"gap.csv",
                 {{2, {QStringLiteral("column1=张三"), QStringLiteral("column3=老同学")}},
                  {3, {QStringLiteral("column2=1"), QStringLiteral("column3=x")}},
                  {4,
                   {QStringLiteral("column1=李四"), QStringLiteral("column2=2"),
                    QStringLiteral("column5=多出")}}}},
        // CSV from a spreadsheet in the Chinese code page: not valid UTF-8, read as GB18030.
        FormCase{"spreadsheet-gb18030.csv",
                 {{2,
                   {QStringLiteral("column1=王五"), QStringLiteral("column2=13900000000"),
                    QStringLiteral("column3=北京市海淀区")}}}}));

TEST(ScanTest, listsSourcesInCardOrderWithTheirDefaultTargets)
{
    const ImportScan scan = scanFile(QStringLiteral(QINGHE_TRANSFER_FIXTURES "/webmail-utf8.csv"));
    QStringList sources;
    for (const SourceInfo& source : scan.sources)
        sources << source.label + QStringLiteral("→") + defaultTarget(source, {});
    // English headers become the usual Chinese fields; others keep their header.
    EXPECT_EQ(sources,
              (QStringList{QStringLiteral("姓名→姓名"), QStringLiteral("Mobile Phone→手机"),
                           QStringLiteral("备注→备注"), QStringLiteral("Company→单位"),
                           QStringLiteral("电话→电话"), QStringLiteral("电话2→电话2")}));

    const ImportScan phone =
        scanFile(QStringLiteral(QINGHE_TRANSFER_FIXTURES "/phone-2.1-gbk.vcf"));
    QStringList keys;
    for (const SourceInfo& source : phone.sources)
        keys << source.key + u'=' + QString::number(source.longest);
    // The second card's fax and address come after what the first card had before them.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("name=2"), QStringLiteral("fax=8"),
                                 QStringLiteral("address=22"), QStringLiteral("mobile=13"),
                                 QStringLiteral("home=8"), QStringLiteral("mobile2=3"),
                                 QStringLiteral("note=10")}));
    EXPECT_EQ(phone.photos, 1);
}

TEST(DecodingTest, gb18030BytesThatAreNoCharacterBecomeReplacementsNeverNothing)
{
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"\xD5\xC5\xC8\xFD", QStringLiteral("张三")},
        {"\xD5\xC5\xC8", QStringLiteral("张\uFFFD")},           // half a character at the end
        {"\xD5\xC5\x81\x30", QStringLiteral("张\uFFFD0")},      // half a four-byte one
        {"\xD5\xC5\xFF\xC8\xFD", QStringLiteral("张\uFFFD三")}, // a byte of no character
        {"\x95\x32\x82\x36", QStringLiteral("𠀀")},             // outside the basic plane
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeCharset(c.bytes, "GBK"), c.text) << c.bytes.toHex().data();
        EXPECT_EQ(decodeUnlabelled(c.bytes), c.text) << c.bytes.toHex().data();
    }
}

TEST(DecodingTest, declaredUtf8WinsUnlessTheValueIsNoUtf8AtAll)
{
    const struct
    {
        QByteArray bytes;
        QString text;
        int replacedBytes;
        int readAsGb18030;
    } cases[] = {
        {"\xC3\x91\xC3\x91\x80", QStringLiteral("ÑÑ\uFFFD"), 1, 0}, // one stray byte
        {"\xC3\x91\xC3\x91\xC3\x91\xE7\x94", QStringLiteral("ÑÑÑ\uFFFD\uFFFD"), 2, 0}, // cut off
        {"\xD5\xC5\xC8\xFD", QStringLiteral("张三"), 0, 1},         // GBK labelled UTF-8
        {"\xEF\xBF\xBD\xC3\x91", QStringLiteral("\uFFFDÑ"), 0, 0},  // a written U+FFFD
        {"\xE5\xBC\xA0\xE4\xB8\x89", QStringLiteral("张三"), 0, 0}, // clean
    };
    for (const auto& c : cases) {
        DecodingNotes notes;
        EXPECT_EQ(decodeCharset(c.bytes, "utf-8", &notes), c.text) << c.bytes.toHex().data();
        EXPECT_EQ(notes.replacedBytes, c.replacedBytes) << c.bytes.toHex().data();
        EXPECT_EQ(notes.readAsGb18030, c.readAsGb18030) << c.bytes.toHex().data();
    }
}
