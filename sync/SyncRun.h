#pragma once

#include "Account.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QNetworkAccessManager;
class TDM;

namespace carddav {

struct SyncSummary
{
    int received = 0;
    int sent = 0;
    int deleted = 0;
    int conflicts = 0;
    QStringList skipped; // one line per card left out, saying which and why
    // The one summary line.
    QString text() const;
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

signals:
    void progress(const QString& line); // for the status bar
    void finished(const carddav::SyncSummary& summary);
    // Empty server / more than half deleted: nothing changed yet.
    void needsConsent(const QString& question);
    void failed(const QString& reason);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace carddav

Q_DECLARE_METATYPE(carddav::SyncSummary)
