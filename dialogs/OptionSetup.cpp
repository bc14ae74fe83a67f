// The options dialog: construction, the layout of its tabs and the wiring of their handlers.

#include "OptionSetup.h"

#include "AppWindow.h"
#include "ApplicationEvents.h"
#include "BrowseSettings.h"
#include "ClickListBox.h"
#include "DataModule.h"
#include "DropTargetListBox.h"
#include "ErrorDisplay.h"
#include "OptionSetupShared.h"
#include "Shape.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <tuple>

using namespace option_setup;

namespace {

// Draws one column's backdrop: a body rectangle, a rounded header over its top and the heading
// text. Qt stacks siblings in the order they are made, so this runs before the page adds the
// column's own controls; otherwise the shapes would cover them.
void addColumn(QWidget* page, Column column, const QString& caption)
{
    // The right edge is exclusive: a column from 8 to 186 is 178 pixels wide.
    const int width = column.right - column.left;
    new TShape(TShape::Kind::Rectangle, shapeBlue(),
               QRect(column.left, kBodyTop, width, kColumnBottom - kBodyTop), page);
    new TShape(TShape::Kind::RoundRect, shapeBlue(),
               QRect(column.left, kHeaderTop, width, kHeaderHeight), page);
    QLabel* heading =
        addLabel(page, caption, QPoint(), resizedFont(page->font(), 15, true), Qt::white);
    // The label is stretched over the whole header below, so centring the text in the label
    // centres it in the column.
    heading->setAlignment(Qt::AlignCenter);
    // The label spans the full header, so mouse events pass through it instead of ending there.
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    heading->setGeometry(column.left, kHeaderTop, width, kHeaderHeight);
}

// Lists, edits and drop-down lists: a soft lowered bevel instead of a border line.
void lowerSoftly(QFrame* frame)
{
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

// Gives a list that already sits on its page the common look. Single selection matters to the
// handlers, which work on one selected item at a time.
void addListBox(QListWidget* list, const QRect& geometry)
{
    list->setGeometry(geometry);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    lowerSoftly(list);
}

// The page becomes the parent and so owns the edit; callers keep a plain pointer and must not
// delete it.
QLineEdit* addEdit(QWidget* page, const QRect& geometry)
{
    auto* edit = new QLineEdit(page);
    edit->setGeometry(geometry);
    return edit;
}

// Without items the list starts empty and is filled later, as the condition lists are by
// fillConditionLists.
QComboBox* addDropDown(QWidget* page, const QRect& geometry, const QStringList& items = {})
{
    auto* list = new QComboBox(page);
    list->setGeometry(geometry);
    list->setEditable(false);
    list->addItems(items);
    return list;
}

// The list drops down below the box, at most 27 rows high. Styles that open it over the box
// instead ignore the row limit and make it as tall as the screen.
void dropDownAsList(QComboBox* list)
{
    list->setStyleSheet(QStringLiteral("combobox-popup: 0"));
    list->setMaxVisibleItems(27);
}

// Makes a button owned by parent. An empty tip means no tool tip. Push buttons in a QDialog are
// auto-default unless told otherwise, which is why both default flags are cleared here for each
// button.
QPushButton* addButton(QWidget* parent, const QString& caption, const QRect& geometry,
                       const QString& tip = {})
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setToolTip(tip);
    // Enter moves the focus on; no button is pressed by it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The three buttons under a column, handed back together so that the page builder can store them
// in the matching members. The page owns them; this only carries the pointers.
struct ColumnButtons
{
    QPushButton* add;
    QPushButton* remove;
    QPushButton* apply;
};

// Vertical grid shared by the pages. An edit at 293 with a height of 22 ends at 315, which leaves
// 4 pixels before the button row at 319; buttons 25 high end at 344.
constexpr int kEditTop = 293;
constexpr int kButtonRowTop = 319;
constexpr int kSmallButton = 25;
constexpr int kRowHeight = 22;

// Makes "+", "-" and "*" side by side, each 25 wide with a gap of 3, so they start 0, 28 and 56
// pixels from the column's inner left edge. They start disabled; the edit and list handlers enable
// them when there is something to act on.
ColumnButtons addColumnButtons(QWidget* page, Column column)
{
    const QFont signFont = resizedFont(page->font(), 16, true);
    const std::array<std::pair<QString, QString>, 3> signs = {{
        {QStringLiteral("+"), QStringLiteral("增加")},
        {QStringLiteral("-"), QStringLiteral("删除")},
        {QStringLiteral("*"), QStringLiteral("修改")},
    }};
    std::array<QPushButton*, 3> made{};
    for (std::size_t i = 0; i < signs.size(); ++i) {
        const QRect place(column.x() + static_cast<int>(i) * (kSmallButton + 3), kButtonRowTop,
                          kSmallButton, kSmallButton);
        made[i] = addButton(page, signs[i].first, place, signs[i].second);
        made[i]->setFont(signFont);
        made[i]->setEnabled(false);
    }
    // The order of signs above decides which button lands in which field: add, remove, apply.
    // Reordering one without the other would swap their actions.
    return {made[0], made[1], made[2]};
}

} // namespace

// The dialog is a child of the owner's widget, so owner must not be null. Both owner and dm are
// kept without ownership and have to outlive the dialog. The steps run in a fixed order: font,
// tabs, page contents, signal wiring, and last the data, because each relies on the ones before.
TForm2::TForm2(TAppWindow* owner, TDM& dm, QString configPath)
    : QDialog(owner->widget()), m_owner(owner), m_dm(dm), m_configPath(std::move(configPath))
{
    setWindowTitle(QStringLiteral("青禾通讯录选项设置"));
    letEnterMoveFocus(this);
    // Set before the pages are built, since their labels and buttons derive their fonts from
    // page->font() and the label sizes decide where the edits start.
    setFont(resizedFont(owner->widget()->font(), 13, false));
    // The tab area is 570 wide with 8 pixels on either side, which makes 586. Positions are
    // absolute throughout, so the size is fixed.
    setFixedSize(586, 449);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 8, 570, 385);
    // Made without a parent; addTab below gives each page to the tab widget, which then owns it.
    // That must happen before the build functions run, so that page->font() follows the dialog's
    // font.
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet4 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("字段设置"));
    PageControl1->addTab(TabSheet2, QStringLiteral("其它设置"));
    PageControl1->addTab(TabSheet3, QStringLiteral("备份与恢复"));
    PageControl1->addTab(TabSheet4, QStringLiteral("同步"));
    // The widget members have no initial value in the class. Each build function sets those of its
    // page, so no handler may run before all four are done.
    buildFieldsPage();
    buildOtherPage();
    buildBackupPage();
    buildSyncPage();

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(8, 403, 570, 2);
    // Centred: (586 - 75) / 2 is 255.5, rounded up to 256.
    Button1 = addButton(this, QStringLiteral("关 闭"), QRect(256, 416, 75, 25));

    // Wired before the data is loaded, because FormCreate relies on the handlers: setting an
    // edit's text, for example, fires its change handler, and the click actions then put the
    // buttons right.
    connectHandlers();
    // Run through guarded, so that an error while loading does not leave the constructor.
    guarded([this] { FormCreate(); });
}

