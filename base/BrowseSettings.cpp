/*
 * Keeps the browsing choices in one section of the settings file: the order by its name, the
 * switch as 0 or 1, and the last categories as two ids. Each getter reads the same key its setter
 * writes, and settles missing or unusable text without an error.
 */
#include "BrowseSettings.h"

#include "IniFile.h"

namespace {

const QString kSection = QStringLiteral("浏览");
const QString kOrder = QStringLiteral("浏览顺序");
const QString kRemember = QStringLiteral("记住上次的分类");
const QString kMsgType = QStringLiteral("信息分类");
const QString kFriendType = QStringLiteral("联系人类别");

// Returns no value instead of a default number, so a stored 0 stays distinct from a missing or
// unreadable id.
std::optional<int> readId(const TIniFile& settings, const QString& key)
{
    bool ok = false;
    const int id = settings.ReadString(kSection, key, QString()).trimmed().toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

} // namespace

// A name's position is its BrowseOrder value, and the name itself is what the file holds.
// Reordering or renaming entries changes how existing files are read: "按姓名" stands for value 2.
QStringList browseOrderNames()
{
    return {QStringLiteral("录入顺序"), QStringLiteral("最新在前"), QStringLiteral("按姓名")};
}

BrowseOrder browseOrder(const TIniFile& settings)
{
    const qsizetype index =
        browseOrderNames().indexOf(settings.ReadString(kSection, kOrder, QString()).trimmed());
    // A missing or unknown name gives index -1 and so the entry order.
    return index < 0 ? BrowseOrder::Entry : BrowseOrder(index);
}

void setBrowseOrder(TIniFile& settings, BrowseOrder order)
{
    settings.WriteString(kSection, kOrder, browseOrderNames().at(int(order)));
}

bool remembersCategories(const TIniFile& settings)
{
    return settings.ReadInteger(kSection, kRemember, 0) != 0;
}

void setRemembersCategories(TIniFile& settings, bool on)
{
    settings.WriteInteger(kSection, kRemember, on ? 1 : 0);
}

std::optional<ChosenCategories> lastCategories(const TIniFile& settings)
{
    const std::optional<int> msgType = readId(settings, kMsgType);
    const std::optional<int> friendType = readId(settings, kFriendType);
    // The two ids count only as a pair; one alone is dropped.
    if (!msgType || !friendType)
        return std::nullopt;
    return ChosenCategories{*msgType, *friendType};
}

void keepCategories(TIniFile& settings, ChosenCategories chosen)
{
    settings.WriteInteger(kSection, kMsgType, chosen.msgTypeId);
    settings.WriteInteger(kSection, kFriendType, chosen.friendTypeId);
}
