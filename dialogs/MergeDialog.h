#pragma once

#include "Person.h"

#include <QDialog>
#include <QList>

#include <vector>

class QPushButton;
class QTableWidget;
class TDM;

// "合并联系人": the contacts of a group side by side, one row per field and a last column with
// the merged contact. A row takes the value of the highest 联系人ID that has one, or the cell
// the user clicks; memo rows join every contact's text; the category is the first contact's
// unless another is clicked. 合并 keeps the first (oldest) contact and deletes the others.
class MergeDialog : public QDialog
{
    Q_OBJECT
public:
    // persons: the group's contacts, oldest first, with every field in display order.
    MergeDialog(QWidget* owner, TDM& dm, std::vector<TPerson> persons);
    Q_DISABLE_COPY_MOVE(MergeDialog)

    QTableWidget* table() const { return m_table; }
    QPushButton* mergeButton() const { return m_merge; }

private:
    void fillCategoryRow();
    void fillFieldRow(int row, const QString& fieldName);
    void choose(int row, int column);
    QString mergedText(int row) const;
    void merge();

    TDM& m_dm;
    std::vector<TPerson> m_persons;
    QList<int> m_categoryIds; // each contact's
    QList<bool> m_joined;     // by row: a memo row joins its values instead of choosing one
    QList<int> m_chosen;      // by row: the contact whose value it takes
    QTableWidget* m_table;
    QPushButton* m_merge;
};
