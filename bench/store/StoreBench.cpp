// Builds an address book of 100,000 contacts with 20 fields and prints, each beside its
// target: how long the page loads take beside the same rows read by the fastest plain
// statement on the same connection (the floor), how long a retype of a text field takes, and
// whether a page load's memory depends on the number of contacts; what writing one contact
// costs beside the same row written by hand, and what pinyin search costs beside the same
// search without it; and paging in the browsing orders, name order beside entry order, with
// the jumps of the letter index and the go-to-page box.
#include "DataModule.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "SideTables.h"
#include "StoreError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kContacts = 100000;
constexpr int kSmallBook = 1000;
constexpr int kPageSize = 5;
constexpr int kRepeats = 101;

struct Field
{
    const char* name;
    int type;
    int size;
};

const std::vector<Field> kFields = {
    {"姓名", FieldType::WideString, 20}, {"单位", FieldType::WideString, 40},
    {"电话", FieldType::WideString, 20}, {"手机", FieldType::WideString, 20},
    {"邮箱", FieldType::WideString, 40}, {"地址", FieldType::WideString, 60},
    {"邮编", FieldType::WideString, 10}, {"职务", FieldType::WideString, 20},
    {"QQ", FieldType::WideString, 15},   {"网址", FieldType::WideString, 40},
    {"城市", FieldType::WideString, 20}, {"昵称", FieldType::WideString, 20},
    {"年龄", FieldType::Integer, 0},     {"序号", FieldType::Integer, 0},
    {"备注", FieldType::Memo, 0},        {"爱好", FieldType::Memo, 0},
    {"已婚", FieldType::Boolean, 0},     {"会员", FieldType::Boolean, 0},
    {"生日", FieldType::DateTime, 0},    {"入职", FieldType::DateTime, 0},
};

const QStringList kSurnames = {QStringLiteral("张"), QStringLiteral("王"), QStringLiteral("李"),
                               QStringLiteral("赵"), QStringLiteral("陈"), QStringLiteral("刘"),
                               QStringLiteral("杨"), QStringLiteral("黄")};
const QStringList kCities = {QStringLiteral("北京"), QStringLiteral("上海"),
                             QStringLiteral("南京"), QStringLiteral("广州"),
                             QStringLiteral("成都"), QStringLiteral("西安")};

QString fieldName(const Field& field)
{
    return QString::fromUtf8(field.name);
}

QVariant sampleValue(const Field& field, int row)
{
    const QString name = fieldName(field);
    if (name == QStringLiteral("姓名"))
        return kSurnames[row % kSurnames.size()] + QStringLiteral("某%1").arg(row);
    if (name == QStringLiteral("城市"))
        return kCities[(row / 3) % kCities.size()];
    switch (field.type) {
    case FieldType::Integer:
        return row % 90 + 10;
    case FieldType::Boolean:
        return row % 2;
    case FieldType::DateTime:
        return QStringLiteral("19%1-%2-%3 00:00:00")
            .arg(50 + row % 50)
            .arg(1 + row % 12, 2, 10, QLatin1Char('0'))
            .arg(1 + row % 28, 2, 10, QLatin1Char('0'));
    case FieldType::Memo:
        return QStringLiteral("%1的第%2条记录，内容稍长一些以便像真的备注").arg(name).arg(row);
    default:
        return QStringLiteral("%1-%2").arg(name).arg(row).left(field.size);
    }
}

