#pragma once

#include "IniFile.h"

#include <QDialog>

#include <array>
#include <optional>

class ClickListBox;
class DropTargetListBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QLabel;
class QTreeWidget;
class SyncSession;
class TDM;
class TAppWindow;

namespace carddav {
struct Account;
}
namespace sync_password {
struct Answer;
}

// The options dialog "青禾通讯录选项设置": information categories, their fields (kind, size,
// order, category) and contact categories on "字段设置"; the login and the four search
// conditions on "其它设置"; the backups of the book on "备份与恢复"; the CardDAV account on
// "同步". Built and filled at each
// opening; every change goes to the store or to the settings file when its button is pressed, and
// closing undoes nothing.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    // The owner keeps the logged-in user's name, which the login change reads and replaces.
    TForm2(TAppWindow* owner, TDM& dm, QString configPath = configFilePath());
    ~TForm2() override;
    Q_DISABLE_COPY_MOVE(TForm2)

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QPushButton* Button1;

    // "字段设置"
    DropTargetListBox* ListBox1;
    QLineEdit* Edit1;
    QPushButton* Add1;
    QPushButton* Delete1;
    QPushButton* Apply1;
    ClickListBox* ListBox2;
    QComboBox* TypeCb;
    QLineEdit* SizeEd;
    QLineEdit* Edit2;
    QPushButton* Add2;
    QPushButton* Delete2;
    QPushButton* Apply2;
    QPushButton* MoveUpBtn;
    QPushButton* MoveDownBtn;
    QPushButton* SortFieldBtn;
    QPushButton* CancelSortBtn;
    ClickListBox* ListBox3;
    QLineEdit* Edit3;
    QPushButton* Add3;
    QPushButton* Delete3;
    QPushButton* Apply3;

    // "其它设置"
    QLineEdit* UserName;
    QLineEdit* UserPass;
    QLineEdit* UserPassSure;
    QPushButton* ModifyUserMsgBtn;
    QComboBox* ConditionCb1;
    QComboBox* ConditionCb2;
    QComboBox* ConditionCb3;
    QComboBox* ConditionCb4;
    QComboBox* AndOr1;
    QComboBox* AndOr2;
    QComboBox* AndOr3;
    QComboBox* AndOr4;
    QPushButton* ModifySearchBtn;
    QCheckBox* RememberCategoriesCb;
    QComboBox* BrowseOrderCb; // taken at once, no 修改 needed

    // "备份与恢复"
    QTreeWidget* BackupList;
    QPushButton* BackupNowBtn;
    QPushButton* RestoreBtn;
    QPushButton* OpenBackupFolderBtn;

    // "同步"
    QLineEdit* SyncAddress;
    QLineEdit* SyncUser;
    QLineEdit* SyncPassword;
    QComboBox* SyncBookCb;
    QPushButton* FindBooksBtn;
    QPushButton* SaveSyncBtn;
    QPushButton* SyncNowBtn;
    QLabel* SyncStoreNote; // why the password is asked at each sync, when it is
    QLabel* LastSyncLabel;

    bool inSortMode() const { return m_sortMode; }

    // The form's handlers. Each runs to its end or raises; the wiring shows what escapes.
    void ListBox1Click();
    void ListBox2Click();
    void ListBox3Click();
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Add1Click();
    void Delete1Click();
    void Apply1Click();
    void Add2Click();
    void Delete2Click();
    void Apply2Click();
    void Add3Click();
    void Delete3Click();
    void Apply3Click();
    void TypeCbChange();
    // True when the typed character may reach SizeEd.
    bool SizeEdKeyPress(QChar key) const;
    void SizeEdChange();
    void SortFieldBtnClick();
    void CancelSortBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    // Positions are in ListBox1's viewport; source is what the drag started from.
    bool ListBox1DragOver(QObject* source, QPoint pos);
    void ListBox1DragDrop(QObject* source, QPoint pos);
    void Button1Click();
    void ModifyUserMsgBtnClick();
    void ModifySearchBtnClick();
    // Written to the settings as soon as it is clicked.
    void RememberCategoriesCbClick();
    void BrowseOrderCbChange();
    void BackupNowBtnClick();
    void RestoreBtnClick();
    void OpenBackupFolderBtnClick();
    void FindBooksBtnClick();
    void SaveSyncBtnClick();
    void SyncNowBtnClick();

    // Makes the column buttons and selections match the lists after every action.
    void UpdateControlState();
    // A button that acts on a list's chosen item looks disabled while the list shows none.
    void disableActionsWithoutSelection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildFieldsPage();
    void buildOtherPage();
    void buildBackupPage();
    void buildSyncPage();
    void connectHandlers();
    template <typename Sender, typename Signal>
    void wire(Sender* sender, Signal signal, void (TForm2::*handler)());

    std::array<QComboBox*, 4> conditionLists() const;
    std::array<QComboBox*, 4> linkLists() const;
    // Fills the condition lists from the catalogue, keeping each choice that still names
    // a field.
    void fillConditionLists();
    void readSearchConditions();
    void readBrowseOrder();
    // Lists the backups newest first, choosing the one at path when it is listed.
    void fillBackupList(const QString& path = {});

    void readSyncAccount();
    void showLastSync();
    // The account typed on "同步", trimmed; nothing, after saying why, when it cannot be used.
    std::optional<carddav::Account> typedAccount();
    void noteSecretStore(const sync_password::Answer& answer);
    // Keeps the typed account in the settings and its password in the secret store.
    void keepSyncAccount(const carddav::Account& account);
    // A session of the main window's, unless one runs already; the tab follows its end.
    SyncSession* startSession();
    void sessionEnded(bool succeeded, const QString& result);

    // The steps the information-category and contact-category columns share.
    void addCategory(ClickListBox* list, const QLineEdit* edit, bool (TDM::*add)(const QString&));
    void renameCategory(ClickListBox* list, const QLineEdit* edit,
                        bool (TDM::*rename)(const QString&, const QString&));
    // False when the list has no selection and nothing was asked. The question names the
    // kind of category and the chosen one.
    bool deleteCategory(ClickListBox* list, const QString& kind,
                        bool (TDM::*remove)(const QString&), const QString& refusal);

    void showFieldDef(const QString& fieldName);
    // The type code and size the type and size controls ask for; raises when "文本型" has
    // a size that is not a whole number.
    std::pair<int, int> requestedFieldType() const;
    void setSortMode(bool on);
    void moveSelectedField(int step);
    bool refuseDuplicate(const QListWidget* list, const QString& name);
    bool confirmDelete(const QString& question);
    void refuse(const QString& text);

    TAppWindow* m_owner;
    TDM& m_dm;
    QString m_configPath;
    bool m_sortMode = false;
    // Why the password is asked for when the secret store gives none.
    QString m_whyPasswordAsked;
};
