/*
 * Works through the options dialog as a user would, with clicks, keys and drops, and compares
 * three things after each step: the widgets, the database and the message boxes. The dialog's own
 * questions and warnings are collected in `boxes`, while failures the store reports arrive in
 * `reports`, so a test can tell which of the two refused. Data is usually stored first, because
 * the dialog reads it on opening; open() then makes the form. Entries put in `answers` decide how
 * the next questions are answered. Tests that need a real message box switch the recording off and
 * arrange the answer before the click that shows it.
 */
#include "DialogFixture.h"
#include "DropTargetListBox.h"
#include "IniFile.h"
#include "ShownMessageBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using OptionSetupTest = DialogFixture;

namespace {

// These texts are compared whole, line breaks included, so a change of wording in the dialog has
// to be repeated here.
const QString kExists = QStringLiteral("已存在此分类");
const QString kMsgTypeInUse =
    QStringLiteral("不能删除此分类！\n\n注意：只有当没有类别字段归于此类时才能成功删除.");
const QString kFriendTypeInUse =
    QStringLiteral("不能删除此分类！\n\n注意：只有当没有联系人归于此类时才能成功删除.");
const QString kNoMsgType =
    QStringLiteral("请先输入至少一个\"资料分类\"的类别方可加入新\"类别字段\"");
// Caption of the boxes that show an error met while working, as opposed to the dialog's own
// warnings, which use 警告.
const QString kStandardErrorCaption = QStringLiteral("青禾通讯录");

// The result is in viewport coordinates, which is what the click helpers and the drag handlers
// take.
QPoint centreOfRow(const QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

// A point 3 pixels above the viewport's lower edge. It is empty only as long as the rows do not
// fill the list, so tests using it keep their lists short.
QPoint belowLastItem(const QListWidget* list)
{
    return {10, list->viewport()->height() - 3};
}

// A press and release of the left button at pos in the list, as a user clicks.
void clickList(QListWidget* list, QPoint pos)
{
    // Item views receive mouse events through their viewport; the list widget itself would not
    // turn the position into a row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
}

// A click on the tab's title.
void showTab(TForm2& form, int index)
{
    QTabBar* bar = form.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    // A failed assertion in a helper returns from the helper only, and the calling test goes on.
    ASSERT_EQ(form.PageControl1->currentIndex(), index);
}

// Opens the box's list with a click and clicks the row, as a user chooses.
void chooseFromList(QComboBox* box, int row)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* view = box->view();
    // The popup is a window of its own and may appear after the click has returned, so its
    // visibility is waited for here and again when it closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->window()->isVisible(); }));
    const QModelIndex item = view->model()->index(row, 0);
    // A row outside the visible part has a rectangle outside the viewport, so it is scrolled into
    // view before its centre is taken.
    view->scrollTo(item);
    const QPoint at = view->visualRect(item).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->window()->isVisible(); }));
    ASSERT_EQ(box->currentIndex(), row);
}

