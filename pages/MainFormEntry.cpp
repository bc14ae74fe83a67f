// Entering a new contact, editing a contact in place and deleting one.

#include "MainForm.h"

#include "AppWindow.h"
#include "DataModule.h"
#include "FieldTypes.h"
#include "HtmlText.h"
#include "KuWeb.h"
#include "MessageBoxes.h"

#include <algorithm>
#include <limits>

namespace {

QString caption(const QString& text)
{
    return QStringLiteral("<div align=\"center\">") + text + QStringLiteral("</div>");
}

const QString kAdd = QStringLiteral("添加");
const QString kCancel = QStringLiteral("取消");
const QString kEdit = QStringLiteral("编辑");
const QString kDelete = QStringLiteral("删除");
const QString kConfirm = QStringLiteral("确定");

// Written by entryField on the first input only, so that focusFirstEntryField finds exactly one
// element.
const QString kFirstEntryField = QStringLiteral("KU_FirstEntryField");

// A memo grows with its text as it is typed; it starts as high as its lines.
QString memoArea(const QString& attributes, const QString& text)
{
    // Never fewer than 2 rows: an empty text has 2, one with three line breaks has 4.
    const int rows = std::max<int>(2, int(text.count(QLatin1Char('\n'))) + 1);
    return QStringLiteral("<textarea class='StyleCss memo' rows='%1'%2 oninput=\"this.style.height="
                          "'auto';this.style.height=(this.scrollHeight+this.offsetHeight-this."
                          "clientHeight)+'px'\">")
               .arg(rows)
               .arg(attributes) +
           // The parser drops a line break right after the start tag, not the text's own.
           QStringLiteral("\n") + escapeHtml(text) + QStringLiteral("</textarea>");
}

QString entryField(const QString& name, bool memo, bool first)
{
    const QString id = first ? QStringLiteral(" id='%1'").arg(kFirstEntryField) : QString();
    return QStringLiteral("&nbsp") + escapeHtml(name) + QStringLiteral("：") +
           (memo ? memoArea(id, QString())
                 : QStringLiteral("<input type='text' class='StyleCss' size='50'%1>").arg(id));
}

QString editField(const QString& name, const QString& value, bool memo)
{
    return QStringLiteral("&nbsp") + escapeHtml(name) + QStringLiteral("：") +
           (memo ? memoArea(QString(), value)
                 : QStringLiteral("<input type='text' class='StyleCss' size='50' value='") +
                       escapeHtml(value) + QStringLiteral("' >"));
}

bool isMemo(const QString& fieldName)
{
    int size = 0;
    return DM->GetFieldDef(fieldName, size) == FieldType::Memo;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Does to a stored value what a one-line input does to it, so that readTypedValues can tell an
// untouched value from a changed one.
QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace

// Row 0 of a slot's table holds the two captions in columns 1 and 2; the fields run down column 0,
// one row each.
void TMainForm::setCaptions(int slot, const QString& edit, const QString& remove)
{
    FriendTables[slot]->setCellHTMLText(0, 1, caption(edit));
    FriendTables[slot]->setCellHTMLText(0, 2, caption(remove));
}

// Turns slot 0 into the entry row. Its rows follow the field names of Persons[0], which must be
// loaded before this runs.
void TMainForm::showEntryRow()
{
    setCaptions(0, kAdd, kCancel);
    const QStringList& names = Persons[0].FieldNames;
    for (int j = 0; j < names.size(); ++j)
        FriendTables[0]->setCellHTMLText(j, 0, entryField(names[j], isMemo(names[j]), j == 0));
}

void TMainForm::focusFirstEntryField()
{
    Web->focusElement(kFirstEntryField);
}

void TMainForm::showEditRow(int slot)
{
    setCaptions(slot, kConfirm, kCancel);
    const TPerson& person = Persons[slot];
    for (int j = 0; j < person.FieldNames.size(); ++j) {
        const QString& name = person.FieldNames[j];
        // A contact with fewer values than field names gets an empty input for the rest, as
        // value(j) returns an empty text past the end.
        FriendTables[slot]->setCellHTMLText(j, 0,
                                            editField(name, person.Values.value(j), isMemo(name)));
    }
}

// Reads every input of a slot before it touches the person: on a failure the stored values stay
// whole and false tells the caller to stop.
bool TMainForm::readTypedValues(int slot, TPerson& person)
{
    QStringList typed;
    for (int j = 0; j < person.FieldNames.size(); ++j) {
        // No value means the cell could not be read, which differs from an input left empty.
        const std::optional<QString> value =
            readCellValue(FriendTables[slot]->getCellHTMLText(j, 0));
        if (!value) {
            // Saving now would write empty texts over what is stored.
            MsgBox::show(window()->widget(),
                         QStringLiteral("无法读取页面上输入的内容，联系人未保存。"),
                         QStringLiteral("操作失败"), MsgBox::Icon::Error);
            return false;
        }
        // A one-line input drops line breaks; an untouched value keeps them.
        const QString stored = person.Values.value(j);
        // For example, a stored "a", line break, "b" comes back from a one-line input as "ab" and
        // equals the stripped text, so the stored value is kept; a typed "abc" replaces it.
        typed << (*value == withoutLineBreaks(stored) ? stored : *value);
    }
    person.Values = typed;
    return true;
}

void TMainForm::onNewManClick()
{
    // An entry row without a single input would leave a newcomer with no way forward.
    QStringList fields;
    DM->GetFieldList(&fields);
    if (fields.isEmpty()) {
        MsgBox::show(window()->widget(),
                     QStringLiteral("通讯录中还没有字段，无法录入联系人。\n"
                                    "请先在“选项设置”→“字段设置”中添加字段。"),
                     QStringLiteral("操作取消"), MsgBox::Icon::Information);
        return;
    }
    // Only the first click remembers the browsed category. A second click during an entry would
    // otherwise overwrite it with the one chosen for the new contact.
    if (!Entering) {
        BrowseFriendTypeId = FriendTypeId;
        BrowseFriendTypeIndex = FriendTypeIndex;
    }
    Searching = false;
    Entering = true;
    // Slot 0 lends its two buttons to the entry: edit adds and delete cancels, matching the
    // captions of showEntryRow. They stay so until restoreSlotZeroHandlers runs, in endEntry or at
    // a search.
    DeleteBtns[0]->setOnClick([this](TAppWindow*) { onCancelNewClick(); });
    EditBtns[0]->setOnClick([this](TAppWindow*) { onAddNewClick(); });
    setState(QStringLiteral("当前操作状态：录入"));
    reloadPage();
}

void TMainForm::onCancelNewClick()
{
    // The browsed category comes back before endEntry reloads, so the reload already sees it.
    FriendTypeId = BrowseFriendTypeId;
    FriendTypeIndex = BrowseFriendTypeIndex;
    endEntry();
}

// Shared end of a cancelled and a saved entry. The flag and the handlers change before the reload,
// which then runs in the browsing state.
void TMainForm::endEntry()
{
    Entering = false;
    restoreSlotZeroHandlers();
    setState(QStringLiteral("当前操作状态：浏览"));
    reloadPage();
}

void TMainForm::onAddNewClick()
{
    TPerson& person = Persons[0];
    // The entry row starts empty: nothing typed keeps a value of the contact shown before.
    person.Values.fill(QString(), person.FieldNames.size());
    // Each early return leaves the entry open with the typed texts on the page, so the user can
    // correct them and add again.
    if (!readTypedValues(0, person) || refuseEmptyContact(person))
        return;
    if (!DM->AddFriend(person, FriendTypeId))
        return;
    // Has to come before endEntry, whose reload needs the category and page chosen here.
    showSavedContact();
    endEntry();
    keepChosenCategories();
}

// True means refused and already reported. Blanks alone count as empty, and so does a person
// without any values.
bool TMainForm::refuseEmptyContact(const TPerson& person)
{
    if (!std::all_of(person.Values.begin(), person.Values.end(), isBlank))
        return false;
    MsgBox::show(window()->widget(),
                 QStringLiteral("联系人的各项都是空的，没有保存。请至少填写一项。"),
                 QStringLiteral("操作取消"), MsgBox::Icon::Warning);
    focusFirstEntryField();
    return true;
}

void TMainForm::showSavedContact()
{
    // Browsing category 3 and saving under 3 returns to 3, and so does browsing everything to
    // everything. Saving under 5 from category 3 stays on 5, as the new contact would not appear
    // in 3.
    const bool viewHoldsIt = BrowseFriendTypeId == 0 || BrowseFriendTypeId == FriendTypeId ||
                             (BrowseFriendTypeId == kUncategorised && FriendTypeId == 0);
    if (viewHoldsIt) {
        FriendTypeId = BrowseFriendTypeId;
        FriendTypeIndex = BrowseFriendTypeIndex;
    }
    // The newest contact is on the last page, where the store clamps any later page.
    Page = std::numeric_limits<int>::max();
}

// One button, two steps: the first click opens the inputs, the second saves them. Several slots
// may be open at once.
void TMainForm::onEditClick(int slot)
{
    if (Entering)
        return;
    TPerson& person = Persons[slot];
    // A slot without values shows no contact to edit.
    if (person.Values.isEmpty())
        return;
    if (!person.Editing) {
        showEditRow(slot);
        person.Editing = true;
        // Keeps the texts as they were when the inputs opened, since readTypedValues overwrites
        // Values on saving.
        person.ShownValues = person.Values;
        // Counts the open slots. While it is above zero the letter index and the page box do
        // nothing; each increment is undone once, by endEdit.
        ++EditCount;
        setState(QStringLiteral("当前操作状态：编辑"));
        return;
    }
    if (!readTypedValues(slot, person))
        return;
    // Under "全部" and "未分类" the contact stays in its own category.
    const int friendTypeId = FriendTypeId > 0 ? FriendTypeId : person.FriendTypeId;
    // If the store refuses, the slot stays open and counted, so the user can try again or cancel.
    if (!DM->ModifyFriend(&Persons, slot, friendTypeId))
        return;
    endEdit(slot);
}

// Closes one slot after a save or a cancel; it must be called only for a slot in editing, or
// EditCount goes wrong.
void TMainForm::endEdit(int slot)
{
    TPerson& person = Persons[slot];
    setCaptions(slot, kEdit, kDelete);
    person.Editing = false;
    // An owed reload waits for the last open slot, as it would drop what is typed in the others.
    // With two slots open, the first to close only redraws through showContacts; the second
    // reloads.
    if (--EditCount == 0) {
        setState(QStringLiteral("当前操作状态：浏览"));
        if (ReloadOwed) {
            reloadPage();
            return;
        }
    }
    showContacts(false);
}

void TMainForm::onDeleteClick(int slot)
{
    if (Entering)
        return;
    TPerson& person = Persons[slot];
    // During an edit this button reads as cancel, so it closes the inputs and deletes nothing.
    if (person.Editing) {
        endEdit(slot); // the typed texts are dropped
        return;
    }
    // The contact the user chose: the slot may show another one by the time the box closes.
    const int friendId = person.FriendId;
    // An id of -1 means the slot holds no contact, so no question is asked.
    if (friendId == -1)
        return;
    const MsgBox::Answer answer =
        MsgBox::show(window()->widget(), QStringLiteral("确定删除此联系人吗？"),
                     QStringLiteral("询问"), MsgBox::Icon::Question, MsgBox::Buttons::OkCancel);
    if (answer != MsgBox::Answer::Ok)
        return;
    // A failed deletion leaves the page as it is.
    if (DM->DeleteFriend(friendId))
        reloadPage();
}