// Nothing is freed by hand: the widgets go with the dialog through Qt's parent links, and the
// owner and the data module belong to others.
TForm2::~TForm2() = default;

// Builds three columns of a list, an edit and small buttons. The middle one also has the type and
// size controls, the sort buttons in its header and the move buttons. Contents come later from
// FormCreate and the list click handlers.
void TForm2::buildFieldsPage()
{
    QWidget* page = TabSheet1;
    // The first column covers pixels 8 to 185 and the second starts at 185, so their borders
    // overlap by one pixel. The third stands apart, 14 pixels further right.
    const Column categories{8, 186};
    const Column fields{185, 362};
    const Column friendTypes{376, 553};
    addColumn(page, categories, QStringLiteral("资料分类"));
    addColumn(page, fields, QStringLiteral("类别字段"));
    addColumn(page, friendTypes, QStringLiteral("联系人分类设置"));

    // The two sort buttons lie over the header, 6 pixels in from either end. They are made after
    // addColumn, so they stack above the heading and receive the clicks.
    SortFieldBtn = addButton(page, QStringLiteral("排序"), QRect(fields.left + 6, 13, 33, 19));
    CancelSortBtn =
        addButton(page, QStringLiteral("取消"), QRect(fields.right - 6 - 33, 13, 33, 19));
    // Shown by setSortMode for as long as the fields are being sorted.
    CancelSortBtn->hide();
    // The header buttons are small: text one size smaller leaves room inside their frames.
    for (QPushButton* button : {SortFieldBtn, CancelSortBtn})
        button->setFont(resizedFont(page->font(), 12, false));

    // The drop target for fields dragged from ListBox2; connectHandlers attaches the functions
    // that judge and carry out the drop.
    ListBox1 = new DropTargetListBox(page);
    addListBox(ListBox1, QRect(categories.x(), 45, categories.width(), 241));
    Edit1 = addEdit(page, QRect(categories.x(), kEditTop, categories.width(), kRowHeight));
    const ColumnButtons buttons1 = addColumnButtons(page, categories);
    Add1 = buttons1.add;
    Delete1 = buttons1.remove;
    Apply1 = buttons1.apply;

    ListBox2 = new ClickListBox(page);
    // 24 pixels shorter than the other two lists, to make room for the type and size row at 266.
    addListBox(ListBox2, QRect(fields.x(), 45, fields.width(), 217));
    // Fields are dragged onto an information category; the drag never moves the item itself.
    ListBox2->setDragEnabled(true);
    // The list gives items out but takes no drops. With a copy action the view does not remove the
    // dragged row itself; ListBox1DragDrop removes it once the store has moved the field, so a
    // refused drop leaves the list as it was.
    ListBox2->setDragDropMode(QAbstractItemView::DragOnly);
    ListBox2->setDefaultDropAction(Qt::CopyAction);
    QStringList kindTexts;
    for (const FieldKind& kind : kFieldKinds)
        kindTexts << kind.text;
    // The kinds are added in the order of kFieldKinds, so a position in the box is also an index
    // into that table. fieldKindPosition and requestedFieldType both depend on this.
    TypeCb = addDropDown(page, QRect(fields.x(), 266, 97, kRowHeight), kindTexts);
    TypeCb->setToolTip(QStringLiteral("字段类型"));
    TypeCb->setCurrentIndex(kTextKind);
    SizeEd = addEdit(page, QRect(fields.x() + fields.width() - 57, 266, 57, kRowHeight));
    SizeEd->setToolTip(QStringLiteral("字段大小"));
    // Only a hint for input methods. Typed characters are checked by eventFilter, and
    // requestedFieldType checks the whole text again, since pasted text passes the filter.
    SizeEd->setInputMethodHints(Qt::ImhDigitsOnly);
    // Set before the wiring, so this starting size does not fire SizeEdChange and enable "*".
    SizeEd->setText(QStringLiteral("15"));
    SizeEd->installEventFilter(this);
    Edit2 = addEdit(page, QRect(fields.x(), kEditTop, fields.width(), kRowHeight));
    const ColumnButtons buttons2 = addColumnButtons(page, fields);
    Add2 = buttons2.add;
    Delete2 = buttons2.remove;
    Apply2 = buttons2.apply;
    // Right-aligned in the column: two buttons of 36 and a gap of 2 take 74 pixels, and the second
    // starts 38 after the first.
    const int moveLeft = fields.x() + fields.width() - 2 * 36 - 2;
    MoveUpBtn = addButton(page, QStringLiteral("上移"), QRect(moveLeft, kButtonRowTop, 36, 25));
    MoveDownBtn =
        addButton(page, QStringLiteral("下移"), QRect(moveLeft + 38, kButtonRowTop, 36, 25));
    // These act in sort mode, where setSortMode enables them.
    enableAll({MoveUpBtn, MoveDownBtn}, false);

    ListBox3 = new ClickListBox(page);
    addListBox(ListBox3, QRect(friendTypes.x(), 45, friendTypes.width(), 241));
    Edit3 = addEdit(page, QRect(friendTypes.x(), kEditTop, friendTypes.width(), kRowHeight));
    const ColumnButtons buttons3 = addColumnButtons(page, friendTypes);
    Add3 = buttons3.add;
    Delete3 = buttons3.remove;
    Apply3 = buttons3.apply;
}

