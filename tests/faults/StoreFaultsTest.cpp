// A retype of a field on 100,000 contacts, run by a second process as another running copy of
// the program would: killed half-way it leaves the book wholly as before or wholly as after,
// and a copy that pages through the book meanwhile waits and sees whole pages; pages loaded
// while another copy adds and deletes contacts agree with their page counts.
#include "DataModule.h"
#include "FieldTypes.h"
#include "QtPrinters.h"
#include "StoreError.h"
#include "TempDatabase.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kContacts = 100000;
constexpr int kPageSize = 5;
const QString kCategory = QStringLiteral("基本");
// The retyped field: VARCHAR(40) becomes VARCHAR(6) under its own name, so the retype takes
// both passes through the temporary column and cuts every value.
const QString kRetyped = QStringLiteral("单位");
constexpr int kNewSize = 6;

struct Field
{
    const char* name;
    int type;
    int size;
    const char* value; // SQL over the row number i
};

const Field kFields[] = {
    {"姓名", FieldType::WideString, 20, "'张某' || i"},
    {"单位", FieldType::WideString, 40, "'青禾科技有限公司第' || i || '分部'"},
    {"电话", FieldType::WideString, 20, "'010-' || (60000000 + i)"},
    {"手机", FieldType::WideString, 20, "'138' || (10000000 + i)"},
    {"邮箱", FieldType::WideString, 40, "'user' || i || '@qinghe.cn'"},
    {"地址", FieldType::WideString, 60, "'北京市海淀区中关村大街' || i || '号'"},
    {"邮编", FieldType::WideString, 10, "'1000' || (i % 100)"},
    {"年龄", FieldType::Integer, 0, "20 + i % 60"},
    {"生日", FieldType::DateTime, 0,
     "printf('19%02d-%02d-%02d 00:00:00', 50 + i % 50, 1 + i % 12, 1 + i % 28)"},
    {"已婚", FieldType::Boolean, 0, "i % 2"},
    {"备注", FieldType::Memo, 0, "'第' || i || '位联系人的备注'"},
    {"网址", FieldType::WideString, 40, "'http://qinghe.cn/' || i"},
};

QString nameOf(int contact)
{
    return QStringLiteral("张某%1").arg(contact);
}

QString companyOf(int contact)
{
    return QStringLiteral("青禾科技有限公司第%1分部").arg(contact);
}

// A connection of the test's own to a database file, as any SQLite client would open it.
class Connection
{
public:
    explicit Connection(const QString& path) : m_name(QUuid::createUuid().toString())
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        if (!m_db.open())
            throw StoreError(QStringLiteral("cannot open ") + path);
    }
    ~Connection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY_MOVE(Connection)

    // Every row, each as its columns joined by "|".
    QStringList rows(const QString& sql)
    {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.exec(sql))
            throw StoreError(sql + QStringLiteral(": ") + query.lastError().text());
        QStringList result;
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns << query.value(i).toString();
            result << columns.join(QLatin1Char('|'));
        }
        return result;
    }

    void exec(const QString& sql) { rows(sql); }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// What a retype may change, read back from the file: the catalogue, the table's columns
// and every stored value.
struct BookState
{
    QStringList catalogue;
    QStringList columns;
    QByteArray contents;

    bool operator==(const BookState&) const = default;
};

void PrintTo(const BookState& state, std::ostream* out)
{
    *out << "catalogue ";
    ::PrintTo(state.catalogue, out);
    *out << " columns ";
    ::PrintTo(state.columns, out);
    *out << " contents " << state.contents.toHex().toStdString();
}

BookState stateOf(Connection& db)
{
    BookState state;
    state.catalogue = db.rows(
        QStringLiteral("SELECT 字段名, 分类ID, 显示次序 FROM 资料分类对照表 ORDER BY 字段名"));
    state.columns = db.rows(
        QStringLiteral("SELECT name, type FROM pragma_table_info('通讯录表') ORDER BY name"));
    QStringList names;
    for (const QString& column : state.columns)
        names << QLatin1Char('"') + column.section(QLatin1Char('|'), 0, 0) + QLatin1Char('"');
    QCryptographicHash digest(QCryptographicHash::Md5);
    for (const QString& row : db.rows(QStringLiteral("SELECT %1 FROM 通讯录表 ORDER BY 联系人ID")
                                          .arg(names.join(QLatin1Char(',')))))
        digest.addData(row.toUtf8().append('\n'));
    state.contents = digest.result();
    return state;
}