void clickButton(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Chooses the row-th kind with the keyboard, as a user does; the box reports it activated.
void chooseKind(QComboBox* kinds, int row)
{
    // Home and `row` times Down: row 4 is reached through 1, 2 and 3, each of which is activated
    // on the way. setCurrentIndex() would not emit the activated signal at all.
    kinds->setFocus();
    QTest::keyClick(kinds, Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(kinds, Qt::Key_Down);
}

// Replaces the edit's text with keys; Chinese characters arrive as typed text.
void retype(QLineEdit* edit, const QString& text)
{
    // The first typed character replaces the selected text. An empty `text` would therefore leave
    // the old content standing.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Replaces the size with keys: the whole text selected from its end, then the digits typed.
void retypeSize(QLineEdit* size, const QString& digits)
{
    QTest::keyClick(size, Qt::Key_End);
    QTest::keyClick(size, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(size, digits);
}

// Answers the next real message box with a mouse click on its button of that caption, and
// keeps the box's caption and text in `shown`.
void answerNextBox(const QString& button, QString& shown)
{
    // Runs only when the box appears, after this function has returned. The caption is copied for
    // that reason, while `shown` has to live in the caller until then.
    whenMessageBoxShows([button, &shown](QMessageBox& box) {
        shown = box.windowTitle() + u'|' + box.text();
        for (QAbstractButton* choice : box.buttons())
            if (choice->text() == button)
                QTest::mouseClick(choice, Qt::LeftButton);
        // A box without the wanted button would keep the test waiting in its modal loop, so it is
        // recorded as a failure and closed.
        if (box.isVisible()) {
            ADD_FAILURE() << "no button " << button.toStdString();
            box.reject();
        }
    });
}

} // namespace

TEST_F(OptionSetupTest, clickBelowTheLastItem_leavesNothingChosenAndNothingToActOn)
{
    addCategoriesWithFields({{QStringLiteral("一"), {QStringLiteral("甲"), QStringLiteral("乙")}},
                             {QStringLiteral("二"), {}}});
    ASSERT_TRUE(dm.AddFriendType(QStringLiteral("同学")));
    TForm2& form = open();

    // The dialog opens with the first items chosen, so these clicks have a selection to take away.
    clickList(form.ListBox1, belowLastItem(form.ListBox1));
    clickList(form.ListBox2, belowLastItem(form.ListBox2));
    clickList(form.ListBox3, belowLastItem(form.ListBox3));
    for (const QListWidget* list :
         {static_cast<QListWidget*>(form.ListBox1), static_cast<QListWidget*>(form.ListBox2),
          static_cast<QListWidget*>(form.ListBox3)})
        EXPECT_TRUE(list->selectedItems().isEmpty());
    // Typing offers "+" for the category lists only; a field needs a chosen category.
    retype(form.Edit1, QStringLiteral("三"));
    retype(form.Edit2, QStringLiteral("丙"));
    retype(form.Edit3, QStringLiteral("同事"));
    // Another kind normally offers "*" for the chosen field; with no field chosen it must not.
    form.TypeCb->setFocus();
    QTest::keyClick(form.TypeCb, Qt::Key_Down);
    // "+" for a field is among them, since a new field is stored under the chosen category.
    const std::initializer_list<QPushButton*> needAChoice = {
        form.Delete1, form.Apply1, form.Add2, form.Delete2, form.Apply2, form.Delete3, form.Apply3};
    for (QPushButton* button : needAChoice) {
        EXPECT_FALSE(button->isEnabled()) << button->toolTip().toStdString();
        // The disabled buttons are clicked too, so that the unchanged store and the empty `boxes`
        // below mean something.
        clickButton(button);
    }
    EXPECT_TRUE(form.Add1->isEnabled());
    EXPECT_TRUE(form.Add3->isEnabled());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(storedFields(QStringLiteral("一")),
              (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    QStringList msgTypes;
    dm.GetMsgTypeList(&msgTypes);
    EXPECT_EQ(msgTypes, (QStringList{QStringLiteral("一"), QStringLiteral("二")}));

    // A click on an item chooses it again, and "-" asks about that one by name.
    clickList(form.ListBox2, centreOfRow(form.ListBox2, 1));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("乙"));
    ASSERT_TRUE(form.Delete2->isEnabled());
    answers = {MsgBox::Answer::Cancel};
    clickButton(form.Delete2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("确定删除类别字段“乙”吗？\n\n每个联系人的这项资料都将一并删除。"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("询问"));
    EXPECT_EQ(boxes[0].buttons, MsgBox::Buttons::OkCancel);
    // The question was answered with Cancel, so both fields remain.
    EXPECT_EQ(storedFields(QStringLiteral("一")).size(), 2);

    // Ctrl+click takes the highlight off the chosen item too.
    clickList(form.ListBox3, centreOfRow(form.ListBox3, 0));
    EXPECT_TRUE(form.Delete3->isEnabled());
    QTest::mouseClick(form.ListBox3->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      centreOfRow(form.ListBox3, 0));
    EXPECT_FALSE(form.Delete3->isEnabled());
}

TEST_F(OptionSetupTest, clickOnTheChosenItem_showsItAgain)
{
    addCategoriesWithFields(
        {{QStringLiteral("一"), {QStringLiteral("甲")}}, {QStringLiteral("二"), {}}});
    // Stored with kind 3 and no size, which the dialog shows as 数字型 with the size box hidden. It
    // gives the test a second field that differs from the first in kind.
    ASSERT_TRUE(dm.AddField(QStringLiteral("乙"), QStringLiteral("一"), 3, 0));
    ASSERT_TRUE(dm.AddFriendType(QStringLiteral("同学")));
    TForm2& form = open();
    ASSERT_EQ(selected(form.ListBox2), QStringLiteral("甲"));

    // Stale name and kind typed over the chosen field go when it is clicked again.
    retype(form.Edit2, QStringLiteral("改名"));
    form.TypeCb->setFocus();
    QTest::keyClick(form.TypeCb, Qt::Key_Down);
    // Makes sure the box really is out of date; otherwise the click below would have nothing to
    // put right.
    ASSERT_EQ(form.TypeCb->currentText(), QStringLiteral("数字型"));
    clickList(form.ListBox2, centreOfRow(form.ListBox2, 0));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("甲"));
    EXPECT_EQ(form.TypeCb->currentText(), QStringLiteral("文本型"));
    EXPECT_EQ(form.SizeEd->text(), QStringLiteral("15"));
    // Once name, kind and size match the stored field again, there is nothing to apply.
    EXPECT_FALSE(form.Apply2->isEnabled());

    // A double click shows the field once more and changes nothing.
    QTest::mouseDClick(form.ListBox2->viewport(), Qt::LeftButton, Qt::NoModifier,
                       centreOfRow(form.ListBox2, 1));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("乙"));
    EXPECT_EQ(form.TypeCb->currentText(), QStringLiteral("数字型"));
    EXPECT_TRUE(form.SizeEd->isHidden());

    // The chosen category clicked again shows its fields from the first one.
    retype(form.Edit1, QStringLiteral("旧名"));
    // The double click left 乙 chosen, so finding 甲 afterwards shows that the field list was filled
    // again and not merely left alone.
    clickList(form.ListBox1, centreOfRow(form.ListBox1, 0));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("一"));
    EXPECT_EQ(selected(form.ListBox2), QStringLiteral("甲"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("甲"));
    EXPECT_FALSE(form.Apply1->isEnabled());

    retype(form.Edit3, QStringLiteral("同事"));
    clickList(form.ListBox3, centreOfRow(form.ListBox3, 0));
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("同学"));
    // The box shows the stored name again, so it offers neither adding nor renaming.
    EXPECT_FALSE(form.Add3->isEnabled());
    EXPECT_FALSE(form.Apply3->isEnabled());

    // Keys that move the choice run the click action as well.
    QTest::keyClick(form.ListBox2, Qt::Key_Down);
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("乙"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OptionSetupTest, noInformationCategory_buttonsStayDisabledAndAddingAFieldWarns)
{
    TForm2& form = open();
    EXPECT_EQ(form.ListBox1->count(), 0);
    EXPECT_EQ(form.ListBox2->count(), 0);
    for (QPushButton* button : {form.Add1, form.Delete1, form.Apply1, form.Add2, form.Delete2,
                                form.Apply2, form.Add3, form.Delete3, form.Apply3})
        EXPECT_FALSE(button->isEnabled()) << button->toolTip().toStdString();
    // Sorting needs no chosen item and stays available even in an empty book.
    EXPECT_TRUE(form.SortFieldBtn->isEnabled());
    EXPECT_TRUE(form.CancelSortBtn->isHidden());
    EXPECT_EQ(form.TypeCb->currentText(), QStringLiteral("文本型"));
    EXPECT_EQ(form.SizeEd->text(), QStringLiteral("15"));

    // With no category at all, typing a name enables "+", so that the click can explain what is
    // missing. When categories exist but none is chosen, the button stays disabled instead.
    form.Edit2->setText(QStringLiteral("电话"));
    ASSERT_TRUE(form.Add2->isEnabled());
    EXPECT_FALSE(form.Delete2->isEnabled());
    form.Add2->click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kNoMsgType);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(boxes[0].icon, MsgBox::Icon::Error);
    // The owner matters because it ties the box to the dialog and not to the main window.
    EXPECT_EQ(boxes[0].owner, &form);
    // The table is read past the dialog's own classes, which shows that no field row was written.
    EXPECT_TRUE(sideQuery(QStringLiteral("SELECT 字段名 FROM 资料分类对照表")).isEmpty());
}

TEST_F(OptionSetupTest, namesDifferingOnlyInLatinCaseAreRefused)
{
    ASSERT_TRUE(dm.AddMsgType(QStringLiteral("Work")));
    ASSERT_TRUE(dm.AddFriendType(QStringLiteral("Family")));
    TForm2& form = open();

    struct Attempt
    {
        QLineEdit* edit;
        QPushButton* button;
        QString name;
    };
    // Renaming an item to its own name, or to that name in other case, is refused like a
    // duplicate: the chosen item is not left out of the comparison.
    const Attempt refused[] = {
        {form.Edit1, form.Add1, QStringLiteral("wORK")},
        {form.Edit1, form.Apply1, QStringLiteral("Work")}, // its own name
        {form.Edit1, form.Apply1, QStringLiteral("work")},
        {form.Edit3, form.Add3, QStringLiteral("FAMILY")},
        {form.Edit3, form.Apply3, QStringLiteral("Family")},
    };
    for (const Attempt& attempt : refused) {
        // Each attempt has to give exactly one box of its own, so those of the previous one are
        // dropped first.
        boxes.clear();
        attempt.edit->setText(attempt.name);
        attempt.button->click();
        ASSERT_EQ(boxes.size(), 1u) << attempt.name.toStdString();
        EXPECT_EQ(boxes[0].text, kExists);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("警告"));
        EXPECT_EQ(boxes[0].icon, MsgBox::Icon::Warning);
    }
    EXPECT_EQ(texts(form.ListBox1), QStringList{QStringLiteral("Work")});
    EXPECT_EQ(texts(form.ListBox3), QStringList{QStringLiteral("Family")});

    // Letters other than Latin ones are compared exactly.
    boxes.clear();
    form.Edit3->setText(QStringLiteral("Ä"));
    form.Add3->click();
    form.Edit3->setText(QStringLiteral("ä"));
    form.Add3->click();
    EXPECT_TRUE(boxes.empty());
    // Family, Ä and ä: the last two count as different names.
    EXPECT_EQ(texts(form.ListBox3).size(), 3);
}

TEST_F(OptionSetupTest, namesTheStoreWouldRefuseAreWarnedOfByTheirRuleAndNotStored)
{
    ASSERT_TRUE(dm.AddMsgType(QStringLiteral("基本")));
    TForm2& form = open();
    // Each row breaks one rule: a comma, a leading blank, a trailing full-width blank (U+3000), a
    // trailing blank, and a name that is itself reserved. The rule column is a word the warning
    // has to contain.
    const struct
    {
        QLineEdit* edit;
        QPushButton* button;
        QString name;
        QString rule; // what the warning names
    } attempts[] = {
        {form.Edit3, form.Add3, QStringLiteral("家,人"), QStringLiteral("逗号")},
        {form.Edit1, form.Add1, QStringLiteral(" 工作"), QStringLiteral("空白")},
        {form.Edit1, form.Apply1, QStringLiteral("工作\u3000"), QStringLiteral("全角空格")},
        {form.Edit2, form.Add2, QStringLiteral("电话 "), QStringLiteral("空白")},
        {form.Edit2, form.Add2, QStringLiteral("tem9_23_57"), QStringLiteral("tem9_23_57")},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name.toStdString());
        boxes.clear();
        attempt.edit->clear();
        for (const QChar c : attempt.name) // keyClicks knows ASCII keys only
            QTest::sendKeyEvent(QTest::Click, attempt.edit, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        // The button is enabled for these names, so the refusal comes from the check made on the
        // click.
        ASSERT_TRUE(attempt.button->isEnabled());
        QTest::mouseClick(attempt.button, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("警告"));
        EXPECT_TRUE(boxes[0].text.contains(attempt.rule)) << boxes[0].text.toStdString();
    }
    // The store reported nothing, so the dialog stopped these names before passing them on.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(texts(form.ListBox1), QStringList{QStringLiteral("基本")});
    EXPECT_EQ(form.ListBox2->count() + form.ListBox3->count(), 0);
    EXPECT_TRUE(storedFields().isEmpty());
}

TEST_F(OptionSetupTest, categoriesAreAddedAndRenamedInListAndStore)
{
    ASSERT_TRUE(dm.AddMsgType(QStringLiteral("工作")));
    TForm2& form = open();

    form.Edit1->setText(QStringLiteral("家庭"));
    form.Add1->click();
    EXPECT_EQ(texts(form.ListBox1), (QStringList{QStringLiteral("工作"), QStringLiteral("家庭")}));
    // Adding does not move the choice when there is one; the new category goes to the end, and
    // both buttons wait for the next edit.
    EXPECT_EQ(selected(form.ListBox1), QStringLiteral("工作"));
    EXPECT_FALSE(form.Add1->isEnabled());
    EXPECT_FALSE(form.Apply1->isEnabled());

    form.Edit1->setText(QStringLiteral("公司"));
    // Renames the chosen 工作 in place: 公司 takes position 0 and 家庭 stays behind it.
    form.Apply1->click();
    QStringList stored;
    dm.GetMsgTypeList(&stored);
    EXPECT_EQ(stored, (QStringList{QStringLiteral("公司"), QStringLiteral("家庭")}));
    // The list is compared with what the store returned, so order and spelling must agree in both.
    EXPECT_EQ(texts(form.ListBox1), stored);

    // The first contact category becomes the selection once it is added.
    form.Edit3->setText(QStringLiteral("朋友"));
    form.Add3->click();
    EXPECT_EQ(selected(form.ListBox3), QStringLiteral("朋友"));
    EXPECT_TRUE(form.Delete3->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OptionSetupTest, categoryInUseIsNotDeleted_storeBoxThenRefusal)
{
    addCategoriesWithFields({{QStringLiteral("基本"), {QStringLiteral("电话")}}});
    ASSERT_TRUE(dm.AddFriendType(QStringLiteral("家人")));
    // Puts one contact into category 1, which is 家人, the only contact category; from then on it
    // counts as in use.
    sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID) VALUES (1)"));
    TForm2& form = open();

    // One click leads to three messages: the dialog's question, the store's report in `reports`,
    // and then the dialog's refusal. Only the first and last go to `boxes`.
    form.Delete1->click();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].caption, QStringLiteral("操作失败"));
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("删除分类失败，原因：")))
        << reports[0].text.toStdString();
    ASSERT_EQ(boxTexts(),
              (QStringList{QStringLiteral("确定删除资料分类“基本”吗？"), kMsgTypeInUse}));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("询问"));
    EXPECT_EQ(boxes[0].buttons, MsgBox::Buttons::OkCancel);
    EXPECT_EQ(boxes[1].caption, QStringLiteral("操作取消"));
    EXPECT_EQ(boxes[1].icon, MsgBox::Icon::Error);
    EXPECT_EQ(texts(form.ListBox1), QStringList{QStringLiteral("基本")});
    EXPECT_EQ(texts(form.ListBox2), QStringList{QStringLiteral("电话")});

    // A contact category in use fails silently in the store: only the dialog's refusal.
    boxes.clear();
    form.Delete3->click();
    EXPECT_EQ(boxTexts(),
              (QStringList{QStringLiteral("确定删除联系人分类“家人”吗？"), kFriendTypeInUse}));
    // Still the single report from the first half, as `reports` was not cleared; the store added
    // none for the contact category.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(texts(form.ListBox3), QStringList{QStringLiteral("家人")});
}

