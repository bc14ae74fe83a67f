#include "BrowseSettings.h"

#include "IniFile.h"

namespace {

const QString kSection = QStringLiteral("浏览");
const QString kKey = QStringLiteral("浏览顺序");

} // namespace

QStringList browseOrderNames()
{
    return {QStringLiteral("录入顺序"), QStringLiteral("最新在前"), QStringLiteral("按姓名")};
}

BrowseOrder browseOrder(const TIniFile& settings)
{
    const qsizetype index =
        browseOrderNames().indexOf(settings.ReadString(kSection, kKey, QString()).trimmed());
    return index < 0 ? BrowseOrder::Entry : BrowseOrder(index);
}

void setBrowseOrder(TIniFile& settings, BrowseOrder order)
{
    settings.WriteString(kSection, kKey, browseOrderNames().at(int(order)));
}
