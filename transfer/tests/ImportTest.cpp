#include "BookDump.h"
#include "ContactImport.h"
#include "ContactTable.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "StoreFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <any>
#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace transfer;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(QINGHE_TRANSFER_FIXTURES "/") + QString::fromUtf8(name);
}

// What an import with one choice for contacts already in the book says and leaves.
struct ExistingCase
{
    ExistingContacts existing;
    QString line;
    QStringList contacts;
};

class ImportTest : public StoreFixture
{
protected:
    ImportSummary import(const QString& path, ImportSettings settings = {})
    {
        return importFile(dm, scanFile(path), settings);
    }

    // Simple cards, enough for the import to report progress several times; a note of
    // noteLength characters makes each card bigger.
    QString manyCards(int count, int noteLength = 0)
    {
        const QString path = scratch.filePath(QStringLiteral("many.vcf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const QString note = noteLength > 0
                                 ? QStringLiteral("NOTE:%1\r\n").arg(QString(noteLength, u'记'))
                                 : QString();
        for (int i = 1; i <= count; ++i)
            file.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:联系人%1\r\n"
                                      "TEL;TYPE=cell:1380000%2\r\n%3END:VCARD\r\n")
                           .arg(i)
                           .arg(i, 4, 10, QLatin1Char('0'))
                           .arg(note)
                           .toUtf8());
        return path;
    }

    QString cardFile(const char* name, const QString& text)
    {
        const QString path = scratch.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    QTemporaryDir scratch;
};

} // namespace

TEST_F(ImportTest, emptyBook_getsFieldsOfTheFittingKindAndTheCardsCategory)
{
    const ImportSummary summary = import(fixture("mail-3.0.vcf"));
    EXPECT_EQ(
        summary.line(),
        QStringLiteral("读取 1 个联系人，导入 1 个，跳过 0 个，新建字段 12 个，略过照片 1 张"));
    // Text fields of the usual 255 characters, not sized to this one file, so the next import
    // or a typed value fits too; the birthday a date, the note a memo, all in a new
    // information category because the book had none.
    EXPECT_EQ(
        fieldsOf(dm),
        (QStringList{
            QStringLiteral("姓名:24:255:基本资料"), QStringLiteral("单位:24:255:基本资料"),
            QStringLiteral("职务:24:255:基本资料"), QStringLiteral("电话:24:255:基本资料"),
            QStringLiteral("工作电话:24:255:基本资料"), QStringLiteral("手机:24:255:基本资料"),
            QStringLiteral("电子邮件:24:255:基本资料"), QStringLiteral("电子邮件2:24:255:基本资料"),
            QStringLiteral("备注:16:0:基本资料"), QStringLiteral("生日:11:0:基本资料"),
            QStringLiteral("网址:24:255:基本资料"), QStringLiteral("昵称:24:255:基本资料")}));
    EXPECT_EQ(contactsOf(dm), (QStringList{QStringLiteral(
                                  "同事|姓名=Li Lei|单位=青禾公司 研发部|职务=工程师|"
                                  "电话=+86 10 8888 0000|工作电话=010-6666|手机=13900000000|"
                                  "电子邮件=li@example.com|电子邮件2=lei@example.com|"
                                  "备注=a, b; c\\ d\nsecond line that is long enough to be "
                                  "folded by the writer at seventy-five octets|"
                                  "生日=1980/5/17|网址=https://example.com/|昵称=小李")}));
}

TEST_F(ImportTest, existingFieldsAreUsedAndChosenTargetsWin)
{
    dm.AddMsgType(QStringLiteral("常用"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("姓名"), QStringLiteral("常用"), FieldType::WideString, 30));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("手机"), QStringLiteral("常用"), FieldType::WideString, 30));
    ImportSettings settings;
    settings.targets = {{QStringLiteral("column3"), QString()}, // 备注: not imported
                        {QStringLiteral("column4"), QStringLiteral("单位名称")}, // a new name
                        {QStringLiteral("column6"), QStringLiteral("电话")}};    // joins column5
    settings.friendTypeName = QStringLiteral("网友");
    settings.msgTypeName = QStringLiteral("导入");
    const ImportSummary summary = import(fixture("webmail-utf8.csv"), settings);
    EXPECT_EQ(summary.fieldsCreated, 2);
    EXPECT_EQ(
        fieldsOf(dm),
        (QStringList{QStringLiteral("姓名:24:30:常用"), QStringLiteral("手机:24:30:常用"),
                     QStringLiteral("单位名称:24:255:导入"), QStringLiteral("电话:24:255:导入")}));
    EXPECT_EQ(contactsOf(dm),
              (QStringList{QStringLiteral(
                               "网友|姓名=张, 三|手机=13800000000|单位名称=青禾|电话=010-1\n010-2"),
                           QStringLiteral("网友|姓名=李四")}));
}