// Adds contacts up to the wanted number through a connection of the bench's own, in one
// transaction: the store's own writes commit one contact at a time.
void fillContacts(const QString& path, int from, int to)
{
    const QString connection = QStringLiteral("bench-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.open();
        QStringList columns = {QStringLiteral("类别ID")};
        QStringList marks = {QStringLiteral("?")};
        for (const Field& field : kFields) {
            columns << store::quoteIdentifier(fieldName(field));
            marks << QStringLiteral("?");
        }
        store::Transaction transaction(db);
        store::Statement insert(
            db, QStringLiteral("INSERT INTO 通讯录表 (%1) VALUES (%2)")
                    .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (int row = from; row < to; ++row) {
            insert.bind(1 + row % 3);
            for (const Field& field : kFields)
                insert.bind(sampleValue(field, row));
            insert.exec();
        }
        transaction.commit();
    }
    QSqlDatabase::removeDatabase(connection);
}

double elapsedMs(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

// This process's processor time: a write's wait for the disk, which hides the work before its
// commit in the elapsed time, does not count.
double cpuMs(const std::function<void()>& run)
{
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
    };
    const double start = now();
    run();
    return now() - start;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The two runs take turns, so a busy machine slows both alike.
std::pair<double, double>
medianMs(const std::function<void()>& first, const std::function<void()>& second,
         const std::function<double(const std::function<void()>&)>& measure = elapsedMs)
{
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    for (int i = 0; i < kRepeats; ++i) {
        firstTimes.push_back(measure(first));
        secondTimes.push_back(measure(second));
    }
    return {median(firstTimes), median(secondTimes)};
}

// The page read by hand: one plain statement, prepared once as the store keeps its own,
// run and read to its end with every value taken as text. Its columns are the number of
// contacts it pages through, 联系人ID, 类别ID and the fields.
class Floor
{
public:
    Floor(const QSqlDatabase& db, const QString& sql, QVariantList values)
        : m_query(db), m_values(std::move(values))
    {
        m_query.setForwardOnly(true);
        if (!m_query.prepare(sql))
            throw StoreError(store::errorText(m_query));
    }

    // The ids of the rows, in their order.
    QList<int> run()
    {
        for (int i = 0; i < m_values.size(); ++i)
            m_query.bindValue(i, m_values.at(i));
        if (!m_query.exec())
            throw StoreError(store::errorText(m_query));
        const int columns = m_query.record().count();
        QList<int> ids;
        while (m_query.next()) {
            for (int i = 0; i < columns; ++i)
                m_query.value(i).toString();
            ids << m_query.value(1).toInt();
        }
        m_query.finish();
        return ids;
    }

private:
    QSqlQuery m_query;
    QVariantList m_values;
};

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

QString fieldList()
{
    QStringList names;
    for (const Field& field : kFields)
        names << store::quoteIdentifier(fieldName(field));
    return names.join(QStringLiteral(", "));
}

const QList<TSearchTerm> kSearch = {
    {QString(), QStringLiteral("姓名"), QStringLiteral("张")},
    {QStringLiteral("AND"), QStringLiteral("城市"), QStringLiteral("京")}};
const QStringList kSearchIndexTables = {QStringLiteral("检索词"), QStringLiteral("检索字段表")};

const QVariantList kSearchValues = {QStringLiteral("%张%"), QStringLiteral("%京%")};

constexpr double kMaxRatio = 1.5;
constexpr double kMaxPageMs = 20;
constexpr double kMaxRetypeMs = 3000;
constexpr double kMaxWriteRatio = 1.5;
constexpr double kMaxPinyinRatio = 2.0;
constexpr double kMaxNameOrderRatio = 1.5;
constexpr double kMaxJumpMs = 50;

struct Load
{
    const char* title;
    std::function<void()> store;
    QString floor;
    QVariantList floorValues;
};

// The first or the last page of the contacts that match, by the fastest plain LIKE scan found:
// the bound of the first page found through the id order, the count kept in a CTE where the
// last page needs it twice. Its values are those of matches, three times for the first page
// and twice for the last.
QString scanFloor(bool lastPage, const QString& matches)
{
    const QString cols = fieldList();
    if (lastPage)
        return QStringLiteral("WITH n(c) AS (SELECT count(*) FROM 通讯录表 WHERE %2) "
                              "SELECT (SELECT c FROM n), 联系人ID, 类别ID, %1 FROM 通讯录表 WHERE "
                              "%2 ORDER BY 联系人ID DESC LIMIT (SELECT (c - 1) % 5 + 1 FROM n)")
            .arg(cols, matches);
    return QStringLiteral("SELECT (SELECT count(*) FROM 通讯录表 WHERE %2), 联系人ID, 类别ID, %1 "
                          "FROM 通讯录表 WHERE %2 AND 联系人ID <= (SELECT 联系人ID FROM 通讯录表 "
                          "WHERE %2 ORDER BY 联系人ID LIMIT 1 OFFSET 4) ORDER BY 联系人ID DESC")
        .arg(cols, matches);
}

// The floors, each the fastest plain statement found for its rows: a bound found through
// the id order, a count kept in a CTE where the last page needs it twice.
std::vector<Load> pageLoads(TDM& dm, std::vector<TPerson>& persons)
{
    const QString cols = fieldList();
    const auto browse = [&dm, &persons](int page) {
        int current = page;
        int count = 0;
        if (!dm.GetFriendPage(&persons, 0, 0, current, kPageSize, count))
            throw StoreError(QStringLiteral("no page"));
    };
    const auto search = [&dm, &persons](int page) {
        int current = page;
        int count = 0;
        if (!dm.SearchFriendPage(&persons, kSearch, 0, 0, current, kPageSize, count))
            throw StoreError(QStringLiteral("no page"));
    };
    const QString matches = QStringLiteral("(姓名 LIKE ? AND 城市 LIKE ?)");
    return {
        {"GetFriendPage, first page",
         [=] { browse(1); },
         QStringLiteral(
             "SELECT (SELECT count(*) FROM 通讯录表), 联系人ID, 类别ID, %1 FROM 通讯录表 "
             "WHERE 联系人ID <= (SELECT 联系人ID FROM 通讯录表 ORDER BY 联系人ID "
             "LIMIT 1 OFFSET 4) ORDER BY 联系人ID DESC")
             .arg(cols),
         {}},
        {"GetFriendPage, last page",
         [=] { browse(1 << 30); },
         QStringLiteral("WITH n(c) AS (SELECT count(*) FROM 通讯录表) "
                        "SELECT (SELECT c FROM n), 联系人ID, 类别ID, %1 FROM 通讯录表 "
                        "ORDER BY 联系人ID DESC LIMIT (SELECT (c - 1) % 5 + 1 FROM n)")
             .arg(cols),
         {}},
        {"SearchFriendPage, 2 LIKE terms, first page", [=] { search(1); },
         scanFloor(false, matches), kSearchValues + kSearchValues + kSearchValues},
        {"SearchFriendPage, 2 LIKE terms, last page", [=] { search(1 << 30); },
         scanFloor(true, matches), kSearchValues + kSearchValues},
    };
}

QList<int> shownIds(const std::vector<TPerson>& persons)
{
    QList<int> ids;
    for (const TPerson& person : persons)
        if (person.FriendId >= 0)
            ids << person.FriendId;
    return ids;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void printMemory(const char* title, const std::vector<Load>& loads)
{
    const long before = residentKb();
    for (int i = 0; i < 50; ++i)
        for (const Load& load : loads)
            load.store();
    const long after = residentKb();
    std::printf("%-18s resident %ld kB before, %ld kB after 200 page loads (%+ld kB)\n", title,
                before, after, after - before);
}

void printPageLoads(const QSqlDatabase& db, const std::vector<Load>& loads,
                    const std::vector<TPerson>& persons)
{
    std::printf("\n%-44s %9s %9s %6s   target: <= %.1fx floor and < %.0f ms\n",
                "100,000 contacts, 20 fields (median of 101)", "store ms", "floor ms", "ratio",
                kMaxRatio, kMaxPageMs);
    for (const Load& load : loads) {
        Floor floor(db, load.floor, load.floorValues);
        load.store();
        if (floor.run() != shownIds(persons))
            throw StoreError(QStringLiteral("the floor of “%1” reads other rows than the store")
                                 .arg(QString::fromUtf8(load.title)));
        const auto [storeMs, floorMs] = medianMs(load.store, [&floor] { floor.run(); });
        const double ratio = storeMs / floorMs;
        std::printf("%-44s %9.3f %9.3f %6.2f   %s\n", load.title, storeMs, floorMs, ratio,
                    verdict(ratio <= kMaxRatio && storeMs < kMaxPageMs));
    }
}

void printRetype(const char* title, double ms, bool done)
{
    std::printf("%-62s %8.1f ms   target: < %.0f ms: %s\n", title, ms, kMaxRetypeMs,
                done ? verdict(ms < kMaxRetypeMs) : "FAILED");
}

// A contact written through the store beside the same row written by one plain statement in
// a transaction of its own, on the same connection: the target, for an added contact and an
// edited one. Also beside the same contact with no Chinese text, which writes no readings, as
// every write did before pinyin search, for comparison. One contact has every text field
// Chinese, as the bench makes them, one is as address books hold them. An edit changes the
// name, so that its readings change too.
void printWrites(TDM& dm, const QSqlDatabase& db)
{
    std::vector<TPerson> persons(kPageSize);
    int page = 1;
    int pageCount = 0;
    if (!dm.GetFriendPage(&persons, 0, 0, page, kPageSize, pageCount))
        throw StoreError(QStringLiteral("no page"));
    TPerson everyFieldChinese = persons.front();
    TPerson typical = everyFieldChinese;
    const QStringList typicalTexts = {QStringLiteral("张三丰"),
                                      QStringLiteral("青禾科技有限公司"),
                                      QStringLiteral("010-12345678"),
                                      QStringLiteral("13812345678"),
                                      QStringLiteral("zsf@example.com"),
                                      QStringLiteral("北京市海淀区中关村大街1号"),
                                      QStringLiteral("100080"),
                                      QStringLiteral("工程师"),
                                      QStringLiteral("12345"),
                                      QStringLiteral("www.example.com"),
                                      QStringLiteral("北京"),
                                      QStringLiteral("三丰"),
                                      QStringLiteral("30"),
                                      QStringLiteral("1"),
                                      QStringLiteral("老同学，喜欢下棋"),
                                      QStringLiteral("书法")};
    for (int i = 0; i < typicalTexts.size(); ++i)
        typical.Values[i] = typicalTexts.at(i);
    TPerson latin = typical;
    for (int i = 0; i < typicalTexts.size(); ++i)
        if (typicalTexts.at(i).contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            latin.Values[i] = QStringLiteral("Qinghe %1").arg(i);

    QStringList columns;
    for (const QString& name : typical.FieldNames)
        columns << store::quoteIdentifier(name);
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size() + 1);
    const QString insert = QStringLiteral("INSERT INTO 通讯录表 (类别ID, %1) VALUES (%2)")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const QString update =
        QStringLiteral("UPDATE 通讯录表 SET 类别ID = ?, %1 = ? WHERE 联系人ID = ?")
            .arg(columns.join(QStringLiteral(" = ?, ")));
    const auto writeFloor = [&db](const QString& sql, const QVariantList& bound) {
        store::Transaction transaction(db);
        store::Statement write(db, sql);
        for (const QVariant& value : bound)
            write.bind(value);
        write.exec();
        transaction.commit();
    };

    const auto add = [&dm](const TPerson& person) {
        return [&dm, person] {
            if (!dm.AddFriend(person, 1))
                throw StoreError(QStringLiteral("AddFriend failed"));
        };
    };
    std::printf("\n%-44s %9s %9s %6s   target: <= %.1fx floor\n",
                "Contact writes, 20 fields (median of 101)", "store ms", "floor ms", "ratio",
                kMaxWriteRatio);
    const struct
    {
        const char* kind;
        TPerson person;
    } contacts[] = {{"every text field Chinese", everyFieldChinese}, {"typical", typical}};
    for (const auto& contact : contacts) {
        QVariantList values = {1};
        for (const QString& value : contact.person.Values)
            values << value;
        const auto [added, addFloor] = medianMs(
            [&] {
                if (!dm.AddFriend(contact.person, 1))
                    throw StoreError(QStringLiteral("AddFriend failed"));
            },
            [&] { writeFloor(insert, values); });
        std::printf("AddFriend, %-33s %9.3f %9.3f %6.2f   %s\n", contact.kind, added, addFloor,
                    added / addFloor, verdict(added / addFloor <= kMaxWriteRatio));

        std::vector<TPerson> edited(1, contact.person);
        edited.front().FriendId = persons.front().FriendId;
        const QString name = contact.person.Values.front();
        int edits = 0;
        const auto edit = [&] {
            edited.front().Values.front() = ++edits % 2 ? name + QStringLiteral("改") : name;
            if (!dm.ModifyFriend(&edited, 0, 1))
                throw StoreError(QStringLiteral("ModifyFriend failed"));
        };
        const auto editFloor = [&] {
            QVariantList bound = values;
            bound[1] = edits % 2 ? name : name + QStringLiteral("改");
            writeFloor(update, bound << edited.front().FriendId);
        };
        const auto [modified, modifyFloor] = medianMs(edit, editFloor);
        std::printf("ModifyFriend, %-30s %9.3f %9.3f %6.2f   %s\n", contact.kind, modified,
                    modifyFloor, modified / modifyFloor,
                    verdict(modified / modifyFloor <= kMaxWriteRatio));
        const auto [modifiedCpu, modifyFloorCpu] = medianMs(edit, editFloor, cpuMs);
        std::printf("ModifyFriend, %-30s %9.3f %9.3f %6.2f   (processor time)\n", contact.kind,
                    modifiedCpu, modifyFloorCpu, modifiedCpu / modifyFloorCpu);
    }

    std::printf("\n%-44s %9s %9s %6s   (for comparison)\n",
                "Contact writes, 20 fields (median of 101)", "Chinese", "no Han", "ratio");
    for (const auto& contact : contacts) {
        const auto [chinese, plain] = medianMs(add(contact.person), add(latin));
        std::printf("AddFriend, %-33s %9.3f %9.3f %6.2f\n", contact.kind, chinese, plain,
                    chinese / plain);
    }
}

// Makes the book one from before these side tables, which its next open makes and fills.
void dropSideTables(const QString& path, const QStringList& tables)
{
    const QString connection = QStringLiteral("bench-older");
    {
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        older.setDatabaseName(path);
        older.open();
        for (const QString& table : tables) {
            store::execFixed(
                older, QStringLiteral("DROP TRIGGER IF EXISTS %1")
                           .arg(store::quoteIdentifier(table + QStringLiteral("_随联系人删除"))));
            store::execFixed(older,
                             QStringLiteral("DROP TABLE %1").arg(store::quoteIdentifier(table)));
        }
        store::execFixed(older, QStringLiteral("PRAGMA user_version = 0"));
    }
    QSqlDatabase::removeDatabase(connection);
}

// The bench writes its contacts past the store, as a version of the program from before the
// side tables did: the store's first open works out their readings, sort keys and UIDs.
void printFirstOpen(const QString& path)
{
    dropSideTables(path, QStringList{QStringLiteral("拼音表"), QStringLiteral("联系人标识表"),
                                     QStringLiteral("排序表")} +
                             kSearchIndexTables);
    TDM dm(path);
    qint64 steps = 0;
    dm.setOpenProgress([&steps](qint64, qint64 total) { steps = total; });
    const double openMs = elapsedMs([&dm] { dm.open(); });
    std::printf("\nFirst open of the older book, 100,000 contacts, 20 fields: %.1f ms in %lld "
                "steps, progress shown\n",
                openMs, steps);
}

// A pinyin search beside the same letters searched without pinyin, and beside the Chinese
// search that finds the same contacts.
void printPinyinSearch(TDM& dm)
{
    std::vector<TPerson> persons(kPageSize);
    const auto search = [&dm, &persons](const QList<TSearchTerm>& terms, int page,
                                        PinyinSearch pinyin) {
        return [&dm, &persons, terms, page, pinyin] {
            int current = page;
            int count = 0;
            dm.SearchFriendPage(&persons, terms, 0, 0, current, kPageSize, count, pinyin);
        };
    };
    const QList<TSearchTerm> letters = {
        {QString(), QStringLiteral("姓名"), QStringLiteral("zhang")},
        {QStringLiteral("AND"), QStringLiteral("城市"), QStringLiteral("jing")}};
    const struct
    {
        const char* title;
        std::function<void()> pinyin;
        std::function<void()> plain;
        bool hasTarget;
    } rows[] = {
        {"zhang, first page, on against off", search(letters.mid(0, 1), 1, PinyinSearch::On),
         search(letters.mid(0, 1), 1, PinyinSearch::Off), true},
        {"zhang, last page, on against off", search(letters.mid(0, 1), 1 << 30, PinyinSearch::On),
         search(letters.mid(0, 1), 1 << 30, PinyinSearch::Off), true},
        {"zhang AND jing, first page, on against off", search(letters, 1, PinyinSearch::On),
         search(letters, 1, PinyinSearch::Off), true},
        {"zhang AND jing, last page, on against off", search(letters, 1 << 30, PinyinSearch::On),
         search(letters, 1 << 30, PinyinSearch::Off), true},
        {"zhang AND jing against 张 AND 京, first page", search(letters, 1, PinyinSearch::On),
         search(kSearch, 1, PinyinSearch::On), false},
    };
    std::printf("\n%-44s %9s %9s %6s   target: <= %.1fx without pinyin\n",
                "Pinyin search, 100,000 contacts (median of 101)", "pinyin ms", "plain ms", "ratio",
                kMaxPinyinRatio);
    for (const auto& row : rows) {
        const auto [pinyin, plain] = medianMs(row.pinyin, row.plain);
        const double ratio = pinyin / plain;
        std::printf("%-44s %9.3f %9.3f %6.2f   %s\n", row.title, pinyin, plain, ratio,
                    row.hasTarget ? verdict(ratio <= kMaxPinyinRatio) : "(for comparison)");
    }
}

// Paging in the three browsing orders. The bench fills 通讯录表 by hand, past the sort keys:
// the book is opened as one without them, which makes them all.
void printBrowsingOrders(const QString& path)
{
    dropSideTables(path, {QStringLiteral("排序表")});
    TDM dm(path);
    const double openMs = elapsedMs([&] { dm.open(); });
    std::printf("\nFirst open without sort keys, 100,000 contacts: %.1f ms\n", openMs);

    // One store per order, as one program shows one order at a time: runs that take turns
    // must not read on from a page of another order.
    TDM newestFirst(path);
    newestFirst.open();
    TDM byName(path);
    byName.open();
    const auto storeOf = [&](BrowseOrder order) -> TDM& {
        return order == BrowseOrder::Entry         ? dm
               : order == BrowseOrder::NewestFirst ? newestFirst
                                                   : byName;
    };
    std::vector<TPerson> persons(kPageSize);
    const auto show = [&storeOf, &persons](int page, BrowseOrder order) {
        int current = page;
        int count = 0;
        if (!storeOf(order).GetFriendPage(&persons, 0, 0, current, kPageSize, count, order))
            throw StoreError(QStringLiteral("no page"));
    };
    // Each call turns one page, forwards and back in turn, as 下一页 and 上一页 do.
    const auto turning = [&show](int page, BrowseOrder order) {
        return [&show, page, order, next = true]() mutable {
            show(next ? page + 1 : page, order);
            next = !next;
        };
    };
    // Each call jumps between two pages far apart, as the go-to-page box does.
    const auto jumping = [&show](int first, int second, BrowseOrder order) {
        return [&show, first, second, order, toFirst = true]() mutable {
            show(toFirst ? first : second, order);
            toFirst = !toFirst;
        };
    };
    const int last = kContacts / kPageSize;
    const int middle = last / 2;
    const struct
    {
        const char* title;
        int page;
    } turns[] = {{"first pages, 1 <-> 2", 1},
                 {"middle pages, 10000 <-> 10001", middle},
                 {"last pages, 19999 <-> 20000", last - 1}};
    std::printf("\n%-40s %8s %8s %8s %6s   target: name <= %.1fx entry\n",
                "上一页/下一页, 100,000 contacts (median)", "entry ms", "newest", "name ms",
                "ratio", kMaxNameOrderRatio);
    for (const auto& turn : turns) {
        const auto [byName, asEntered] =
            medianMs(turning(turn.page, BrowseOrder::Name), turning(turn.page, BrowseOrder::Entry));
        const double newest = medianMs(turning(turn.page, BrowseOrder::NewestFirst), [] {}).first;
        const double ratio = byName / asEntered;
        std::printf("%-40s %8.3f %8.3f %8.3f %6.2f   %s\n", turn.title, asEntered, newest, byName,
                    ratio, verdict(ratio <= kMaxNameOrderRatio));
    }

    const struct
    {
        const char* title;
        int first;
        int second;
    } jumps[] = {{"go to page 10000 and 5000 in turn", middle, middle / 2},
                 {"go to page 1 and 20000 in turn", 1, last},
                 {"go to page 7 and 19993 in turn", 7, last - 7}};
    std::printf("\n%-40s %8s %8s %8s   target: each < %.0f ms\n",
                "Jumps, 100,000 contacts (median)", "entry ms", "newest", "name ms", kMaxJumpMs);
    for (const auto& jump : jumps) {
        const auto [asEntered, newest] =
            medianMs(jumping(jump.first, jump.second, BrowseOrder::Entry),
                     jumping(jump.first, jump.second, BrowseOrder::NewestFirst));
        const double byName =
            medianMs(jumping(jump.first, jump.second, BrowseOrder::Name), [] {}).first;
        std::printf("%-40s %8.3f %8.3f %8.3f   %s\n", jump.title, asEntered, newest, byName,
                    verdict(std::max({asEntered, newest, byName}) < kMaxJumpMs));
    }
    const auto letterJump = [&byName, &show, toW = true]() mutable {
        show(byName.PageOfLetter(toW ? u'W' : u'L', {}, 0, kPageSize), BrowseOrder::Name);
        toW = !toW;
    };
    const double letterMs = medianMs(letterJump, [] {}).first;
    std::printf("%-40s %8s %8s %8.3f   %s\n", "letter index, W and L in turn", "", "", letterMs,
                verdict(letterMs < kMaxJumpMs));
}

// The bench writes its contacts past the store: the search index and the pinyin readings are
// made anew from them, as at the first open of a book from before them.
void reindex(const QString& path, const QSqlDatabase& db)
{
    dropSideTables(path, QStringList{QStringLiteral("拼音表")} + kSearchIndexTables);
    store::upgradeBook(db, {});
}

struct SearchCase
{
    const char* title;
    QList<TSearchTerm> terms;
    PinyinSearch pinyin = PinyinSearch::Off;
};

TSearchTerm term(const char* link, const char* field, const char* text)
{
    return {QString::fromUtf8(link), QString::fromUtf8(field), QString::fromUtf8(text)};
}

const std::vector<SearchCase> kSearchCases = {
    {"1 Chinese, 姓名 张", {term("", "姓名", "张")}},
    {"1 Chinese, every contact, 备注 记", {term("", "备注", "记")}},
    {"1 Latin, every contact, QQ q", {term("", "QQ", "q")}},
    {"1 digit, integer field, 年龄 7", {term("", "年龄", "7")}},
    {"2 Chinese, 姓名 张某", {term("", "姓名", "张某")}},
    {"2 Chinese, every contact, 备注 记录", {term("", "备注", "记录")}},
    {"2 Latin, QQ 12", {term("", "QQ", "12")}},
    {"3 Chinese, every contact, 备注 稍长一", {term("", "备注", "稍长一")}},
    {"3 Latin, QQ 123", {term("", "QQ", "123")}},
    {"6 Chinese, every contact, 备注 内容稍长一些", {term("", "备注", "内容稍长一些")}},
    {"6 Chinese, 备注 的第1234", {term("", "备注", "的第1234")}},
    {"6 Latin, QQ qq-123", {term("", "QQ", "qq-123")}},
    {"% in the text, 姓名 张%1", {term("", "姓名", "张%1")}},
    {"姓名 张 AND 城市 京", {term("", "姓名", "张"), term("AND", "城市", "京")}},
    {"姓名 张 OR 城市 京", {term("", "姓名", "张"), term("OR", "城市", "京")}},
    {"pinyin, 姓名 zhang AND 城市 jing",
     {term("", "姓名", "zhang"), term("AND", "城市", "jing")},
     PinyinSearch::On},
};

// The terms as the plain LIKE scan tests them, and the values it binds once.
std::pair<QString, QVariantList> likeScan(const QList<TSearchTerm>& terms)
{
    QStringList tests;
    QVariantList values;
    for (const TSearchTerm& term : terms) {
        tests << (tests.isEmpty() ? QString() : term.Link + QLatin1Char(' ')) +
                     store::quoteIdentifier(term.FieldName) + QStringLiteral(" LIKE ?");
        values << QStringLiteral("%") + term.Text + QStringLiteral("%");
    }
    return {QLatin1Char('(') + tests.join(QLatin1Char(' ')) + QLatin1Char(')'), values};
}

constexpr int kSearchRepeats = 21;
constexpr double kMaxSearchMs = 16;

// Each search through the index beside the plain LIKE scan of the same terms, the first page
// and the last; a pinyin search finds more than the scan of its letters, the others the same.
void printSearches(TDM& dm, const QSqlDatabase& db)
{
    std::vector<TPerson> persons(kPageSize);
    std::printf("\n%s\n", "SearchFriendPage, 100,000 contacts, entry order (median of 21), target: "
                          "indexed <= 16 ms, pinyin <= 2x scan");
    for (const SearchCase& search : kSearchCases) {
        const auto [matches, values] = likeScan(search.terms);
        for (const bool lastPage : {false, true}) {
            const auto indexed = [&] {
                int current = lastPage ? 1 << 30 : 1;
                int count = 0;
                if (!dm.SearchFriendPage(&persons, search.terms, 0, 0, current, kPageSize, count,
                                         search.pinyin))
                    throw StoreError(QStringLiteral("no page"));
            };
            Floor scan(db, scanFloor(lastPage, matches),
                       lastPage ? values + values : values + values + values);
            indexed();
            if (search.pinyin == PinyinSearch::Off && scan.run() != shownIds(persons))
                throw StoreError(QStringLiteral("the index finds other contacts than the scan "
                                                "for “%1”")
                                     .arg(QString::fromUtf8(search.title)));
            std::vector<double> indexedTimes;
            std::vector<double> scanTimes;
            for (int i = 0; i < kSearchRepeats; ++i) {
                indexedTimes.push_back(elapsedMs(indexed));
                scanTimes.push_back(elapsedMs([&scan] { scan.run(); }));
            }
            const double indexedMs = median(indexedTimes);
            const double scanMs = median(scanTimes);
            const bool met = search.pinyin == PinyinSearch::On ? indexedMs <= 2 * scanMs
                                                               : indexedMs <= kMaxSearchMs;
            std::printf("%-46s %s  indexed %7.2f ms  scan %7.2f ms   %s\n", search.title,
                        lastPage ? "last " : "first", indexedMs, scanMs, verdict(met));
        }
    }
}

// A term found in every contact, through the store beside a count written by hand over the
// index for the same token and field.
void printCountOverIndex(TDM& dm, const QSqlDatabase& db)
{
    const QList<TSearchTerm> everyone = {term("", "备注", "记")};
    std::vector<TPerson> persons(kPageSize);
    store::Statement number(db, QStringLiteral("SELECT 字段号 FROM 检索字段表 WHERE 字段名 = ?"));
    number.bind(QStringLiteral("备注")).exec();
    number.next();
    const QString token = QStringLiteral("\"%1z%2\"")
                              .arg(number.value(0).toLongLong())
                              .arg(uint(U'记'), 6, 16, QLatin1Char('0'));
    number.query().finish();
    Floor count(db, QStringLiteral("SELECT count(*), 0 FROM 检索词 WHERE 检索词 MATCH ?"), {token});
    if (count.run().size() != 1)
        throw StoreError(QStringLiteral("no count"));
    const auto [storeMs, handMs] = medianMs(
        [&] {
            int current = 1;
            int pages = 0;
            dm.SearchFriendPage(&persons, everyone, 0, 0, current, kPageSize, pages);
        },
        [&count] { count.run(); });
    std::printf("%-46s first  indexed %7.2f ms  hand count over the index %7.2f ms\n",
                "1 Chinese, every contact, 备注 记", storeMs, handMs);
}

qint64 bytesOf(const QSqlDatabase& db, const QString& condition)
{
    store::Statement size(db, QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE ") + condition);
    size.exec();
    return size.next() ? size.value(0).toLongLong() : 0;
}

void printIndexSize(const QSqlDatabase& db)
{
    const qint64 table = bytesOf(db, QStringLiteral("name = '通讯录表'"));
    const qint64 index = bytesOf(db, QStringLiteral("name LIKE '检索%' OR name LIKE "
                                                    "'sqlite_autoindex_检索%'"));
    std::printf("\nSearch index %.1f MB beside 通讯录表 %.1f MB: %.2fx   target: <= 1x: %s\n",
                index / 1e6, table / 1e6, double(index) / table, verdict(index <= table));
}

void addBenchFields(TDM& dm)
{
    dm.AddMsgType(QStringLiteral("基本"));
    for (const Field& field : kFields)
        if (!dm.AddField(fieldName(field), QStringLiteral("基本"), field.type, field.size))
            throw StoreError(QStringLiteral("could not add the fields"));
}

// Only the browsing orders' figures, for a quick look after a change to paging.
void runBrowsingOrders(const QString& path)
{
    {
        TDM dm(path);
        dm.open();
        addBenchFields(dm);
    }
    fillContacts(path, 0, kContacts);
    printBrowsingOrders(path);
}

// Opens the book with the bench's fields and fills it with every contact; gives the store's
// connection, the only one open, on which the floors run too.
QSqlDatabase openFilledBook(TDM& dm, const QString& path)
{
    dm.open();
    addBenchFields(dm);
    const QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::connectionNames().value(0), false);
    fillContacts(path, 0, kContacts);
    return db;
}

// Only the search figures, for a quick look after a change to the index.
void runSearches(const QString& path)
{
    TDM dm(path);
    const QSqlDatabase db = openFilledBook(dm, path);
    const double indexMs = elapsedMs([&] { reindex(path, db); });
    std::printf("Search index and readings made for 100,000 contacts, 20 fields: %.0f ms\n",
                indexMs);
    printSearches(dm, db);
    printCountOverIndex(dm, db);
    printIndexSize(db);
}

// Only the write figures, for a quick look after a change to what a write keeps in step.
void runWrites(const QString& path)
{
    TDM dm(path);
    const QSqlDatabase db = openFilledBook(dm, path);
    reindex(path, db);
    printWrites(dm, db);
}

void run(const QString& path)
{
    TDM dm(path);
    dm.open();
    dm.setReporter([](const QString&, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    addBenchFields(dm);
    // The store's connection is the only one open here; the floors run on it too.
    const QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::connectionNames().value(0), false);

    std::vector<TPerson> persons(kPageSize);
    const std::vector<Load> loads = pageLoads(dm, persons);

    std::printf("Page-load memory, target: the same growth for both books\n");
    fillContacts(path, 0, kSmallBook);
    reindex(path, db);
    for (const Load& load : loads)
        load.store();
    printMemory("1,000 contacts:", loads);

    fillContacts(path, kSmallBook, kContacts);
    reindex(path, db);
    for (const Load& load : loads)
        load.store();
    printMemory("100,000 contacts:", loads);

    printPageLoads(db, loads, persons);

    printSearches(dm, db);
    printCountOverIndex(dm, db);
    printIndexSize(db);

    printFirstOpen(path);
    printPinyinSearch(dm);
    printBrowsingOrders(path);
    printWrites(dm, db);

    QElapsedTimer timer;
    timer.start();
    const bool sameName = dm.ModifyField(QStringLiteral("地址"), QStringLiteral("地址"),
                                         QStringLiteral("基本"), FieldType::WideString, 80);
    const double sameNameMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const bool renamed = dm.ModifyField(QStringLiteral("单位"), QStringLiteral("公司"),
                                        QStringLiteral("基本"), FieldType::Memo, 0);
    const double renamedMs = timer.nsecsElapsed() / 1e6;
    std::printf("\n");
    printRetype("ModifyField VARCHAR(60) -> VARCHAR(80), same name (two passes):", sameNameMs,
                sameName);
    printRetype("ModifyField VARCHAR(40) -> MEMO, new name (one pass):", renamedMs, renamed);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZeDeriza.mdb"));
    try {
        store::createDatabaseFile(path, QStringLiteral("bench"), QStringLiteral("bench"));
        if (argc > 1 && qstrcmp(argv[1], "orders") == 0)
            runBrowsingOrders(path);
        else if (argc > 1 && qstrcmp(argv[1], "search") == 0)
            runSearches(path);
        else if (argc > 1 && qstrcmp(argv[1], "writes") == 0)
            runWrites(path);
        else
            run(path);
    } catch (const StoreError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
