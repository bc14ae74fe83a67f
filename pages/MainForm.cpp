/*
 * Runs the main page as a cycle of reload and rebuild. A page event changes the state kept here,
 * such as the category, the page number or the mode, and calls reloadPage. When the browser
 * reports completion, rebuildPage fills the category lists, refreshes the handlers and calls
 * showContacts, which loads up to five contacts into Persons and writes them into the tables.
 * Bound separates the first load, which binds the elements and picks the starting categories, from
 * the later ones. Entering, Searching and EditCount decide which lists, rows and page counters are
 * used.
 */
#include "MainForm.h"

#include "About.h"
#include "AppWindow.h"
#include "ApplicationEvents.h"
#include "BrowseSettings.h"
#include "CppWebBrowser.h"
#include "DataModule.h"
#include "DuplicatesDialog.h"
#include "ErrorDisplay.h"
#include "HtmlText.h"
#include "IniFile.h"
#include "KuWeb.h"
#include "OptionSetup.h"
#include "SkinFolder.h"

#include <QKeyEvent>
#include <QWindow>

#include <limits>

using WEB_ELEMENT::create;
using WEB_ELEMENT::TElement;
using WEB_ELEMENT::TWebComboBox;
using WEB_ELEMENT::TWebEdit;
using WEB_ELEMENT::TWebTable;

namespace {

// Restoring in bindPage and saving in the destructor must use the same section.
const QString kGeometrySection = QStringLiteral("主窗口");
// Both written as the last option and compared with the selected text in onMsgTypeChange, so the
// two uses must stay the same string.
const QString kAll = QStringLiteral("全部");

QString numbered(const char* prefix, int n)
{
    return QString::fromLatin1(prefix) + QString::number(n);
}

// Matches press and release alike, so both halves of the keystroke bypass the translation to Tab.
// Return and the keypad's Enter are separate keys in Qt. The type test also makes the cast below
// valid.
bool isShiftEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           key->modifiers().testFlag(Qt::ShiftModifier);
}

// Whether the key goes to the main window itself (the page), not to a dialog it opened.
bool isForWindow(const QObject* receiver, const QWidget* window)
{
    // Qt delivers a key event to the native window object before the widget, so either may be the
    // receiver here.
    if (receiver == window->windowHandle())
        return true;
    return receiver->isWidgetType() && static_cast<const QWidget*>(receiver)->window() == window;
}

int indexOfId(const QList<int>& ids, int id)
{
    return int(ids.indexOf(id));
}

} // namespace

// Persons gets its PageSize entries here, and the slot loops index it from 0 to 4 without a size
// check, so it has to keep that many. Without a browser nothing is attached, and the destructor
// skips the save for the same reason.
TMainForm::TMainForm(KUWEB::TKuWeb* web) : Persons(PageSize), Web(web)
{
    if (!Web)
        return;
    m_geometry = WindowGeometry::of(*window());
    TCppWebBrowser* browser = Web->browser();
    browser->OnDocumentComplete = [this] { onMainDocumentComplete(); };
    browser->OnDownloadComplete = [this] { onMainDownloadComplete(); };
    browser->OnBeforeNavigate2 = [this](bool& cancel) { onMainBeforeNavigate(cancel); };
    // Enter moves on in the page; Shift+Enter stays the page's own, so a memo takes a line break.
    window()->applicationEvents().OnMessage = [this](QObject* receiver, QEvent* event) {
        if (isShiftEnter(event) && isForWindow(receiver, window()->widget()))
            return false;
        return translateEnterToTab(receiver, event);
    };
    window()->setOnResize([this] { onMainResize(); });
    setState(QStringLiteral("当前操作状态：浏览"));
}

// Releases the tables, buttons and edits first and saves the geometry last. Web is a plain pointer
// and is not deleted here.
TMainForm::~TMainForm()
{
    for (Table& table : FriendTables)
        table.reset();
    Persons.clear();
    NewManBtn.reset();
    OptionSetupBtn.reset();
    MsgTypeBox.reset();
    FriendTypeBox.reset();
    SearchBar.reset();
    for (Element& button : EditBtns)
        button.reset();
    for (Element& button : DeleteBtns)
        button.reset();
    PrePageBtn.reset();
    NextPageBtn.reset();
    SearchBtn.reset();
    for (Edit& edit : SearchEds)
        edit.reset();
    RefreshBtn.reset();
    HelpBtn.reset();
    ImportBtn.reset();
    ExportBtn.reset();
    DuplicatesBtn.reset();
    for (Element& button : LetterBtns)
        button.reset();
    GoPageEd.reset();
    GoPageBtn.reset();
    Bound = false;
    if (Web)
        guarded([this] { m_geometry.save(kGeometrySection); });
}

