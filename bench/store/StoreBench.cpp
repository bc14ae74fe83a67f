// Builds an address book of 100,000 contacts with 20 fields and prints, each beside its
// target: how long the page loads take beside the same rows read by the fastest plain
// statement on the same connection (the floor), how long a retype of a text field takes, and
// whether a page load's memory depends on the number of contacts.
#include "DataModule.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "StoreError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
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

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The two runs take turns, so a busy machine slows both alike.
std::pair<double, double> medianMs(const std::function<void()>& first,
                                   const std::function<void()>& second)
{
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    for (int i = 0; i < kRepeats; ++i) {
        firstTimes.push_back(elapsedMs(first));
        secondTimes.push_back(elapsedMs(second));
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
const QVariantList kSearchValues = {QStringLiteral("%张%"), QStringLiteral("%京%")};

constexpr double kMaxRatio = 1.5;
constexpr double kMaxPageMs = 20;
constexpr double kMaxRetypeMs = 3000;

struct Load
{
    const char* title;
    std::function<void()> store;
    QString floor;
    QVariantList floorValues;
};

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
        {"GetFriendPage, first page", [=] { browse(1); },
         QStringLiteral("SELECT (SELECT count(*) FROM 通讯录表), 联系人ID, 类别ID, %1 FROM 通讯录表 "
                        "WHERE 联系人ID <= (SELECT 联系人ID FROM 通讯录表 ORDER BY 联系人ID "
                        "LIMIT 1 OFFSET 4) ORDER BY 联系人ID DESC")
             .arg(cols),
         {}},
        {"GetFriendPage, last page", [=] { browse(1 << 30); },
         QStringLiteral("WITH n(c) AS (SELECT count(*) FROM 通讯录表) "
                        "SELECT (SELECT c FROM n), 联系人ID, 类别ID, %1 FROM 通讯录表 "
                        "ORDER BY 联系人ID DESC LIMIT (SELECT (c - 1) % 5 + 1 FROM n)")
             .arg(cols),
         {}},
        {"SearchFriendPage, 2 LIKE terms, first page", [=] { search(1); },
         QStringLiteral("SELECT (SELECT count(*) FROM 通讯录表 WHERE %2), 联系人ID, 类别ID, %1 "
                        "FROM 通讯录表 WHERE %2 AND 联系人ID <= (SELECT 联系人ID FROM 通讯录表 "
                        "WHERE %2 ORDER BY 联系人ID LIMIT 1 OFFSET 4) ORDER BY 联系人ID DESC")
             .arg(cols, matches),
         kSearchValues + kSearchValues + kSearchValues},
        {"SearchFriendPage, 2 LIKE terms, last page", [=] { search(1 << 30); },
         QStringLiteral("WITH n(c) AS (SELECT count(*) FROM 通讯录表 WHERE %2) "
                        "SELECT (SELECT c FROM n), 联系人ID, 类别ID, %1 FROM 通讯录表 WHERE %2 "
                        "ORDER BY 联系人ID DESC LIMIT (SELECT (c - 1) % 5 + 1 FROM n)")
             .arg(cols, matches),
         kSearchValues + kSearchValues},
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

void run(const QString& path)
{
    TDM dm(path);
    dm.open();
    dm.setReporter([](const QString&, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    dm.AddMsgType(QStringLiteral("基本"));
    for (const Field& field : kFields)
        if (!dm.AddField(fieldName(field), QStringLiteral("基本"), field.type, field.size))
            throw StoreError(QStringLiteral("could not add the fields"));
    // The store's connection is the only one open here; the floors run on it too.
    const QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::connectionNames().value(0), false);

    std::vector<TPerson> persons(kPageSize);
    const std::vector<Load> loads = pageLoads(dm, persons);

    std::printf("Page-load memory, target: the same growth for both books\n");
    fillContacts(path, 0, kSmallBook);
    for (const Load& load : loads)
        load.store();
    printMemory("1,000 contacts:", loads);

    fillContacts(path, kSmallBook, kContacts);
    for (const Load& load : loads)
        load.store();
    printMemory("100,000 contacts:", loads);

    printPageLoads(db, loads, persons);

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
        run(path);
    } catch (const StoreError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