TEST_F(OptionSetupTest, deletingTheLastItemSelectsTheNewLastAndTheOnlyItemEmptiesTheList)
{
    for (const char* name : {"甲", "乙", "丙"})
        ASSERT_TRUE(dm.AddMsgType(QString::fromUtf8(name)));
    for (const char* name : {"同学", "同事"})
        ASSERT_TRUE(dm.AddFriendType(QString::fromUtf8(name)));
    TForm2& form = open();

    // The last of three is chosen, so deleting it leaves no item at its position and the choice
    // has to move up to 乙.
    clickList(form.ListBox1, centreOfRow(form.ListBox1, 2));
    // Only one answer is prepared. The first click uses it up and deletes nothing; the second gets
    // the fixture's usual answer, which lets the deletion go through.
    answers = {MsgBox::Answer::Cancel};
    clickButton(form.Delete1);
    EXPECT_EQ(form.ListBox1->count(), 3);
    clickButton(form.Delete1);
    EXPECT_EQ(texts(form.ListBox1), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_EQ(selected(form.ListBox1), QStringLiteral("乙"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("乙"));
    EXPECT_TRUE(form.Delete1->isEnabled());

    // After a contact category goes, its edit box keeps the deleted name.
    clickButton(form.Delete3);
    EXPECT_EQ(texts(form.ListBox3), QStringList{QStringLiteral("同事")});
    EXPECT_EQ(selected(form.ListBox3), QStringLiteral("同事"));
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("同学"));
    // The edit box still says 同学, yet 同事 is deleted: the button acts on the chosen item, not on
    // the typed text.
    clickButton(form.Delete3);
    EXPECT_EQ(form.ListBox3->count(), 0);
    // Nothing is left to choose, so even "+" is off until another name is typed.
    for (QPushButton* button : {form.Add3, form.Delete3, form.Apply3})
        EXPECT_FALSE(button->isEnabled());
    QStringList stored;
    dm.GetFriendTypeList(&stored);
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(OptionSetupTest, fieldsAreAddedModifiedAndDeletedWithTheirKinds)
{
    // 基本 comes first and is chosen on opening. It has no fields, while 电话 belongs to the other
    // category.
    addCategoriesWithFields(
        {{QStringLiteral("基本"), {}}, {QStringLiteral("工作"), {QStringLiteral("电话")}}});
    TForm2& form = open();

    // Only the category's own fields are checked; the store refuses a name used elsewhere.
    form.Edit2->setText(QStringLiteral("电话"));
    clickButton(form.Add2);
    // The refusal arrives as a report from the store, and the list must not show a field that was
    // never made.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("增加新字段失败，原因：")));
    EXPECT_EQ(form.ListBox2->count(), 0);
    reports.clear();

    form.Edit2->setText(QStringLiteral("生日"));
    // Entry 4 of the kinds is stored as kind 11; below, entry 0 is stored as kind 24 together with
    // its size.
    chooseKind(form.TypeCb, 4);
    clickButton(form.Add2);
    EXPECT_EQ(texts(form.ListBox2), QStringList{QStringLiteral("生日")});
    int size = -1;
    EXPECT_EQ(dm.GetFieldDef(QStringLiteral("生日"), size), 11);

    clickList(form.ListBox2, centreOfRow(form.ListBox2, 0));
    // Name, kind and size change together and are stored with one click on "*", which has to keep
    // the field in its place in the list.
    form.Edit2->setText(QStringLiteral("备注"));
    chooseKind(form.TypeCb, 0);
    form.SizeEd->setText(QStringLiteral("40"));
    clickButton(form.Apply2);
    EXPECT_EQ(texts(form.ListBox2), QStringList{QStringLiteral("备注")});
    EXPECT_EQ(dm.GetFieldDef(QStringLiteral("备注"), size), 24);
    EXPECT_EQ(size, 40);
    // The wait pointer shown during the change is an application-wide override, so one left behind
    // would stay over all windows.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    clickButton(form.Delete2);
    EXPECT_EQ(form.ListBox2->count(), 0);
    // Only the field of the other category remains; deleting by name did not touch it.
    EXPECT_EQ(storedFields(), QStringList{QStringLiteral("电话")});
    EXPECT_FALSE(form.Delete2->isEnabled());
    EXPECT_TRUE(reports.empty());
}

TEST_F(OptionSetupTest, retypeToAShorterTextAsksFirstNamingWhatItCuts)
{
    addCategoriesWithFields({{QStringLiteral("基本"), {}}});
    ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), 24, 20));
    // Sizes count characters, not units: six of these make 12 units but 6 characters, five make 10
    // units and exactly 5 characters.
    const QString rare = QStringLiteral("𠀀"); // one character, two UTF-16 units
    // Against a limit of 5 characters these have 2, 10, 6 and 5, so the second and third would be
    // cut and the other two fit.
    const QStringList names = {QStringLiteral("张三"), QStringLiteral("欧阳娜娜欧阳娜娜欧阳"),
                               rare.repeated(6), rare.repeated(5)};
    for (const QString& name : names)
        sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名) VALUES (0, ?)"), {name});
    const auto storedNames = [this] {
        // Ordered by ID, so the rows come back in the order they were inserted and can be compared
        // with `names` directly.
        return sideQuery(QStringLiteral("SELECT 姓名 FROM 通讯录表 ORDER BY 联系人ID"));
    };
    const auto backups = [this] {
        return QDir(dm.backupFolder()).entryList({QStringLiteral("*.mdb")}, QDir::Files).size();
    };
    int size = 0;
    TForm2& form = open();

    // A longer text cuts nothing and asks nothing.
    retypeSize(form.SizeEd, QStringLiteral("30"));
    clickButton(form.Apply2);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dm.GetFieldDef(QStringLiteral("姓名"), size), 24);
    EXPECT_EQ(size, 30);

    MsgBox::setAnswerer(nullptr); // real boxes from here on
    // Counted after the first change, so whatever that one did to the backups does not enter the
    // comparison.
    const qsizetype backupsBefore = backups();
    retypeSize(form.SizeEd, QStringLiteral("5"));
    QString shown;
    // Prepared before the click, because the click stays inside the modal box until it is
    // answered.
    answerNextBox(QStringLiteral("取消"), shown);
    clickButton(form.Apply2);
    // The question names the new limit and the 2 contacts whose names are longer than it.
    EXPECT_EQ(shown,
              QStringLiteral("询问|把“姓名”改为最多 5 个字符，会截短 2 个联系人的这项资料，"
                             "超出的字符将丢失（改动前会自动备份通讯录）。\n\n确定要修改吗？"));
    EXPECT_EQ(dm.GetFieldDef(QStringLiteral("姓名"), size), 24);
    EXPECT_EQ(size, 30);
    EXPECT_EQ(storedNames(), names);
    // A cancelled change makes no backup either, so the question comes before the backup.
    EXPECT_EQ(backups(), backupsBefore);
    EXPECT_EQ(form.SizeEd->text(), QStringLiteral("5")); // to correct, or to confirm again

    // Emptied so that the check below cannot be satisfied by the text of the first box.
    shown.clear();
    answerNextBox(QStringLiteral("确定"), shown);
    clickButton(form.Apply2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("询问|")));
    EXPECT_EQ(dm.GetFieldDef(QStringLiteral("姓名"), size), 24);
    EXPECT_EQ(size, 5);
    // The ten-character name keeps its first five, and six rare characters become five whole ones:
    // no surrogate pair is split, and the name that just fitted is unchanged.
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("张三"), QStringLiteral("欧阳娜娜欧"),
                                          rare.repeated(5), rare.repeated(5)}));
    // Exactly one backup was added, for the change that was confirmed.
    EXPECT_EQ(backups(), backupsBefore + 1);
    EXPECT_EQ(texts(form.ListBox2), QStringList{QStringLiteral("姓名")});
    EXPECT_TRUE(reports.empty());
}