// Builds the login column with the remember option below it, and the search column with four
// condition rows and the browse order. The condition boxes stay empty here; FormCreate fills them
// and shows the saved settings.
void TForm2::buildOtherPage()
{
    QWidget* page = TabSheet2;
    const Column login{9, 186};
    addColumn(page, login, QStringLiteral("登录修改"));
    addColumn(page, kSearchColumn, QStringLiteral("搜索条件修改"));
    // Row positions 40 pixels apart, shared by both columns: the login uses the first three, the
    // search conditions all four.
    const std::array<int, 4> rowTops = {91, 131, 171, 211};
    const QFont labelFont = resizedFont(page->font(), 13, false);
    // Labels sit level with the middle of their row's box.
    const auto labelAt = [&](const QString& text, int x, int rowTop) {
        QLabel* label = addLabel(page, text, QPoint(x, rowTop), labelFont, Qt::white);
        // The label's height is known only once it is made with its font, so it is placed again. A
        // label 16 high in the row at 91 goes to 91 + (22 - 16) / 2 = 94.
        label->move(x, rowTop + (kRowHeight - label->height()) / 2);
        return label;
    };

    // The login edits start after the widest of their labels, with the style's spacing.
    const int labelGap = page->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    // Grows to the right edge of the widest label plus the gap, so the edits line up whatever font
    // is in use.
    int loginEditLeft = 0;
    const std::array<QString, 3> loginLabels = {QStringLiteral("用户名:"), QStringLiteral("密码:"),
                                                QStringLiteral("密码确认:")};
    for (std::size_t row = 0; row < loginLabels.size(); ++row) {
        const QLabel* label = labelAt(loginLabels[row], login.x(), rowTops[row]);
        loginEditLeft = std::max(loginEditLeft, label->x() + label->width() + labelGap);
    }
    // A template at height 0, moved down to each row by translated. Its width ends one column
    // margin before the right edge.
    const QRect loginEdit(loginEditLeft, 0, login.right - kColumnMargin - loginEditLeft,
                          kRowHeight);
    UserName = addEdit(page, loginEdit.translated(0, rowTops[0]));
    UserPass = addEdit(page, loginEdit.translated(0, rowTops[1]));
    UserPassSure = addEdit(page, loginEdit.translated(0, rowTops[2]));
    for (QLineEdit* password : {UserPass, UserPassSure}) {
        password->setEchoMode(QLineEdit::Password);
        password->setStyleSheet(QStringLiteral("lineedit-password-character: 35")); // '#'
    }
    ModifyUserMsgBtn = addButton(page, QStringLiteral("修 改"), QRect(59, 272, 73, 25));
    RememberCategoriesCb = new QCheckBox(QStringLiteral("记住上次的分类"), page);
    RememberCategoriesCb->setGeometry(login.x(), 312, login.width(), kRowHeight);
    RememberCategoriesCb->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
    RememberCategoriesCb->setToolTip(
        QStringLiteral("登录后显示上次选择的信息分类和联系人类别，而不是各自的第一个。"));

    const QStringList links = {QStringLiteral("AND"), QStringLiteral("OR")};
    // The loop fills arrays so that the four rows share one piece of code; the named members are
    // set from them afterwards.
    std::array<QComboBox*, 4> conditions{};
    std::array<QComboBox*, 4> connectives{};
    for (std::size_t n = 0; n < rowTops.size(); ++n) {
        labelAt(QStringLiteral("条件%1: 按").arg(n + 1), 249, rowTops[n]);
        conditions[n] = addDropDown(page, QRect(313, rowTops[n], 120, kRowHeight));
        connectives[n] = addDropDown(page, QRect(441, rowTops[n], 56, kRowHeight), links);
        for (QComboBox* list : {conditions[n], connectives[n]})
            dropDownAsList(list);
        // A name too long for the box shows whole when the pointer rests on it.
        connect(conditions[n], &QComboBox::currentTextChanged, conditions[n], &QWidget::setToolTip);
    }
    // Position in the array decides the name: row 0 becomes ConditionCb1 and row 3 ConditionCb4.
    // The connectives below follow the same order, so equal numbers belong to one row.
    std::tie(ConditionCb1, ConditionCb2, ConditionCb3, ConditionCb4) =
        std::tuple(conditions[0], conditions[1], conditions[2], conditions[3]);
    std::tie(AndOr1, AndOr2, AndOr3, AndOr4) =
        std::tuple(connectives[0], connectives[1], connectives[2], connectives[3]);
    ModifySearchBtn = addButton(page, QStringLiteral("修 改"), QRect(347, 272, 73, 25));

    labelAt(QStringLiteral("浏览顺序:"), 249, 315);
    BrowseOrderCb = addDropDown(page, QRect(313, 315, 120, kRowHeight), browseOrderNames());
    BrowseOrderCb->setToolTip(
        QStringLiteral("主页面上联系人的先后：录入顺序第1页是最早录入的，"
                       "最新在前第1页是最新录入的，按姓名按第一个字段的拼音"));
    dropDownAsList(BrowseOrderCb);
}

