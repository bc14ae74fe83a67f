// The tab "字段设置": information categories, their fields and the contact categories.

#include "OptionSetup.h"

#include "ClickListBox.h"
#include "DataModule.h"
#include "DropTargetListBox.h"
#include "ErrorDisplay.h"
#include "MessageBoxes.h"
#include "NameRules.h"
#include "OptionSetupShared.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>

using namespace option_setup;

namespace {

// The TypeCb position that shows a stored column's code; -1 when none does.
int fieldKindPosition(int code)
{
    // An older text code shares the text entry, although requestedFieldType asks for WideString
    // when such a field is saved.
    if (code == FieldType::String)
        return kTextKind;
    for (std::size_t i = 0; i < kFieldKinds.size(); ++i) {
        if (kFieldKinds[i].code == code)
            return static_cast<int>(i);
    }
    return -1;
}

// Compares with sameName rather than ==, so that function decides which names count as duplicates.
bool listHolds(const QListWidget* list, const QString& name)
{
    for (int row = 0; row < list->count(); ++row) {
        if (sameName(list->item(row)->text(), name))
            return true;
    }
    return false;
}

// Top to bottom, which is the order SaveFieldOrder receives when sorting is applied.
QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

void appendItem(QListWidget* list, const QString& text)
{
    const QSignalBlocker quiet(list);
    list->addItem(text);
}

// Removes the selected item and selects the one now at its place, or the new last one.
void removeSelectedItem(QListWidget* list)
{
    // Signals stay blocked, so the caller has to refresh whatever depends on the selection.
    const QSignalBlocker quiet(list);
    // Taken before the removal, which can shift the current row. Removing row 2 of three leaves
    // two items and selects min(2, 1) = 1; removing the last remaining item gives min(0, -1) = -1,
    // no selection.
    const int row = list->currentRow();
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(row);
    list->setCurrentRow(std::min(row, list->count() - 1));
}

// Typing in a column's edit box offers its "+", and "-" and "*" once the list has items.
void offerColumnButtons(QPushButton* add, QPushButton* remove, QPushButton* apply,
                        const QListWidget* list)
{
    // Offers more than may be allowed; the change handlers call disableActionsWithoutSelection
    // right after to take back what lacks a selection.
    add->setEnabled(true);
    if (list->count() > 0)
        enableAll({remove, apply}, true);
}

// The wait pointer for as long as the scope lasts, also when it is left by an error.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. That is why the
    // class cannot be copied.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(WaitCursor)
};

// Disabled controls of the sort mode show the button face; enabled ones the window colour.
void paintSortModeBackground(QWidget* widget, bool sortMode)
{
    QPalette palette = widget->palette();
    // The colours come from the application's palette for this widget, not from its own changed
    // one, so leaving sort mode brings the normal colour back.
    const QPalette standard = QApplication::palette(widget);
    palette.setColor(QPalette::Base,
                     sortMode ? standard.color(QPalette::Button) : standard.color(QPalette::Base));
    widget->setPalette(palette);
}

// Warns of a name the store would refuse, with the store's reason; true when it did.
bool warnedOfName(QWidget* owner, const QString& problem)
{
    if (problem.isEmpty())
        return false;
    MsgBox::show(owner, problem, QStringLiteral("警告"), MsgBox::Icon::Warning);
    return true;
}

// A retype to a shorter text cuts longer values: the user says yes first, told how many.
bool cutAccepted(QWidget* owner, TDM& dm, const QString& field, int size)
{
    // Nothing is asked when no value is cut, for example when the new size is longer than the
    // stored texts.
    const int cut = dm.CountValuesCut(field, size);
    return cut == 0 ||
           MsgBox::show(owner,
                        QStringLiteral("把“%1”改为最多 %2 个字符，会截短 %3 个联系人的这项资料，"
                                       "超出的字符将丢失（改动前会自动备份通讯录）。\n\n"
                                       "确定要修改吗？")
                            .arg(field, QString::number(size), QString::number(cut)),
                        QStringLiteral("询问"), MsgBox::Icon::Question,
                        MsgBox::Buttons::OkCancel) == MsgBox::Answer::Ok;
}

} // namespace

