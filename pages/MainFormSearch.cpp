// The search bar: its four labels and the search built from the stored conditions.

#include "MainForm.h"

#include "AppWindow.h"
#include "ContactTable.h"
#include "DataModule.h"
#include "HtmlText.h"
#include "IniFile.h"
#include "MessageBoxes.h"

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("搜索设置");

QString conditionKey(int k)
{
    return QStringLiteral("条件") + QString::number(k);
}

// Link k joins condition k + 1 to those before it, so four conditions need only links 1 to 3.
QString linkKey(int k)
{
    return QStringLiteral("link") + QString::number(k);
}

// Case does not matter; any text other than AND, an empty one included, makes an OR term.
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
        // Labels take the odd columns: k = 1 to 4 gives 1, 3, 5 and 7.
        SearchBar->setCellHTMLText(0, 2 * k - 1, QStringLiteral("<div align=\"right\">") +
                                                     escapeHtml(field) + QStringLiteral(":</div>"));
        // A box without a field ignores what is typed into it: it says where to choose one.
        SearchEds[k - 1]->setPlaceholder(
            field.isEmpty() ? QStringLiteral("在 选项设置 → 其它设置 中选择搜索字段") : QString());
    }
}

// Puts back the texts of the last accepted search; before the first one, value(k) gives empty
// texts.
void TMainForm::writeSearchTexts()
{
    for (int k = 0; k < 4; ++k)
        SearchEds[k]->setText(SearchTexts.value(k));
}

// Pairs the given texts with the fields and links in the settings file, read anew at each call. It
// changes no member, so the caller can still refuse the result.
QList<TSearchTerm> TMainForm::buildCondition(const QStringList& texts) const
{
    const TIniFile ini(configFilePath());
    QStringList links;
    // A missing link counts as AND.
    for (int k = 1; k <= 3; ++k)
        links << ini.ReadString(kSection, linkKey(k), QStringLiteral("AND"));
    QStringList fields;
    for (int k = 1; k <= 4; ++k)
        fields << ini.ReadString(kSection, conditionKey(k), QString());

    // AND terms stand together in front, OR terms follow: AND binds first anyway.
    QList<TSearchTerm> condition;
    QList<TSearchTerm> orTerms;
    for (int k = 0; k < 4; ++k) {
        const QString& text = texts[k];
        // A box without a field or a text drops out together with its link. If all drop out, the
        // condition is empty.
        if (fields[k].isEmpty() || text.isEmpty())
            continue;
        // The first term used carries no link, whichever box it comes from: with box 1 empty, box
        // 2 leads and link 1 is ignored. This branch also takes k = 0 whenever that box is used,
        // so links[k - 1] is never read below 0.
        if (condition.isEmpty() && orTerms.isEmpty())
            condition.append({QString(), fields[k], text});
        else if (isAndLink(links[k - 1]))
            condition.append({QStringLiteral("AND"), fields[k], text});
        else
            orTerms.append({QStringLiteral("OR"), fields[k], text});
    }
    return condition + orTerms;
}

// Reports the first term the store cannot search for, naming its field, and returns true; later
// terms are not checked.
bool TMainForm::refuseUnsearchableText(const QList<TSearchTerm>& condition)
{
    for (const TSearchTerm& term : condition) {
        const QString problem = DM->searchTextProblem(term.Text);
        if (!problem.isEmpty()) {
            MsgBox::show(window()->widget(),
                         QStringLiteral("无法搜索“%1”：%2").arg(term.FieldName, problem),
                         QStringLiteral("警告"), MsgBox::Icon::Warning);
            return true;
        }
    }
    return false;
}

void TMainForm::onSearchClick()
{
    QStringList texts;
    for (const Edit& edit : SearchEds)
        texts << edit->getText();
    const QList<TSearchTerm> condition = buildCondition(texts);
    // Refused before anything changes: the page stays as it was.
    if (refuseUnsearchableText(condition))
        return;
    // Condition, texts and pinyin setting are taken together, so paging by letter and exporting
    // use the search as it was started, even if the boxes or settings change later.
    Condition = condition;
    SearchTexts = texts;
    Pinyin = pinyinSearch(TIniFile(configFilePath()));
    FriendTypeBox->setSelectedIndex(FriendTypeBox->getCount() - 1);
    // A search may start in the middle of an entry, when slot 0's buttons still add and cancel.
    restoreSlotZeroHandlers();
    Searching = true;
    Entering = false;
    setState(QStringLiteral("当前操作状态：搜索"));
    // Comes last, as it must find the new condition and both flags in place.
    onFriendTypeChange();
}

// Checks a running search against the fields that exist now, as a field may have been removed or
// renamed since it started.
void TMainForm::endSearchOnMissingField()
{
    QStringList fields;
    DM->GetFieldList(&fields);
    for (const TSearchTerm& term : Condition) {
        const bool known = std::any_of(fields.begin(), fields.end(), [&](const QString& field) {
            return store::sameIdentifier(field, term.FieldName);
        });
        if (known)
            continue;
        // Browsing instead of a load that would fail again at every reload.
        Searching = false;
        // The state is back to browsing before the box opens, so whatever runs while it is open no
        // longer searches.
        setState(QStringLiteral("当前操作状态：浏览"));
        MsgBox::show(window()->widget(),
                     QStringLiteral("搜索条件中的字段“%1”已不存在，已返回浏览。\n\n"
                                    "请在“选项设置”的“其它设置”中重新选择搜索条件。")
                         .arg(term.FieldName),
                     QStringLiteral("警告"), MsgBox::Icon::Warning);
        // One missing field ends the search, so the remaining terms need no box of their own.
        return;
    }
}
