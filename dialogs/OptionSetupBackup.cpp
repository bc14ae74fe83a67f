// The tab "备份与恢复": the backups of the book, a backup on demand and a restore.

#include "OptionSetup.h"

#include "Backup.h"
#include "DataModule.h"
#include "MessageBoxes.h"
#include "OpenFolder.h"
#include "OpenProgress.h"

#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The item role under which a row keeps its backup's path, in column 0; RestoreBtnClick reads it
// back from there.
constexpr int kPathRole = Qt::UserRole;

QTreeWidgetItem* backupItem(const store::BackupInfo& backup)
{
    // A negative count marks a backup that could not be read. It is still listed, with a text in
    // place of the number.
    const int contacts = store::countContacts(backup.path);
    auto* item = new QTreeWidgetItem(
        {QLocale().toString(backup.time, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
         contacts < 0 ? QStringLiteral("无法读取") : QString::number(contacts),
         store::backupSizeText(backup.bytes), store::backupKindText(backup.kind)});
    item->setData(0, kPathRole, backup.path);
    item->setToolTip(0, backup.path);
    for (int column = 1; column < 3; ++column)
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

void TForm2::fillBackupList(const QString& path)
{
    // Clearing and choosing rows would fire currentItemChanged again and again; the button is set
    // once at the end instead.
    const QSignalBlocker quiet(BackupList);
    BackupList->clear();
    for (const store::BackupInfo& backup : store::listBackups(m_dm.backupFolder())) {
        QTreeWidgetItem* item = backupItem(backup);
        BackupList->addTopLevelItem(item);
        if (backup.path == path)
            BackupList->setCurrentItem(item);
    }
    RestoreBtn->setEnabled(BackupList->currentItem() != nullptr);
}

void TForm2::BackupNowBtnClick()
{
    // MakeBackup's result is passed on as the path to choose, so the new backup is selected in the
    // refreshed list.
    fillBackupList(m_dm.MakeBackup(store::BackupKind::OnDemand));
}

void TForm2::RestoreBtnClick()
{
    const QTreeWidgetItem* chosen = BackupList->currentItem();
    if (!chosen)
        return;
    // Copied now, because fillBackupList below deletes the row that chosen points to, and the
    // closing message still needs the time.
    const QString time = chosen->text(0);
    const QString question =
        QStringLiteral(
            "确定用 %1 的备份替换现在的通讯录吗？\n\n现在的通讯录会先备份，以后仍可恢复。")
            .arg(time);
    if (MsgBox::show(this, question, QStringLiteral("恢复备份"), MsgBox::Icon::Question,
                     MsgBox::Buttons::OkCancel) != MsgBox::Answer::Ok)
        return;
    // The callback holds this by reference, so it must outlive the Restore call.
    OpenProgress progress(this);
    m_dm.Restore(chosen->data(0, kPathRole).toString(),
                 [&progress](qint64 done, qint64 total) { progress.step(done, total); });
    // The other tabs show what the restored book holds.
    FormCreate();
    // Read again, since the question promises a backup of the present book before the restore.
    fillBackupList();
    MsgBox::show(this, QStringLiteral("通讯录已恢复到 %1 的备份").arg(time), QStringLiteral("完成"),
                 MsgBox::Icon::Information);
}

void TForm2::OpenBackupFolderBtnClick()
{
    openFolder(this, m_dm.backupFolder());
}