// Shows the selected category: its name in the edit, its fields in ListBox2, then the first
// field's details through ListBox2Click. UpdateControlState comes last, because setting the edit's
// text has already fired Edit1Change and enabled the buttons.
void TForm2::ListBox1Click()
{
    const QListWidgetItem* category = ListBox1->selectedItem();
    if (!category) {
        disableActionsWithoutSelection();
        return;
    }
    const QString name = category->text();
    Edit1->setText(name);
    QStringList fields;
    m_dm.GetMsgTypeFieldList(&fields, name);
    fillList(ListBox2, fields);
    if (ListBox2->count() > 0)
        selectRow(ListBox2, 0);
    // Also called for a category without fields; it then finds no selection and disables the field
    // actions.
    ListBox2Click();
    UpdateControlState();
}

// Shows the selected field's name, kind and size, then sets the buttons for it. In sort mode the
// move buttons are offered, outside it the delete button.
void TForm2::ListBox2Click()
{
    const QListWidgetItem* field = ListBox2->selectedItem();
    if (!field) {
        disableActionsWithoutSelection();
        return;
    }
    const QString name = field->text();
    Edit2->setText(name);
    // A column that cannot be read is shown as an error and stops this action only, so
    // whatever action ran it still finishes.
    bool shown = false;
    guarded([&] {
        showFieldDef(name);
        shown = true;
    });
    if (!shown)
        return;
    // Comes after the edits are filled, since their change handlers enable these two. A field just
    // shown has nothing to add or apply until the user changes something.
    enableAll({Add2, Apply2}, false);
    Delete2->setEnabled(!m_sortMode);
    enableAll({MoveUpBtn, MoveDownBtn}, m_sortMode);
    disableActionsWithoutSelection();
}

// Reads the field's stored definition into the type and size controls. The size box is shown for
// the text kind alone. A code that matches no entry gives position -1, which leaves the type box
// blank.
void TForm2::showFieldDef(const QString& fieldName)
{
    int size = 0;
    const int position = fieldKindPosition(m_dm.GetFieldDef(fieldName, size));
    TypeCb->setCurrentIndex(position);
    if (position == kTextKind)
        SizeEd->setText(QString::number(size));
    SizeEd->setVisible(position == kTextKind);
}

void TForm2::ListBox3Click()
{
    const QListWidgetItem* friendType = ListBox3->selectedItem();
    if (!friendType) {
        disableActionsWithoutSelection();
        return;
    }
    // Fires Edit3Change when the text differs, so the button states are set after it.
    Edit3->setText(friendType->text());
    enableAll({Add3, Apply3}, false);
    Delete3->setEnabled(true);
}

void TForm2::Edit1Change()
{
    offerColumnButtons(Add1, Delete1, Apply1, ListBox1);
    disableActionsWithoutSelection();
}

void TForm2::Edit2Change()
{
    offerColumnButtons(Add2, Delete2, Apply2, ListBox2);
    disableActionsWithoutSelection();
}

void TForm2::Edit3Change()
{
    offerColumnButtons(Add3, Delete3, Apply3, ListBox3);
    disableActionsWithoutSelection();
}

// Disables but never enables, so it belongs at the end of an action, after whatever enabled the
// buttons.
void TForm2::disableActionsWithoutSelection()
{
    if (!ListBox1->selectedItem()) {
        // "*" of the field column is included, because changing a field passes its category to the
        // store as well.
        enableAll({Delete1, Apply1, Apply2}, false);
        // With no category at all, "+" stays to say that one is needed first.
        if (ListBox1->count() > 0)
            Add2->setEnabled(false);
    }
    if (!ListBox2->selectedItem())
        enableAll({Delete2, Apply2, MoveUpBtn, MoveDownBtn}, false);
    if (!ListBox3->selectedItem())
        enableAll({Delete3, Apply3}, false);
}