TEST_F(OptionSetupTest, sizeEdTakesDigitsOnly)
{
    addCategoriesWithFields({{QStringLiteral("基本"), {QStringLiteral("电话")}}});
    TForm2& form = open();
    form.SizeEd->clear();
    // Letters, the blank, the minus sign and the point are dropped as they are typed, which leaves
    // 1, 2 and 3.
    QTest::keyClicks(form.SizeEd, QStringLiteral("1a2 -b.3"));
    EXPECT_EQ(form.SizeEd->text(), QStringLiteral("123"));
    QTest::keyClick(form.SizeEd, Qt::Key_Backspace);
    EXPECT_EQ(form.SizeEd->text(), QStringLiteral("12"));
    EXPECT_TRUE(form.Apply2->isEnabled());
    form.SizeEd->clear();
    // A text field needs a size, so an empty box takes "*" away again.
    EXPECT_FALSE(form.Apply2->isEnabled());

    // The size shows for text fields only; any other choice of kind offers "*".
    chooseKind(form.TypeCb, 1);
    EXPECT_TRUE(form.SizeEd->isHidden());
    EXPECT_TRUE(form.Apply2->isEnabled());
    // Choosing text again must bring the size box back.
    chooseKind(form.TypeCb, 0);
    EXPECT_FALSE(form.SizeEd->isHidden());
}

