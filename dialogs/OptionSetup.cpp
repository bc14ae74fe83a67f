#include "OptionSetup.h"

#include "AppWindow.h"
#include "ClickListBox.h"
#include "DataModule.h"
#include "DropTargetListBox.h"
#include "ErrorDisplay.h"
#include "FieldTypes.h"
#include "MessageBoxes.h"
#include "NameRules.h"
#include "Shape.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace {

const QString kSearchSection = QStringLiteral("搜索设置");

// TypeCb's items in order, with the type code each one stands for.
struct FieldKind
{
    QString text;
    int code;
};
const std::array<FieldKind, 5> kFieldKinds = {{
    {QStringLiteral("文本型"), FieldType::WideString},
    {QStringLiteral("数字型"), FieldType::Integer},
    {QStringLiteral("备注型"), FieldType::Memo},
    {QStringLiteral("是/否型"), FieldType::Boolean},
    {QStringLiteral("日期/时间型"), FieldType::DateTime},
}};
constexpr int kTextKind = 0;

// The TypeCb position that shows a stored column's code; -1 when none does.
int fieldKindPosition(int code)
{
    if (code == FieldType::String)
        return kTextKind;
    for (std::size_t i = 0; i < kFieldKinds.size(); ++i) {
        if (kFieldKinds[i].code == code)
            return static_cast<int>(i);
    }
    return -1;
}

// Names match as the database matches them: Latin letters without regard to case, every
// other character exactly.
bool sameName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y && (x > 0x7f || y > 0x7f || QChar::toLower(x) != QChar::toLower(y)))
            return false;
    }
    return true;
}

bool listHolds(const QListWidget* list, const QString& name)
{
    for (int row = 0; row < list->count(); ++row) {
        if (sameName(list->item(row)->text(), name))
            return true;
    }
    return false;
}

void selectMatching(QComboBox* list, const QString& text)
{
    int match = -1;
    for (int i = 0; i < list->count() && match < 0; ++i) {
        if (sameName(list->itemText(i), text))
            match = i;
    }
    list->setCurrentIndex(match);
}

QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// The lists' click handlers answer the user only; changes made by the dialog's own code
// go through these and raise none.
void fillList(QListWidget* list, const QStringList& items)
{
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(items);
}

void appendItem(QListWidget* list, const QString& text)
{
    const QSignalBlocker quiet(list);
    list->addItem(text);
}

void selectRow(QListWidget* list, int row)
{
    const QSignalBlocker quiet(list);
    list->setCurrentRow(row);
}

// Removes the selected item and selects the one now at its place, or the new last one.
void removeSelectedItem(QListWidget* list)
{
    const QSignalBlocker quiet(list);
    const int row = list->currentRow();
    delete list->takeItem(row);
    list->setCurrentRow(std::min(row, list->count() - 1));
}

void enableAll(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}

// Typing in a column's edit box offers its "+", and "-" and "*" once the list has items.
void offerColumnButtons(QPushButton* add, QPushButton* remove, QPushButton* apply,
                        const QListWidget* list)
{
    add->setEnabled(true);
    if (list->count() > 0)
        enableAll({remove, apply}, true);
}

// The wait pointer for as long as the scope lasts, also when it is left by an error.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(WaitCursor)
};

// Geometry of the columns on both pages, in the page's coordinates.
constexpr int kHeaderTop = 4;
constexpr int kHeaderHeight = 37;
constexpr int kBodyTop = 36;
constexpr int kColumnBottom = 350;
constexpr int kColumnMargin = 8;

struct Column
{
    int left;
    int right;
    int x() const { return left + kColumnMargin; }
    int width() const { return right - left - 2 * kColumnMargin; }
};

// The search conditions' column on "其它设置"; their lists drop down no further than its edge.
constexpr Column kSearchColumn{193, 554};

void addColumn(QWidget* page, Column column, const QString& caption)
{
    const int width = column.right - column.left;
    new TShape(TShape::Kind::Rectangle, shapeBlue(),
               QRect(column.left, kBodyTop, width, kColumnBottom - kBodyTop), page);
    new TShape(TShape::Kind::RoundRect, shapeBlue(),
               QRect(column.left, kHeaderTop, width, kHeaderHeight), page);
    QLabel* heading =
        addLabel(page, caption, QPoint(), resizedFont(page->font(), 15, true), Qt::white);
    heading->setAlignment(Qt::AlignCenter);
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    heading->setGeometry(column.left, kHeaderTop, width, kHeaderHeight);
}