// Brings the dialog back to rest after an action: a selected row in each list that has any, "-"
// available for it, and "+" and "*" off until something is typed.
void TForm2::UpdateControlState()
{
    if (ListBox1->count() == 0) {
        enableAll({Add1, Delete1, Apply1, Add2, Delete2, Apply2}, false);
    } else {
        if (!ListBox1->selectedItem()) {
            selectRow(ListBox1, 0);
            // This calls UpdateControlState again, but by then a category is selected, so the
            // inner call skips this branch and the recursion ends.
            ListBox1Click();
            if (ListBox2->count() > 0)
                selectRow(ListBox2, 0);
        }
        enableAll({Add1, Apply1}, false);
        Delete1->setEnabled(true);
        if (ListBox2->count() > 0) {
            if (!ListBox2->selectedItem())
                selectRow(ListBox2, 0);
            enableAll({Add2, Apply2}, false);
            Delete2->setEnabled(true);
        } else {
            enableAll({Add2, Delete2, Apply2}, false);
        }
    }

    // Contact categories do not depend on the information categories, so they are handled on their
    // own, also when ListBox1 is empty.
    if (ListBox3->count() == 0) {
        enableAll({Add3, Delete3, Apply3}, false);
        return;
    }
    if (!ListBox3->selectedItem())
        selectRow(ListBox3, 0);
    enableAll({Add3, Apply3}, false);
    Delete3->setEnabled(true);
}

bool TForm2::refuseDuplicate(const QListWidget* list, const QString& name)
{
    if (!listHolds(list, name))
        return false;
    MsgBox::show(this, QStringLiteral("已存在此分类"), QStringLiteral("警告"),
                 MsgBox::Icon::Warning);
    return true;
}

bool TForm2::confirmDelete(const QString& question)
{
    // Any answer other than OK counts as no.
    return MsgBox::show(this, question, QStringLiteral("询问"), MsgBox::Icon::Question,
                        MsgBox::Buttons::OkCancel) == MsgBox::Answer::Ok;
}

void TForm2::refuse(const QString& text)
{
    MsgBox::show(this, text, QStringLiteral("操作取消"), MsgBox::Icon::Error);
}

// Shared by both category columns; add is the TDM method for the kind in question. An empty name
// is ignored silently, while an unusable or duplicate one brings a warning. The list gets the item
// only after the store has accepted it, so the two stay in step.
void TForm2::addCategory(ClickListBox* list, const QLineEdit* edit,
                         bool (TDM::*add)(const QString&))
{
    const QString name = edit->text();
    if (name.isEmpty() || warnedOfName(this, store::categoryNameProblem(name)) ||
        refuseDuplicate(list, name))
        return;
    if ((m_dm.*add)(name))
        appendItem(list, name);
    UpdateControlState();
}

void TForm2::renameCategory(ClickListBox* list, const QLineEdit* edit,
                            bool (TDM::*rename)(const QString&, const QString&))
{
    const QString name = edit->text();
    QListWidgetItem* category = list->selectedItem();
    // The duplicate check covers the selected row too, so applying an unchanged name is refused.
    if (name.isEmpty() || !category || warnedOfName(this, store::categoryNameProblem(name)) ||
        refuseDuplicate(list, name))
        return;
    if ((m_dm.*rename)(category->text(), name))
        category->setText(name);
    UpdateControlState();
}

// Asks, removes from the store and then from the list. The result says whether there was a
// selection, not whether anything was deleted: a cancelled question and a refusal by the store
// both return true.
bool TForm2::deleteCategory(ClickListBox* list, const QString& kind,
                            bool (TDM::*remove)(const QString&), const QString& refusal)
{
    const QListWidgetItem* category = list->selectedItem();
    if (!category)
        return false;
    const QString name = category->text();
    if (!confirmDelete(QStringLiteral("确定删除%1“%2”吗？").arg(kind, name)))
        return true;
    if ((m_dm.*remove)(name))
        removeSelectedItem(list);
    else
        refuse(refusal);
    return true;
}

void TForm2::Add1Click()
{
    addCategory(ListBox1, Edit1, &TDM::AddMsgType);
}

void TForm2::Delete1Click()
{
    if (!deleteCategory(
            ListBox1, QStringLiteral("资料分类"), &TDM::DeleteMsgType,
            QStringLiteral("不能删除此分类！\n\n注意：只有当没有类别字段归于此类时才能成功删除.")))
        return;
    // Another category is now selected without any signal having fired, so its fields must be
    // loaded here. With none left only the buttons need setting.
    if (ListBox1->count() > 0)
        ListBox1Click();
    else
        UpdateControlState();
}

void TForm2::Apply1Click()
{
    renameCategory(ListBox1, Edit1, &TDM::RenameMsgType);
}

void TForm2::Add3Click()
{
    addCategory(ListBox3, Edit3, &TDM::AddFriendType);
}

