#include "SyncRun.h"

namespace carddav {

QString SyncSummary::text() const
{
    QString line = QStringLiteral("同步完成：收到 %1，发出 %2，删除 %3，冲突 %4")
                       .arg(received)
                       .arg(sent)
                       .arg(deleted)
                       .arg(conflicts);
    if (!skipped.isEmpty())
        line += QStringLiteral("，跳过 %1 张名片").arg(skipped.size());
    return line;
}

struct SyncRun::State
{
};

SyncRun::SyncRun(TDM&, QNetworkAccessManager*, Account, QUrl, QObject* parent)
    : QObject(parent), m_state(std::make_unique<State>())
{
}

SyncRun::~SyncRun() = default;

void SyncRun::start(bool)
{
    emit failed(QStringLiteral("同步还不能用"));
}

} // namespace carddav
