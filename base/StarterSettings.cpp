#include "StarterSettings.h"

#include "BrowseSettings.h"
#include "IniFile.h"
#include "RuntimeLayout.h"

namespace {

const QString kSearchSection = QStringLiteral("搜索设置");

QString conditionKey(int k)
{
    return QStringLiteral("条件%1").arg(k);
}

bool namesASearchField(const TIniFile& settings)
{
    for (int k = 1; k <= 4; ++k)
        if (!settings.ReadString(kSearchSection, conditionKey(k), QString()).isEmpty())
            return true;
    return false;
}

// Any one of the fields finds the contact: a user types a name, a number or a firm into the
// box of that field and leaves the others empty.
void writeCommonSearch(TIniFile& settings)
{
    const QStringList fields = {QStringLiteral("姓名"), QStringLiteral("手机"),
                                QStringLiteral("单位"), QStringLiteral("备注")};
    for (int k = 1; k <= 4; ++k)
        settings.WriteString(kSearchSection, conditionKey(k), fields[k - 1]);
    for (int k = 1; k <= 3; ++k)
        settings.WriteString(kSearchSection, QStringLiteral("link%1").arg(k), QStringLiteral("OR"));
}

} // namespace

QString writeStarterSettings(const QString& databaseFile)
{
    const QString settingsFile = RuntimeLayout().settingsFileFor(databaseFile);
    if (!settingsFile.isEmpty())
        writeStarterSettingsTo(settingsFile);
    return settingsFile;
}

void writeStarterSettingsTo(const QString& settingsFile)
{
    TIniFile settings(settingsFile);
    if (!namesASearchField(settings))
        writeCommonSearch(settings);
    setRemembersCategories(settings, true);
    setBrowseOrder(settings, BrowseOrder::Name);
}