void TForm2::Delete3Click()
{
    if (!deleteCategory(
            ListBox3, QStringLiteral("联系人分类"), &TDM::DeleteFriendType,
            QStringLiteral("不能删除此分类！\n\n注意：只有当没有联系人归于此类时才能成功删除.")))
        return;
    UpdateControlState();
}

void TForm2::Apply3Click()
{
    renameCategory(ListBox3, Edit3, &TDM::RenameFriendType);
}

// Turns the controls into a store code and size. The text kind with "30" in the box gives
// WideString and 30; other kinds give their code from the table and size 0.
std::pair<int, int> TForm2::requestedFieldType() const
{
    const int position = TypeCb->currentIndex();
    // No kind is chosen when showFieldDef met a code the list does not know; the pair is then 0
    // and 0.
    if (position < 0)
        return {0, 0};
    if (position != kTextKind)
        return {kFieldKinds.at(position).code, 0};
    bool valid = false;
    // toInt reports failure for an empty text, for other characters and for a number too large for
    // an int.
    const int size = SizeEd->text().toInt(&valid);
    if (!valid) {
        const QString message = QStringLiteral("字段大小“%1”不是有效的整数").arg(SizeEd->text());
        throw std::invalid_argument(message.toStdString());
    }
    return {FieldType::WideString, size};
}

void TForm2::Add2Click()
{
    if (ListBox1->count() == 0) {
        MsgBox::show(this,
                     QStringLiteral("请先输入至少一个\"资料分类\"的类别方可加入新\"类别字段\""),
                     QStringLiteral("警告"), MsgBox::Icon::Error);
        return;
    }
    const QString name = Edit2->text();
    const QListWidgetItem* category = ListBox1->selectedItem();
    if (name.isEmpty() || !category || warnedOfName(this, store::fieldNameProblem(name)) ||
        refuseDuplicate(ListBox2, name))
        return;
    // May raise for a bad size. That happens before the store is called, so nothing has been added
    // by then.
    const auto [code, size] = requestedFieldType();
    if (m_dm.AddField(name, category->text(), code, size))
        appendItem(ListBox2, name);
    UpdateControlState();
}

void TForm2::Delete2Click()
{
    const QListWidgetItem* field = ListBox2->selectedItem();
    if (!field)
        return;
    const QString name = field->text();
    // The && makes the store call depend on the user's consent, and the row goes only when the
    // store reports success.
    if (confirmDelete(
            QStringLiteral("确定删除类别字段“%1”吗？\n\n每个联系人的这项资料都将一并删除。")
                .arg(name)) &&
        m_dm.DeleteField(name))
        removeSelectedItem(ListBox2);
    UpdateControlState();
}

void TForm2::Apply2Click()
{
    const QString name = Edit2->text();
    QListWidgetItem* field = ListBox2->selectedItem();
    const QListWidgetItem* category = ListBox1->selectedItem();
    if (name.isEmpty() || !field || !category)
        return;
    // A field retyped under its own name keeps it, whatever an older database called it.
    if (name != field->text() && warnedOfName(this, store::fieldNameProblem(name)))
        return;
    const auto [code, size] = requestedFieldType();
    // Asked under the field's present name, since a rename takes effect only with ModifyField
    // below. Shortening a text to 10 characters when four contacts have longer ones asks about
    // those 4.
    if (code == FieldType::WideString && !cutAccepted(this, m_dm, field->text(), size))
        return;
    // Declared outside the block so the result survives it. The block ends the wait pointer as
    // soon as the store call returns or raises.
    bool modified = false;
    {
        const WaitCursor wait;
        modified = m_dm.ModifyField(field->text(), name, category->text(), code, size);
    }
    if (modified)
        field->setText(name);
    UpdateControlState();
}

void TForm2::TypeCbChange()
{
    SizeEd->setVisible(TypeCb->currentIndex() == kTextKind);
    Apply2->setEnabled(true);
    disableActionsWithoutSelection();
}

// Accepts the ASCII digits 0 to 9 and backspace; digits of other scripts are refused.
bool TForm2::SizeEdKeyPress(QChar key) const
{
    return (key >= u'0' && key <= u'9') || key == u'\b';
}

