// Exports and imports an address book of 10,000 contacts with 16 fields as vCard 3.0 and CSV,
// and prints each time beside the same rows read or written by hand-written SQL in one
// transaction on the same kind of connection: an import's floor is one read of the file and
// the contact rows with every row the store keeps beside them. Then imports the file again
// into the book that holds its contacts, with update; writes contacts one at a time as the
// page does, beside the same rows written by hand; and imports files of 10,000 and 40,000
// contacts, printing how far the resident memory rose during each.
#include "BenchShared.h"
#include "ContactExport.h"
#include "ContactImport.h"
#include "DataModule.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "Pinyin.h"
#include "SortKey.h"
#include "UidTable.h"
#include "ValueText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kContacts = 10000;
constexpr int kRepeats = kBestOf;

struct Field
{
    const char* name;
    int type;
    int size;
};

const std::vector<Field> kFields = {
    {"姓名", FieldType::WideString, 20},     {"手机", FieldType::WideString, 20},
    {"住宅电话", FieldType::WideString, 20}, {"工作电话", FieldType::WideString, 20},
    {"电子邮件", FieldType::WideString, 40}, {"单位", FieldType::WideString, 40},
    {"职务", FieldType::WideString, 20},     {"地址", FieldType::WideString, 60},
    {"生日", FieldType::DateTime, 0},        {"备注", FieldType::Memo, 0},
    {"网址", FieldType::WideString, 40},     {"昵称", FieldType::WideString, 20},
    {"QQ", FieldType::WideString, 15},       {"年龄", FieldType::Integer, 0},
    {"已婚", FieldType::Boolean, 0},         {"入职", FieldType::DateTime, 0},
};

QString value(const Field& field, int row)
{
    switch (field.type) {
    case FieldType::Integer:
        return QString::number(row % 90 + 10);
    case FieldType::Boolean:
        return row % 2 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::DateTime:
        return QStringLiteral("19%1/%2/%3").arg(50 + row % 50).arg(1 + row % 12).arg(1 + row % 28);
    case FieldType::Memo:
        return QStringLiteral("第%1位联系人的备注，\n有两行; 还有逗号, 和反斜杠\\").arg(row);
    default:
        return QStringLiteral("%1%2").arg(QString::fromUtf8(field.name)).arg(row);
    }
}

// The same rows as the book holds, ready for binding.
std::vector<QStringList> rows(int count)
{
    std::vector<QStringList> all;
    all.reserve(count);
    for (int row = 0; row < count; ++row) {
        QStringList values;
        for (const Field& field : kFields)
            values << value(field, row);
        all.push_back(values);
    }
    return all;
}

QString fieldList()
{
    QStringList names;
    for (const Field& field : kFields)
        names << store::quoteIdentifier(QString::fromUtf8(field.name));
    return names.join(QStringLiteral(", "));
}

// One prepared statement for every row, all in category 1.
void insertRows(const QSqlDatabase& db, const std::vector<QStringList>& all)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), int(kFields.size()) + 1);
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO 通讯录表 (类别ID, %1) VALUES (%2)")
                       .arg(fieldList(), marks.join(u',')));
    for (const QStringList& values : all) {
        insert.bindValue(0, 1);
        for (int i = 0; i < values.size(); ++i)
            insert.bindValue(i + 1, values.at(i));
        insert.exec();
    }
    insert.finish();
}

bool holdsText(const Field& field)
{
    return field.type == FieldType::WideString || field.type == FieldType::Memo;
}

// The rows the store keeps beside the contact rows, worked out before the clock starts: a
// floor writes them, it does not work them out. Contact i of a new book has id i + 1.
struct SideRows
{
    struct Readings
    {
        QString column;
        qint64 friendId;
        QString readings;
        qint64 letters;
    };
    std::vector<Readings> readings; // in the table's key order
    QStringList sortKeys;           // by contact
    QStringList uids;               // by contact
    QStringList documents;          // by contact: the search index's tokens of its values
};

// The search index's tokens of a value of the field numbered so: each character and each
// pair of characters, as the field's number, "z" and the code points in six hex digits.
void addTokens(QStringList& tokens, qint64 field, const QString& text)
{
    const QList<uint> chars = text.toLower().toUcs4();
    const auto code = [](uint c) { return QStringLiteral("%1").arg(c, 6, 16, QLatin1Char('0')); };
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QString single = QString::number(field) + u'z' + code(chars[i]);
        tokens << single;
        if (i + 1 < chars.size())
            tokens << single + code(chars[i + 1]);
    }
}