TAppWindow* TMainForm::window() const
{
    return Web->ownerWindow();
}

void TMainForm::loadMainPage()
{
    if (Web)
        Web->navigate(currentSkinFolder() + QStringLiteral("主页面.htm"));
}

// The new load reads the book again, so it also settles a reload that onBookChanged had put off.
// Nothing is drawn here: the browser's completion events lead to rebuildPage.
void TMainForm::reloadPage()
{
    ReloadOwed = false;
    Web->browser()->Refresh();
}

void TMainForm::setState(const QString& text)
{
    window()->setPanelText(0, text);
}

// On the first completion Bound is still false during rebuildPage, so the showContacts call inside
// it returns at once. The contacts are then loaded by the call below, after Bound is set.
void TMainForm::onMainDocumentComplete()
{
    if (!Bound)
        bindPage();
    rebuildPage();
    Bound = true;
    showContacts(true);
}

void TMainForm::bindPage()
{
    // Element names on the page count from 1 and the arrays from 0: KU_FriendList1 is
    // FriendTables[0].
    for (int n = 1; n <= PageSize; ++n)
        FriendTables[n - 1] = create<TWebTable>(numbered("KU_FriendList", n), Web);
    NewManBtn = create<TElement>(QStringLiteral("KU_NewManBtn"), Web);
    NewManBtn->setOnClick([this](TAppWindow*) { onNewManClick(); });
    OptionSetupBtn = create<TElement>(QStringLiteral("KU_OptionSetupBtn"), Web);
    OptionSetupBtn->setOnClick([this](TAppWindow* sender) { onOptionSetupClick(sender); });
    MsgTypeBox = create<TWebComboBox>(QStringLiteral("KU_MsgType"), Web);
    MsgTypeBox->setOnChange([this](TAppWindow*) { onMsgTypeChange(); });
    FriendTypeBox = create<TWebComboBox>(QStringLiteral("KU_FriendType"), Web);
    FriendTypeBox->setOnChange([this](TAppWindow*) { onFriendTypeChange(); });
    SearchBar = create<TWebTable>(QStringLiteral("KU_SearchBar"), Web);
    // The slot is captured by value, so each button keeps its own: KU_Edit3 calls onEditClick(2).
    for (int slot = 0; slot < PageSize; ++slot) {
        EditBtns[slot] = create<TElement>(numbered("KU_Edit", slot + 1), Web);
        EditBtns[slot]->setOnClick([this, slot](TAppWindow*) { onEditClick(slot); });
    }
    for (int slot = 0; slot < PageSize; ++slot) {
        DeleteBtns[slot] = create<TElement>(numbered("KU_Delete", slot + 1), Web);
        DeleteBtns[slot]->setOnClick([this, slot](TAppWindow*) { onDeleteClick(slot); });
    }
    PrePageBtn = create<TElement>(QStringLiteral("KU_PrePage"), Web);
    NextPageBtn = create<TElement>(QStringLiteral("KU_NextPage"), Web);
    PrePageBtn->setOnClick([this](TAppWindow*) { onPrePageClick(); });
    NextPageBtn->setOnClick([this](TAppWindow*) { onNextPageClick(); });
    SearchBtn = create<TElement>(QStringLiteral("KU_SearchBtn"), Web);
    SearchBtn->setOnClick([this](TAppWindow*) { onSearchClick(); });
    for (int n = 1; n <= 4; ++n)
        SearchEds[n - 1] = create<TWebEdit>(numbered("KU_SearchEd", n), Web);
    RefreshBtn = create<TElement>(QStringLiteral("KU_RefreshBtn"), Web);
    RefreshBtn->setOnClick([this](TAppWindow*) { onRefreshClick(); });
    HelpBtn = create<TElement>(QStringLiteral("KU_HelpBtn"), Web);
    HelpBtn->setOnClick([this](TAppWindow*) { onHelpClick(); });
    ImportBtn = create<TElement>(QStringLiteral("KU_ImportBtn"), Web);
    ImportBtn->setOnClick([this](TAppWindow*) { onImportClick(); });
    ExportBtn = create<TElement>(QStringLiteral("KU_ExportBtn"), Web);
    ExportBtn->setOnClick([this](TAppWindow*) { onExportClick(); });
    DuplicatesBtn = create<TElement>(QStringLiteral("KU_DuplicatesBtn"), Web);
    DuplicatesBtn->setOnClick([this](TAppWindow*) { onDuplicatesClick(); });
    bindIndexAndGoTo();
    WindowGeometry::restore(*window(), kGeometrySection);
}

