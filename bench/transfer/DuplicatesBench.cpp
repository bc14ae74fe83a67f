// Builds an address book of 100,000 contacts whose phones, e-mails and names are written as
// people write them, one in twenty sharing a mobile number with another and one in fifty an
// e-mail address, and prints how long finding the groups of possible duplicates takes (target
// at most 1 s) beside a hand-written SQL floor for the phone rule alone: the mobile and phone
// columns with their separators and +86 stripped by replace(), grouped by SQLite. Then how long
// the mapping dialog takes to count a phone's 10,000 cards against that book, half of them
// sharing a mobile number with one of its contacts (target: well under a second, as it is
// counted again whenever the mapping changes).
#include "BenchShared.h"
#include "ContactImport.h"
#include "DataModule.h"
#include "DbAccess.h"
#include "DuplicateFields.h"
#include "FieldTypes.h"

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

namespace {

constexpr int kContacts = 100000;

const QStringList kFields = {QStringLiteral("姓名"), QStringLiteral("手机"),
                             QStringLiteral("电话"), QStringLiteral("电子邮件"),
                             QStringLiteral("传真"), QStringLiteral("单位"),
                             QStringLiteral("地址"), QStringLiteral("备注")};

const QStringList kSurnames = {QStringLiteral("张"), QStringLiteral("王"), QStringLiteral("李"),
                               QStringLiteral("赵"), QStringLiteral("陈"), QStringLiteral("刘")};

// The mobile number of a row: every twentieth row repeats the one before it, written another way.
QString mobile(int row)
{
    const int person = row % 20 == 19 ? row - 1 : row;
    const QString digits = QStringLiteral("13%1").arg(100000000 + person, 9, 10, QLatin1Char('0'));
    if (row % 20 == 19)
        return QStringLiteral("+86 %1-%2-%3").arg(digits.left(3), digits.mid(3, 4), digits.mid(7));
    return row % 3 == 0
               ? QStringLiteral("%1 %2 %3").arg(digits.left(3), digits.mid(3, 4), digits.mid(7))
               : digits;
}

QStringList rowValues(int row)
{
    const int mailbox = row % 50 == 48 ? row - 2 : row;
    return {kSurnames.at(row % kSurnames.size()) + QStringLiteral("某%1").arg(row / 7),
            mobile(row),
            row % 4 == 0 ? QStringLiteral("0%1-%2").arg(10 + row % 90).arg(20000000 + row)
                         : QString(),
            row % 2 == 0 ? QStringLiteral("User%1@Example.com").arg(mailbox) : QString(),
            row % 10 == 0 ? QStringLiteral("010-66668888") : QString(),
            QStringLiteral("第%1公司").arg(row % 500),
            QStringLiteral("北京市海淀区某路%1号").arg(row),
            QStringLiteral("第%1位联系人的备注").arg(row)};
}

void fillBook(const QString& path)
{
    {
        TDM dm(path);
        dm.open();
        dm.AddMsgType(QStringLiteral("常用"));
        for (const QString& field : kFields)
            dm.AddField(field, QStringLiteral("常用"),
                        field == QStringLiteral("备注") ? FieldType::Memo : FieldType::WideString,
                        field == QStringLiteral("备注") ? 0 : 60);
        for (const char* category : {"家人", "朋友", "同事"})
            dm.AddFriendType(QString::fromUtf8(category));
    }
    QSqlDatabase db = connect(path);
    {
        QStringList columns = {QStringLiteral("类别ID")};
        for (const QString& field : kFields)
            columns << store::quoteIdentifier(field);
        QStringList marks;
        marks.fill(QStringLiteral("?"), columns.size());
        store::Transaction transaction(db);
        store::Statement insert(db, QStringLiteral("INSERT INTO 通讯录表 (%1) VALUES (%2)")
                                        .arg(columns.join(u','), marks.join(u',')));
        for (int row = 0; row < kContacts; ++row) {
            insert.bind(row % 4);
            for (const QString& value : rowValues(row))
                insert.bind(value.isEmpty() ? QVariant() : QVariant(value));
            insert.exec();
        }
        transaction.commit();
    }
    db.close();
}

// The floor: the phone rule's grouping done by SQLite alone, one pass over two columns.
int handWrittenPhoneGroups(const QSqlDatabase& db)
{
    const QString folded = QStringLiteral(
        "replace(replace(replace(replace(replace(replace(%1, ' ', ''), '-', ''), '.', ''), "
        "'(', ''), ')', ''), '+86', '')");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT k, group_concat(联系人ID) FROM (SELECT %1 AS k, 联系人ID "
                              "FROM 通讯录表 WHERE 手机 IS NOT NULL UNION SELECT %2, 联系人ID FROM "
                              "通讯录表 WHERE 电话 IS NOT NULL) GROUP BY k HAVING count(*) > 1")
                   .arg(folded.arg(QStringLiteral("手机")), folded.arg(QStringLiteral("电话"))));
    int groups = 0;
    while (query.next())
        ++groups;
    return groups;
}

constexpr int kCards = 10000;

// A phone's export: its own UIDs, every other card with the mobile number of a contact of the
// book, the others with numbers the book has not got.
QString writePhoneCards(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("phone.vcf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    for (int card = 0; card < kCards; ++card) {
        const int row = card * 10;
        const QString number =
            card % 2 == 0 ? mobile(row) : QStringLiteral("15%1").arg(100000000 + row);
        file.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:%1\r\nTEL;TYPE=cell:%2\r\n"
                                  "UID:phone-%3\r\nEND:VCARD\r\n")
                       .arg(rowValues(row).first(), number)
                       .arg(card)
                       .toUtf8());
    }
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ZeDeriza.mdb"));
    store::createDatabaseFile(path, QStringLiteral("admin"), QStringLiteral("admin"), 1000);
    fillBook(path);

    TDM dm(path);
    dm.open();
    qsizetype groups = 0;
    const Timing ours = best([] {}, [&] { groups = transfer::findDuplicates(dm).size(); });
    int phoneGroups = 0;
    const Timing floor = best([] {}, [&] { phoneGroups = handWrittenPhoneGroups(connect(path)); });
    std::printf("%d contacts, best of %d runs\n", kContacts, kBestOf);
    std::printf("find duplicate groups  %7.1f ms (cpu %7.1f)  %lld groups   target <= 1000 ms\n",
                ours.wallMs, ours.cpuMs, static_cast<long long>(groups));
    std::printf("SQL floor, phone rule  %7.1f ms (cpu %7.1f)  %d groups   ratio %.2f\n",
                floor.wallMs, floor.cpuMs, phoneGroups, ours.wallMs / floor.wallMs);

    const transfer::ImportScan scan = transfer::scanFile(writePhoneCards(folder));
    transfer::ImportCounts counts;
    const Timing preview =
        best([] {}, [&] { counts = transfer::countCards(dm, scan, transfer::ImportSettings{}); });
    std::printf(
        "import preview, %d cards %7.1f ms (cpu %7.1f)  %d new, %d alike   target < 1000 ms\n",
        kCards, preview.wallMs, preview.cpuMs, counts.fresh, counts.alike);
    // The mapping dialog counts again at each change of its choices, the book unchanged.
    transfer::ImportCounter counter(dm, scan);
    counter.count(transfer::ImportSettings{});
    const Timing recount = best([] {}, [&] { counts = counter.count(transfer::ImportSettings{}); });
    std::printf("import preview, recount %7.1f ms (cpu %7.1f)  %d new, %d alike\n", recount.wallMs,
                recount.cpuMs, counts.fresh, counts.alike);
    return 0;
}