SideRows sideRows(const std::vector<QStringList>& all, qint64 firstId)
{
    SideRows side;
    for (std::size_t row = 0; row < all.size(); ++row) {
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            const QByteArray readings = store::pinyinReadings(all[row].at(int(i)));
            if (holdsText(kFields[i]) && !readings.isEmpty())
                side.readings.push_back(
                    {QString::fromUtf8(kFields[i].name), firstId + qint64(row),
                     QString::fromLatin1(readings),
                     store::pinyinLetterMask({readings.constData(), size_t(readings.size())})});
        }
        side.sortKeys << store::nameSortKey(all[row].first());
        side.uids << store::newContactUid();
        QStringList tokens;
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            const qint64 field = qint64(i) + 1;
            addTokens(tokens, field, all[row].at(int(i)));
        }
        tokens.sort();
        tokens.removeDuplicates();
        side.documents << tokens.join(u' ');
    }
    std::sort(side.readings.begin(), side.readings.end(), [](const auto& a, const auto& b) {
        return std::tie(a.column, a.friendId) < std::tie(b.column, b.friendId);
    });
    return side;
}

// Each side table's rows by one prepared statement of its own; the readings replace any the
// contacts had, as an edit's do.
void insertSideRows(const QSqlDatabase& db, const SideRows& side, qint64 firstId)
{
    QSqlQuery readings(db);
    readings.prepare(
        QStringLiteral("INSERT OR REPLACE INTO 拼音表 (字段名, 联系人ID, 读音, 字母掩码) "
                       "VALUES (?, ?, ?, ?)"));
    for (const SideRows::Readings& row : side.readings) {
        readings.bindValue(0, row.column);
        readings.bindValue(1, row.friendId);
        readings.bindValue(2, row.readings);
        readings.bindValue(3, row.letters);
        readings.exec();
    }
    QSqlQuery keys(db);
    keys.prepare(QStringLiteral("INSERT OR REPLACE INTO 排序表 (联系人ID, 排序键) VALUES (?, ?)"));
    QSqlQuery uids(db);
    uids.prepare(QStringLiteral("INSERT INTO 联系人标识表 (联系人ID, UID) VALUES (?, ?)"));
    QSqlQuery documents(db);
    documents.prepare(QStringLiteral("INSERT INTO 检索词 (rowid, 码) VALUES (?, ?)"));
    for (qsizetype i = 0; i < side.sortKeys.size(); ++i) {
        keys.bindValue(0, firstId + i);
        keys.bindValue(1, side.sortKeys.at(i));
        keys.exec();
        uids.bindValue(0, firstId + i);
        uids.bindValue(1, side.uids.at(i));
        uids.exec();
        documents.bindValue(0, firstId + i);
        documents.bindValue(1, side.documents.at(i));
        documents.exec();
    }
}

// The search index numbers the fields from 1 in their order.
void numberIndexFields(const QSqlDatabase& db)
{
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO 检索字段表 (字段号, 字段名) VALUES (?, ?)"));
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        insert.bindValue(0, qint64(i) + 1);
        insert.bindValue(1, QString::fromUtf8(kFields[i].name));
        insert.exec();
    }
}

void addColumns(const QSqlDatabase& db)
{
    for (const Field& field : kFields)
        store::execFixed(db, QStringLiteral("ALTER TABLE 通讯录表 ADD COLUMN %1 %2")
                                 .arg(store::quoteIdentifier(QString::fromUtf8(field.name)),
                                      store::declaredType(field.type, field.size)));
}

// The floor of an import: one read of the file, then the columns, the contact rows and their
// side rows written by one prepared statement a table in one transaction.
void handWrittenInsert(const QString& path, const QString& file,
                       const std::vector<QStringList>& all, const SideRows& side)
{
    QFile source(file);
    source.open(QIODevice::ReadOnly);
    if (source.readAll().isEmpty())
        return;
    QSqlDatabase db = connect(path);
    {
        store::Transaction transaction(db);
        addColumns(db);
        insertRows(db, all);
        numberIndexFields(db);
        insertSideRows(db, side, 1);
        transaction.commit();
    }
    db.close();
}

// The floor of an export: every row read by one statement in one transaction, each value
// taken as text.
qint64 handWrittenRead(const QString& path)
{
    QSqlDatabase db = connect(path);
    qint64 characters = 0;
    {
        store::execFixed(db, QStringLiteral("BEGIN"));
        QSqlQuery read(db);
        read.setForwardOnly(true);
        read.exec(QStringLiteral("SELECT 联系人ID, 类别ID, %1 FROM 通讯录表 ORDER BY 联系人ID")
                      .arg(fieldList()));
        while (read.next())
            for (int i = 0; i < int(kFields.size()) + 2; ++i)
                characters += read.value(i).toString().size();
        read.finish();
        store::execFixed(db, QStringLiteral("COMMIT"));
    }
    db.close();
    return characters;
}