void TMainForm::onMainDownloadComplete()
{
    // A download that ends before the page is bound finds no elements to fill, since rebuildPage
    // uses them without a null check.
    if (Bound)
        rebuildPage();
}

void TMainForm::onMainBeforeNavigate(bool& Cancel)
{
    Cancel = true; // the main page never leaves by itself
    m_geometry.state = WindowGeometry::stateOf(*window());
}

// During an entry or edit the change is only noted in ReloadOwed; several changes in that time
// still leave a single reload owed.
void TMainForm::onBookChanged()
{
    if (!Bound)
        return; // the first rebuild reads the book anyway
    // A reload now would end the edits and drop what is typed in them.
    if (Entering || EditCount > 0)
        ReloadOwed = true;
    else
        reloadPage();
}

void TMainForm::onMainResize()
{
    m_geometry = WindowGeometry::of(*window());
}

// The order matters. The option ids are listed before the starting categories are chosen, because
// a kept category is looked up among them. The lists are filled before an index is selected in
// them. The contacts come last, since the query uses the ids settled above.
void TMainForm::rebuildPage()
{
    writeSearchLabels();
    QStringList msgTypes;
    QStringList friendTypes;
    DM->GetMsgTypeList(&msgTypes);
    DM->GetFriendTypeList(&friendTypes);
    listFriendTypeOptions(friendTypes);
    // The first category of each kind is set as a fallback, then chooseStartCategories replaces it
    // where a remembered one still exists. Later rebuilds keep the user's choice.
    if (!Bound) {
        // The page opens on the first category of each kind, not on "全部".
        MsgTypeId = msgTypes.isEmpty() ? 0 : DM->GetMsgTypeId(msgTypes.first());
        MsgTypeIndex = msgTypes.isEmpty() ? -1 : 0;
        chooseFirstFriendType(friendTypes);
        chooseStartCategories(msgTypes);
    }
    // Entry offers no "全部": a new contact started there goes to the first category.
    if (Entering && (FriendTypeIndex < 0 || FriendTypeIndex >= friendTypes.size()))
        chooseFirstFriendType(friendTypes);
    fillCategoryLists(msgTypes, friendTypes);
    refreshHandlers();
    // Selecting by index works only while the options stand in the order the indexes were taken
    // from.
    MsgTypeBox->setSelectedIndex(MsgTypeIndex);
    FriendTypeBox->setSelectedIndex(FriendTypeIndex);
    if (Searching)
        writeSearchTexts();
    showContacts(true);
    if (Entering && Bound)
        focusFirstEntryField();
}

// Without categories the id becomes 0, which stands for all contacts, and the index -1, so no
// option is selected.
void TMainForm::chooseFirstFriendType(const QStringList& friendTypes)
{
    FriendTypeId = friendTypes.isEmpty() ? 0 : DM->GetFriendTypeId(friendTypes.first());
    FriendTypeIndex = friendTypes.isEmpty() ? -1 : 0;
}

// Turns the remembered ids into list positions. The two kinds are looked up separately, so one may
// be restored while the other keeps its first category.
void TMainForm::chooseStartCategories(const QStringList& msgTypes)
{
    const TIniFile settings(configFilePath());
    const std::optional<ChosenCategories> kept =
        remembersCategories(settings) ? lastCategories(settings) : std::nullopt;
    if (!kept)
        return;
    QList<int> msgTypeIds;
    for (const QString& name : msgTypes)
        msgTypeIds << DM->GetMsgTypeId(name);
    // The 0 goes last because fillCategoryLists puts "全部" last. With categories 4 and 7 the ids
    // are 4, 7, 0: a kept 7 gives index 1 and a kept 0 gives index 2.
    msgTypeIds << 0;
    // A category deleted since keeps the first one.
    if (const int index = indexOfId(msgTypeIds, kept->msgTypeId); index >= 0) {
        MsgTypeId = kept->msgTypeId;
        MsgTypeIndex = index;
    }
    if (const int index = indexOfId(FriendTypeOptionIds, kept->friendTypeId); index >= 0) {
        FriendTypeId = kept->friendTypeId;
        FriendTypeIndex = index;
    }
}

void TMainForm::keepChosenCategories()
{
    TIniFile settings(configFilePath());
    // During an entry FriendTypeId only says where the new contact will go, so the category shown
    // before the entry is stored instead.
    if (remembersCategories(settings))
        keepCategories(settings, {MsgTypeId, Entering ? BrowseFriendTypeId : FriendTypeId});
}