// Lists, edits and drop-down lists: a soft lowered bevel instead of a border line.
void lowerSoftly(QFrame* frame)
{
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void addListBox(QListWidget* list, const QRect& geometry)
{
    list->setGeometry(geometry);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    lowerSoftly(list);
}

QLineEdit* addEdit(QWidget* page, const QRect& geometry)
{
    auto* edit = new QLineEdit(page);
    edit->setGeometry(geometry);
    return edit;
}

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

// The dropped-down list is as wide as its longest name within maxWidth, and never narrower
// than the box; longer names end in "…" and show whole in their tooltips.
void fitPopupWidth(QComboBox* list, int maxWidth)
{
    QAbstractItemView* view = list->view();
    const int wanted = view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                       view->verticalScrollBar()->sizeHint().width();
    view->setMinimumWidth(std::clamp(wanted, list->width(), std::max(maxWidth, list->width())));
}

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

struct ColumnButtons
{
    QPushButton* add;
    QPushButton* remove;
    QPushButton* apply;
};

constexpr int kEditTop = 293;
constexpr int kButtonRowTop = 319;
constexpr int kSmallButton = 25;
constexpr int kRowHeight = 22;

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
    return {made[0], made[1], made[2]};
}

// Disabled controls of the sort mode show the button face; enabled ones the window colour.
void paintSortModeBackground(QWidget* widget, bool sortMode)
{
    QPalette palette = widget->palette();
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

} // namespace

TForm2::TForm2(TAppWindow* owner, TDM& dm, QString configPath)
    : QDialog(owner->widget()), m_owner(owner), m_dm(dm), m_configPath(std::move(configPath))
{
    setWindowTitle(QStringLiteral("青禾通讯录选项设置"));
    setFont(resizedFont(owner->widget()->font(), 13, false));
    setFixedSize(586, 449);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 8, 570, 385);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("字段设置"));
    PageControl1->addTab(TabSheet2, QStringLiteral("其它设置"));
    buildFieldsPage();
    buildOtherPage();

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(8, 403, 570, 2);
    Button1 = addButton(this, QStringLiteral("关 闭"), QRect(256, 416, 75, 25));

    connectHandlers();
    guarded([this] { FormCreate(); });
}

TForm2::~TForm2() = default;

