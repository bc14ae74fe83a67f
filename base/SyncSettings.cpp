/*
 * Keeps the sync account and the outcome of the last sync as plain strings in one section. Reading
 * fetches them together, while writing is split in two, so saving an account leaves the last
 * result alone and the other way round. Keys are written one by one: when a later one raises, the
 * earlier ones are already in the file.
 */
#include "SyncSettings.h"

#include "IniFile.h"

#include <QDateTime>

namespace {

const QString kSyncSection = QStringLiteral("同步");
const QString kSyncAddress = QStringLiteral("服务器地址");
const QString kSyncUser = QStringLiteral("用户名");
const QString kSyncAddressBook = QStringLiteral("通讯录地址");
const QString kSyncLastTime = QStringLiteral("上次同步时间");
const QString kSyncLastResult = QStringLiteral("上次同步结果");

} // namespace

SyncSettings syncSettings(const TIniFile& settings)
{
    const auto read = [&](const QString& key) {
        return settings.ReadString(kSyncSection, key, QString()).trimmed();
    };
    // Filled by position: the order must follow the members of SyncSettings, and as all are
    // strings a swap would still compile.
    return {read(kSyncAddress), read(kSyncUser), read(kSyncAddressBook), read(kSyncLastTime),
            read(kSyncLastResult)};
}

void saveSyncAccount(TIniFile& settings, const SyncSettings& account)
{
    settings.WriteString(kSyncSection, kSyncAddress, account.address.trimmed());
    settings.WriteString(kSyncSection, kSyncUser, account.user.trimmed());
    settings.WriteString(kSyncSection, kSyncAddressBook, account.addressBook.trimmed());
}

void saveSyncResult(TIniFile& settings, const QString& result)
{
    settings.WriteString(kSyncSection, kSyncLastTime,
                         QDateTime::currentDateTime().toString(Qt::ISODate));
    // One line: a result that spans lines keeps its first.
    settings.WriteString(kSyncSection, kSyncLastResult, result.section(u'\n', 0, 0));
}
