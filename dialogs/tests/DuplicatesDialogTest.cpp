/*
 * Checks how duplicate contacts are found, merged or dismissed, by clicking through the duplicates
 * dialog and the merge dialog it opens. A test adds contacts straight to the database, chooses a
 * group in the list and presses a button; the work inside the merge dialog is handed to
 * whenModalShows before that press, because the dialog comes up during it. Results are then read
 * with SQL and from the backup folder, so they don't depend on what the dialogs display.
 */
#include "DuplicatesDialog.h"
#include "DialogFixture.h"
#include "DuplicateFields.h"
#include "FieldTypes.h"
#include "MergeDialog.h"
#include "ShownMessageBox.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

class DuplicatesDialogTest : public DialogFixture
{
protected:
    DuplicatesDialogTest()
    {
        dm.AddMsgType(QStringLiteral("常用"));
        for (const char* field : {"姓名", "手机", "电子邮件", "单位"})
            EXPECT_TRUE(dm.AddField(QString::fromUtf8(field), QStringLiteral("常用"),
                                    FieldType::WideString, 40));
        EXPECT_TRUE(
            dm.AddField(QStringLiteral("备注"), QStringLiteral("常用"), FieldType::Memo, 0));
        dm.AddFriendType(QStringLiteral("同事"));
        dm.AddFriendType(QStringLiteral("朋友"));
    }

    // Values in field order: 姓名, 手机, 电子邮件, 单位, 备注.
    int add(const QString& category, const QStringList& values)
    {
        TPerson person;
        // Values are matched to these names by position, so a test passes five values and leaves
        // an empty string where the contact has none.
        person.FieldNames = {QStringLiteral("姓名"), QStringLiteral("手机"),
                             QStringLiteral("电子邮件"), QStringLiteral("单位"),
                             QStringLiteral("备注")};
        person.Values = values;
        // An empty category name stands for no category, stored as id 0.
        EXPECT_TRUE(dm.AddFriend(person, category.isEmpty() ? 0 : dm.GetFriendTypeId(category)));
        // The contact just added has the highest id, as these tests add contacts before deleting
        // one.
        return sideQuery(QStringLiteral("SELECT max(联系人ID) FROM 通讯录表")).value(0).toInt();
    }

    static void clickRow(QListWidget* list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    }

    static void clickCell(QTableWidget* table, int row, int column)
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualItemRect(table->item(row, column)).center());
    }

    static QStringList mergedColumn(QTableWidget* table)
    {
        // The last column holds the merged result; the columns before it hold the contacts' own
        // values, the older contact in column 0.
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, table->columnCount() - 1)->text();
        return texts;
    }

    QStringList automaticBackups() const
    {
        QStringList paths;
        for (const store::BackupInfo& backup : store::listBackups(dm.backupFolder()))
            if (backup.kind == store::BackupKind::Automatic)
                paths << backup.path;
        return paths;
    }
};

} // namespace

