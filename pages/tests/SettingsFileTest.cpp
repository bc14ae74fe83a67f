// The program's own writes to a settings file the user has edited by hand: the window
// geometry at each page's end and the search conditions from the options dialog change
// the lines of their own keys and no other byte.
#include "Codepage.h"
#include "FieldTypes.h"
#include "OptionSetup.h"
#include "PageFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace {

QByteArray gbk(const char* text)
{
    return toCodepage(QString::fromUtf8(text));
}

// Each window key is written under "登录窗口" and "主窗口", each search key once.
const char* const kWindowKeys[] = {"windowState", "top", "left", "width", "height"};
const char* const kSearchKeys[] = {"条件1", "条件2", "条件3", "条件4",
                                   "link1", "link2", "link3", "link4"};

bool setsKey(const QByteArray& line, const char* key)
{
    return line.startsWith(QByteArray(key) + '=') || line.startsWith(gbk(key) + '=');
}

// The file without the lines of the keys the program writes: what the user wrote.
QByteArrayList usersLines(const QByteArray& file)
{
    const auto setsAny = [](const QByteArray& line, const auto& keys) {
        return std::any_of(std::begin(keys), std::end(keys),
                           [&line](const char* key) { return setsKey(line, key); });
    };
    QByteArrayList kept;
    for (const QByteArray& line : file.split('\n'))
        if (!setsAny(line, kWindowKeys) && !setsAny(line, kSearchKeys))
            kept << line;
    return kept;
}

qsizetype linesSetting(const QByteArray& file, const char* key)
{
    const QByteArrayList lines = file.split('\n');
    return std::count_if(lines.begin(), lines.end(),
                         [key](const QByteArray& line) { return setsKey(line, key); });
}

// Acts on the options dialog once its modal loop runs.
void whenOptionsDialogShows(std::function<void(TForm2&)> act, int attempts = 100)
{
    QTimer::singleShot(100, [act = std::move(act), attempts]() mutable {
        if (auto* dialog = qobject_cast<TForm2*>(QApplication::activeModalWidget()))
            act(*dialog);
        else if (attempts > 0)
            whenOptionsDialogShows(std::move(act), attempts - 1);
    });
}

class SettingsFileTest : public PageFixture
{
protected:
    void writeRaw(const QByteArray& bytes)
    {
        QFile file(configFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readRaw()
    {
        QFile file(configFilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

TEST_F(SettingsFileTest, programsWritesLeaveAHandEditedFileAsItWasElsewhere)
{
    dm.AddMsgType(QStringLiteral("基本"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 20));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("电话"), QStringLiteral("基本"), FieldType::WideString, 20));
    // A skin path typed in a UTF-8 editor, in quotes; headers with comments in both encodings.
    const QByteArray skin = qgetenv("QINGHE_RUNTIME_DIR") + "/界面资源/淡蓝素洁(默认)/";
    const QByteArray handEdited =
        "; 青禾通讯录的设置，在 UTF-8 编辑器里改的\n"
        "[界面] ; 皮肤\n"
        "当前=\"" +
        skin + "\"\n" +
        gbk("[登录窗口] ; 登录页的窗口\nwindowState=0\n; 位置由程序写入\n\n"
            "[主窗口] ; main page\n\n") +
        "[搜索设置]\n条件1=电话\n; 手工加的一行\nlink1=OR\n";
    writeRaw(handEdited);

    startAtMainPage();
    reloadingAfter([this] {
        whenOptionsDialogShows([](TForm2& dialog) {
            QTabBar* tabs = dialog.PageControl1->tabBar();
            QTest::mouseClick(
                tabs, Qt::LeftButton, {},
                tabs->tabRect(dialog.PageControl1->indexOf(dialog.TabSheet2)).center());
            QTest::keyClick(dialog.ConditionCb1, Qt::Key_Home);
            QTest::mouseClick(dialog.ModifySearchBtn, Qt::LeftButton);
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        });
        click(QStringLiteral("KU_OptionSetupBtn"));
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("搜索条件修改成功"));
    form->close();
    form.reset();

    const QByteArray written = readRaw();
    EXPECT_EQ(usersLines(written), usersLines(handEdited)) << written.constData();
    EXPECT_TRUE(written.contains("\n条件1=姓名\n")) << "the line stays UTF-8";
    for (const char* key : kWindowKeys)
        EXPECT_EQ(linesSetting(written, key), 2) << key;
    for (const char* key : kSearchKeys)
        EXPECT_EQ(linesSetting(written, key), 1) << key;
    const TIniFile ini(configFilePath());
    EXPECT_EQ(ini.ReadString(QStringLiteral("搜索设置"), QStringLiteral("link1"), QString()),
              QStringLiteral("OR"));
    EXPECT_GT(ini.ReadInteger(QStringLiteral("主窗口"), QStringLiteral("width"), 0), 0);
}

} // namespace