TEST_F(OptionSetupTest, sizeThatIsNoWholeNumberShowsTheErrorAndAddsNothing)
{
    addCategoriesWithFields({{QStringLiteral("基本"), {}}});
    TForm2& form = open();

    // The second value has only digits, so it passes as input, but it is larger than a 32-bit
    // integer can hold (2147483647).
    for (const QString& size : {QString(), QStringLiteral("99999999999")}) {
        boxes.clear();
        form.SizeEd->setText(size);
        form.Edit2->setText(QStringLiteral("电话"));
        form.Add2->click();
        ASSERT_EQ(boxes.size(), 1u) << size.toStdString();
        EXPECT_EQ(boxes[0].caption, kStandardErrorCaption);
        EXPECT_TRUE(boxes[0].text.contains(size)) << boxes[0].text.toStdString();
        // The conversion fails before the store is asked, so neither the list nor the catalogue
        // gets the field.
        EXPECT_EQ(form.ListBox2->count(), 0);
        EXPECT_TRUE(storedFields().isEmpty());
    }
    // A size the database refuses reaches the store, which says why.
    form.SizeEd->setText(QStringLiteral("300"));
    form.Add2->click();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("增加新字段失败，原因：")));
    EXPECT_EQ(form.ListBox2->count(), 0);
}

TEST_F(OptionSetupTest, awkwardNamesTravelWhole)
{
    // Each name contains a character that delimits names or strings in SQL, or separates words: a
    // double quote, a closing bracket, a blank and an apostrophe.
    const QStringList fieldNames = {QStringLiteral("a\"b"), QStringLiteral("x]y"),
                                    QStringLiteral("空 格"), QStringLiteral("O'Neil")};
    const QString longCategory(500, QChar(u'长'));
    TForm2& form = open();

    form.Edit1->setText(longCategory);
    // The book was empty, so this category becomes the chosen one, and the fields added below are
    // stored under it.
    form.Add1->click();
    EXPECT_EQ(texts(form.ListBox1), QStringList{longCategory});
    for (const QString& name : fieldNames) {
        form.Edit2->setText(name);
        form.Add2->click();
    }
    EXPECT_EQ(texts(form.ListBox2), fieldNames);
    EXPECT_EQ(storedFields(longCategory), fieldNames);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(boxes.empty());

    clickList(form.ListBox2, centreOfRow(form.ListBox2, 1));
    // Looks like x]y with its bracket already escaped. It has to be stored as typed, with both
    // brackets, and not reduced to the earlier name.
    form.Edit2->setText(QStringLiteral("x]]y"));
    form.Apply2->click();
    EXPECT_EQ(storedFields(longCategory)[1], QStringLiteral("x]]y"));
}

TEST_F(OptionSetupTest, fieldKindsShowInTypeAndSize)
{
    addCategoriesWithFields({{QStringLiteral("基本"), {}}});
    ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), 24, 20));
    ASSERT_TRUE(dm.AddField(QStringLiteral("年龄"), QStringLiteral("基本"), 3, 0));
    // A column of a kind the dialog does not offer, as another tool might have left it.
    sideQuery(QStringLiteral("ALTER TABLE 通讯录表 ADD COLUMN 照片 BLOB"));
    // The last value decides the position: 9 puts the field behind the two added above, in row 2.
    sideQuery(QStringLiteral("INSERT INTO 资料分类对照表 VALUES ('照片', 1, 9)"));
    TForm2& form = open();

    EXPECT_EQ(form.TypeCb->currentText(), QStringLiteral("文本型"));
    EXPECT_EQ(form.SizeEd->text(), QStringLiteral("20"));
    EXPECT_FALSE(form.SizeEd->isHidden());

    clickList(form.ListBox2, centreOfRow(form.ListBox2, 1));
    EXPECT_EQ(form.TypeCb->currentText(), QStringLiteral("数字型"));
    EXPECT_TRUE(form.SizeEd->isHidden());

    clickList(form.ListBox2, centreOfRow(form.ListBox2, 2));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("照片"));
    // An unknown kind shows as no choice at all, not as the nearest known one, and the field can
    // still be deleted.
    EXPECT_EQ(form.TypeCb->currentIndex(), -1);
    EXPECT_TRUE(form.SizeEd->isHidden());
    EXPECT_TRUE(form.Delete2->isEnabled());

    // "*" now passes no kind, and the store refuses it while the wait pointer is up.
    std::optional<Qt::CursorShape> pointer;
    // Replaces the fixture's reporter, so it has to add to `reports` itself. The pointer's shape
    // is read in here because it is already restored when the click returns.
    dm.setReporter([&](const QString&, const QString& text) {
        reports.push_back({QString(), text});
        pointer = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                 : Qt::ArrowCursor;
    });
    form.Edit2->setText(QStringLiteral("相片"));
    form.Apply2->click();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("更新字段失败，原因：")));
    EXPECT_EQ(pointer, Qt::WaitCursor);
    // The pointer has to be restored on the failing path too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The refused name must not appear in the list, which still shows the stored one.
    EXPECT_EQ(texts(form.ListBox2)[2], QStringLiteral("照片"));
}

