#include "BrowseSettings.h"

#include "IniFile.h"

namespace {

// The same section as the remembered categories: both are how the main page browses.
const QString kOrderSection = QStringLiteral("浏览");
const QString kOrderKey = QStringLiteral("浏览顺序");

} // namespace

QStringList browseOrderNames()
{
    return {QStringLiteral("录入顺序"), QStringLiteral("最新在前"), QStringLiteral("按姓名")};
}

BrowseOrder browseOrder(const TIniFile& settings)
{
    const qsizetype index = browseOrderNames().indexOf(
        settings.ReadString(kOrderSection, kOrderKey, QString()).trimmed());
    return index < 0 ? BrowseOrder::Entry : BrowseOrder(index);
}

void setBrowseOrder(TIniFile& settings, BrowseOrder order)
{
    settings.WriteString(kOrderSection, kOrderKey, browseOrderNames().at(int(order)));
}