// Builds the table of backups, a note and three buttons. The table stays empty until the tab is
// opened, when the handler in connectHandlers calls fillBackupList.
void TForm2::buildBackupPage()
{
    QWidget* page = TabSheet3;
    const Column backups{8, 553};
    addColumn(page, backups, QStringLiteral("通讯录备份"));

    BackupList = new QTreeWidget(page);
    BackupList->setGeometry(backups.x(), 45, backups.width(), 217);
    BackupList->setRootIsDecorated(false);
    BackupList->setSelectionMode(QAbstractItemView::SingleSelection);
    BackupList->setHeaderLabels({QStringLiteral("备份时间"), QStringLiteral("联系人"),
                                 QStringLiteral("大小"), QStringLiteral("种类")});
    // A tree's last column takes the spare width by default. That is switched off so the time
    // column takes it instead and the other three stay as wide as their contents.
    BackupList->header()->setStretchLastSection(false);
    BackupList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        BackupList->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    lowerSoftly(BackupList);

    QLabel* note = addLabel(
        page,
        QStringLiteral("删除字段或分类、修改字段之前和每天第一次登录时自动备份，只保留最新的几份；"
                       "“立即备份”和恢复前的备份不会自动删除。"),
        QPoint(), page->font(), Qt::white);
    // The note is too long for one line; its area is 319 - 4 - 266 = 49 pixels high.
    note->setWordWrap(true);
    // Between the list and the buttons.
    note->setGeometry(backups.x(), 266, backups.width(), kButtonRowTop - 4 - 266);

    BackupNowBtn =
        addButton(page, QStringLiteral("立即备份"), QRect(backups.x(), kButtonRowTop, 80, 25));
    RestoreBtn =
        addButton(page, QStringLiteral("恢复"), QRect(backups.x() + 88, kButtonRowTop, 80, 25),
                  QStringLiteral("用选中的备份替换现在的通讯录"));
    // Enabled once a row is current, since a restore needs a chosen backup.
    RestoreBtn->setEnabled(false);
    OpenBackupFolderBtn = addButton(
        page, QStringLiteral("打开文件夹"),
        QRect(backups.x() + backups.width() - 96, kButtonRowTop, 96, 25), m_dm.backupFolder());
}

