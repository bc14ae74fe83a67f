// Exporting the current search result when the search found its contacts by pinyin.
#include "ExportDialog.h"
#include "FieldTypes.h"
#include "FileChooser.h"
#include "PageFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class PinyinExportTest : public PageFixture
{
protected:
    // Answers the export dialog once it shows, modally inside the click: CSV in UTF-8 (the
    // third format, chosen with the keyboard), the current search result.
    void exportSearchResultOnceShown()
    {
        auto* timer = new QTimer(form.get());
        QObject::connect(timer, &QTimer::timeout, [timer] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ExportDialog*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                timer->stop();
                timer->deleteLater();
                QTest::keyClick(dialog->formatBox(), Qt::Key_Down);
                QTest::keyClick(dialog->formatBox(), Qt::Key_Down);
                QTest::mouseClick(dialog->scopeButton(ExportDialog::Scope::Search), Qt::LeftButton);
                QTest::mouseClick(
                    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
                return;
            }
        });
        timer->start(50);
    }

    QTemporaryDir scratch;
};

} // namespace

TEST_F(PinyinExportTest, searchResultFoundByPinyinIsWhatIsExported)
{
    dm.AddMsgType(QStringLiteral("基本"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 20));
    dm.AddFriendType(QStringLiteral("朋友"));
    for (const char* name : {"张三", "李四", "Zhang Wei"}) {
        TPerson person;
        person.FieldNames = {QStringLiteral("姓名")};
        person.Values = {QString::fromUtf8(name)};
        ASSERT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(QStringLiteral("朋友"))));
    }
    TIniFile(configFilePath())
        .WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QStringLiteral("姓名"));
    startAtMainPage();

    // The user types the initials into the first search box and clicks 搜索.
    js(byId(QStringLiteral("KU_SearchEd1")) + QStringLiteral(".focus()"));
    typeKeys(QStringLiteral("zs"));
    reloadingAfter([&] { mouseClick(QStringLiteral("KU_SearchBtn")); });
    ASSERT_EQ(panel(0), QStringLiteral("当前操作状态：搜索"));

    const QString path = scratch.filePath(QStringLiteral("搜索结果.csv"));
    FileChooser::setNextFileName(path);
    exportSearchResultOnceShown();
    // The dialog runs modally inside the click's handler: the click is not waited for.
    QTest::mouseClick(pageWidget(), Qt::LeftButton, {},
                      centreOf(byId(QStringLiteral("KU_ExportBtn"))));
    ASSERT_TRUE(waitUntil([&] { return !boxes.empty(); }, 20000));
    EXPECT_EQ(boxes.back().caption, QStringLiteral("完成"));
    EXPECT_TRUE(boxes.back().text.startsWith(QStringLiteral("导出 1 个联系人")))
        << boxes.back().text.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              "\xEF\xBB\xBF" + QStringLiteral("姓名,联系人类别\r\n张三,朋友\r\n").toUtf8());
}