// A target of 0: the figure has none.
void printComparison(const char* what, const char* format, const Timing& ours, const char* floor,
                     const Timing& theirs, double target = 0)
{
    std::printf("%s %-6s %7.1f ms (cpu %7.1f)   %-19s %7.1f ms (cpu %7.1f)   ratio %.2f (cpu %.2f)",
                what, format, ours.wallMs, ours.cpuMs, floor, theirs.wallMs, theirs.cpuMs,
                ours.wallMs / theirs.wallMs, ours.cpuMs / theirs.cpuMs);
    if (target > 0)
        std::printf("   target <= %.1f", target);
    std::printf("\n");
}

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

class Books
{
public:
    QString fresh()
    {
        const QString path = m_dir.filePath(QStringLiteral("book%1.mdb").arg(++m_count));
        store::createDatabaseFile(path, QStringLiteral("admin"), QStringLiteral("admin"));
        return path;
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// A book with the fields and category 1, without contacts.
void makeFields(const QString& path)
{
    TDM dm(path);
    dm.open();
    dm.AddMsgType(QStringLiteral("基本"));
    dm.AddFriendType(QStringLiteral("朋友"));
    for (const Field& field : kFields)
        dm.AddField(QString::fromUtf8(field.name), QStringLiteral("基本"), field.type, field.size);
}

void fillBook(const QString& path, const std::vector<QStringList>& all)
{
    makeFields(path);
    QSqlDatabase db = connect(path);
    {
        store::Transaction transaction(db);
        insertRows(db, all);
        numberIndexFields(db);
        insertSideRows(db, sideRows(all, 1), 1);
        transaction.commit();
    }
    db.close();
}

// A copy of the cards with a word put before every note.
QString noteChanged(Books& books, const QString& cards, const QString& word)
{
    QFile in(cards);
    in.open(QIODevice::ReadOnly);
    QByteArray text = in.readAll();
    const QByteArray note = QStringLiteral("\":第").toUtf8(); // where each note begins
    const QByteArray changedNote = QStringLiteral("\":%1第").arg(word).toUtf8();
    if (text.count(note) != kContacts)
        std::printf("!! %lld notes\n", qlonglong(text.count(note)));
    text.replace(note, changedNote);
    const QString path = books.file(QStringLiteral("changed-%1.vcf").arg(word));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        std::printf("!! %s not written\n", qPrintable(path));
    return path;
}

void compare(const char* format, transfer::ExportFormat exportFormat, Books& books,
             const QString& source, const std::vector<QStringList>& all)
{
    TDM dm(source);
    dm.open();
    const QString file =
        books.file(exportFormat == transfer::ExportFormat::Csv ? QStringLiteral("book.csv")
                                                               : QStringLiteral("book.vcf"));
    transfer::ExportSettings settings;
    settings.format = exportFormat;
    const Timing exported = best([] {}, [&] { transfer::exportFile(dm, file, settings); });
    const Timing read = best([] {}, [&] { handWrittenRead(source); });
    printComparison("export", format, exported, "hand-written read", read);

    const Timing scanned = best([] {}, [&] { transfer::scanFile(file); });
    QString target;
    std::unique_ptr<TDM> empty;
    const Timing imported = best(
        [&] {
            target = books.fresh();
            empty = std::make_unique<TDM>(target);
            empty->open();
        },
        [&] { transfer::importFile(*empty, transfer::scanFile(file), {}); });
    const SideRows side = sideRows(all, 1);
    const Timing inserted =
        best([&] { target = books.fresh(); }, [&] { handWrittenInsert(target, file, all, side); });
    printComparison("import", format, imported, "hand-written rows", inserted, 2.0);
    std::printf("       %-6s first pass over the file alone %.1f ms (cpu %.1f)\n", format,
                scanned.wallMs, scanned.cpuMs);
    // The book the last run filled holds every card's UID: each card updates its contact. A
    // CSV row carries no UID.
    if (exportFormat == transfer::ExportFormat::Csv)
        return;
    const auto updating = [&empty](const QString& cards) {
        return [&empty, cards] {
            const transfer::ImportSummary summary =
                transfer::importFile(*empty, transfer::scanFile(cards), {});
            if (summary.updated != kContacts)
                std::printf("!! %d contacts updated\n", summary.updated);
        };
    };
    const Timing updated = best([] {}, updating(file));
    printComparison("update", format, updated, "import into empty", imported, 2.0);
    // Every card changed since the last run: each run takes the other of two notes.
    const QStringList changed = {noteChanged(books, file, QStringLiteral("改")),
                                 noteChanged(books, file, QStringLiteral("又"))};
    int turn = 0;
    const Timing updatedChanged = best([] {}, [&] { updating(changed.at(turn++ % 2))(); });
    printComparison("update", "changed", updatedChanged, "import into empty", imported, 2.0);
}

constexpr int kPageWrites = 200;

// A contact whose every text field is Chinese, numbered in Chinese digits.
QStringList chineseValues(int row)
{
    const QString digits = QStringLiteral("〇一二三四五六七八九");
    QString number;
    for (const QChar digit : QString::number(row))
        number += digits.at(digit.digitValue());
    QStringList values;
    for (const Field& field : kFields)
        values << (holdsText(field) ? QString::fromUtf8(field.name) + QStringLiteral("张") + number
                                    : value(field, row));
    return values;
}

// The floor of a page's write: each contact's row and side rows in a transaction of its own.
void handWrittenWrites(const QString& path, const std::vector<QStringList>& all, qint64 firstId,
                       const std::vector<SideRows>& sides)
{
    QSqlDatabase db = connect(path);
    {
        QStringList marks;
        marks.fill(QStringLiteral("?"), int(kFields.size()) + 2);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO 通讯录表 (联系人ID, 类别ID, %1) VALUES (%2)")
                           .arg(fieldList(), marks.join(u',')));
        for (std::size_t row = 0; row < all.size(); ++row) {
            store::Transaction transaction(db);
            insert.bindValue(0, firstId + qint64(row));
            insert.bindValue(1, 1);
            for (int i = 0; i < all[row].size(); ++i)
                insert.bindValue(i + 2, all[row].at(i));
            insert.exec();
            insertSideRows(db, sides[row], firstId + qint64(row));
            transaction.commit();
        }
    }
    db.close();
}

// Contacts added one at a time through the store's write the page uses.
void pageWrites(Books& books)
{
    std::vector<QStringList> all;
    for (int row = 0; row < kPageWrites; ++row)
        all.push_back(chineseValues(row));
    const QString book = books.fresh();
    makeFields(book);
    TDM dm(book);
    dm.open();
    TPerson person;
    for (const Field& field : kFields)
        person.FieldNames << QString::fromUtf8(field.name);
    const Timing added = best([] {},
                              [&] {
                                  for (const QStringList& values : all) {
                                      person.Values = values;
                                      dm.AddFriend(person, 1);
                                  }
                              });
    const QString floorBook = books.fresh();
    makeFields(floorBook);
    {
        QSqlDatabase db = connect(floorBook);
        numberIndexFields(db);
        db.close();
    }
    qint64 firstId = 1 - kPageWrites;
    std::vector<SideRows> sides;
    const Timing written = best(
        [&] {
            firstId += kPageWrites;
            sides.clear();
            for (int row = 0; row < kPageWrites; ++row)
                sides.push_back(sideRows({all[row]}, firstId + row));
        },
        [&] { handWrittenWrites(floorBook, all, firstId, sides); });
    std::printf("%d contacts written one at a time, every text field Chinese:\n", kPageWrites);
    printComparison("add   ", "page", added, "hand-written rows", written, 1.5);
}

void importMemory(Books& books, const std::vector<QStringList>& all)
{
    for (const int count : {kContacts, 4 * kContacts}) {
        const QString book = books.fresh();
        fillBook(book, all);
        TDM dm(book);
        dm.open();
        const QString file = books.file(QStringLiteral("memory%1.vcf").arg(count));
        transfer::exportFile(dm, file, {});
        if (count > kContacts) { // the larger file repeats the book, its cards without UIDs
            QFile grow(file);
            grow.open(QIODevice::ReadWrite);
            QByteArrayList lines = grow.readAll().split('\n');
            lines.removeIf([](const QByteArray& line) { return line.startsWith("UID:"); });
            const QByteArray once = lines.join('\n');
            grow.resize(0);
            for (int i = 0; i < count / kContacts; ++i)
                grow.write(once);
        }
        const QString target = books.fresh();
        TDM into(target);
        into.open();
        const transfer::ImportScan scan = transfer::scanFile(file);
        // What earlier stages freed goes back to the system, so the import cannot hide in it.
        malloc_trim(0);
        const long before = residentKb();
        long peak = before;
        const transfer::ImportSummary summary =
            transfer::importFile(into, scan, {}, [&](qint64, qint64) {
                peak = std::max(peak, residentKb());
                return true;
            });
        std::printf(
            "import of %6d contacts (%6lld kB file): resident %ld kB before, at most %ld kB "
            "during (+%ld kB)\n",
            summary.imported, QFile(file).size() / 1024, before, peak, peak - before);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Books books;
    const std::vector<QStringList> all = rows(kContacts);
    const QString source = books.fresh();
    fillBook(source, all);
    std::printf("%d contacts, %zu fields; best of %d runs\n", kContacts, kFields.size(), kRepeats);
    compare("vCard", transfer::ExportFormat::VCard3, books, source, all);
    compare("CSV", transfer::ExportFormat::Csv, books, source, all);
    pageWrites(books);
    importMemory(books, all);
    return 0;
}
