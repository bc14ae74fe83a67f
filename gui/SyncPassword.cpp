#include "SyncPassword.h"

#include <qt6keychain/keychain.h>

#include <QObject>

namespace sync_password {

namespace {

const QString kService = QStringLiteral("青禾通讯录同步");

QString keyOf(const QString& address, const QString& user)
{
    return user + QLatin1Char('@') + address;
}

QString noStoreReason(const QKeychain::Job& job)
{
    return QStringLiteral("没有可用的密钥环（%1），密码不会保存，每次同步时都要输入。")
        .arg(job.errorString());
}

// Jobs delete themselves once they have answered.
template <typename Job> Job* startJob(const QString& address, const QString& user)
{
    auto* job = new Job(kService);
    job->setKey(keyOf(address, user));
    job->setAutoDelete(true);
    // QtKeychain's fallback would write the password into a plain settings file.
    job->setInsecureFallback(false);
    return job;
}

template <typename Job>
void whenDone(Job* job, QObject* context, std::function<void(const Answer&)> done,
              std::function<Answer(const Job&)> answer)
{
    QObject::connect(
        job, &QKeychain::Job::finished, context,
        [job, done = std::move(done), answer = std::move(answer)] { done(answer(*job)); });
    job->start();
}

} // namespace

void read(QObject* context, const QString& address, const QString& user,
          std::function<void(const Answer&)> done)
{
    auto* job = startJob<QKeychain::ReadPasswordJob>(address, user);
    whenDone<QKeychain::ReadPasswordJob>(
        job, context, std::move(done), [](const QKeychain::ReadPasswordJob& finished) {
            switch (finished.error()) {
            case QKeychain::NoError:
                return Answer{true, finished.textData(), {}};
            case QKeychain::EntryNotFound:
                return Answer{true, {}, QStringLiteral("密钥环里没有保存同步密码。")};
            default:
                return Answer{false, {}, noStoreReason(finished)};
            }
        });
}

void write(QObject* context, const QString& address, const QString& user, const QString& password,
           std::function<void(const Answer&)> done)
{
    const auto answer = [password](const QKeychain::Job& finished) {
        const bool answered = finished.error() == QKeychain::NoError ||
                              (password.isEmpty() && finished.error() == QKeychain::EntryNotFound);
        return answered ? Answer{true, password, {}} : Answer{false, {}, noStoreReason(finished)};
    };
    if (password.isEmpty()) {
        auto* job = startJob<QKeychain::DeletePasswordJob>(address, user);
        whenDone<QKeychain::DeletePasswordJob>(job, context, std::move(done), answer);
        return;
    }
    auto* job = startJob<QKeychain::WritePasswordJob>(address, user);
    job->setTextData(password);
    whenDone<QKeychain::WritePasswordJob>(job, context, std::move(done), answer);
}

} // namespace sync_password