// The options as fillCategoryLists writes them: the categories, then, outside entry, "未分类"
// and "全部" last, where a search finds it.
void TMainForm::listFriendTypeOptions(const QStringList& friendTypes)
{
    // Positions here must match the options on the page, because onFriendTypeChange turns a
    // selected index into an id through this list. With categories 3 and 8, index 1 means 8, index
    // 2 "未分类" and index 3 "全部"; during an entry the list ends after 8.
    FriendTypeOptionIds.clear();
    FriendTypeNames.clear();
    for (const QString& name : friendTypes) {
        const int id = DM->GetFriendTypeId(name);
        FriendTypeOptionIds << id;
        FriendTypeNames.insert(id, name);
    }
    if (!Entering)
        FriendTypeOptionIds << kUncategorised << 0;
}

// Builds each list as one comma-separated text. The order of the names must agree with the ids in
// listFriendTypeOptions and chooseStartCategories, or a selected index would mean another
// category.
void TMainForm::fillCategoryLists(const QStringList& msgTypes, const QStringList& friendTypes)
{
    QString msgItems;
    for (const QString& name : msgTypes)
        msgItems += name + QLatin1Char(',');
    msgItems += kAll;
    QString friendItems;
    for (const QString& name : friendTypes)
        friendItems += name + QLatin1Char(',');
    if (Entering)
        friendItems.chop(1); // a new contact needs a real category: no "全部"
    else
        friendItems += kUncategorisedName + QLatin1Char(',') + kAll;
    MsgTypeBox->appendItem(msgItems);
    FriendTypeBox->appendItem(friendItems);
}

// Runs on every rebuild and covers the controls that were given a handler in bindPage, together
// with the letter index and the go-to box. A new control with a handler belongs in this list as
// well.
void TMainForm::refreshHandlers()
{
    NewManBtn->refresh();
    OptionSetupBtn->refresh();
    MsgTypeBox->refresh();
    FriendTypeBox->refresh();
    for (Element& button : EditBtns)
        button->refresh();
    for (Element& button : DeleteBtns)
        button->refresh();
    PrePageBtn->refresh();
    NextPageBtn->refresh();
    SearchBtn->refresh();
    RefreshBtn->refresh();
    HelpBtn->refresh();
    ImportBtn->refresh();
    ExportBtn->refresh();
    DuplicatesBtn->refresh();
    for (Element& button : LetterBtns)
        button->refresh();
    GoPageEd->refresh();
    GoPageBtn->refresh();
}

// With fromStore false the contacts already in Persons are written again without a query or new
// rows. Empty slots are skipped, and so are slots being edited, whose cells hold the user's input.
void TMainForm::showContacts(bool fromStore)
{
    if (!Bound)
        return;
    if (fromStore) {
        loadContacts();
        appendRows();
    }
    if (Entering) {
        showEntryRow();
        return;
    }
    for (int slot = 0; slot < PageSize; ++slot)
        if (!Persons[slot].Values.isEmpty() && !Persons[slot].Editing)
            showPlainRow(slot);
}

void TMainForm::loadContacts()
{
    // The flags and EditCount are cleared together; a count left above zero would make
    // onBookChanged hold back its reload and onFriendTypeChange skip its own.
    for (TPerson& person : Persons)
        person.Editing = false; // a reload ends every edit
    EditCount = 0;
    // This check may leave search mode, so Searching is tested again below to choose the query.
    if (Searching)
        endSearchOnMissingField();
    Order = browseOrder(TIniFile(configFilePath()));
    if (Searching)
        DM->SearchFriendPage(&Persons, Condition, MsgTypeId, FriendTypeId, SearchPage, PageSize,
                             SearchPageCount, Pinyin, Order);
    else
        DM->GetFriendPage(&Persons, MsgTypeId, FriendTypeId, Page, PageSize, PageCount, Order);
    // Comes after the query, so that the panel shows the page and count as the query leaves them.
    showPaging();
}

void TMainForm::showPaging()
{
    // Browsing and searching keep separate positions, so a search does not lose the page that was
    // being browsed.
    const int page = Searching ? SearchPage : Page;
    const int count = Searching ? SearchPageCount : PageCount;
    window()->setPanelText(1, QStringLiteral("分页：%1/%2").arg(page).arg(count));
}