void TForm2::buildFieldsPage()
{
    QWidget* page = TabSheet1;
    const Column categories{8, 186};
    const Column fields{185, 362};
    const Column friendTypes{376, 553};
    addColumn(page, categories, QStringLiteral("资料分类"));
    addColumn(page, fields, QStringLiteral("类别字段"));
    addColumn(page, friendTypes, QStringLiteral("联系人分类设置"));

    SortFieldBtn = addButton(page, QStringLiteral("排序"), QRect(fields.left + 6, 13, 33, 19));
    CancelSortBtn =
        addButton(page, QStringLiteral("取消"), QRect(fields.right - 6 - 33, 13, 33, 19));
    CancelSortBtn->hide();
    // The header buttons are small: text one size smaller leaves room inside their frames.
    for (QPushButton* button : {SortFieldBtn, CancelSortBtn})
        button->setFont(resizedFont(page->font(), 12, false));

    ListBox1 = new DropTargetListBox(page);
    addListBox(ListBox1, QRect(categories.x(), 45, categories.width(), 241));
    Edit1 = addEdit(page, QRect(categories.x(), kEditTop, categories.width(), kRowHeight));
    const ColumnButtons buttons1 = addColumnButtons(page, categories);
    Add1 = buttons1.add;
    Delete1 = buttons1.remove;
    Apply1 = buttons1.apply;

    ListBox2 = new ClickListBox(page);
    addListBox(ListBox2, QRect(fields.x(), 45, fields.width(), 217));
    // Fields are dragged onto an information category; the drag never moves the item itself.
    ListBox2->setDragEnabled(true);
    ListBox2->setDragDropMode(QAbstractItemView::DragOnly);
    ListBox2->setDefaultDropAction(Qt::CopyAction);
    QStringList kindTexts;
    for (const FieldKind& kind : kFieldKinds)
        kindTexts << kind.text;
    TypeCb = addDropDown(page, QRect(fields.x(), 266, 97, kRowHeight), kindTexts);
    TypeCb->setToolTip(QStringLiteral("字段类型"));
    TypeCb->setCurrentIndex(kTextKind);
    SizeEd = addEdit(page, QRect(fields.x() + fields.width() - 57, 266, 57, kRowHeight));
    SizeEd->setToolTip(QStringLiteral("字段大小"));
    SizeEd->setInputMethodHints(Qt::ImhDigitsOnly);
    SizeEd->setText(QStringLiteral("15"));
    SizeEd->installEventFilter(this);
    Edit2 = addEdit(page, QRect(fields.x(), kEditTop, fields.width(), kRowHeight));
    const ColumnButtons buttons2 = addColumnButtons(page, fields);
    Add2 = buttons2.add;
    Delete2 = buttons2.remove;
    Apply2 = buttons2.apply;
    const int moveLeft = fields.x() + fields.width() - 2 * 36 - 2;
    MoveUpBtn = addButton(page, QStringLiteral("上移"), QRect(moveLeft, kButtonRowTop, 36, 25));
    MoveDownBtn =
        addButton(page, QStringLiteral("下移"), QRect(moveLeft + 38, kButtonRowTop, 36, 25));
    enableAll({MoveUpBtn, MoveDownBtn}, false);

    ListBox3 = new ClickListBox(page);
    addListBox(ListBox3, QRect(friendTypes.x(), 45, friendTypes.width(), 241));
    Edit3 = addEdit(page, QRect(friendTypes.x(), kEditTop, friendTypes.width(), kRowHeight));
    const ColumnButtons buttons3 = addColumnButtons(page, friendTypes);
    Add3 = buttons3.add;
    Delete3 = buttons3.remove;
    Apply3 = buttons3.apply;
}

void TForm2::buildOtherPage()
{
    QWidget* page = TabSheet2;
    const Column login{9, 186};
    addColumn(page, login, QStringLiteral("登录修改"));
    addColumn(page, kSearchColumn, QStringLiteral("搜索条件修改"));
    const std::array<int, 4> rowTops = {91, 131, 171, 211};
    const QFont labelFont = resizedFont(page->font(), 13, false);
    // Labels sit level with the middle of their row's box.
    const auto labelAt = [&](const QString& text, int x, int rowTop) {
        QLabel* label = addLabel(page, text, QPoint(x, rowTop), labelFont, Qt::white);
        label->move(x, rowTop + (kRowHeight - label->height()) / 2);
        return label;
    };

    // The login edits start after the widest of their labels, with the style's spacing.
    const int labelGap = page->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    int loginEditLeft = 0;
    const std::array<QString, 3> loginLabels = {QStringLiteral("用户名:"), QStringLiteral("密码:"),
                                                QStringLiteral("密码确认:")};
    for (std::size_t row = 0; row < loginLabels.size(); ++row) {
        const QLabel* label = labelAt(loginLabels[row], login.x(), rowTops[row]);
        loginEditLeft = std::max(loginEditLeft, label->x() + label->width() + labelGap);
    }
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

    const QStringList links = {QStringLiteral("AND"), QStringLiteral("OR")};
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
    std::tie(ConditionCb1, ConditionCb2, ConditionCb3, ConditionCb4) =
        std::tuple(conditions[0], conditions[1], conditions[2], conditions[3]);
    std::tie(AndOr1, AndOr2, AndOr3, AndOr4) =
        std::tuple(connectives[0], connectives[1], connectives[2], connectives[3]);
    ModifySearchBtn = addButton(page, QStringLiteral("修 改"), QRect(347, 272, 73, 25));
}