QString integrityOf(Connection& db)
{
    return db.rows(QStringLiteral("PRAGMA integrity_check")).join(QLatin1Char('\n'));
}

// A write transaction that has changed pages keeps its rollback journal beside the file until
// it commits; killed, it leaves the journal for the next reader, who rolls it back and
// removes it, so look before opening.
bool hasRollbackJournal(const QString& database)
{
    return QFileInfo(database + QStringLiteral("-journal")).size() > 0;
}

// Every stored value but the retyped field's, which a retype must leave alone.
QByteArray digestWithout(Connection& db, const QString& field)
{
    QStringList names;
    for (const QString& column : db.rows(QStringLiteral(
             "SELECT name FROM pragma_table_info('通讯录表') WHERE name <> '%1' ORDER BY name")
                                             .arg(field)))
        names << QLatin1Char('"') + column + QLatin1Char('"');
    QCryptographicHash digest(QCryptographicHash::Md5);
    for (const QString& row : db.rows(QStringLiteral("SELECT %1 FROM 通讯录表 ORDER BY 联系人ID")
                                          .arg(names.join(QLatin1Char(',')))))
        digest.addData(row.toUtf8().append('\n'));
    return digest.result();
}

// Another copy of the program, run by a process of its own: one of the child programs
// beside this test. It says a line on stdout once it is under way; killed when it goes.
class ChildProcess
{
public:
    ChildProcess(const QString& program, const QStringList& arguments)
    {
        m_process.start(program, arguments);
    }
    ~ChildProcess() { kill(); }
    Q_DISABLE_COPY_MOVE(ChildProcess)

    // True once the child has said that line.
    bool waitUntilSaid(const QByteArray& line)
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return false;
        return m_process.readLine().trimmed() == line;
    }
    bool running()
    {
        m_process.waitForFinished(0);
        return m_process.state() != QProcess::NotRunning;
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

protected:
    QProcess m_process;
};

// The retype of kRetyped; it says "retyping" once it has opened the store and starts.
class RetypeChild : public ChildProcess
{
public:
    explicit RetypeChild(const QString& database)
        : ChildProcess(QStringLiteral(QINGHE_RETYPE_CHILD),
                       {database, kRetyped, kRetyped, kCategory,
                        QString::number(FieldType::WideString), QString::number(kNewSize)})
    {
    }

    bool waitUntilRetyping() { return waitUntilSaid("retyping"); }
    // The retype's own duration in ms, -1 when it failed.
    int finish()
    {
        if (running() && !m_process.waitForFinished(120000))
            return -1;
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            return -1;
        return QString::fromLatin1(m_process.readAll()).section(u' ', 1).trimmed().toInt();
    }
};

// One book of 100,000 contacts per test binary; each test retypes a copy of it.
class LargeBookTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        book = std::make_unique<TempDatabase>();
        {
            TDM dm(book->path());
            dm.open();
            ASSERT_TRUE(dm.AddMsgType(kCategory));
            ASSERT_TRUE(dm.AddFriendType(QStringLiteral("同事")));
            for (const Field& field : kFields)
                ASSERT_TRUE(
                    dm.AddField(QString::fromUtf8(field.name), kCategory, field.type, field.size));
        }
        QStringList columns = {QStringLiteral("类别ID")};
        QStringList values = {QStringLiteral("1")};
        for (const Field& field : kFields) {
            columns << QString::fromUtf8(field.name);
            values << QString::fromUtf8(field.value);
        }
        Connection db(book->path());
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < %1) INSERT INTO 通讯录表 (%2) SELECT %3 FROM n")
                    .arg(kContacts)
                    .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
        before = std::make_unique<BookState>(stateOf(db));
        othersBefore = digestWithout(db, kRetyped);
    }

    static void TearDownTestSuite()
    {
        before.reset();
        book.reset();
    }

    // The finished retype, checked for itself: the catalogue and the columns name the same
    // fields, the field has its new type under its own name and its place in the display
    // order, no temporary column is left, every contact is there with its value cut to the
    // new size, and no other value changed.
    static void expectRetyped(Connection& db)
    {
        EXPECT_EQ(db.rows(QStringLiteral("SELECT 字段名 FROM 资料分类对照表 ORDER BY 字段名")),
                  db.rows(QStringLiteral("SELECT name FROM pragma_table_info('通讯录表') WHERE "
                                         "name NOT IN ('联系人ID', '类别ID') ORDER BY name")));
        EXPECT_EQ(db.rows(QStringLiteral("SELECT type FROM pragma_table_info('通讯录表') "
                                         "WHERE name = '%1'")
                              .arg(kRetyped)),
                  QStringList{QStringLiteral("VARCHAR(%1)").arg(kNewSize)});
        EXPECT_EQ(db.rows(QStringLiteral("SELECT 显示次序 FROM 资料分类对照表 WHERE 字段名 = '%1'")
                              .arg(kRetyped)),
                  QStringList{QStringLiteral("1")});
        EXPECT_EQ(db.rows(QStringLiteral("SELECT count(*), min(联系人ID), max(联系人ID) FROM 通讯录表")),
                  QStringList{QStringLiteral("%1|1|%1").arg(kContacts)});
        EXPECT_EQ(db.rows(QStringLiteral("SELECT count(*) FROM 通讯录表 WHERE %1 IS NOT "
                                         "substr('青禾科技有限公司第' || 联系人ID || '分部', 1, %2)")
                              .arg(kRetyped)
                              .arg(kNewSize)),
                  QStringList{QStringLiteral("0")});
        EXPECT_EQ(digestWithout(db, kRetyped), othersBefore);
    }

    // A copy of the book in a folder of its own, so a killed retype's journal stays beside it.
    QString freshCopy()
    {
        copies.push_back(std::make_unique<QTemporaryDir>());
        const QString path = copies.back()->filePath(QStringLiteral("ZeDeriza.mdb"));
        EXPECT_TRUE(QFile::copy(book->path(), path));
        return path;
    }

    static inline std::unique_ptr<TempDatabase> book;
    static inline std::unique_ptr<BookState> before;
    static inline QByteArray othersBefore;
    std::vector<std::unique_ptr<QTemporaryDir>> copies;
};

