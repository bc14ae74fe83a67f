// Times syncs with Debian's Radicale on this machine and prints requests and bytes beside a
// floor: the same cards fetched by one addressbook-multiget with curl.
//   down:        first sync of an empty book with 10,000 cards seeded into Radicale's folder
//                (Radicale's own PUT is quadratic: about 0.6 s a card by 2,500 cards)
//   up:          first sync of a book of 1,000 contacts with an empty address book
//   incremental: after 3 changes on each side; only the changed cards may travel
//   restore:     the book's cards of 10,000 contacts that all count as changed, read in the
//                batches a sync fetches after a restore (the server's side left out)
#include "BookCards.h"
#include "ContactBatch.h"
#include "DataModule.h"
#include "FieldTypes.h"
#include "RadicaleServer.h"
#include "SyncRun.h"
#include "TempDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <optional>

namespace {

constexpr int kDown = 10000;
constexpr int kUp = 1000;
// Cards one fetch of the sync asks for.
constexpr int kFetchBatch = 100;

const QStringList kFields = {QStringLiteral("姓名"), QStringLiteral("手机"),
                             QStringLiteral("电子邮件"), QStringLiteral("单位")};

QByteArray card(int i)
{
    return QStringLiteral(
               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-%1\r\nFN:联系人%1\r\nN:联系人%1;;;;"
               "\r\nTEL;TYPE=CELL:138%2\r\nEMAIL:c%1@example.org\r\nORG:青禾公司\r\n"
               "END:VCARD\r\n")
        .arg(i)
        .arg(i, 8, 10, QLatin1Char('0'))
        .toUtf8();
}

struct Measured
{
    double seconds = 0;
    double listedAfter = 0; // when the first card was asked for: the server's listing took this
    double cpuSeconds = 0;  // this process's processor time, the server's not counted
    carddav::SyncSummary summary;
    carddav::SyncTraffic traffic;
};

Measured timedSync(TDM& dm, const RadicaleServer& server)
{
    QNetworkAccessManager network;
    carddav::SyncRun run(dm, &network,
                         {server.root(), RadicaleServer::kUser, RadicaleServer::kPassword},
                         server.bookUrl());
    std::optional<QString> end;
    Measured measured;
    QObject::connect(&run, &carddav::SyncRun::finished, [&](const carddav::SyncSummary& s) {
        measured.summary = s;
        end = QString();
    });
    QObject::connect(&run, &carddav::SyncRun::failed, [&](const QString& r) { end = r; });
    QObject::connect(&run, &carddav::SyncRun::needsConsent, [&](const QString& q) { end = q; });
    QElapsedTimer timer;
    QObject::connect(&run, &carddav::SyncRun::progress, [&](const QString& line) {
        if (measured.listedAfter == 0 && line.contains(QStringLiteral("接收")))
            measured.listedAfter = timer.nsecsElapsed() / 1e9;
    });
    const std::clock_t cpuStart = std::clock();
    timer.start();
    run.start();
    QEventLoop loop;
    while (!end)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    measured.seconds = timer.nsecsElapsed() / 1e9;
    measured.cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    measured.traffic = run.traffic();
    if (!end->isEmpty())
        qFatal("sync failed: %s", qPrintable(*end));
    return measured;
}

// One multiget of every card in the folder, by curl: what fetching them costs at the least.
void printFloor(const RadicaleServer& server, const char* label)
{
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>
<c:addressbook-multiget xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">
<d:prop><d:getetag/><c:address-data/></d:prop>)";
    for (const QString& name : QDir(server.bookFolder()).entryList({QStringLiteral("*.vcf")}))
        body += "<d:href>" + server.bookUrl().path().toUtf8() + name.toUtf8() + "</d:href>";
    body += "</c:addressbook-multiget>";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("body.xml")));
    file.open(QIODevice::WriteOnly);
    file.write(body);
    file.close();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("-w"), QStringLiteral("%{time_total} %{size_download}"),
                QStringLiteral("-u"), RadicaleServer::kUser + u':' + RadicaleServer::kPassword,
                QStringLiteral("-X"), QStringLiteral("REPORT"), QStringLiteral("-H"),
                QStringLiteral("Depth: 1"), QStringLiteral("--data-binary"), u'@' + file.fileName(),
                server.bookUrl().toString()});
    curl.waitForFinished(-1);
    const QStringList figures = QString::fromUtf8(curl.readAllStandardOutput()).split(u' ');
    std::printf("%-28s %8.2f s  %6d requests  %10lld bytes\n", label, figures.value(0).toDouble(),
                1, figures.value(1).toLongLong());
}