TEST_F(OptionSetupTest, unreadableFieldIsShownAsAnErrorAndTheDialogGoesOn)
{
    addCategoriesWithFields({{QStringLiteral("基本"), {QStringLiteral("电话")}}});
    // A catalogue row whose column is gone.
    sideQuery(QStringLiteral("INSERT INTO 资料分类对照表 VALUES ('失踪', 1, -1)"));
    TForm2& form = open();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kStandardErrorCaption);
    EXPECT_EQ(texts(form.ListBox2), (QStringList{QStringLiteral("失踪"), QStringLiteral("电话")}));
    // Both names are offered as search conditions, including the one whose column cannot be read.
    EXPECT_EQ(form.ConditionCb1->count(), 2);
    EXPECT_TRUE(form.Delete1->isEnabled());

    clickList(form.ListBox2, centreOfRow(form.ListBox2, 1));
    // The count is still the one from opening; choosing a readable field causes no further error.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("电话"));
    EXPECT_TRUE(form.Delete2->isEnabled());
}

TEST_F(OptionSetupTest, sortModeAppliesOrLeavesTheStoredOrder)
{
    const QStringList original = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    const QStringList reordered = {QStringLiteral("丙"), QStringLiteral("甲"),
                                   QStringLiteral("乙")};
    // Both rounds make the same moves and differ only in the button that ends them, so any
    // difference in the store comes from that button.
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "apply" : "cancel");
        addCategoriesWithFields(
            {{QStringLiteral("一"), {QStringLiteral("甲"), QStringLiteral("乙")}},
             {QStringLiteral("二"), {QStringLiteral("丙")}}});
        TForm2& form = open();

        form.SortFieldBtn->click();
        EXPECT_TRUE(form.inSortMode());
        EXPECT_EQ(form.SortFieldBtn->text(), QStringLiteral("应用"));
        EXPECT_FALSE(form.CancelSortBtn->isHidden());
        // Sorting covers the whole book: the list shows 丙 of the second category beside the two
        // fields of the first.
        EXPECT_EQ(texts(form.ListBox2), original);
        // While sorting, the list holds fields of several categories, so the controls that add,
        // change or delete are disabled.
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 form.ListBox1, form.Edit1, form.Edit2, form.TypeCb, form.SizeEd, form.ListBox3,
                 form.Edit3, form.Add1, form.Delete1, form.Add2, form.Delete2, form.Apply2})
            EXPECT_FALSE(widget->isEnabled());
        EXPECT_TRUE(form.MoveUpBtn->isEnabled());

        form.MoveUpBtn->click(); // the first stays first
        clickList(form.ListBox2, centreOfRow(form.ListBox2, 2));
        EXPECT_EQ(form.Edit2->text(), QStringLiteral("丙"));
        // An item can be chosen for moving, but choosing must not turn the deleting button on
        // again.
        EXPECT_FALSE(form.Delete2->isEnabled());
        form.MoveDownBtn->click(); // the last stays last
        // 丙 starts in row 2: one step gives 甲, 丙, 乙 and the second gives 丙, 甲, 乙, with the choice
        // moving along.
        form.MoveUpBtn->click();
        form.MoveUpBtn->click();
        EXPECT_EQ(texts(form.ListBox2), reordered);
        EXPECT_EQ(selected(form.ListBox2), QStringLiteral("丙"));

        (apply ? form.SortFieldBtn : form.CancelSortBtn)->click();
        EXPECT_FALSE(form.inSortMode());
        EXPECT_EQ(form.SortFieldBtn->text(), QStringLiteral("排序"));
        EXPECT_TRUE(form.CancelSortBtn->isHidden());
        EXPECT_TRUE(form.ListBox1->isEnabled());
        EXPECT_FALSE(form.MoveUpBtn->isEnabled());
        EXPECT_EQ(storedFields(), apply ? reordered : original);
        // The list goes back to the fields of 一. 丙 belongs to the other category, and 甲 still
        // precedes 乙, so this holds in both rounds.
        EXPECT_EQ(texts(form.ListBox2), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
        EXPECT_TRUE(form.Delete2->isEnabled());

        // The form is destroyed before its data is removed, and `form` must not be used from here
        // on. Fields go before categories, because a category that still has fields cannot be
        // deleted.
        dialog.reset();
        for (const QString& field : storedFields())
            ASSERT_TRUE(dm.DeleteField(field));
        for (const QString& category : {QStringLiteral("一"), QStringLiteral("二")})
            ASSERT_TRUE(dm.DeleteMsgType(category));
    }
}

TEST_F(OptionSetupTest, sortModeWithoutFieldsStoresNothing)
{
    TForm2& form = open();
    form.SortFieldBtn->click();
    // Moving with an empty list has no item to act on and must pass quietly.
    form.MoveUpBtn->click();
    form.MoveDownBtn->click();
    // Ends the sorting by applying an empty order, which the store must not report as a failure.
    form.SortFieldBtn->click();
    EXPECT_FALSE(form.inSortMode());
    EXPECT_EQ(form.ListBox2->count(), 0);
    EXPECT_FALSE(form.Add2->isEnabled());
    EXPECT_TRUE(reports.empty());
}

