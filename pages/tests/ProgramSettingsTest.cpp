// The settings file reaches the program's store as the program wires it at start.
#include "Backup.h"
#include "PageFixture.h"
#include "ProgramStore.h"

#include <QDateTime>
#include <QDir>

using ProgramSettingsTest = PageFixture;

// 保留份数 as the user writes it in the settings: the first login of the day adds its backup
// and keeps only that many automatic ones, the newest; a backup made on demand stays.
TEST_F(ProgramSettingsTest, backupsKeptFromTheSettingsPruneAtTheFirstLoginOfTheDay)
{
    TIniFile(configFilePath())
        .WriteString(QStringLiteral("备份"), QStringLiteral("保留份数"), QStringLiteral(" 2 "));
    QDir().mkpath(dm.backupFolder());
    const QDateTime now = QDateTime::currentDateTime();
    QStringList planted;
    for (int daysAgo = 3; daysAgo >= 1; --daysAgo) {
        planted << store::newBackupPath(dm.backupFolder(), store::BackupKind::Automatic,
                                        now.addDays(-daysAgo));
        ASSERT_TRUE(QFile::copy(database.path(), planted.last()));
    }
    const QString onDemand =
        store::newBackupPath(dm.backupFolder(), store::BackupKind::OnDemand, now.addDays(-5));
    ASSERT_TRUE(QFile::copy(database.path(), onDemand));

    useProgramSettings(dm, configFilePath());
    startAtMainPage();

    QStringList automatic;
    QStringList others;
    for (const store::BackupInfo& backup : store::listBackups(dm.backupFolder()))
        (backup.kind == store::BackupKind::Automatic ? automatic : others) << backup.path;
    ASSERT_EQ(automatic.size(), 2) << automatic.join(u'\n').toStdString();
    EXPECT_FALSE(planted.contains(automatic[0])); // today's, the newest
    EXPECT_EQ(automatic[1], planted.last());
    EXPECT_EQ(others, QStringList{onDemand});
    EXPECT_TRUE(boxes.empty());
}