// Builds the account form: four labelled rows, the search button beside the last, two notes and
// the save and sync buttons. Values come from readSyncAccount during FormCreate.
void TForm2::buildSyncPage()
{
    QWidget* page = TabSheet4;
    const Column account{8, 553};
    addColumn(page, account, QStringLiteral("CardDAV 同步账户"));
    const QFont labelFont = resizedFont(page->font(), 13, false);
    const std::array<QString, 4> labels = {QStringLiteral("服务器地址:"), QStringLiteral("用户名:"),
                                           QStringLiteral("密码:"), QStringLiteral("通讯录:")};
    const std::array<int, 4> rowTops = {52, 84, 116, 148};
    const int labelGap = page->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    int editLeft = 0;
    for (std::size_t row = 0; row < labels.size(); ++row) {
        QLabel* label = addLabel(page, labels[row], QPoint(), labelFont, Qt::white);
        label->move(account.x(), rowTops[row] + (kRowHeight - label->height()) / 2);
        editLeft = std::max(editLeft, label->x() + label->width() + labelGap);
    }
    const int findWidth = 96;
    // All four boxes have the same width, which leaves 96 pixels for the search button and 8 for
    // the gap before it.
    const QRect edit(editLeft, 0, account.x() + account.width() - findWidth - 8 - editLeft,
                     kRowHeight);
    SyncAddress = addEdit(page, edit.translated(0, rowTops[0]));
    SyncAddress->setPlaceholderText(QStringLiteral("https://服务器/ 或通讯录自己的地址"));
    SyncUser = addEdit(page, edit.translated(0, rowTops[1]));
    SyncPassword = addEdit(page, edit.translated(0, rowTops[2]));
    SyncPassword->setEchoMode(QLineEdit::Password);
    SyncBookCb = addDropDown(page, edit.translated(0, rowTops[3]));
    dropDownAsList(SyncBookCb);
    // QRect::right() is one less than left plus width, so adding 9 gives the 8-pixel gap. The
    // button is 3 pixels taller than the box and starts 2 higher to look level with it.
    FindBooksBtn = addButton(page, QStringLiteral("查找通讯录"),
                             QRect(edit.right() + 9, rowTops[3] - 2, findWidth, 25),
                             QStringLiteral("向服务器查询这个账户的通讯录"));

    // Both notes start empty and wrap in fixed areas: this one from 180 to 220, the next from 224
    // to 311, clear of the buttons at 319.
    SyncStoreNote = addLabel(page, QString(), QPoint(), page->font(), Qt::white);
    SyncStoreNote->setWordWrap(true);
    SyncStoreNote->setGeometry(account.x(), 180, account.width(), 40);
    LastSyncLabel = addLabel(page, QString(), QPoint(), page->font(), Qt::white);
    LastSyncLabel->setWordWrap(true);
    LastSyncLabel->setGeometry(account.x(), 224, account.width(), kButtonRowTop - 8 - 224);

    SaveSyncBtn = addButton(page, QStringLiteral("保存"), QRect(account.x(), kButtonRowTop, 80, 25),
                            QStringLiteral("记住这个账户，登录后自动同步"));
    SyncNowBtn =
        addButton(page, QStringLiteral("立即同步"), QRect(account.x() + 88, kButtonRowTop, 80, 25));
}