TEST_F(OptionSetupTest, droppingAFieldOnAnotherCategoryMovesIt)
{
    addCategoriesWithFields({{QStringLiteral("一"), {QStringLiteral("甲"), QStringLiteral("乙")}},
                             {QStringLiteral("二"), {}}});
    TForm2& form = open();
    // 乙 is the field that travels in the drops below; the first one would be chosen otherwise.
    clickList(form.ListBox2, centreOfRow(form.ListBox2, 1));

    // The handlers are called directly with the source widget and a position. Only the field list
    // is accepted as a source, and the row under the pointer is framed to show the target.
    EXPECT_FALSE(form.ListBox1DragOver(form.Edit2, centreOfRow(form.ListBox1, 1)));
    EXPECT_TRUE(form.ListBox1DragOver(form.ListBox2, centreOfRow(form.ListBox1, 1)));
    EXPECT_EQ(form.ListBox1->framedRow(), 1);

    // Its own category and the empty space below the last one take nothing.
    const QPoint belowLast(10, form.ListBox1->viewport()->height() - 3);
    // Confirms that the point really lies below the rows before it is used as an empty place.
    ASSERT_EQ(form.ListBox1->itemAt(belowLast), nullptr);
    for (const QPoint pos : {centreOfRow(form.ListBox1, 0), belowLast}) {
        form.ListBox1DragDrop(form.ListBox2, pos);
        EXPECT_EQ(texts(form.ListBox2), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    }

    // The field goes to 二, but the view stays on 一, so 乙 disappears from the list and the choice
    // falls to 甲.
    form.ListBox1DragDrop(form.ListBox2, centreOfRow(form.ListBox1, 1));
    EXPECT_EQ(texts(form.ListBox2), QStringList{QStringLiteral("甲")});
    EXPECT_EQ(selected(form.ListBox2), QStringLiteral("甲"));
    EXPECT_EQ(selected(form.ListBox1), QStringLiteral("一"));
    EXPECT_EQ(storedFields(QStringLiteral("二")), QStringList{QStringLiteral("乙")});
    EXPECT_TRUE(reports.empty());
}

TEST_F(OptionSetupTest, passwordBoxesShowHashes)
{
    TForm2& form = open();
    // The box starts with the name of the current user, so only the password has to be typed to
    // change that.
    EXPECT_EQ(form.UserName->text(), TempDatabase::kUser);
    form.UserPass->setText(QStringLiteral("密a1"));
    // One sign for each of the three characters, the Chinese one included; text() still returns
    // what was typed.
    EXPECT_EQ(form.UserPass->displayText(), QStringLiteral("###"));
    EXPECT_EQ(form.UserPass->text(), QStringLiteral("密a1"));
    form.UserPassSure->setText(QStringLiteral("x"));
    EXPECT_EQ(form.UserPassSure->displayText(), QStringLiteral("#"));
}

TEST_F(OptionSetupTest, loginChange)
{
    struct Case
    {
        const char* name;
        const char* password;
        const char* confirmation;
        const char* box;
    };
    // The passwords are compared before the name is looked at, so the second case, with an empty
    // name as well, gets the message about the passwords. An empty password is allowed, and a
    // single blank counts as a name.
    const Case cases[] = {
        {"admin", "secret", "Secret", "密码和密码确认不同，请重新输入"},
        {"", "a", "b", "密码和密码确认不同，请重新输入"},
        {"", "", "", "用户名不能为空"},
        {"admin", "", "", "登录信息修改成功"},
        {" ", "新密码", "新密码", "登录信息修改成功"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString password = QString::fromUtf8(c.password);
        SCOPED_TRACE(c.box);
        // The cases build on each other: a successful one changes the owner's user name, and that
        // is what the next refusal has to leave alone.
        const QString before = owner.CurrentUserName;
        TForm2& form = open();
        // Emptied after opening, so only the boxes caused by the button are compared.
        boxes.clear();
        form.UserName->setText(name);
        form.UserPass->setText(password);
        form.UserPassSure->setText(QString::fromUtf8(c.confirmation));
        form.ModifyUserMsgBtn->click();

        ASSERT_EQ(boxTexts(), QStringList{QString::fromUtf8(c.box)});
        // The caption tells success from refusal, and icon, owner, login check and password box
        // are then all held against that one value.
        const bool changed = boxes[0].caption == QStringLiteral("完成");
        EXPECT_EQ(boxes[0].icon, changed ? MsgBox::Icon::Information : MsgBox::Icon::Warning);
        EXPECT_EQ(owner.CurrentUserName, changed ? name : before);
        EXPECT_EQ(dm.CheckUser(name, password), changed);
        EXPECT_EQ(form.UserPass->text(), password);
    }
}

// Off for settings that never said; a click is kept at once and shows again at the next opening.
TEST_F(OptionSetupTest, rememberCategoriesIsOffUntilClickedAndKeptAtOnce)
{
    TForm2& form = open();
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.RememberCategoriesCb->isChecked());
    // Reads through a new TIniFile each time, so it sees what has reached the settings and nothing
    // an earlier object may hold.
    const auto stored = [this] {
        return TIniFile(configPath())
            .ReadString(QStringLiteral("浏览"), QStringLiteral("记住上次的分类"), QString());
    };
    // The first click ticks the box and the second, in a newly opened dialog, unticks it; an
    // unticked box is stored as 0 and not by removing the key.
    for (const QString expected : {QStringLiteral("1"), QStringLiteral("0")}) {
        // Goes through `dialog`, which holds the form opened last, since `form` refers to the one
        // from before the loop. The point lies near the left edge, on the square.
        QTest::mouseClick(dialog->RememberCategoriesCb, Qt::LeftButton, {},
                          QPoint(8, dialog->RememberCategoriesCb->height() / 2));
        EXPECT_EQ(stored(), expected);
        open();
        EXPECT_EQ(dialog->RememberCategoriesCb->isChecked(), expected == QStringLiteral("1"));
        dialog->PageControl1->setCurrentWidget(dialog->TabSheet2);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
}

TEST_F(OptionSetupTest, searchConditionsAreReadAndWritten)
{
    addCategoriesWithFields(
        {{QStringLiteral("基本"),
          {QStringLiteral("Name"), QStringLiteral("电话"), QStringLiteral("地址")}}});
    TIniFile ini(configPath());
    const QString section = QStringLiteral("搜索设置");
    // Covers the ways a setting can be read: "name" and "or" differ from the offered entries in
    // case only, 已删除 and "xor" match none, and 条件4 and link3 are missing.
    const std::vector<std::pair<QString, QString>> stored = {
        {QStringLiteral("条件1"), QStringLiteral("name")},
        {QStringLiteral("条件2"), QStringLiteral("电话")},
        {QStringLiteral("条件3"), QStringLiteral("已删除")},
        {QStringLiteral("link1"), QStringLiteral("or")},
        {QStringLiteral("link2"), QStringLiteral("xor")},
        {QStringLiteral("link4"), QStringLiteral("OR")},
    };
    for (const auto& [key, value] : stored)
        ini.WriteString(section, key, value);
    TForm2& form = open();

    EXPECT_EQ(form.ConditionCb1->currentText(), QStringLiteral("Name"));
    EXPECT_EQ(form.ConditionCb2->currentText(), QStringLiteral("电话"));
    // A name that is no longer a field gives no choice, just as a missing one does.
    EXPECT_EQ(form.ConditionCb3->currentIndex(), -1);
    EXPECT_EQ(form.ConditionCb4->currentIndex(), -1);
    EXPECT_EQ(form.ConditionCb4->count(), 3);
    EXPECT_EQ(form.AndOr1->currentText(), QStringLiteral("OR"));
    EXPECT_EQ(form.AndOr2->currentIndex(), -1);
    // A missing link falls back to AND, while the unknown "xor" above leaves its box empty.
    EXPECT_EQ(form.AndOr3->currentText(), QStringLiteral("AND"));
    EXPECT_EQ(form.AndOr4->currentText(), QStringLiteral("OR"));

    // The boxes can only be clicked while their tab is showing.
    showTab(form, 1);
    chooseFromList(form.ConditionCb4, 2);
    form.ModifySearchBtn->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("搜索条件修改成功")});
    EXPECT_EQ(boxes[0].caption, QStringLiteral("完成"));
    // Saving writes what the boxes show: the spelling of the entries replaces that of the file,
    // and settings that matched nothing become empty.
    const std::vector<std::pair<QString, QString>> written = {
        {QStringLiteral("条件1"), QStringLiteral("Name")},
        {QStringLiteral("条件2"), QStringLiteral("电话")},
        {QStringLiteral("条件3"), QString()},
        {QStringLiteral("条件4"), QStringLiteral("地址")},
        {QStringLiteral("link1"), QStringLiteral("OR")},
        {QStringLiteral("link2"), QString()},
        {QStringLiteral("link3"), QStringLiteral("AND")},
        {QStringLiteral("link4"), QStringLiteral("OR")},
    };
    for (const auto& [key, value] : written)
        EXPECT_EQ(ini.ReadString(section, key, QStringLiteral("<missing>")), value)
            << key.toStdString();
}

