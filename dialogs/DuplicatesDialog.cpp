/*
 * Lists groups of contacts that may be the same person and lets the user merge a group or mark it
 * as not duplicate. findGroups fills m_groups and m_list in step, so a row number in the list is
 * also the index of its group, which currentGroup relies on. Both actions work on the current
 * group and then run findGroups again to rebuild the two lists.
 */
#include "DuplicatesDialog.h"

#include "DataModule.h"
#include "DuplicateFields.h"
#include "MergeDialog.h"
#include "MessageBoxes.h"
#include "StoreError.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "相同电话 13800138000：王小明（1）、小王（7）"
QString groupText(const store::DuplicateGroup& group, const std::vector<TPerson>& persons)
{
    QStringList names;
    for (const TPerson& person : persons)
        names << QStringLiteral("%1（%2）").arg(person.Values.value(0)).arg(person.FriendId);
    return store::reasonText(group) + QStringLiteral("：") + names.join(QStringLiteral("、"));
}

} // namespace

DuplicatesDialog::DuplicatesDialog(QWidget* owner, TDM& dm)
    : QDialog(owner), m_dm(dm), m_summary(new QLabel(this)), m_list(new QListWidget(this)),
      m_merge(new QPushButton(QStringLiteral("合并…"), this)),
      m_notDuplicates(new QPushButton(QStringLiteral("不是重复"), this))
{
    setWindowTitle(QStringLiteral("查找重复"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_merge, QDialogButtonBox::ActionRole);
    buttons->addButton(m_notDuplicates, QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_merge, &QPushButton::clicked, this, &DuplicatesDialog::mergeGroup);
    connect(m_notDuplicates, &QPushButton::clicked, this, &DuplicatesDialog::markNotDuplicates);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_merge->setEnabled(row >= 0);
        m_notDuplicates->setEnabled(row >= 0);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &DuplicatesDialog::mergeGroup);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(560, 380);
    findGroups();
}

void DuplicatesDialog::findGroups()
{
    m_list->clear();
    m_groups.clear();
    try {
        for (const store::DuplicateGroup& group : transfer::findDuplicates(m_dm)) {
            const std::vector<TPerson> persons = m_dm.GetFriends(group.ids);
            // A group of three ids for which just one person comes back has nothing to merge. It
            // is skipped before either list grows, so rows and groups stay matched.
            if (persons.size() < 2)
                continue;
            m_groups << group;
            m_list->addItem(groupText(group, persons));
        }
    } catch (const StoreError& error) {
        MsgBox::show(this, error.message(), QStringLiteral("查找重复失败"), MsgBox::Icon::Error);
    }
    // Counts what is listed, after an error too: the groups added before it stay in the list.
    m_summary->setText(m_groups.isEmpty()
                           ? QStringLiteral("没有找到可能重复的联系人。")
                           : QStringLiteral("找到 %1 组可能重复的联系人：").arg(m_groups.size()));
    // With no current row before, this call emits no currentRowChanged, so the buttons are
    // disabled explicitly below; on the first run from the constructor they would otherwise start
    // enabled.
    m_list->setCurrentRow(-1);
    m_merge->setEnabled(false);
    m_notDuplicates->setEnabled(false);
}

const store::DuplicateGroup* DuplicatesDialog::currentGroup() const
{
    const int row = m_list->currentRow();
    // The pointer leads into m_groups, so it must not be used after findGroups has cleared that
    // list.
    return row >= 0 && row < m_groups.size() ? &m_groups.at(row) : nullptr;
}

void DuplicatesDialog::mergeGroup()
{
    const store::DuplicateGroup* group = currentGroup();
    if (!group)
        return;
    try {
        MergeDialog merge(this, m_dm, m_dm.GetFriends(group->ids));
        // Cancelling keeps the list and its current row; a merge, or a StoreError once its message
        // is closed, goes on to a new search.
        if (merge.exec() != QDialog::Accepted)
            return;
    } catch (const StoreError& error) {
        MsgBox::show(this, error.message(), QStringLiteral("合并联系人失败"), MsgBox::Icon::Error);
    }
    findGroups();
}

void DuplicatesDialog::markNotDuplicates()
{
    const store::DuplicateGroup* group = currentGroup();
    // When NotDuplicates returns false the list and its current row stay as they are.
    if (group && m_dm.NotDuplicates(group->ids))
        findGroups();
}