void TMainForm::appendRows()
{
    // The page file gives each contact table two rows; one more per further field.
    if (Entering) {
        // The entry form uses only the first table, with one row per field name.
        FriendTables[0]->appendRows(Persons[0].FieldNames.size() - 2);
        return;
    }
    // With seven fields a table needs five more rows, or six when the category row is shown.
    const int categoryRow = showsCategoryRows() ? 1 : 0;
    for (int slot = 0; slot < PageSize; ++slot)
        if (!Persons[slot].Values.isEmpty())
            FriendTables[slot]->appendRows(Persons[slot].FieldNames.size() - 2 + categoryRow);
}

// Where the list shows every contact, a card says which category its contact is in.
bool TMainForm::showsCategoryRows() const
{
    // Id 0 is "全部". Under a single category or "未分类" the row would say the same on every card.
    return FriendTypeId == 0;
}

// Field j goes to row j, so the rows must have been added by appendRows before. A field without a
// stored value is written as an empty text.
void TMainForm::showPlainRow(int slot)
{
    const TPerson& person = Persons[slot];
    for (int j = 0; j < person.FieldNames.size(); ++j)
        FriendTables[slot]->setCellText(j, 0, QStringLiteral(" ") + person.FieldNames[j] +
                                                  QStringLiteral("：") + person.Values.value(j));
    if (showsCategoryRows())
        showCategoryRow(slot);
}

// Uses the row right after the fields: with seven fields in rows 0 to 6 it is row 7, the extra one
// counted in appendRows. An id that is not in FriendTypeNames shows as uncategorised.
void TMainForm::showCategoryRow(int slot)
{
    const TPerson& person = Persons[slot];
    FriendTables[slot]->setCellText(
        person.FieldNames.size(), 0,
        QStringLiteral(" 联系人类别：") +
            FriendTypeNames.value(person.FriendTypeId, kUncategorisedName));
}

void TMainForm::onPrePageClick()
{
    // A reference, so the decrement below changes the counter of the current mode and leaves the
    // other alone.
    int& page = Searching ? SearchPage : Page;
    if (page == 1)
        return;
    --page;
    reloadPage();
}

void TMainForm::onNextPageClick()
{
    int& page = Searching ? SearchPage : Page;
    const int count = Searching ? SearchPageCount : PageCount;
    // On the last page, such as 3 of 3, the click does nothing and causes no reload.
    if (page == count)
        return;
    ++page;
    reloadPage();
}

void TMainForm::onMsgTypeChange()
{
    const QString text = MsgTypeBox->getSelectedText();
    // A negative result from the lookup is raised to 0, the id of "全部".
    MsgTypeId = text == kAll ? 0 : qMax(0, DM->GetMsgTypeId(text));
    MsgTypeIndex = MsgTypeBox->getSelectedIndex();
    reloadPage();
    keepChosenCategories();
}

void TMainForm::onFriendTypeChange()
{
    // By place, not by name: a category may be called "全部" or "未分类" too.
    FriendTypeIndex = FriendTypeBox->getSelectedIndex();
    // An index outside the list, such as -1 for no selection, gives 0 and so means all contacts.
    FriendTypeId = FriendTypeOptionIds.value(FriendTypeIndex, 0);
    // While a contact is typed in, the choice only says where it will be saved.
    if (EditCount == 0 && !Entering)
        reloadPage();
    // Runs even when no reload was started; keepChosenCategories itself picks the right id during
    // an entry.
    keepChosenCategories();
}

void TMainForm::onOptionSetupClick(TAppWindow* sender)
{
    {
        // The inner block destroys the dialog before the page reloads. The reload follows however
        // the dialog was closed, as its result is not looked at.
        TForm2 dialog(sender, *DM);
        dialog.exec();
    }
    reloadPage();
}

void TMainForm::onDuplicatesClick()
{
    {
        DuplicatesDialog dialog(window()->widget(), *DM);
        dialog.exec();
    }
    reloadPage();
}

void TMainForm::onHelpClick()
{
    // This dialog is given the window but not the data module, and no reload follows it.
    TForm3 about(window());
    about.exec();
}

void TMainForm::onRefreshClick()
{
    // Both modes end before the reload, so the rebuild lists every option again and loads the
    // contacts by category and Page. The chosen categories and the page number are left as they
    // are.
    Entering = false;
    Searching = false;
    restoreSlotZeroHandlers();
    setState(QStringLiteral("当前操作状态：浏览"));
    reloadPage();
}

// Gives the first card's two buttons the same handlers as bindPage does. Only slot 0 needs this,
// because the entry form occupies the first table; the other slots are not touched.
void TMainForm::restoreSlotZeroHandlers()
{
    EditBtns[0]->setOnClick([this](TAppWindow*) { onEditClick(0); });
    DeleteBtns[0]->setOnClick([this](TAppWindow*) { onDeleteClick(0); });
}
