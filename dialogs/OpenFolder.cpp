/*
 * Opens a local folder in the desktop's handler, with one error box for either failure.
 */
#include "OpenFolder.h"

#include "MessageBoxes.h"

#include <QDesktopServices>
#include <QDir>
#include <QString>
#include <QUrl>

void openFolder(QWidget* owner, const QString& folder)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder) || !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        MsgBox::show(owner, QStringLiteral("无法打开文件夹 %1").arg(folder),
                     QStringLiteral("操作失败"), MsgBox::Icon::Error);
}
