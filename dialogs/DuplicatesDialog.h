#pragma once

#include "Duplicates.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;
class TDM;

// "查找重复": the groups of possible duplicates with what they share. A group is merged
// (MergeDialog) or called no duplicates, after which it is not offered again.
class DuplicatesDialog : public QDialog
{
    Q_OBJECT
public:
    DuplicatesDialog(QWidget* owner, TDM& dm);
    Q_DISABLE_COPY_MOVE(DuplicatesDialog)

    QListWidget* groupList() const { return m_list; }
    QPushButton* mergeButton() const { return m_merge; }
    QPushButton* notDuplicatesButton() const { return m_notDuplicates; }

private:
    void findGroups();
    const store::DuplicateGroup* currentGroup() const;
    void mergeGroup();
    void markNotDuplicates();

    TDM& m_dm;
    QList<store::DuplicateGroup> m_groups;
    QLabel* m_summary;
    QListWidget* m_list;
    QPushButton* m_merge;
    QPushButton* m_notDuplicates;
};