TEST_F(ImportTest, importedContactsAreFoundByPinyin)
{
    import(fixture("webmail-utf8.csv"));
    std::vector<TPerson> persons(5);
    int page = 1;
    int pageCount = 0;
    ASSERT_TRUE(dm.SearchFriendPage(&persons,
                                    {{QString(), QStringLiteral("姓名"), QStringLiteral("ls")}}, 0,
                                    0, page, 5, pageCount, PinyinSearch::On));
    EXPECT_EQ(persons[0].Values.value(0), QStringLiteral("李四"));
    EXPECT_EQ(persons[1].FriendId, -1);
    ASSERT_TRUE(dm.SearchFriendPage(&persons,
                                    {{QString(), QStringLiteral("单位"), QStringLiteral("qinghe")}},
                                    0, 0, page, 5, pageCount, PinyinSearch::On));
    EXPECT_EQ(persons[0].Values.value(0), QStringLiteral("张, 三"));
}

TEST_F(ImportTest, createdFieldNamesAreCleanedAndNumbered)
{
    dm.AddMsgType(QStringLiteral("常用"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("Phone"), QStringLiteral("常用"), FieldType::Integer, 0));
    const QString path = scratch.filePath(QStringLiteral("headers.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\" \t\xE5\xA4\x87\xE6\xB3\xA8\r\n \",联系人ID,tem9_23_57,,\"a,b\",联系人类别\r\n"
               "x,1,2,3,4,朋友\r\n");
    file.close();
    ImportSettings settings;
    settings.targets = {{QStringLiteral("column5"), QStringLiteral("phone")}}; // an integer field
    import(path, settings);
    QStringList fields;
    dm.GetFieldList(&fields);
    // Control characters and outer blanks go; names the table keeps for itself are numbered;
    // a column without a header is named by its position.
    EXPECT_EQ(fields, (QStringList{QStringLiteral("Phone"), QStringLiteral("备注"),
                                   QStringLiteral("联系人ID2"), QStringLiteral("tem9_23_572"),
                                   QStringLiteral("第4列")}));
    EXPECT_EQ(contactsOf(dm), (QStringList{QStringLiteral("朋友|Phone=4|备注=x|联系人ID2=1|"
                                                          "tem9_23_572=2|第4列=3")}));
}

namespace {

struct BadValueCase
{
    const char* fixture;
    int typeCode; // of the existing field the value goes to
    int size;
    const char* field;
    const char* reported;
    int skipped;
};

class BadValueTest : public ImportTest, public ::testing::WithParamInterface<BadValueCase>
{
};

} // namespace

TEST_P(BadValueTest, failsNamingTheCardAndLeavesTheBookAsItWas)
{
    const BadValueCase& bad = GetParam();
    dm.AddMsgType(QStringLiteral("常用"));
    ASSERT_TRUE(
        dm.AddField(QString::fromUtf8(bad.field), QStringLiteral("常用"), bad.typeCode, bad.size));
    const QStringList fieldsBefore = fieldsOf(dm);
    try {
        import(fixture(bad.fixture));
        FAIL() << "the import went through";
    } catch (const TransferError& error) {
        EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(bad.reported)))
            << error.message().toStdString();
    }
    EXPECT_EQ(fieldsOf(dm), fieldsBefore); // fields made for the import are gone too
    EXPECT_TRUE(contactsOf(dm).isEmpty());
    QStringList friendTypes;
    dm.GetFriendTypeList(&friendTypes);
    EXPECT_TRUE(friendTypes.isEmpty());

    // Skipping bad cards imports the rest and lists the bad one.
    ImportSettings settings;
    settings.skipBad = true;
    const ImportSummary summary = import(fixture(bad.fixture), settings);
    EXPECT_EQ(summary.skipped, bad.skipped);
    EXPECT_EQ(summary.imported, summary.read - bad.skipped);
    ASSERT_EQ(summary.skippedRecords.size(), bad.skipped);
    EXPECT_TRUE(summary.skippedRecords.first().startsWith(QString::fromUtf8(bad.reported)));
    EXPECT_EQ(contactsOf(dm).size(), summary.imported);
    // An import that imports nothing changes nothing.
    if (summary.imported == 0) {
        EXPECT_EQ(summary.fieldsCreated, 0);
        EXPECT_EQ(fieldsOf(dm), fieldsBefore);
    }
    // A category made only for a skipped card goes with it.
    dm.GetFriendTypeList(&friendTypes);
    for (const QString& friendType : friendTypes)
        EXPECT_FALSE(contactsIn(dm, dm.GetFriendTypeId(friendType)).empty())
            << friendType.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadValueTest,
    ::testing::Values(
        // Too long for the field: reported, never cut.
        BadValueCase{"phone-2.1-gbk.vcf", FieldType::WideString, 5, "手机",
                     "第 1 张名片（第 1 行）：“手机”最多 5 个字符，这个值有 13 个", 1},
        BadValueCase{"mail-3.0.vcf", FieldType::WideString, 5, "手机",
                     "第 1 张名片（第 1 行）：“手机”最多 5 个字符，这个值有 11 个", 1},
        // Not of the field's kind.
        BadValueCase{"bad-date.csv", FieldType::DateTime, 0, "生日",
                     "第 2 条记录（第 3 行）：'5月17' is not a valid date and time", 1},
        BadValueCase{"webmail-utf8.csv", FieldType::Integer, 0, "电话",
                     "第 1 条记录（第 2 行）：'010-1' is not a valid integer value", 1},
        // A card that cannot be read.
        BadValueCase{"broken.vcf", FieldType::WideString, 10, "姓名",
                     "第 2 张名片（第 5 行）：第 8 行无法识别", 2}));