// Connects a signal to a handler without arguments. The lambda takes none, so Qt drops what the
// signal carries, such as the new text or the checked state; handlers read the widgets instead.
// Each call goes through guarded, so no handler's exception passes into Qt's event loop.
template <typename Sender, typename Signal>
void TForm2::wire(Sender* sender, Signal signal, void (TForm2::*handler)())
{
    connect(sender, signal, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

// Must run once, after the pages are built: a second run would call each connected handler twice.
// The choice of signal matters, because some fire for changes made by the program and others for
// the user's actions alone.
void TForm2::connectHandlers()
{
    // textChanged also fires for setText. The list click handlers therefore set the edit first and
    // the button states after it, or "+" and "*" would be offered for an unchanged name.
    wire(Edit1, &QLineEdit::textChanged, &TForm2::Edit1Change);
    wire(Edit2, &QLineEdit::textChanged, &TForm2::Edit2Change);
    wire(Edit3, &QLineEdit::textChanged, &TForm2::Edit3Change);
    wire(Add1, &QPushButton::clicked, &TForm2::Add1Click);
    wire(Delete1, &QPushButton::clicked, &TForm2::Delete1Click);
    wire(Apply1, &QPushButton::clicked, &TForm2::Apply1Click);
    wire(Add2, &QPushButton::clicked, &TForm2::Add2Click);
    wire(Delete2, &QPushButton::clicked, &TForm2::Delete2Click);
    wire(Apply2, &QPushButton::clicked, &TForm2::Apply2Click);
    wire(Add3, &QPushButton::clicked, &TForm2::Add3Click);
    wire(Delete3, &QPushButton::clicked, &TForm2::Delete3Click);
    wire(Apply3, &QPushButton::clicked, &TForm2::Apply3Click);
    // activated fires for the user's choice, not for setCurrentIndex, so showing a field's kind
    // does not count as a change to apply.
    wire(TypeCb, &QComboBox::activated, &TForm2::TypeCbChange);
    wire(SizeEd, &QLineEdit::textChanged, &TForm2::SizeEdChange);
    wire(SortFieldBtn, &QPushButton::clicked, &TForm2::SortFieldBtnClick);
    wire(CancelSortBtn, &QPushButton::clicked, &TForm2::CancelSortBtnClick);
    wire(MoveUpBtn, &QPushButton::clicked, &TForm2::MoveUpBtnClick);
    wire(MoveDownBtn, &QPushButton::clicked, &TForm2::MoveDownBtnClick);
    wire(Button1, &QPushButton::clicked, &TForm2::Button1Click);
    wire(ModifyUserMsgBtn, &QPushButton::clicked, &TForm2::ModifyUserMsgBtnClick);
    wire(ModifySearchBtn, &QPushButton::clicked, &TForm2::ModifySearchBtnClick);
    // clicked does not fire for setChecked, so loading the setting in FormCreate does not write it
    // back.
    wire(RememberCategoriesCb, &QCheckBox::clicked, &TForm2::RememberCategoriesCbClick);
    wire(BrowseOrderCb, &QComboBox::activated, &TForm2::BrowseOrderCbChange);
    wire(BackupNowBtn, &QPushButton::clicked, &TForm2::BackupNowBtnClick);
    wire(RestoreBtn, &QPushButton::clicked, &TForm2::RestoreBtnClick);
    wire(OpenBackupFolderBtn, &QPushButton::clicked, &TForm2::OpenBackupFolderBtnClick);
    wire(FindBooksBtn, &QPushButton::clicked, &TForm2::FindBooksBtnClick);
    wire(SaveSyncBtn, &QPushButton::clicked, &TForm2::SaveSyncBtnClick);
    wire(SyncNowBtn, &QPushButton::clicked, &TForm2::SyncNowBtnClick);
    // Follows the user's selection. fillBackupList blocks this signal while it rebuilds the table
    // and sets the button itself.
    connect(BackupList, &QTreeWidget::currentItemChanged, RestoreBtn,
            [this](const QTreeWidgetItem* current) { RestoreBtn->setEnabled(current != nullptr); });

    // A field renamed or deleted on "字段设置" must not stay on offer as a search condition.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // Compares the page rather than its index, so the tabs can be reordered without touching
        // this.
        if (PageControl1->widget(index) == TabSheet2)
            guarded([this] { fillConditionLists(); });
        // Backups come and go outside the dialog too: a change on "字段设置", another copy.
        if (PageControl1->widget(index) == TabSheet3)
            guarded([this] { fillBackupList(); });
    });
    ListBox1->OnClick = [this] { guarded([this] { ListBox1Click(); }); };
    ListBox2->OnClick = [this] { guarded([this] { ListBox2Click(); }); };
    ListBox3->OnClick = [this] { guarded([this] { ListBox3Click(); }); };
    ListBox1->OnDragOver = [this](QObject* source, QPoint pos) {
        // Stays false when the handler raises, so a failed check refuses the drop.
        bool accepted = false;
        guarded([&] { accepted = ListBox1DragOver(source, pos); });
        return accepted;
    };
    ListBox1->OnDragDrop = [this](QObject* source, QPoint pos) {
        guarded([&] { ListBox1DragDrop(source, pos); });
    };
}

