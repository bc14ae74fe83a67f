// The search bar: its four labels and the search built from the stored conditions.

#include "MainForm.h"

#include "HtmlText.h"
#include "IniFile.h"
#include "Unit1.h"

namespace {

const QString kSection = QStringLiteral("搜索设置");

QString conditionKey(int k)
{
    return QStringLiteral("条件") + QString::number(k);
}

QString linkKey(int k)
{
    return QStringLiteral("link") + QString::number(k);
}

bool isAndLink(const QString& link)
{
    return link.toUpper() == QLatin1String("AND");
}

// On unless the setting is 0.
PinyinSearch pinyinSearch(const TIniFile& ini)
{
    return ini.ReadInteger(kSection, QStringLiteral("拼音搜索"), 1) == 0 ? PinyinSearch::Off
                                                                          : PinyinSearch::On;
}

} // namespace

void TMainForm::writeSearchLabels()
{
    const TIniFile ini(configFilePath());
    for (int k = 1; k <= 4; ++k) {
        const QString field = ini.ReadString(kSection, conditionKey(k), QString());
        SearchBar->setCellHTMLText(0, 2 * k - 1, QStringLiteral("<div align=\"right\">") +
                                                     escapeHtml(field) + QStringLiteral(":</div>"));
    }
}

QList<TSearchTerm> TMainForm::buildCondition() const
{
    const TIniFile ini(configFilePath());
    QStringList links;
    for (int k = 1; k <= 3; ++k)
        links << ini.ReadString(kSection, linkKey(k), QStringLiteral("AND"));
    QStringList fields;
    for (int k = 1; k <= 4; ++k)
        fields << ini.ReadString(kSection, conditionKey(k), QString());

    // AND terms stand together in front, OR terms follow: AND binds first anyway.
    QList<TSearchTerm> condition;
    QList<TSearchTerm> orTerms;
    for (int k = 0; k < 4; ++k) {
        const QString text = SearchEds[k]->getText();
        if (fields[k].isEmpty() || text.isEmpty())
            continue;
        if (condition.isEmpty() && orTerms.isEmpty())
            condition.append({QString(), fields[k], text});
        else if (isAndLink(links[k - 1]))
            condition.append({QStringLiteral("AND"), fields[k], text});
        else
            orTerms.append({QStringLiteral("OR"), fields[k], text});
    }
    return condition + orTerms;
}

void TMainForm::onSearchClick()
{
    Condition = buildCondition();
    Pinyin = pinyinSearch(TIniFile(configFilePath()));
    FriendTypeBox->setSelectedIndex(FriendTypeBox->getCount() - 1);
    restoreSlotZeroHandlers();
    Searching = true;
    Entering = false;
    setState(QStringLiteral("当前操作状态：搜索"));
    onFriendTypeChange();
}
