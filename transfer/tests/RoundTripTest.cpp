/*
 * Takes contact books out through the exporter and back through the importer, and compares what
 * arrives with what was sent. The fixture's own book dm is the source; the target is a second TDM
 * on a temporary database, opened before the import. fillBook gives three of the tests the same
 * three contacts and ten fields, from which their expected counts follow. The remaining test makes
 * a book with a single field, and two tests also look at the bytes written.
 */
#include "BookDump.h"
#include "ContactExport.h"
#include "ContactImport.h"
#include "FieldTypes.h"
#include "StoreFixture.h"

#include <QTemporaryDir>

using namespace transfer;

namespace {

struct RoundTripCase
{
    const char* name;
    ExportFormat format;
    bool gb18030;
    bool keepsFieldKinds; // CSV carries names only: its fields come back as text
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase; without it a failing case is shown as raw bytes instead of its name.
void PrintTo(const RoundTripCase& form, std::ostream* out)
{
    *out << form.name;
}

// A book with a field of every kind, in two information categories, and values that test
// every escape: separators, backslashes, quotes, line breaks, outer blanks, rare characters.
// The first contact leaves a field empty before filled ones.
class RoundTripTest : public StoreFixture, public ::testing::WithParamInterface<RoundTripCase>
{
protected:
    // Returns void because the ASSERT macros need that; a failed one leaves fillBook, not the test
    // that called it.
    void fillBook()
    {
        dm.AddMsgType(QStringLiteral("基本"));
        dm.AddMsgType(QStringLiteral("其他^\"资料\""));
        // Name, information category, kind and size; only the WideString fields have a size other
        // than 0. The order matters, as the value lists below are matched to it by position.
        const QList<std::tuple<QString, QString, int, int>> fields = {
            {QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 40},
            {QStringLiteral("手机"), QStringLiteral("基本"), FieldType::WideString, 20},
            {QStringLiteral("手机2"), QStringLiteral("基本"), FieldType::WideString, 20},
            {QStringLiteral("地址"), QStringLiteral("基本"), FieldType::WideString, 60},
            {QStringLiteral("生日"), QStringLiteral("基本"), FieldType::DateTime, 0},
            {QStringLiteral("备注"), QStringLiteral("其他^\"资料\""), FieldType::Memo, 0},
            {QStringLiteral("年龄"), QStringLiteral("其他^\"资料\""), FieldType::Integer, 0},
            {QStringLiteral("已婚"), QStringLiteral("其他^\"资料\""), FieldType::Boolean, 0},
            {QStringLiteral("见面"), QStringLiteral("其他^\"资料\""), FieldType::DateTime, 0},
            {QStringLiteral("奇名;字,段:\"一\""), QStringLiteral("基本"), FieldType::WideString,
             30},
        };
        for (const auto& [name, msgType, type, size] : fields)
            ASSERT_TRUE(dm.AddField(name, msgType, type, size)) << name.toStdString();
        dm.AddFriendType(QStringLiteral("朋友"));
        dm.AddFriendType(QStringLiteral("同事 \\ 伙伴"));
        TPerson person;
        // Values must follow the order GetFieldList returns: the third entry is 手机2, left empty
        // between filled ones.
        dm.GetFieldList(&person.FieldNames);
        person.Values = {QStringLiteral("张三"),
                         QStringLiteral("+86 138"),
                         {},
                         QStringLiteral("北京市;海淀区,中关村\\1号"),
                         QStringLiteral("1980/5/17"),
                         QStringLiteral("第一行\n第二行, 带;分号\\和\"引号\"\n\n 𠀀 罕见字 "),
                         QStringLiteral("-42"),
                         QStringLiteral("True"),
                         QStringLiteral("2003/7/25 8:05:09"),
                         QStringLiteral("  <b>&amp;</b>^n  ")};
        ASSERT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(QStringLiteral("朋友"))));
        // FieldNames stays as filled for the first contact. 0 and False stand beside empty fields
        // here, so a trip that took either for an empty value would change the contact.
        person.Values = {QStringLiteral("Li Lei"), {}, {}, {}, {}, {}, QStringLiteral("0"),
                         QStringLiteral("False"),  {}, {}};
        ASSERT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(QStringLiteral("同事 \\ 伙伴"))));
        // A contact without a name and, with type 0 below, without a category: neither may keep it
        // from being exported or imported.
        person.Values = {{},
                         QStringLiteral("010-1234"),
                         QStringLiteral("139"),
                         {},
                         {},
                         QStringLiteral("无类别"),
                         {},
                         {},
                         {},
                         {}};
        ASSERT_TRUE(dm.AddFriend(person, 0));
    }

    QTemporaryDir scratch;
};

} // namespace

