#pragma once

#include "Account.h"
#include "CardNormalForm.h"
#include "SyncStateTable.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class TDM;

namespace carddav {

struct DavAnswer;

// A card as the server has it.
struct ServerCard
{
    QString href;
    QString etag;
    NormalCard card;
};

struct SyncSummary
{
    int received = 0;
    int sent = 0;
    int deleted = 0;
    int conflicts = 0;
    QStringList skipped; // one line per card left out, saying which and why
    // Whether the book holds other contacts or values than before the run.
    bool changedBook() const { return received + deleted + conflicts > 0; }
    // The one summary line.
    QString text() const;
};

// Requests and bytes of a run so far.
struct SyncTraffic
{
    qint64 requests = 0;
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
};

// One sync of the book with one address book on the server: the network work is
// asynchronous, each store write a short transaction of its own.
class SyncRun : public QObject
{
    Q_OBJECT
public:
    SyncRun(TDM& dm, QNetworkAccessManager* network, Account account, QUrl addressBook,
            QObject* parent = nullptr);
    ~SyncRun() override;
    void start(bool force = false); // force: go on past the "would delete much" stop
    SyncTraffic traffic() const;

signals:
    void progress(const QString& line); // for the status bar
    void finished(const carddav::SyncSummary& summary);
    // Empty server / more than half deleted: nothing changed yet.
    void needsConsent(const QString& question);
    void failed(const QString& reason);

private:
    struct State;
    struct Upload
    {
        store::SyncedContact contact;
        NormalCard card;
        int tries = 0;
    };

    // Runs a step of store work; false, having said why, when the store or import failed.
    bool guarded(const std::function<void()>& step);
    void prepareBook();
    void askChanges(const QString& token);
    void changesListed(const DavAnswer& answer, bool sinceToken);
    // The server's cards and their ETags: those known, with the answer's applied.
    void listed(const DavAnswer& answer, const QHash<QString, QString>& known = {});
    bool plan();
    void fetchNext();
    bool readCards(const DavAnswer& answer, QList<ServerCard>& cards);
    void applyServerCards(const QList<ServerCard>& cards);
    void recordServerCards(const QList<const ServerCard*>& taken,
                           const QList<const ServerCard*>& pending,
                           const QList<NormalCard>& conflictCopies);
    void deleteWhatTheServerDeleted();
    void deleteNextOnServer();
    void planUploads();
    void uploadNext();
    void uploaded(Upload upload, const QString& href, const DavAnswer& answer);
    void refetch(const Upload& upload, const QString& href);
    void findUid(const Upload& upload);
    void requeue(const Upload& upload);
    void finish();

    std::unique_ptr<State> m_state;
};

} // namespace carddav

Q_DECLARE_METATYPE(carddav::SyncSummary)