// Loads everything the dialog shows except the backup table. It runs at construction and again
// after a restore, so it has to work on controls that are already filled.
void TForm2::FormCreate()
{
    QStringList friendTypes;
    // The contact categories are loaded first, because ListBox1Click below ends in
    // UpdateControlState, which also looks at ListBox3.
    m_dm.GetFriendTypeList(&friendTypes);
    fillList(ListBox3, friendTypes);
    QStringList msgTypes;
    m_dm.GetMsgTypeList(&msgTypes);
    fillList(ListBox1, msgTypes);
    // The control-state rule is left to the click actions: with no information category
    // the column buttons keep their initial disabled state.
    if (ListBox1->count() > 0) {
        // Selecting the row is followed by an explicit click action, which loads the category's
        // fields and sets the edits and buttons.
        selectRow(ListBox1, 0);
        ListBox1Click();
    }
    if (ListBox3->count() > 0) {
        selectRow(ListBox3, 0);
        ListBox3Click();
    }

    UserName->setText(m_owner->currentUserName());
    // The field names go into the lists before the saved conditions are read, so that there is
    // something to choose from.
    fillConditionLists();
    readSearchConditions();
    RememberCategoriesCb->setChecked(remembersCategories(TIniFile(m_configPath)));
    readBrowseOrder();
    readSyncAccount();
}

void TForm2::Button1Click()
{
    close();
}