TEST_P(RoundTripTest, exportThenImportIntoAnEmptyBookRestoresEveryValueAndCategory)
{
    fillBook();
    const RoundTripCase& form = GetParam();
    const QString path = scratch.filePath(QStringLiteral("book.") +
                                          (form.format == ExportFormat::Csv ? "csv" : "vcf"));
    ExportSettings exportSettings;
    exportSettings.format = form.format;
    exportSettings.gb18030 = form.gb18030;
    const ExportSummary exported = exportFile(dm, path, exportSettings);
    EXPECT_EQ(exported.contacts, 3);
    EXPECT_EQ(exported.fields, 10);

    // Declared before the TDM that uses its path, so it is destroyed after it.
    TempDatabase emptyDatabase;
    TDM empty(emptyDatabase.path());
    empty.open();
    ImportSettings importSettings;
    importSettings.csvPrefixed = true; // as our CSV export writes by default
    const ImportSummary imported = importFile(empty, scanFile(path), importSettings);
    EXPECT_EQ(imported.imported, 3);
    EXPECT_EQ(imported.skipped, 0);
    EXPECT_EQ(contactsOf(empty), contactsOf(dm));
    // Contacts are compared for every form, kinds and uids only for vCard: 年龄 starts as an Integer
    // field and comes back from CSV as text, so fieldsOf would differ.
    if (form.keepsFieldKinds) {
        EXPECT_EQ(fieldsOf(empty), fieldsOf(dm));
        EXPECT_EQ(uidsOf(empty), uidsOf(dm));
    }
    // Compared as lists, so the fields must also come back in the same order, for CSV too.
    QStringList before;
    QStringList after;
    dm.GetFieldList(&before);
    empty.GetFieldList(&after);
    EXPECT_EQ(after, before);

    // A second import into the book it came from finds every field and makes none.
    EXPECT_EQ(importFile(dm, scanFile(path), importSettings).fieldsCreated, 0);
}

TEST_F(RoundTripTest, csvCellsThatOpenAFormulaArePrefixedUnlessRaw)
{
    dm.AddMsgType(QStringLiteral("基本"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 40));
    // The first six open with a character that gets a quote put before it. '=x already has a quote
    // and gets a second, so that taking one away gives the value back; a=b stays bare because its
    // equals sign is not first.
    const QStringList values = {
        QStringLiteral("=1+1"), QStringLiteral("'=x"), QStringLiteral("+86-138-0000-1111"),
        QStringLiteral("-"),    QStringLiteral("@a"),  QStringLiteral("\tx"),
        QStringLiteral("a=b")};
    TPerson person;
    person.FieldNames = {QStringLiteral("姓名")};
    for (const QString& value : values) {
        person.Values = {value};
        ASSERT_TRUE(dm.AddFriend(person, 0));
    }
    // Each row ends in a comma because a second, empty cell follows the name. The rows are matched
    // as one block, which also fixes their order; whatever stands before the first row is not
    // checked here.
    const struct
    {
        bool raw;
        QByteArray written;
    } modes[] = {{false, "'=1+1,\r\n''=x,\r\n'+86-138-0000-1111,\r\n'-,\r\n'@a,\r\n'\tx,\r\na=b,"},
                 {true, "=1+1,\r\n'=x,\r\n+86-138-0000-1111,\r\n-,\r\n@a,\r\n\tx,\r\na=b,"}};
    for (const auto& mode : modes) {
        const QString path = scratch.filePath(QStringLiteral("formulas.csv"));
        ExportSettings settings;
        settings.format = ExportFormat::Csv;
        settings.rawCsv = mode.raw;
        exportFile(dm, path, settings);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.contains(mode.written)) << bytes.toStdString();

        // Told how the file was written, an import gives back every value exactly.
        TempDatabase otherDatabase;
        TDM other(otherDatabase.path());
        other.open();
        ImportSettings importSettings;
        // In the raw file '=x has a quote that belongs to the value, and the cell looks just like
        // a prefixed =x. Only this flag tells the two apart.
        importSettings.csvPrefixed = !mode.raw;
        importFile(other, scanFile(path), importSettings);
        EXPECT_EQ(contactsOf(other), contactsOf(dm)) << "raw: " << mode.raw;
    }
}