TEST_F(ImportTest, newFieldKindFollowsTheValues)
{
    // A birthday without a year cannot be a date.
    import(fixture("modern-4.0.vcf"));
    EXPECT_TRUE(fieldsOf(dm).contains(QStringLiteral("生日:24:255:基本资料")));

    // Up to 255 characters (a rare character counts once) a text field, above that a memo.
    const QString path = scratch.filePath(QStringLiteral("long.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((QStringLiteral("刚好,太长\r\n") + QString(254, u'字') + QStringLiteral("𠀀,") +
                QString(256, u'字') + QStringLiteral("\r\n"))
                   .toUtf8());
    file.close();
    import(path);
    EXPECT_TRUE(fieldsOf(dm).contains(QStringLiteral("刚好:24:255:基本资料")));
    EXPECT_TRUE(fieldsOf(dm).contains(QStringLiteral("太长:16:0:基本资料")));
}

namespace {

// The kind a field has in a database file, as SQLite declares its column.
QString declaredColumnType(const QString& path, const QString& field)
{
    const QString connection = QStringLiteral("declared-type");
    QString type;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << path.toStdString();
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("SELECT type FROM pragma_table_info('通讯录表') WHERE name = ?"));
        query.addBindValue(field);
        EXPECT_TRUE(query.exec() && query.next()) << field.toStdString();
        type = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(connection);
    return type;
}

} // namespace