void TForm2::SizeEdChange()
{
    // An empty size cannot be applied, so "*" goes off while the box is blank.
    Apply2->setEnabled(!SizeEd->text().isEmpty());
    disableActionsWithoutSelection();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SizeEd && event->type() == QEvent::KeyPress) {
        // Only characters count: editing keys and shortcuts such as paste still work.
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Returning true swallows the key press: a typed "a" never reaches the box, while "5" goes
        // on to the normal handling.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !SizeEdKeyPress(typed.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Switches the tab between editing and sorting. ListBox2 stays enabled, being the list that is
// sorted. Switching off does not enable the add, delete and apply buttons again;
// CancelSortBtnClick leaves that to ListBox1Click.
void TForm2::setSortMode(bool on)
{
    if (on)
        enableAll({Add1, Delete1, Apply1, Add2, Delete2, Apply2, Add3, Delete3, Apply3}, false);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ListBox1, Edit1, Edit2, TypeCb, SizeEd, ListBox3, Edit3}) {
        widget->setEnabled(!on);
        paintSortModeBackground(widget, on);
    }
    enableAll({MoveUpBtn, MoveDownBtn}, on);
    m_sortMode = on;
    SortFieldBtn->setText(on ? QStringLiteral("应用") : QStringLiteral("排序"));
    CancelSortBtn->setVisible(on);
}

// One button with two roles. The first press enters sort mode and lists the fields from
// GetFieldList instead of those of one category; the second saves the order shown and leaves the
// mode.
void TForm2::SortFieldBtnClick()
{
    if (!m_sortMode) {
        setSortMode(true);
        QStringList fields;
        m_dm.GetFieldList(&fields);
        fillList(ListBox2, fields);
        if (ListBox2->count() > 0)
            selectRow(ListBox2, 0);
        disableActionsWithoutSelection();
        return;
    }
    // If saving raises, the line that leaves sort mode is not reached, so the user's order is
    // still on screen.
    if (ListBox2->count() > 0)
        m_dm.SaveFieldOrder(itemTexts(ListBox2));
    CancelSortBtnClick();
}

// Leaves sort mode without saving. ListBox1Click loads the category's fields again, which discards
// any unsaved order.
void TForm2::CancelSortBtnClick()
{
    setSortMode(false);
    if (ListBox1->count() > 0)
        ListBox1Click();
}

// Moves the selected row by step, -1 or 1, and stops at either end. The change exists in the list
// alone until the order is applied.
void TForm2::moveSelectedField(int step)
{
    if (!ListBox2->selectedItem())
        return;
    const int row = ListBox2->currentRow();
    const int target = row + step;
    if (target < 0 || target >= ListBox2->count())
        return;
    const QSignalBlocker quiet(ListBox2);
    // The item is taken out before it is inserted, so target is its final position: from row 1
    // with step 1 it ends at row 2.
    ListBox2->insertItem(target, ListBox2->takeItem(row));
    ListBox2->setCurrentRow(target);
}

void TForm2::MoveUpBtnClick()
{
    moveSelectedField(-1);
}

void TForm2::MoveDownBtnClick()
{
    moveSelectedField(1);
}

bool TForm2::ListBox1DragOver(QObject* source, QPoint pos)
{
    // A null source gives a null cast and is refused. Any list widget passes here; the drop itself
    // asks for a ClickListBox with a selected item.
    const bool accepted = qobject_cast<QListWidget*>(source) != nullptr;
    if (accepted)
        ListBox1->frameItemAt(pos);
    return accepted;
}

void TForm2::ListBox1DragDrop(QObject* source, QPoint pos)
{
    auto* fields = qobject_cast<ClickListBox*>(source);
    const QListWidgetItem* field = fields ? fields->selectedItem() : nullptr;
    if (!field)
        return;
    // The current category is the one whose fields are shown, chosen or not.
    const QListWidgetItem* target = ListBox1->itemAt(pos);
    // Ignores a drop on the empty area below the items and one on the category the field already
    // belongs to.
    if (!target || ListBox1->row(target) == ListBox1->currentRow())
        return;
    if (!m_dm.MoveFieldToMsgType(field->text(), target->text()))
        return;
    // The list shows the old category's fields, so the moved one leaves it, but only after the
    // store has accepted the move.
    removeSelectedItem(fields);
    UpdateControlState();
}
