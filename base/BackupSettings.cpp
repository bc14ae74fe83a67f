/*
 * Reads the backup count; ReadInteger replaces text that is no number, and the range check
 * replaces zero and negatives.
 */
#include "BackupSettings.h"

#include "Backup.h"
#include "IniFile.h"

int backupsKept(const TIniFile& settings)
{
    const int kept = settings.ReadInteger(QStringLiteral("备份"), QStringLiteral("保留份数"),
                                          store::kDefaultBackupsKept);
    return kept >= 1 ? kept : store::kDefaultBackupsKept;
}