TEST_F(ImportTest, tooSmallFieldsAreListedTogetherAndWidenedInsideTheImport)
{
    dm.AddMsgType(QStringLiteral("常用"));
    for (const auto& [name, typeCode, size] :
         {std::tuple{QStringLiteral("手机"), FieldType::WideString, 5},
          std::tuple{QStringLiteral("电话"), FieldType::WideString, 5},
          std::tuple{QStringLiteral("备注"), FieldType::WideString, 10},
          std::tuple{QStringLiteral("生日"), FieldType::DateTime, 0}})
        ASSERT_TRUE(dm.AddField(name, QStringLiteral("常用"), typeCode, size));
    const QStringList fieldsBefore = fieldsOf(dm);
    // The second row's birthday is no date: it fails the import after the widening.
    const QString path = scratch.filePath(QStringLiteral("wide.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString note = QString(300, u'记');
    file.write((QStringLiteral("手机,电话,备注,生日\r\n13800000000,010-12345678,%1,2000-01-02\r\n"
                               "1,2,3,5月17\r\n")
                    .arg(note))
                   .toUtf8());
    file.close();
    const ImportScan scan = scanFile(path);

    EXPECT_EQ(tooSmallText(tooSmallFields(dm, scan, {})),
              QStringLiteral("手机（5 个字符，最长的值 11 个）、电话（5 个字符，最长的值 12 个）、"
                             "备注（10 个字符，最长的值 300 个）"));

    // A failed import takes its widening back; the backup was made before it began.
    ImportSettings settings;
    settings.widen = true;
    EXPECT_THROW(importFile(dm, scan, settings), BadRecordError);
    EXPECT_EQ(fieldsOf(dm), fieldsBefore);
    const QList<store::BackupInfo> backups = store::listBackups(dm.backupFolder());
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups.first().kind, store::BackupKind::Automatic);
    EXPECT_EQ(declaredColumnType(backups.first().path, QStringLiteral("手机")),
              QStringLiteral("VARCHAR(5)"));

    settings.skipBad = true;
    const ImportSummary summary = importFile(dm, scan, settings);
    EXPECT_EQ(
        summary.line(),
        QStringLiteral("读取 2 个联系人，导入 1 个，跳过 1 个，新建字段 0 个，加宽字段 3 个"));
    EXPECT_EQ(fieldsOf(dm),
              (QStringList{QStringLiteral("手机:24:255:常用"), QStringLiteral("电话:24:255:常用"),
                           QStringLiteral("备注:16:0:常用"), QStringLiteral("生日:11:0:常用")}));
    EXPECT_EQ(contactsOf(dm), QStringList{QStringLiteral("-|手机=13800000000|电话=010-12345678|"
                                                         "备注=%1|生日=2000/1/2")
                                              .arg(note)});
}

TEST_F(ImportTest, yearlessBirthdayIsLeftOutOfADateFieldAndTheContactKept)
{
    dm.AddMsgType(QStringLiteral("常用"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("生日"), QStringLiteral("常用"), FieldType::DateTime, 0));
    const ImportSummary summary = import(fixture("modern-4.0.vcf"));
    EXPECT_EQ(summary.line(),
              QStringLiteral("读取 2 个联系人，导入 2 个，跳过 0 个，新建字段 3 个，"
                             "略过照片 1 张，有 1 个值没有导入"));
    EXPECT_EQ(summary.leftOutValues,
              QStringList{QStringLiteral(
                  "第 2 张名片（第 9 行）：“--0517”没有年份，不能放进日期字段“生日”，没有导入")});
    EXPECT_TRUE(contactsOf(dm).contains(QStringLiteral("-|姓名=赵六")));
}

TEST_F(ImportTest, namesFromFilesLoseControlAndFormatCharacters)
{
    const QString path = scratch.filePath(QStringLiteral("controls.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("备\u0085注,\u200B电话\uFEFF,单位\r\n甲,1,青禾\r\n").toUtf8());
    file.close();
    ImportSettings settings;
    settings.targets = {{QStringLiteral("column3"), QStringLiteral("公\u0085司\u200B")}};
    import(path, settings);
    QStringList fields;
    dm.GetFieldList(&fields);
    EXPECT_EQ(fields, (QStringList{QStringLiteral("备 注"), QStringLiteral("电话"),
                                   QStringLiteral("公 司")}));

    // A blank information category of our own file falls back to the chosen one; an invisible
    // contact category is none.
    settings = {};
    settings.msgTypeName = QStringLiteral("导入");
    import(fixture("blank-info.vcf"), settings);
    EXPECT_TRUE(fieldsOf(dm).contains(QStringLiteral("爱好:24:10:导入")));
    QStringList friendTypes;
    dm.GetFriendTypeList(&friendTypes);
    EXPECT_TRUE(friendTypes.isEmpty()) << friendTypes.join(u'|').toStdString();

    // A chosen information category of control characters alone is none: the first one takes
    // the new fields.
    const QString more = scratch.filePath(QStringLiteral("more.csv"));
    QFile moreFile(more);
    ASSERT_TRUE(moreFile.open(QIODevice::WriteOnly));
    moreFile.write(QStringLiteral("网名\r\n青禾\r\n").toUtf8());
    moreFile.close();
    settings = {};
    settings.msgTypeName = QStringLiteral("\u0016\u200B ");
    EXPECT_EQ(import(more, settings).imported, 1);
    QStringList msgTypes;
    dm.GetMsgTypeList(&msgTypes);
    ASSERT_FALSE(msgTypes.isEmpty());
    EXPECT_TRUE(fieldsOf(dm).contains(QStringLiteral("网名:24:255:") + msgTypes.first()))
        << fieldsOf(dm).join(u'|').toStdString();
}

TEST_F(ImportTest, namesCompareAsTheBookDoes)
{
    // The book's rule is SQLite's: only ASCII letters fold.
    const struct
    {
        QString a;
        QString b;
    } pairs[] = {{QStringLiteral("s"), QStringLiteral("ſ")},
                 {QStringLiteral("σ"), QStringLiteral("ς")},
                 {QStringLiteral("K"), QStringLiteral("\u212A")},
                 {QStringLiteral("Name"), QStringLiteral("nAME")}};
    for (const auto& pair : pairs)
        EXPECT_EQ(store::sameIdentifier(pair.a, pair.b),
                  sideQuery(QStringLiteral("SELECT ? = ? COLLATE NOCASE"), {pair.a, pair.b}) ==
                      QStringList{QStringLiteral("1")})
            << pair.a.toStdString() << " " << pair.b.toStdString();

    const QString path = scratch.filePath(QStringLiteral("folding.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("s,ſ,σ,ς\r\n1,2,3,4\r\n").toUtf8());
    file.close();
    import(path);
    EXPECT_EQ(contactsOf(dm), QStringList{QStringLiteral("-|s=1|ſ=2|σ=3|ς=4")});
}

TEST_F(ImportTest, summaryCountsLinesOutsideAnyCard)
{
    ImportSettings settings;
    settings.skipBad = true;
    EXPECT_EQ(import(fixture("unended.vcf"), settings).line(),
              QStringLiteral("读取 4 个联系人，导入 3 个，跳过 1 个，新建字段 3 个，"
                             "名片外的 1 行没有导入"));
}

TEST_F(ImportTest, summaryCountsWhatTheDeclaredCharsetChanged)
{
    EXPECT_EQ(import(fixture("declared-charset.vcf")).line(),
              QStringLiteral("读取 2 个联系人，导入 2 个，跳过 0 个，新建字段 1 个，"
                             "1 个字节不是所标字符集的字符，已换成 �，"
                             "1 个标为 UTF-8 的值按 GB18030 读取"));
}

TEST_F(ImportTest, cancelLeavesTheBookAsItWas)
{
    const ImportScan scan = scanFile(manyCards(600));
    int calls = 0;
    EXPECT_THROW(importFile(dm, scan, {},
                            [&](qint64 done, qint64 total) {
                                EXPECT_LE(done, total);
                                return ++calls < 2;
                            }),
                 TransferCancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(fieldsOf(dm).isEmpty());
    EXPECT_TRUE(contactsOf(dm).isEmpty());
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 资料分类表")),
              QStringList{QStringLiteral("0")});

    // Cancelled late, near the end of the file, nothing is kept either.
    const ImportScan longer = scanFile(manyCards(2000));
    qint64 cancelledAt = 0;
    EXPECT_THROW(importFile(dm, longer, {},
                            [&](qint64 done, qint64 total) {
                                cancelledAt = done * 100 / total;
                                return cancelledAt < 85;
                            }),
                 TransferCancelled);
    EXPECT_GE(cancelledAt, 85);
    EXPECT_TRUE(contactsOf(dm).isEmpty());
    EXPECT_TRUE(fieldsOf(dm).isEmpty());
}

namespace {

// Files this process writes may not grow beyond a size while it lives; a write beyond fails
// as on a full disk instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes) : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit limit{bytes, m_old.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

// A small tmpfs mounted over a temporary folder; needs the right to mount (root in CI).
class SmallDisk
{
public:
    SmallDisk()
    {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            "size=1m") == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(SmallDisk)

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.filePath(QStringLiteral("book.mdb")); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// A book with one field and one contact, filled by an import bigger than the room left: the
// import fails as a whole, with or without skipping bad cards, and nothing of it stays.
void expectFullDiskLeavesTheBookAsItWas(TDM& book, const ImportScan& scan,
                                        const std::function<std::any()>& fillTheDisk)
{
    ASSERT_TRUE(addOneContact(book));
    const QStringList fieldsBefore = fieldsOf(book);
    const QStringList contactsBefore = contactsOf(book);
    for (const bool skipBad : {false, true}) {
        ImportSettings settings;
        settings.skipBad = skipBad;
        {
            const std::any full = fillTheDisk();
            try {
                importFile(book, scan, settings);
                ADD_FAILURE() << "the import went through on a full disk";
            } catch (const BadRecordError& error) {
                ADD_FAILURE() << "a full disk is no bad card: " << error.message().toStdString();
            } catch (const TransferError&) {
            }
        }
        EXPECT_EQ(fieldsOf(book), fieldsBefore) << "skipping: " << skipBad;
        const QStringList contactsAfter = contactsOf(book);
        EXPECT_TRUE(contactsAfter == contactsBefore)
            << "skipping: " << skipBad << ", " << contactsAfter.size() << " contacts";
    }
}

} // namespace

// More than the page cache holds, so the file grows while contacts are still written.
TEST_F(ImportTest, fileSizeLimitStopsTheImportAndLeavesTheBookAsItWas)
{
    const ImportScan scan = scanFile(manyCards(3000, 600));
    expectFullDiskLeavesTheBookAsItWas(dm, scan, [this] {
        return std::make_shared<FileSizeLimit>(QFileInfo(database.path()).size() + 512 * 1024);
    });
    // With room again the same import goes through.
    EXPECT_EQ(importFile(dm, scan, {}).imported, 3000);
}

TEST_F(ImportTest, fullTmpfsStopsTheImportAndLeavesTheBookAsItWas)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    store::createDatabaseFile(disk.path(), TempDatabase::kUser, TempDatabase::kPassword,
                              TempDatabase::kFastPasswordIterations);
    TDM book(disk.path());
    book.open();
    expectFullDiskLeavesTheBookAsItWas(book, scanFile(manyCards(3000, 600)),
                                       [] { return std::any(); });
}

namespace {

// One row under that many headers, each a new field.
QString wideCsv(const QTemporaryDir& dir, int columns)
{
    const QString path = dir.filePath(QStringLiteral("wide.csv"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QStringList headers;
    QStringList values;
    for (int i = 1; i <= columns; ++i) {
        headers << QStringLiteral("列%1").arg(i);
        values << QString::number(i);
    }
    file.write(
        (headers.join(u',') + QStringLiteral("\r\n") + values.join(u',') + QStringLiteral("\r\n"))
            .toUtf8());
    return path;
}

} // namespace

TEST_F(ImportTest, manyNewFieldsAreMadeOnlyWhenAgreedAndNeverBeyondTheTable)
{
    const ImportScan many = scanFile(wideCsv(scratch, kAskAboveNewFields + 1));
    EXPECT_THROW(importFile(dm, many, {}), ManyFieldsError);
    EXPECT_TRUE(fieldsOf(dm).isEmpty());
    ImportSettings agreed;
    agreed.manyFields = true;
    EXPECT_EQ(importFile(dm, many, agreed).fieldsCreated, kAskAboveNewFields + 1);

    // The engine's column limit, counting the columns the table already has, is read at run
    // time; a plan beyond it is refused before anything is made.
    constexpr int limit = 2000; // SQLite's default SQLITE_MAX_COLUMN
    const ImportScan tooMany = scanFile(wideCsv(scratch, limit));
    const QStringList fieldsBefore = fieldsOf(dm);
    try {
        importFile(dm, tooMany, agreed);
        FAIL() << "the import went through";
    } catch (const TransferError& error) {
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("这次导入要新建 %1 个字段，通讯录最多还能增加 %2 个字段")
                .arg(limit - kAskAboveNewFields - 1)
                .arg(limit - 2 - kAskAboveNewFields - 1)))
            << error.message().toStdString();
    }
    EXPECT_EQ(fieldsOf(dm), fieldsBefore);
}

TEST_F(ImportTest, oneHugeCardReportsProgressAndCanBeCancelled)
{
    const QString path = scratch.filePath(QStringLiteral("huge.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Many\r\n");
    for (int i = 0; i < 20000; ++i)
        file.write(QStringLiteral("TEL:%1\r\n").arg(i).toUtf8());
    file.write("END:VCARD\r\n");
    file.close();
    int calls = 0;
    EXPECT_THROW(scanFile(path, [&](qint64, qint64) { return ++calls < 2; }), TransferCancelled);
    EXPECT_EQ(calls, 2);
    // The whole card scans, its sources in card order.
    const ImportScan scan = scanFile(path);
    ASSERT_EQ(scan.sources.size(), 20001);
    EXPECT_EQ(scan.sources.at(1).key, QStringLiteral("phone"));
    EXPECT_EQ(scan.sources.last().key, QStringLiteral("phone20000"));
}

TEST_F(ImportTest, cardsKeepTheirUidsAndARepeatedUidIsOneContactWithTheLaterCard)
{
    ASSERT_TRUE(addOneContact(dm));
    const QString taken = dm.ContactUid(contactsIn(dm, 0).at(0).FriendId);
    const QString path = scratch.filePath(QStringLiteral("uids.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nUID: phone-1 \r\n"
                       "TEL;TYPE=cell:13800000001\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nUID:%1\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三丰\r\nUID:phone-1\r\nEND:VCARD\r\n")
            .arg(taken)
            .toUtf8());
    file.close();

    ImportSettings keepBoth;
    keepBoth.existing = ExistingContacts::KeepBoth;
    const ImportSummary summary = import(path, keepBoth);
    EXPECT_EQ(summary.line(),
              QStringLiteral("读取 4 个联系人，导入 3 个，跳过 0 个，新建字段 1 个，"
                             "1 张名片与前面的名片 UID 相同，以后面的为准"));
    // The later card is the contact, with no value of the earlier one left.
    EXPECT_EQ(contactsOf(dm),
              (QStringList{QStringLiteral("-|姓名=原有"), QStringLiteral("-|姓名=李四"),
                           QStringLiteral("-|姓名=王五"), QStringLiteral("-|姓名=张三丰")}));
    const QStringList uids = uidsOf(dm);
    EXPECT_EQ(uids.at(0), taken);
    // A card without a UID, or one kept beside the contact that has its UID, gets a new one.
    EXPECT_TRUE(uids.at(1).startsWith(QStringLiteral("urn:uuid:")));
    EXPECT_TRUE(uids.at(2).startsWith(QStringLiteral("urn:uuid:")));
    EXPECT_NE(uids.at(2), taken);
    EXPECT_EQ(uids.at(3), QStringLiteral("phone-1"));
}

// The same cards imported again, edited on a phone: the choice for contacts already in the
// book decides whether they are updated, doubled or left alone.
TEST_F(ImportTest, aCardWhoseUidIsInTheBookUpdatesReplacesDoublesOrIsSkippedAsChosen)
{
    const QString first = cardFile(
        "first.vcf",
        QStringLiteral(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nUID:uid-a\r\nTEL;TYPE=cell:13800000001\r\n"
            "ORG:青禾\r\nNOTE:旧备注\r\nCATEGORIES:朋友\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nUID:uid-b\r\nTEL;TYPE=cell:13900000002\r\n"
            "CATEGORIES:同事\r\nEND:VCARD\r\n"));
    // Card a: a new mobile and note, no ORG, another category; card b: a new name only.
    const QString edited = cardFile(
        "edited.vcf",
        QStringLiteral(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nUID:uid-a\r\nTEL;TYPE=cell:13800009999\r\n"
            "NOTE:新备注\\n第二行\r\nCATEGORIES:同事\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李 四\r\nUID:uid-b\r\nEND:VCARD\r\n"));

    const ExistingCase modes[] = {
        {ExistingContacts::Update,
         QStringLiteral(
             "读取 2 个联系人，导入 0 个，跳过 0 个，新建字段 0 个，更新已有联系人 2 个"),
         {QStringLiteral("同事|姓名=张三|手机=13800009999|单位=青禾|备注=新备注\n第二行"),
          QStringLiteral("同事|姓名=李 四|手机=13900000002")}},
        {ExistingContacts::Replace,
         QStringLiteral(
             "读取 2 个联系人，导入 0 个，跳过 0 个，新建字段 0 个，更新已有联系人 2 个"),
         {QStringLiteral("同事|姓名=张三|手机=13800009999|备注=新备注\n第二行"),
          QStringLiteral("-|姓名=李 四")}},
        {ExistingContacts::KeepBoth,
         QStringLiteral("读取 2 个联系人，导入 2 个，跳过 0 个，新建字段 0 个"),
         {QStringLiteral("朋友|姓名=张三|手机=13800000001|单位=青禾|备注=旧备注"),
          QStringLiteral("同事|姓名=李四|手机=13900000002"),
          QStringLiteral("同事|姓名=张三|手机=13800009999|备注=新备注\n第二行"),
          QStringLiteral("-|姓名=李 四")}},
        {ExistingContacts::Skip,
         QStringLiteral(
             "读取 2 个联系人，导入 0 个，跳过 0 个，新建字段 0 个，已有的联系人 2 个没有导入"),
         {QStringLiteral("朋友|姓名=张三|手机=13800000001|单位=青禾|备注=旧备注"),
          QStringLiteral("同事|姓名=李四|手机=13900000002")}},
    };
    for (const auto& mode : modes) {
        TempDatabase bookFile;
        TDM book(bookFile.path());
        book.open();
        importFile(book, scanFile(first), {});
        ImportSettings settings;
        settings.existing = mode.existing;
        EXPECT_EQ(importFile(book, scanFile(edited), settings).line(), mode.line);
        EXPECT_EQ(contactsOf(book), mode.contacts);
        const QStringList uids = uidsOf(book);
        EXPECT_EQ(uids.mid(0, 2), (QStringList{QStringLiteral("uid-a"), QStringLiteral("uid-b")}));
        EXPECT_EQ(QSet<QString>(uids.begin(), uids.end()).size(), uids.size());
    }
}

// A file imported again as it was changes nothing: no contact is written, so neither the
// side tables nor a sync, which would send every contact up again, see a change.
TEST_F(ImportTest, cardsReadAgainAsTheyWereWriteNothing)
{
    const QString cards = cardFile(
        "cards.vcf",
        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nUID:uid-a\r\nTEL;TYPE=cell:"
                       "13800000001\r\nBDAY:1990-05-17\r\nNOTE:<a>\\, \"引号\" 𠀀\\n第二行\r\n"
                       "CATEGORIES:朋友\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nUID:uid-b\r\nEND:VCARD\r\n"));
    for (const ExistingContacts existing : {ExistingContacts::Update, ExistingContacts::Replace}) {
        TempDatabase bookFile;
        TDM book(bookFile.path());
        book.open();
        importFile(book, scanFile(cards), {});
        const QStringList before = contactsOf(book);
        const store::ChangeMark mark = book.changeMark();
        ImportSettings settings;
        settings.existing = existing;
        EXPECT_EQ(importFile(book, scanFile(cards), settings).updated, 2);
        EXPECT_EQ(book.changeMark(), mark);
        EXPECT_EQ(contactsOf(book), before);
    }
}

// A phone's own export: its UIDs are new to the book, but its cards share a phone number with
// contacts already there, one with two of them. The choice for contacts already in the book
// holds for these too, and each card pairs with one contact, the lower id.
TEST_F(ImportTest, cardsLikeContactsOfTheBookAreCountedAndUpdatedKeptOrSkippedAsChosen)
{
    const QString book = cardFile(
        "book.vcf",
        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王小明\r\nTEL;TYPE=cell:13800138000\r\n"
                       "END:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nTEL;TYPE=cell:139 0013 9000\r\n"
                       "NOTE:旧\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nTEL;TYPE=cell:13900139000\r\n"
                       "END:VCARD\r\n"));
    const QString phone = cardFile(
        "phone.vcf",
        QStringLiteral(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王小明\r\nTEL;TYPE=cell:+86 138-0013-8000\r\n"
            "EMAIL:wang@qq.com\r\nUID:phone-1\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nTEL;TYPE=cell:１３９００１３９０００\r\n"
            "NOTE:新\r\nUID:phone-2\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:赵六\r\nTEL;TYPE=cell:13700000000\r\n"
            "UID:phone-3\r\nEND:VCARD\r\n"));
    const QStringList before = {QStringLiteral("-|姓名=王小明|手机=13800138000"),
                                QStringLiteral("-|姓名=李四|手机=139 0013 9000|备注=旧"),
                                QStringLiteral("-|姓名=李四|手机=13900139000")};
    const QString zhao = QStringLiteral("-|姓名=赵六|手机=13700000000");

    const ExistingCase modes[] = {
        {ExistingContacts::Update,
         QStringLiteral(
             "读取 3 个联系人，导入 1 个，跳过 0 个，新建字段 1 个，更新已有联系人 2 个"),
         {QStringLiteral("-|姓名=王小明|手机=+86 138-0013-8000|电子邮件=wang@qq.com"),
          QStringLiteral("-|姓名=李四|手机=１３９００１３９０００|备注=新"), before.at(2), zhao}},
        {ExistingContacts::KeepBoth,
         QStringLiteral("读取 3 个联系人，导入 3 个，跳过 0 个，新建字段 1 个"),
         before +
             QStringList{
                 QStringLiteral("-|姓名=王小明|手机=+86 138-0013-8000|电子邮件=wang@qq.com"),
                 QStringLiteral("-|姓名=李四|手机=１３９００１３９０００|备注=新"), zhao}},
        {ExistingContacts::Skip,
         QStringLiteral("读取 3 个联系人，导入 1 个，跳过 0 个，新建字段 1 个，"
                        "已有的联系人 2 个没有导入"),
         before + QStringList{zhao}},
    };
    for (const auto& mode : modes) {
        TempDatabase bookFile;
        TDM target(bookFile.path());
        target.open();
        importFile(target, scanFile(book), {});
        const QStringList bookUids = uidsOf(target);
        ImportSettings settings;
        settings.existing = mode.existing;
        const ImportScan scan = scanFile(phone);
        const ImportCounts counts = countCards(target, scan, settings);
        EXPECT_EQ(counts.text(),
                  QStringLiteral("新联系人 1 个，UID 已在通讯录里的 0 个，可能重复的 2 "
                                 "个（其中 1 个像几个联系人，各按联系人ID 最小的那个算）"));
        EXPECT_EQ(importFile(target, scan, settings).line(), mode.line);
        EXPECT_EQ(contactsOf(target), mode.contacts);
        // The contacts of the book keep their UIDs; the cards made contacts keep theirs.
        const QStringList uids = uidsOf(target);
        EXPECT_EQ(uids.mid(0, 3), bookUids);
        EXPECT_EQ(uids.last(), QStringLiteral("phone-3"));
    }

    // Importing the phone's file again changes nothing: each card finds its contact again.
    TempDatabase bookFile;
    TDM target(bookFile.path());
    target.open();
    importFile(target, scanFile(book), {});
    importFile(target, scanFile(phone), {});
    const QStringList once = contactsOf(target);
    EXPECT_EQ(
        countCards(target, scanFile(phone), {}).text(),
        QStringLiteral("新联系人 0 个，UID 已在通讯录里的 1 个，可能重复的 2 个（其中 1 个像几个"
                       "联系人，各按联系人ID 最小的那个算）"));
    EXPECT_EQ(importFile(target, scanFile(phone), {}).line(),
              QStringLiteral(
                  "读取 3 个联系人，导入 0 个，跳过 0 个，新建字段 0 个，更新已有联系人 3 个"));
    EXPECT_EQ(contactsOf(target), once);
}
