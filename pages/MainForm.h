#pragma once

#include "Person.h"
#include "TKuWebControl.h"
#include "WindowGeometry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <vector>

class TAppWindow;

namespace KUWEB {
class TKuWeb;
}

// The controller of the main page: five contact tables, paging, the two category lists,
// entry, in-place editing, deletion and search. Every change reloads the page file; when the
// reload is done the controller writes everything it generates anew. Owned by the main window.
class TMainForm
{
public:
    static constexpr int PageSize = 5;

    explicit TMainForm(KUWEB::TKuWeb* web);
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    void loadMainPage();

    // Browser and window events
    void onMainDocumentComplete();
    void onMainDownloadComplete();
    void onMainBeforeNavigate(bool& Cancel);
    void onMainResize();
    // Another writer changed the book: the page reloads its view, once nothing is typed in.
    void onBookChanged();

    // Page events
    void onPrePageClick();
    void onNextPageClick();
    void onMsgTypeChange();
    void onFriendTypeChange();
    void onOptionSetupClick(TAppWindow* sender);
    void onHelpClick();
    void onRefreshClick();
    void onNewManClick();
    void onAddNewClick();
    void onCancelNewClick();
    void onEditClick(int slot);
    void onDeleteClick(int slot);
    void onSearchClick();
    void onImportClick();
    void onExportClick();
    void onDuplicatesClick();
    // The page holding the first name under the letter ('A'–'Z' or '#').
    void onLetterClick(QChar letter);
    // The page whose number is typed into the go-to box.
    void onGoPageClick();

    // State a reader of the page may want to see (tests, the status bar).
    bool entering() const { return Entering; }
    bool searching() const { return Searching; }
    int editCount() const { return EditCount; }
    int page() const { return Page; }
    int pageCount() const { return PageCount; }
    int searchPage() const { return SearchPage; }
    int searchPageCount() const { return SearchPageCount; }
    const std::vector<TPerson>& persons() const { return Persons; }
    const QList<TSearchTerm>& condition() const { return Condition; }
    BrowseOrder order() const { return Order; }

private:
    using Table = WEB_ELEMENT::TOwned<WEB_ELEMENT::TWebTable>;
    using Element = WEB_ELEMENT::TOwned<WEB_ELEMENT::TElement>;
    using Edit = WEB_ELEMENT::TOwned<WEB_ELEMENT::TWebEdit>;
    using ComboBox = WEB_ELEMENT::TOwned<WEB_ELEMENT::TWebComboBox>;

    TAppWindow* window() const;
    void reloadPage();
    void bindPage();
    void rebuildPage();
    void writeSearchLabels();
    void chooseFirstFriendType(const QStringList& friendTypes);
    // The first rebuild: the first category of each kind, or the ones chosen at the last login
    // when the settings remember them.
    void chooseStartCategories(const QStringList& msgTypes);
    void keepChosenCategories();
    void selectKeptCategories();
    void listFriendTypeOptions(const QStringList& friendTypes);
    void writeSearchTexts();
    void focusFirstEntryField();
    // The view after a new contact is saved: the one the entry began in when it holds the
    // contact, else the contact's category; on the page of the newest contact.
    void showSavedContact();
    void showCategoryRow(int slot);
    bool showsCategoryRows() const;
    void fillCategoryLists(const QStringList& msgTypes, const QStringList& friendTypes);
    void refreshHandlers();
    void showContacts(bool fromStore);
    void loadContacts();
    void appendRows();
    void showPlainRow(int slot);
    void showEntryRow();
    void showEditRow(int slot);
    void setCaptions(int slot, const QString& edit, const QString& remove);
    void setState(const QString& text);
    void showPaging();
    void bindIndexAndGoTo();
    void showPage(int page);
    void restoreSlotZeroHandlers();
    void endEntry();
    bool refuseEmptyContact(const TPerson& person);
    void endEdit(int slot);
    bool readTypedValues(int slot, TPerson& person);
    QList<TSearchTerm> buildCondition(const QStringList& texts) const;
    bool refuseUnsearchableText(const QList<TSearchTerm>& condition);
    // Leaves search mode, with a warning, when the condition names a field that is gone.
    void endSearchOnMissingField();
    QString shownFriendType();

    std::array<Table, PageSize> FriendTables;
    std::vector<TPerson> Persons;
    Element NewManBtn;
    Element OptionSetupBtn;
    Table SearchBar;
    ComboBox MsgTypeBox;
    ComboBox FriendTypeBox;
    KUWEB::TKuWeb* Web;
    WindowGeometry m_geometry;
    bool Bound = false;
    int MsgTypeId = 0;
    int FriendTypeId = 0;
    int MsgTypeIndex = -1;
    int FriendTypeIndex = -1;
    // The contact-category list's options as last filled: the id of each (0 "全部",
    // kUncategorised "未分类"), and the name of each category by id.
    QList<int> FriendTypeOptionIds;
    QHash<int, QString> FriendTypeNames;
    // The contact category shown when an entry began, which a cancelled entry returns to.
    int BrowseFriendTypeId = 0;
    int BrowseFriendTypeIndex = -1;
    int EditCount = 0;
    std::array<Element, PageSize> DeleteBtns;
    std::array<Element, PageSize> EditBtns;
    Element PrePageBtn;
    Element NextPageBtn;
    Element SearchBtn;
    Element RefreshBtn;
    Element HelpBtn;
    Element ImportBtn; // optional: older skins have no import and export buttons
    Element ExportBtn;
    Element DuplicatesBtn; // optional as well
    // Optional too: the letter index (A–Z, then # for other names) and the go-to-page box.
    std::array<Element, 27> LetterBtns;
    Edit GoPageEd;
    Element GoPageBtn;
    // Leaving the box for 转到 raises both its change and the click: one warning is enough.
    QString RefusedPageText;
    std::array<Edit, 4> SearchEds;
    int Page = 1;
    int PageCount = 1;
    int SearchPage = 1;
    int SearchPageCount = 1;
    bool Entering = false;
    bool Searching = false;
    // The book changed during an entry or edit: the page reloads when the last one ends.
    bool ReloadOwed = false;
    QList<TSearchTerm> Condition;
    QStringList SearchTexts; // as typed for the current search, shown again after each reload
    PinyinSearch Pinyin = PinyinSearch::On; // read with the condition at each search
    BrowseOrder Order = BrowseOrder::Entry; // read from the settings at each load
};
