// The tab "其它设置": the login change, the four search conditions, whether the main page
// remembers its categories and the browsing order.

#include "OptionSetup.h"

#include "AppWindow.h"
#include "BrowseSettings.h"
#include "DataModule.h"
#include "MessageBoxes.h"
#include "OptionSetupShared.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

using namespace option_setup;

namespace {

const QString kSearchSection = QStringLiteral("搜索设置");

// A text that matches no item leaves the list without a selection (index -1), so a saved field
// that no longer exists shows as an empty box.
void selectMatching(QComboBox* list, const QString& text)
{
    int match = -1;
    for (int i = 0; i < list->count() && match < 0; ++i) {
        if (sameName(list->itemText(i), text))
            match = i;
    }
    list->setCurrentIndex(match);
}

// The dropped-down list is as wide as its longest name within maxWidth, and never narrower
// than the box; longer names end in "…" and show whole in their tooltips.
void fitPopupWidth(QComboBox* list, int maxWidth)
{
    QAbstractItemView* view = list->view();
    const int wanted = view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                       view->verticalScrollBar()->sizeHint().width();
    // std::clamp needs a lower bound no greater than the upper one, hence the inner max: a box 200
    // wide with maxWidth 150 gets the bounds 200 and 200.
    view->setMinimumWidth(std::clamp(wanted, list->width(), std::max(maxWidth, list->width())));
}

} // namespace

std::array<QComboBox*, 4> TForm2::conditionLists() const
{
    // The order counts: the box at index n is saved under 条件 followed by n + 1, so reordering
    // would hand saved choices to other boxes.
    return {ConditionCb1, ConditionCb2, ConditionCb3, ConditionCb4};
}

std::array<QComboBox*, 4> TForm2::linkLists() const
{
    return {AndOr1, AndOr2, AndOr3, AndOr4};
}

void TForm2::fillConditionLists()
{
    QStringList fields;
    m_dm.GetFieldList(&fields);
    for (QComboBox* list : conditionLists()) {
        // Clearing the list drops its selection, so the chosen name is kept and looked up again
        // afterwards; the same field may have moved to another index.
        const QString chosen = list->currentIndex() < 0 ? QString() : list->currentText();
        list->clear();
        for (const QString& field : fields) {
            list->addItem(field);
            list->setItemData(list->count() - 1, field, Qt::ToolTipRole);
        }
        // A list at x = 300 may open 554 - 8 - 300 = 246 wide, which ends it at 546, the column's
        // inner edge.
        fitPopupWidth(list, kSearchColumn.right - kColumnMargin - list->x());
        selectMatching(list, chosen);
    }
}

void TForm2::readSearchConditions()
{
    const TIniFile ini(m_configPath);
    const auto conditions = conditionLists();
    const auto links = linkLists();
    for (std::size_t n = 0; n < conditions.size(); ++n) {
        const QString key = QStringLiteral("条件%1").arg(n + 1);
        // A missing key reads as an empty text and selects nothing, while the links below fall
        // back to AND. The field names must already be in the lists, so fillConditionLists has to
        // run first.
        selectMatching(conditions[n], ini.ReadString(kSearchSection, key, QString()));
    }
    for (std::size_t n = 0; n < links.size(); ++n) {
        const QString key = QStringLiteral("link%1").arg(n + 1);
        selectMatching(links[n], ini.ReadString(kSearchSection, key, QStringLiteral("AND")));
    }
}

void TForm2::ModifyUserMsgBtnClick()
{
    const auto warn = [this](const QString& text) {
        MsgBox::show(this, text, QStringLiteral("警告"), MsgBox::Icon::Warning);
    };
    if (UserPass->text() != UserPassSure->text()) {
        warn(QStringLiteral("密码和密码确认不同，请重新输入"));
        return;
    }
    const QString name = UserName->text();
    if (name.isEmpty()) {
        warn(QStringLiteral("用户名不能为空"));
        return;
    }
    if (!m_dm.ModifyUser(m_owner->currentUserName(), name, UserPass->text()))
        return;
    // The next change passes this name to ModifyUser as the old one, so it must follow a
    // successful change and stay put after a failed one.
    m_owner->setCurrentUserName(name);
    MsgBox::show(this, QStringLiteral("登录信息修改成功"), QStringLiteral("完成"),
                 MsgBox::Icon::Information);
}

void TForm2::ModifySearchBtnClick()
{
    TIniFile ini(m_configPath);
    const auto conditions = conditionLists();
    const auto links = linkLists();
    // A list with nothing selected writes an empty text, which replaces the condition stored
    // before.
    for (std::size_t n = 0; n < conditions.size(); ++n)
        ini.WriteString(kSearchSection, QStringLiteral("条件%1").arg(n + 1),
                        conditions[n]->currentText());
    for (std::size_t n = 0; n < links.size(); ++n)
        ini.WriteString(kSearchSection, QStringLiteral("link%1").arg(n + 1),
                        links[n]->currentText());
    MsgBox::show(this, QStringLiteral("搜索条件修改成功"), QStringLiteral("完成"),
                 MsgBox::Icon::Information);
}

void TForm2::RememberCategoriesCbClick()
{
    TIniFile ini(m_configPath);
    setRemembersCategories(ini, RememberCategoriesCb->isChecked());
}

void TForm2::readBrowseOrder()
{
    // The box's index is the enum's value, here and in BrowseOrderCbChange, so the items must
    // stand in the enum's order.
    BrowseOrderCb->setCurrentIndex(int(browseOrder(TIniFile(m_configPath))));
}

void TForm2::BrowseOrderCbChange()
{
    TIniFile ini(m_configPath);
    setBrowseOrder(ini, BrowseOrder(BrowseOrderCb->currentIndex()));
}