TEST_F(OptionSetupTest, conditionListsFollowTheFieldsChangedInTheSameOpening)
{
    addCategoriesWithFields({{QStringLiteral("基本"),
                              {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}}});
    TIniFile ini(configPath());
    const QString section = QStringLiteral("搜索设置");
    ini.WriteString(section, QStringLiteral("条件1"), QStringLiteral("乙"));
    ini.WriteString(section, QStringLiteral("条件2"), QStringLiteral("甲"));
    TForm2& form = open();
    QTabBar* tabs = form.PageControl1->tabBar();

    // 乙 is renamed, 丙 deleted; a choice of 丙 made on "其它设置" in between goes too.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    form.ConditionCb3->setFocus();
    QTest::keyClick(form.ConditionCb3, Qt::Key_End);
    ASSERT_EQ(form.ConditionCb3->currentText(), QStringLiteral("丙"));
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    clickList(form.ListBox2, centreOfRow(form.ListBox2, 1));
    retype(form.Edit2, QStringLiteral("乙二"));
    clickButton(form.Apply2);
    // The renamed field kept its row, so 丙 is still in row 2.
    clickList(form.ListBox2, centreOfRow(form.ListBox2, 2));
    clickButton(form.Delete2);
    ASSERT_EQ(storedFields(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙二")}));

    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    for (QComboBox* list :
         {form.ConditionCb1, form.ConditionCb2, form.ConditionCb3, form.ConditionCb4}) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        // Each of the four lists has to match the store in content and order, with the new name in
        // and the deleted one out.
        EXPECT_EQ(items, storedFields());
    }
    // A choice is kept by name: 乙 no longer exists after the renaming, so its condition is cleared
    // and does not follow to 乙二. 甲 was not touched and stays chosen.
    EXPECT_EQ(form.ConditionCb1->currentIndex(), -1);
    EXPECT_EQ(form.ConditionCb2->currentText(), QStringLiteral("甲"));
    EXPECT_EQ(form.ConditionCb3->currentIndex(), -1);
    // The lost choices are stored as empty values, which replaces the 乙 that was in the settings
    // before.
    clickButton(form.ModifySearchBtn);
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("条件1"), QStringLiteral("<missing>")),
              QString());
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("条件2"), QString()), QStringLiteral("甲"));
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("条件3"), QStringLiteral("<missing>")),
              QString());
}

TEST_F(OptionSetupTest, conditionListDropsDownWithin27RowsAndItsColumn)
{
    const QString longName(300, QChar(u'长'));
    // 36 entries are more than the 27 rows allowed, so the list has to scroll. The 30th has a name
    // far wider than the box.
    QStringList fields;
    for (int i = 1; i <= 36; ++i)
        fields << (i == 30 ? longName : QStringLiteral("字段%1").arg(i));
    addCategoriesWithFields({{QStringLiteral("基本"), fields}});
    TForm2& form = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    showTab(form, 1);

    QTest::mouseClick(form.ConditionCb1, Qt::LeftButton);
    QAbstractItemView* view = form.ConditionCb1->view();
    const QWidget* popup = view->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
    const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
    // The height is used as a divisor in the next lines.
    ASSERT_GT(rowHeight, 0);
    // Integer division counts whole rows, so the popup shows between 20 and 27 of them.
    EXPECT_LE(view->viewport()->height() / rowHeight, 27);
    EXPECT_GE(view->viewport()->height() / rowHeight, 20);
    // Wider than the box for the long name, but no further than the column's edge.
    EXPECT_GT(popup->width(), form.ConditionCb1->width());
    // 554 - 8 - 313 leaves 233 pixels from the left edge of the box, at x 313, to the edge of the
    // column. The popup's own margins and 4 pixels are allowed on top.
    EXPECT_LE(popup->width(), 554 - 8 - 313 + 2 * popup->contentsMargins().left() + 4);

    // Row 29 is the 30th entry. Its name does not fit into the limited width, so the tooltip has
    // to carry it whole.
    const QModelIndex longItem = view->model()->index(29, 0);
    EXPECT_EQ(longItem.data(Qt::ToolTipRole).toString(), longName);
    view->scrollTo(longItem);
    // The pointer goes to the item before it clicks, as a hand moves a mouse.
    const QPoint onLongItem(10, view->visualRect(longItem).center().y());
    QTest::mouseMove(view->viewport(), onLongItem);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onLongItem);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }));
    EXPECT_EQ(form.ConditionCb1->currentText(), longName);
    // The closed box is too narrow for the name as well and takes over the tooltip.
    EXPECT_EQ(form.ConditionCb1->toolTip(), longName);

    // Enter takes the highlighted name, as in any drop-down list.
    QTest::mouseClick(form.ConditionCb1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
    // Home moves only the highlight in the open list; the box takes the entry with Return, which
    // also closes the list.
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(form.ConditionCb1->currentText(), QStringLiteral("字段1"));
}

TEST_F(OptionSetupTest, closeButtonEndsTheModalLoop)
{
    TForm2& form = open();
    // exec() blocks until the dialog is closed, so the click is queued beforehand and delivered by
    // the modal loop itself.
    QTimer::singleShot(0, form.Button1, &QPushButton::click);
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(OptionSetupTest, enterMovesTheFocusAndPressesNoButton)
{
    TForm2& form = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    // Gives "+" something to add: if Enter pressed the button, 新类 would appear in the list checked
    // at the end.
    form.Edit3->setText(QStringLiteral("新类"));
    ASSERT_TRUE(form.Add3->isEnabled());
    form.Add3->setFocus();
    // A widget has the focus only in an active window, and activation may take a moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Add3->hasFocus(); }));

    QTest::keyClick(form.Add3, Qt::Key_Return);
    EXPECT_FALSE(form.Add3->hasFocus());
    // The second Return goes to whatever received the focus from the first, so that widget must
    // not react by adding or closing either.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(form.ListBox3->count(), 0);
    EXPECT_TRUE(form.isVisible());
}