TEST_F(LargeBookTest, killedRetype_leavesTheBookWhollyAsBeforeOrAsAfter)
{
    const QString finished = freshCopy();
    int retypeMs = 0;
    {
        RetypeChild child(finished);
        ASSERT_TRUE(child.waitUntilRetyping());
        retypeMs = child.finish();
        ASSERT_GE(retypeMs, 0) << child.errors().toStdString();
    }
    Connection finishedDb(finished);
    expectRetyped(finishedDb);
    const BookState after = stateOf(finishedDb);

    // Fixed delays and fractions of a whole retype, so some kills land inside it on any
    // machine. A kill inside the transaction leaves a hot journal; that book must be the one
    // before. A kill before the transaction or after its commit may leave either.
    const int delays[] = {50, 200, 600, retypeMs / 4, retypeMs / 2, retypeMs * 9 / 10};
    int insideTransaction = 0;
    for (const int delay : delays) {
        SCOPED_TRACE(::testing::Message() << "killed after " << delay << " ms");
        const QString path = freshCopy();
        {
            RetypeChild child(path);
            ASSERT_TRUE(child.waitUntilRetyping());
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            child.kill();
        }
        const bool inside = hasRollbackJournal(path);
        insideTransaction += inside ? 1 : 0;
        Connection db(path);
        EXPECT_EQ(integrityOf(db), QStringLiteral("ok"));
        const BookState state = stateOf(db);
        if (inside)
            EXPECT_EQ(state, *before);
        else
            EXPECT_TRUE(state == *before || state == after) << ::testing::PrintToString(state);
    }
    EXPECT_GT(insideTransaction, 0) << "no kill landed inside the retype's transaction";
}

// A page is whole when every contact on it shows the retyped field in one form: all as
// before the retype or all as after.
enum class PageForm { Before, After, Mixed };

PageForm formOf(const std::vector<TPerson>& persons)
{
    int before = 0;
    int after = 0;
    for (const TPerson& person : persons) {
        const QString company = person.Values.value(person.FieldNames.indexOf(kRetyped));
        const QString full = companyOf(person.FriendId);
        before += company == full ? 1 : 0;
        after += company == full.left(kNewSize) ? 1 : 0;
    }
    const int shown = int(persons.size());
    return before == shown ? PageForm::Before : after == shown ? PageForm::After : PageForm::Mixed;
}