TEST_F(DuplicatesDialogTest, mergeStoresTheClickedValuesDeletesTheOthersAndBacksUpFirst)
{
    const int a = add(QStringLiteral("同事"),
                      {QStringLiteral("王小明"), QStringLiteral("13800138000"), QString(),
                       QStringLiteral("甲公司"), QStringLiteral("老同学")});
    // Spaces, hyphens and the +86 prefix don't count in the comparison: this number equals
    // 13800138000, so a and b form a group. The third contact's 13900138000 matches neither, which
    // leaves one group in the list.
    const int b = add(QStringLiteral("朋友"),
                      {QStringLiteral("王 小明"), QStringLiteral("+86 138-0013-8000"),
                       QStringLiteral("wang@qq.com"), QStringLiteral("乙公司, \"<总部>\""),
                       QStringLiteral("电话多")});
    const int c = add({}, {QStringLiteral("李四"), QStringLiteral("13900138000"), {}, {}, {}});

    DuplicatesDialog dialog(&owner, dm);
    dialog.show();
    QListWidget* list = dialog.groupList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(),
              QStringLiteral("相同电话 13800138000：王小明（%1）、王 小明（%2）").arg(a).arg(b));
    clickRow(list, 0);

    QStringList defaults;
    whenModalShows<MergeDialog>([&](MergeDialog& merge) {
        QTableWidget* table = merge.table();
        // Taken before the clicks below, which change the merged column.
        defaults = mergedColumn(table);
        // Row 0 is the category and the fields follow in order, so 单位, the fourth field, is row 4.
        clickCell(table, 4, 0); // 单位 of the older contact
        clickCell(table, 0, 1); // the newer contact's category
        QTest::mouseClick(merge.mergeButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dialog.mergeButton(), Qt::LeftButton);

    // The first contact's category; otherwise the newest non-empty value; memos joined.
    EXPECT_EQ(
        defaults,
        QStringList({QStringLiteral("同事"), QStringLiteral("王 小明"),
                     QStringLiteral("+86 138-0013-8000"), QStringLiteral("wang@qq.com"),
                     QStringLiteral("乙公司, \"<总部>\""), QStringLiteral("老同学\n电话多")}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().caption, QStringLiteral("合并联系人"));
    // The merged contact keeps the older id a; b is deleted and the unrelated c stays.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 联系人ID FROM 通讯录表 ORDER BY 联系人ID")),
              QStringList({QString::number(a), QString::number(c)}));
    // The clicks show in 朋友 and 甲公司, the other values are the defaults. In SQL one NULL would make
    // the whole joined string NULL, so this also needs six stored values.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 类别ID || '|' || 姓名 || '|' || 手机 || '|' || "
                                       "电子邮件 || '|' || 单位 || '|' || 备注 FROM 通讯录表 WHERE "
                                       "联系人ID = ?"),
                        {a}),
              QStringList({QStringLiteral("%1|王 小明|+86 138-0013-8000|wang@qq.com|甲公司|"
                                          "老同学\n电话多")
                               .arg(dm.GetFriendTypeId(QStringLiteral("朋友")))}));
    EXPECT_EQ(automaticBackups().size(), 1);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(DuplicatesDialogTest, mergeCancelledAtTheQuestionChangesNothing)
{
    // The addresses differ only in case, which is enough to group the two contacts.
    add({}, {QStringLiteral("甲"), {}, QStringLiteral("Wang@QQ.com"), {}, {}});
    add({}, {QStringLiteral("乙"), {}, QStringLiteral("wang@qq.com"), {}, {}});
    const QStringList before = sideQuery(QStringLiteral("SELECT 姓名 FROM 通讯录表"));
    answers = {MsgBox::Answer::Cancel};

    DuplicatesDialog dialog(&owner, dm);
    dialog.show();
    clickRow(dialog.groupList(), 0);
    whenModalShows<MergeDialog>([&](MergeDialog& merge) {
        QTest::mouseClick(merge.mergeButton(), Qt::LeftButton);
        EXPECT_TRUE(merge.isVisible());
        // Cancelling the question leaves the merge dialog open, so the test closes it itself;
        // otherwise the click that opened it would not return.
        merge.reject();
    });
    QTest::mouseClick(dialog.mergeButton(), Qt::LeftButton);

    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 姓名 FROM 通讯录表")), before);
    // The backup is made only after the question is confirmed, so a cancelled merge leaves none.
    EXPECT_TRUE(automaticBackups().isEmpty());
    EXPECT_EQ(dialog.groupList()->count(), 1);
}

TEST_F(DuplicatesDialogTest, notDuplicatesIsRememberedSoTheGroupIsNotOfferedAgain)
{
    add({}, {QStringLiteral("张三"), {}, QStringLiteral("Wang@QQ.com"), {}, {}});
    add({}, {QStringLiteral("李四"), {}, QStringLiteral(" wang@qq.com"), {}, {}});
    {
        // The block destroys this dialog before the next is built, so the second one can't rely on
        // anything the first kept in memory.
        DuplicatesDialog dialog(&owner, dm);
        dialog.show();
        ASSERT_EQ(dialog.groupList()->count(), 1);
        EXPECT_TRUE(dialog.groupList()->item(0)->text().startsWith(
            QStringLiteral("相同电子邮件 wang@qq.com：")));
        clickRow(dialog.groupList(), 0);
        QTest::mouseClick(dialog.notDuplicatesButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.groupList()->count(), 0);
    }
    DuplicatesDialog again(&owner, dm);
    EXPECT_EQ(again.groupList()->count(), 0);
    // Dismissing the group hides it without deleting either contact.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 通讯录表")),
              QStringList({QStringLiteral("2")}));
}