template <typename Sender, typename Signal>
void TForm2::wire(Sender* sender, Signal signal, void (TForm2::*handler)())
{
    connect(sender, signal, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TForm2::connectHandlers()
{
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
    wire(TypeCb, &QComboBox::activated, &TForm2::TypeCbChange);
    wire(SizeEd, &QLineEdit::textChanged, &TForm2::SizeEdChange);
    wire(SortFieldBtn, &QPushButton::clicked, &TForm2::SortFieldBtnClick);
    wire(CancelSortBtn, &QPushButton::clicked, &TForm2::CancelSortBtnClick);
    wire(MoveUpBtn, &QPushButton::clicked, &TForm2::MoveUpBtnClick);
    wire(MoveDownBtn, &QPushButton::clicked, &TForm2::MoveDownBtnClick);
    wire(Button1, &QPushButton::clicked, &TForm2::Button1Click);
    wire(ModifyUserMsgBtn, &QPushButton::clicked, &TForm2::ModifyUserMsgBtnClick);
    wire(ModifySearchBtn, &QPushButton::clicked, &TForm2::ModifySearchBtnClick);

    // A field renamed or deleted on "字段设置" must not stay on offer as a search condition.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheet2)
            guarded([this] { fillConditionLists(); });
    });
    ListBox1->OnClick = [this] { guarded([this] { ListBox1Click(); }); };
    ListBox2->OnClick = [this] { guarded([this] { ListBox2Click(); }); };
    ListBox3->OnClick = [this] { guarded([this] { ListBox3Click(); }); };
    ListBox1->OnDragOver = [this](QObject* source, QPoint pos) {
        bool accepted = false;
        guarded([&] { accepted = ListBox1DragOver(source, pos); });
        return accepted;
    };
    ListBox1->OnDragDrop = [this](QObject* source, QPoint pos) {
        guarded([&] { ListBox1DragDrop(source, pos); });
    };
}

void TForm2::FormCreate()
{
    QStringList friendTypes;
    m_dm.GetFriendTypeList(&friendTypes);
    fillList(ListBox3, friendTypes);
    QStringList msgTypes;
    m_dm.GetMsgTypeList(&msgTypes);
    fillList(ListBox1, msgTypes);
    // The control-state rule is left to the click actions: with no information category
    // the column buttons keep their initial disabled state.
    if (ListBox1->count() > 0) {
        selectRow(ListBox1, 0);
        ListBox1Click();
    }
    if (ListBox3->count() > 0) {
        selectRow(ListBox3, 0);
        ListBox3Click();
    }

    UserName->setText(m_owner->currentUserName());
    fillConditionLists();
    readSearchConditions();
}

std::array<QComboBox*, 4> TForm2::conditionLists() const
{
    return {ConditionCb1, ConditionCb2, ConditionCb3, ConditionCb4};
}

std::array<QComboBox*, 4> TForm2::linkLists() const
{
    return {AndOr1, AndOr2, AndOr3, AndOr4};
}

void TForm2::fillConditionLists()
{
    QStringList fields;
    m_dm.GetFieldList(&fields);
    for (QComboBox* list : conditionLists()) {
        const QString chosen = list->currentIndex() < 0 ? QString() : list->currentText();
        list->clear();
        for (const QString& field : fields) {
            list->addItem(field);
            list->setItemData(list->count() - 1, field, Qt::ToolTipRole);
        }
        fitPopupWidth(list, kSearchColumn.right - kColumnMargin - list->x());
        selectMatching(list, chosen);
    }
}

void TForm2::readSearchConditions()
{
    const TIniFile ini(m_configPath);
    const auto conditions = conditionLists();
    const auto links = linkLists();
    for (std::size_t n = 0; n < conditions.size(); ++n) {
        const QString key = QStringLiteral("条件%1").arg(n + 1);
        selectMatching(conditions[n], ini.ReadString(kSearchSection, key, QString()));
    }
    for (std::size_t n = 0; n < links.size(); ++n) {
        const QString key = QStringLiteral("link%1").arg(n + 1);
        selectMatching(links[n], ini.ReadString(kSearchSection, key, QStringLiteral("AND")));
    }
}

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
    ListBox2Click();
    UpdateControlState();
}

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
    enableAll({Add2, Apply2}, false);
    Delete2->setEnabled(!m_sortMode);
    enableAll({MoveUpBtn, MoveDownBtn}, m_sortMode);
    disableActionsWithoutSelection();
}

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