TEST_F(LargeBookTest, pagingWhileAnotherCopyRetypes_waitsAndShowsWholePages)
{
    const QString path = freshCopy();
    TDM dm(path);
    dm.open();
    QStringList reports;
    dm.setReporter([&reports](const QString&, const QString& text) { reports << text; });
    const int lastPage = kContacts / kPageSize;
    const int pages[] = {1, lastPage, lastPage / 2, 2, lastPage - 1};

    RetypeChild child(path);
    ASSERT_TRUE(child.waitUntilRetyping());
    int loads = 0;
    int mixed = 0;
    int failed = 0;
    // Loads begun while the retype's transaction had written (its journal beside the file)
    // that came back with the retyped book: they waited for the other copy's commit.
    int waitedForCommit = 0;
    for (bool retyping = true; retyping;) {
        retyping = child.running();
        const bool otherCopyWriting = hasRollbackJournal(path);
        int page = pages[loads % std::size(pages)];
        const int askedFor = page;
        int pageCount = 0;
        std::vector<TPerson> persons(kPageSize);
        try {
            if (!dm.GetFriendPage(&persons, 0, 0, page, kPageSize, pageCount))
                ++failed;
        } catch (const StoreError& error) {
            ADD_FAILURE() << error.message().toStdString();
            ++failed;
        }
        ++loads;
        EXPECT_EQ(page, askedFor);
        EXPECT_EQ(pageCount, lastPage);
        for (const TPerson& person : persons) {
            EXPECT_EQ(person.FieldNames.size(), int(std::size(kFields)));
            EXPECT_EQ(person.Values.value(person.FieldNames.indexOf(QStringLiteral("姓名"))),
                      nameOf(person.FriendId));
        }
        mixed += formOf(persons) == PageForm::Mixed ? 1 : 0;
        waitedForCommit += otherCopyWriting && formOf(persons) == PageForm::After ? 1 : 0;
        if (!retyping)
            EXPECT_EQ(formOf(persons), PageForm::After);
    }
    EXPECT_GE(child.finish(), 0) << child.errors().toStdString();
    EXPECT_GT(loads, 1);
    EXPECT_GT(waitedForCommit, 0) << "no page load waited on the other copy's write lock";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

// Ten contacts, and an eleventh that another copy keeps adding and deleting: a last page with
// the eleventh is page 3 and holds it alone; without it, page 2 holds contacts 10 to 6. A count
// and a page from different moments disagree.
TEST(ChurningBook, pagesLoadedWhileAnotherCopyAddsAndDeletes_agreeWithTheirCounts)
{
    TempDatabase book;
    TDM dm(book.path());
    dm.open();
    QStringList reports;
    dm.setReporter([&reports](const QString&, const QString& text) { reports << text; });
    ASSERT_TRUE(dm.AddMsgType(kCategory));
    ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), kCategory, FieldType::WideString, 20));
    TPerson person;
    person.FieldNames = {QStringLiteral("姓名")};
    for (int i = 1; i <= 10; ++i) {
        person.Values = {QString::number(i)};
        ASSERT_TRUE(dm.AddFriend(person, 0));
    }
    const QStringList withoutEleventh = {QStringLiteral("10"), QStringLiteral("9"),
                                         QStringLiteral("8"), QStringLiteral("7"),
                                         QStringLiteral("6")};

    // Another copy that adds an eleventh contact and deletes it again, over and over.
    ChildProcess child(QStringLiteral(QINGHE_CHURN_CHILD), {book.path()});
    ASSERT_TRUE(child.waitUntilSaid("churning")) << child.errors().toStdString();
    int withEleventh = 0;
    int without = 0;
    QElapsedTimer timer;
    timer.start();
    while ((withEleventh < 20 || without < 20) && timer.elapsed() < 60000 && child.running()) {
        std::vector<TPerson> persons(kPageSize);
        int page = 1 << 30;
        int pageCount = 0;
        try {
            ASSERT_TRUE(dm.GetFriendPage(&persons, 0, 0, page, kPageSize, pageCount));
        } catch (const StoreError& error) {
            FAIL() << error.message().toStdString();
        }
        EXPECT_EQ(page, pageCount);
        QStringList names;
        for (const TPerson& shown : persons)
            if (shown.FriendId >= 0)
                names << shown.Values.value(0);
        if (pageCount == 3) {
            ++withEleventh;
            EXPECT_EQ(names, QStringList{QStringLiteral("新")});
        } else {
            ++without;
            EXPECT_EQ(pageCount, 2);
            EXPECT_EQ(names, withoutEleventh);
        }
    }
    EXPECT_TRUE(child.running()) << child.errors().toStdString();
    // Both books were seen, so the loads really ran while the other copy wrote.
    EXPECT_GE(withEleventh, 20);
    EXPECT_GE(without, 20);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

} // namespace