void print(const char* label, const Measured& m)
{
    std::printf("%-28s %8.2f s  %6lld requests  %10lld bytes  (%s)\n", label, m.seconds,
                m.traffic.requests, m.traffic.bytesSent + m.traffic.bytesReceived,
                qPrintable(m.summary.text()));
    std::printf("%-28s %8.2f s listing on the server, %.2f s processor time here\n", "",
                m.listedAfter, m.cpuSeconds);
    std::fflush(stdout);
}

void makeFields(TDM& dm)
{
    dm.open();
    dm.AddMsgType(QStringLiteral("基本"));
    for (const QString& field : kFields)
        dm.AddField(field, QStringLiteral("基本"), FieldType::WideString, 255);
}

void down()
{
    RadicaleServer server;
    for (int i = 0; i < kDown; ++i) {
        QFile file(server.bookFolder() + QStringLiteral("/bench-%1.vcf").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(card(i));
    }
    // Radicale reads the seeded files into its cache at the first listing: the floor is
    // taken once cold, which pays for that, and once warm, as the sync finds it.
    printFloor(server, "floor: curl multiget, cold");
    printFloor(server, "floor: curl multiget 10000");
    TempDatabase database;
    TDM dm(database.path());
    makeFields(dm);
    print("first sync down 10000", timedSync(dm, server));
}

void upAndIncremental()
{
    RadicaleServer server;
    TempDatabase database;
    TDM dm(database.path());
    makeFields(dm);
    for (int i = 0; i < kUp; ++i) {
        TPerson person;
        person.FieldNames = kFields;
        person.Values = {QStringLiteral("联系人%1").arg(i),
                         QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                         QStringLiteral("c%1@example.org").arg(i), QStringLiteral("青禾公司")};
        dm.AddFriend(person, 0);
    }
    print("first sync up 1000", timedSync(dm, server));
    printFloor(server, "floor: curl multiget 1000");

    std::vector<TPerson> persons = dm.GetFriends({1, 2, 3});
    for (int i = 0; i < 3; ++i) {
        persons[i].Values[1] = QStringLiteral("改过的号码%1").arg(i);
        dm.ModifyFriend(&persons, i, 0);
    }
    PhoneClient phone(server);
    const QStringList names = phone.names();
    for (int i = 0; i < 3; ++i) {
        const QString name = names.value(names.size() - 1 - i);
        PhoneClient::Answer answer = phone.get(name);
        answer.body.replace("青禾公司", "手机上改的公司");
        phone.put(name, answer.body, answer.etag);
    }
    print("incremental 3 + 3 of 1000", timedSync(dm, server));
}

void restoredBookCards()
{
    TempDatabase database;
    TDM dm(database.path());
    makeFields(dm);
    {
        store::ContactBatch batch(dm);
        TPerson person;
        person.FieldNames = kFields;
        for (int i = 0; i < kDown; ++i) {
            person.Values = {QStringLiteral("联系人%1").arg(i),
                             QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                             QStringLiteral("c%1@example.org").arg(i), QStringLiteral("青禾公司")};
            batch.addContact(person, QString());
        }
        batch.commit();
    }
    QList<qint64> ids;
    for (const store::SyncedContact& contact : dm.SyncedContacts())
        ids << contact.friendId;
    const carddav::BookCards cards(dm);
    QElapsedTimer timer;
    timer.start();
    qsizetype read = 0;
    for (qsizetype at = 0; at < ids.size(); at += kFetchBatch) {
        const QList<qint64> batch = ids.mid(at, kFetchBatch);
        read += cards.cardsOf(QSet<qint64>(batch.begin(), batch.end())).size();
    }
    std::printf("%-28s %8.2f s  %lld cards in batches of %d\n", "restored book's cards 10000",
                timer.nsecsElapsed() / 1e9, qint64(read), kFetchBatch);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString only = app.arguments().value(1);
    if (only.isEmpty() || only == u"down")
        down();
    if (only.isEmpty() || only == u"up")
        upAndIncremental();
    if (only.isEmpty() || only == u"restore")
        restoredBookCards();
    return 0;
}