void TForm2::disableActionsWithoutSelection()
{
    if (!ListBox1->selectedItem()) {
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

void TForm2::UpdateControlState()
{
    if (ListBox1->count() == 0) {
        enableAll({Add1, Delete1, Apply1, Add2, Delete2, Apply2}, false);
    } else {
        if (!ListBox1->selectedItem()) {
            selectRow(ListBox1, 0);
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
    return MsgBox::show(this, question, QStringLiteral("询问"), MsgBox::Icon::Question,
                        MsgBox::Buttons::OkCancel) == MsgBox::Answer::Ok;
}

void TForm2::refuse(const QString& text)
{
    MsgBox::show(this, text, QStringLiteral("操作取消"), MsgBox::Icon::Error);
}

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
    if (name.isEmpty() || !category || warnedOfName(this, store::categoryNameProblem(name)) ||
        refuseDuplicate(list, name))
        return;
    if ((m_dm.*rename)(category->text(), name))
        category->setText(name);
    UpdateControlState();
}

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

std::pair<int, int> TForm2::requestedFieldType() const
{
    const int position = TypeCb->currentIndex();
    if (position < 0)
        return {0, 0};
    if (position != kTextKind)
        return {kFieldKinds.at(position).code, 0};
    bool valid = false;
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

bool TForm2::SizeEdKeyPress(QChar key) const
{
    return (key >= u'0' && key <= u'9') || key == u'\b';
}

void TForm2::SizeEdChange()
{
    Apply2->setEnabled(!SizeEd->text().isEmpty());
    disableActionsWithoutSelection();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SizeEd && event->type() == QEvent::KeyPress) {
        // Only characters count: editing keys and shortcuts such as paste still work.
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (!typed.isEmpty() && typed.at(0).isPrint() && !SizeEdKeyPress(typed.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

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
    if (ListBox2->count() > 0)
        m_dm.SaveFieldOrder(itemTexts(ListBox2));
    CancelSortBtnClick();
}

void TForm2::CancelSortBtnClick()
{
    setSortMode(false);
    if (ListBox1->count() > 0)
        ListBox1Click();
}

void TForm2::moveSelectedField(int step)
{
    if (!ListBox2->selectedItem())
        return;
    const int row = ListBox2->currentRow();
    const int target = row + step;
    if (target < 0 || target >= ListBox2->count())
        return;
    const QSignalBlocker quiet(ListBox2);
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
    if (!target || ListBox1->row(target) == ListBox1->currentRow())
        return;
    if (!m_dm.MoveFieldToMsgType(field->text(), target->text()))
        return;
    removeSelectedItem(fields);
    UpdateControlState();
}

void TForm2::Button1Click()
{
    close();
}

void TForm2::ModifyUserMsgBtnClick()
{
    const auto warn = [this](const QString& text) {
        MsgBox::show(this, text, QStringLiteral("警告"), MsgBox::Icon::Warning);
    };
    if (UserPass->text() != UserPassSure->text()) {
        warn(QStringLiteral("密码和密码确认不同，请重新输入"));
        return;
    }
    const QString name = UserName->text();
    if (name.isEmpty()) {
        warn(QStringLiteral("用户名不能为空"));
        return;
    }
    if (!m_dm.ModifyUser(m_owner->currentUserName(), name, UserPass->text()))
        return;
    m_owner->setCurrentUserName(name);
    MsgBox::show(this, QStringLiteral("登录信息修改成功"), QStringLiteral("完成"),
                 MsgBox::Icon::Information);
}

void TForm2::ModifySearchBtnClick()
{
    TIniFile ini(m_configPath);
    const auto conditions = conditionLists();
    const auto links = linkLists();
    for (std::size_t n = 0; n < conditions.size(); ++n)
        ini.WriteString(kSearchSection, QStringLiteral("条件%1").arg(n + 1),
                        conditions[n]->currentText());
    for (std::size_t n = 0; n < links.size(); ++n)
        ini.WriteString(kSearchSection, QStringLiteral("link%1").arg(n + 1),
                        links[n]->currentText());
    MsgBox::show(this, QStringLiteral("搜索条件修改成功"), QStringLiteral("完成"),
                 MsgBox::Icon::Information);
}
