/*
 * Reads from the settings file which skin folder is in use and warns the user when a page file is
 * missing.
 */
#include "SkinFolder.h"

#include "IniFile.h"
#include "MessageBoxes.h"
#include "RuntimeLayout.h"

#include <QFileInfo>

QString currentSkinFolder()
{
    return TIniFile(configFilePath())
        .ReadString(QStringLiteral("界面"), QStringLiteral("当前"), RuntimeLayout().defaultSkinFolder());
}

void warnIfPageMissing(const QString& pageFile, QWidget* owner)
{
    // A folder of that name is not a page either, so it warns too.
    if (QFileInfo(pageFile).isFile())
        return;
    MsgBox::show(owner,
                 QStringLiteral("找不到界面文件“%1”。\n请检查设置文件 %2 中 [界面] 的“当前”一项。")
                     .arg(pageFile, configFilePath()),
                 QStringLiteral("警告"), MsgBox::Icon::Warning);
}
