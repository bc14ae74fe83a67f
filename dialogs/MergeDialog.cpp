/*
 * Compares contacts in a table and merges them into the first one. Row 0 holds the category and
 * row n holds field n-1, with one column per contact and a last column for the result. The fill
 * methods append each row's entry to m_joined and m_chosen, choose() changes the selection, and
 * mergedText() computes the result both for display and for saving. merge() asks for confirmation,
 * hands everything to TDM::MergeFriends() and closes the dialog only if that succeeds.
 */
#include "MergeDialog.h"

#include "DataModule.h"
#include "FieldTypes.h"
#include "MessageBoxes.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Items are enabled but not user-checkable: the check mark set by choose() is only a display, and
// a click changes it through cellClicked.
QTableWidgetItem* shownItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

MergeDialog::MergeDialog(QWidget* owner, TDM& dm, std::vector<TPerson> persons)
    : QDialog(owner), m_dm(dm), m_persons(std::move(persons)), m_table(new QTableWidget(this)),
      m_merge(new QPushButton(QStringLiteral("合并"), this))
{
    setWindowTitle(QStringLiteral("合并联系人"));
    // The first contact's field names label the rows for all, so every contact must hold its
    // values in the same order.
    const QStringList fields = m_persons.empty() ? QStringList() : m_persons.front().FieldNames;
    const int contacts = int(m_persons.size());
    m_table->setRowCount(int(fields.size()) + 1);
    m_table->setColumnCount(contacts + 1);
    QStringList headers;
    for (const TPerson& person : m_persons)
        headers << QStringLiteral("联系人 %1").arg(person.FriendId);
    m_table->setHorizontalHeaderLabels(headers << QStringLiteral("合并后"));
    m_table->setVerticalHeaderLabels(QStringList(QStringLiteral("联系人类别")) << fields);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The category row must come first and the fields in ascending order, because m_joined and
    // m_chosen are appended to and later indexed by row number.
    fillCategoryRow();
    for (int i = 0; i < fields.size(); ++i)
        fillFieldRow(i + 1, fields.at(i));
    m_table->resizeRowsToContents();
    connect(m_table, &QTableWidget::cellClicked, this, &MergeDialog::choose);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_merge, QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // Connected to merge() and not to accept(), so the dialog stays open if the question is
    // declined or the merge fails.
    connect(m_merge, &QPushButton::clicked, this, &MergeDialog::merge);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("点一个联系人的值，合并后的联系人就用它；备注类字段合在一起。合并后只保留"
                       "联系人 %1，其余的删除。")
            .arg(m_persons.empty() ? 0 : m_persons.front().FriendId),
        this));
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(260 + 200 * contacts, 420);
}

// Maps category ids to names for display. An id without a listed name is shown as uncategorised,
// but m_categoryIds keeps the real id, and that is what merge() passes on.
void MergeDialog::fillCategoryRow()
{
    QStringList names;
    m_dm.GetFriendTypeList(&names);
    QHash<int, QString> nameOf;
    for (const QString& name : names)
        nameOf.insert(m_dm.GetFriendTypeId(name), name);
    for (int column = 0; column < int(m_persons.size()); ++column) {
        const int id = m_persons[column].FriendTypeId;
        m_categoryIds << id;
        m_table->setItem(0, column, shownItem(nameOf.value(id, kUncategorisedName)));
    }
    m_joined << false;
    m_chosen << 0;
    choose(0, 0);
}

void MergeDialog::fillFieldRow(int row, const QString& fieldName)
{
    int size = 0;
    m_joined << (m_dm.GetFieldDef(fieldName, size) == FieldType::Memo);
    // No edit time is kept: the newest contact's value is taken as the latest.
    int chosen = 0;
    // The last non-empty value wins: "a", "b", "" chooses column 1. If all are empty, column 0
    // stays chosen.
    for (int column = 0; column < int(m_persons.size()); ++column) {
        const QString value = m_persons[column].Values.value(row - 1);
        m_table->setItem(row, column, shownItem(value));
        if (!value.isEmpty())
            chosen = column;
    }
    // Must be appended before choose() or mergedText() runs, as both index by row. The contact
    // cells must exist too, since choose() sets check marks on them.
    m_chosen << chosen;
    if (m_joined.at(row))
        m_table->setItem(row, int(m_persons.size()), shownItem(mergedText(row)));
    else
        choose(row, chosen);
}

void MergeDialog::choose(int row, int column)
{
    // Clicks on a memo row or in the result column choose nothing.
    if (m_joined.at(row) || column >= int(m_persons.size()))
        return;
    m_chosen[row] = column;
    for (int other = 0; other < int(m_persons.size()); ++other)
        m_table->item(row, other)->setCheckState(other == column ? Qt::Checked : Qt::Unchecked);
    m_table->setItem(row, int(m_persons.size()), shownItem(mergedText(row)));
}

// A choosing row returns the text of its chosen cell, which for row 0 is the category name. A memo
// row joins the distinct non-empty texts in contact order, comparing whole values: "a", "", "b",
// "a" gives "a" and "b" on two lines.
QString MergeDialog::mergedText(int row) const
{
    if (!m_joined.at(row))
        return m_table->item(row, m_chosen.at(row))->text();
    QStringList texts;
    for (const TPerson& person : m_persons) {
        const QString text = person.Values.value(row - 1);
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    return texts.join(u'\n');
}

void MergeDialog::merge()
{
    if (m_persons.size() < 2)
        return reject();
    // Copying the first contact keeps its FriendId, which makes it the one that survives; its
    // field values are then overwritten.
    TPerson merged = m_persons.front();
    // Starts at row 1 because the category is not among Values; it is passed separately as an id
    // below.
    for (int row = 1; row < m_table->rowCount(); ++row)
        merged.Values[row - 1] = mergedText(row);
    QList<int> others;
    for (std::size_t i = 1; i < m_persons.size(); ++i)
        others << m_persons[i].FriendId;
    const QString question =
        QStringLiteral("合并后只保留联系人 %1，删除其余 %2 个联系人。合并前先自动备份通讯录。\n\n"
                       "确定合并吗？")
            .arg(merged.FriendId)
            .arg(others.size());
    if (MsgBox::show(this, question, QStringLiteral("合并联系人"), MsgBox::Icon::Question,
                     MsgBox::Buttons::OkCancel) != MsgBox::Answer::Ok)
        return;
    if (m_dm.MergeFriends(merged, m_categoryIds.at(m_chosen.at(0)), others))
        accept();
}
