#include "SkinFolder.h"

#include "IniFile.h"

#include <QCoreApplication>

QString currentSkinFolder()
{
    const QString defaultFolder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/界面资源/淡蓝素洁(默认)/");
    return TIniFile(configFilePath()).ReadString(QStringLiteral("界面"), QStringLiteral("当前"), defaultFolder);
}