// The two flags are gb18030 and keepsFieldKinds. No name generator is given, so test names end in
// the case's index and the labels may hold spaces and dots.
INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTripTest,
    ::testing::Values(RoundTripCase{"vCard 3.0", ExportFormat::VCard3, false, true},
                      RoundTripCase{"vCard 4.0", ExportFormat::VCard4, false, true},
                      RoundTripCase{"CSV UTF-8", ExportFormat::Csv, false, false},
                      RoundTripCase{"CSV GB18030", ExportFormat::Csv, true, false}));

TEST_F(RoundTripTest, exportScopeIsOneCategoryOrTheSearchResult)
{
    fillBook();
    const QString path = scratch.filePath(QStringLiteral("scope.csv"));
    ExportSettings settings;
    settings.format = ExportFormat::Csv;
    settings.friendTypeId = dm.GetFriendTypeId(QStringLiteral("朋友"));
    EXPECT_EQ(exportFile(dm, path, settings).contacts, 1);
    // 0 lifts the category limit instead of choosing contacts without one: of the two found by 手机
    // containing 1, 张三 is in 朋友 and the nameless contact is in none. Li Lei has no 手机.
    settings.friendTypeId = 0;
    settings.condition = {{QStringLiteral("AND"), QStringLiteral("手机"), QStringLiteral("1")}};
    EXPECT_EQ(exportFile(dm, path, settings).contacts, 2);
    // A search that found its contacts by pinyin exports those contacts.
    settings.condition = {{QString(), QStringLiteral("姓名"), QStringLiteral("zs")}};
    // No name contains the letters zs; they match 张三 only as pinyin initials, once the search
    // setting is passed on.
    EXPECT_EQ(exportFile(dm, path, settings).contacts, 0);
    settings.pinyin = PinyinSearch::On;
    EXPECT_EQ(exportFile(dm, path, settings).contacts, 1);
}

TEST_F(RoundTripTest, writtenCardsAreFoldedAndReadableByOthers)
{
    fillBook();
    const QString path = scratch.filePath(QStringLiteral("cards.vcf"));
    exportFile(dm, path, {});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Splitting at LF leaves the CR on each line, hence 76. Lengths and UTF-8 are checked on the
    // raw bytes, before the folds are taken out below.
    for (const QByteArray& line : bytes.split('\n')) {
        EXPECT_LE(line.size(), 76) << line.toStdString(); // 75 octets and the CR
        EXPECT_TRUE(QByteArrayView(line).isValidUtf8()) << "a fold split a character";
    }
    // A fold is CR LF and one space; removing it joins each property into one line again, so the
    // searches below don't depend on where a fold fell.
    const QString text = QString::fromUtf8(bytes).remove(QStringLiteral("\r\n "));
    // The line breaks at both ends make each search match a whole property, with no parameter more
    // or less.
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\nTEL;TYPE=cell;X-QINGHE-NAME=\"手机\";X-QINGHE-KIND=text;"
                                     "X-QINGHE-SIZE=20;X-QINGHE-INFO=\"基本\":+86 138\r\n")));
    // The stored 1980/5/17 is written as 1980-05-17, and a field of size 0 gets no size parameter.
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\nBDAY;X-QINGHE-NAME=\"生日\";X-QINGHE-KIND=datetime;"
                                     "X-QINGHE-INFO=\"基本\":1980-05-17\r\n")));
    // Name and value are escaped differently: a quote in the NAME parameter becomes ^', while in
    // the value the semicolon gets a backslash and ^n stays as it is. The outer blanks are kept.
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\nX-QINGHE-FIELD;NAME=\"奇名;字,段:^'一^'\";KIND=text;"
                                     "SIZE=30;INFO=\"基本\":  <b>&amp\\;</b>^n  \r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nCATEGORIES:同事 \\\\ 伙伴\r\n")));
}
