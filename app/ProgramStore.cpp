/*
 * Connects the store to an error box that has no parent window, and passes it the backup count as
 * the settings stand at this call.
 */
#include "ProgramStore.h"

#include "BackupSettings.h"
#include "DataModule.h"
#include "IniFile.h"
#include "MessageBoxes.h"

#include <QString>

namespace {

void showStoreFailure(const QString& caption, const QString& text)
{
    MsgBox::show(nullptr, text, caption, MsgBox::Icon::Error);
}

} // namespace

void useProgramSettings(TDM& dm, const QString& settingsFile)
{
    dm.setReporter(showStoreFailure);
    dm.setBackupsKept(backupsKept(TIniFile(settingsFile)));
}
