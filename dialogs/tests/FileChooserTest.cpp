#include "FileChooser.h"
#include "ApplicationEvents.h"
#include "ProgramLook.h"
#include "QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Qt's own file dialog as the import and export buttons show it: from the main window, with
// its Enter filter running and the program's translations loaded. The test runs under the C
// locale, where Qt alone would speak English.
class FileChooserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { applyProgramLook(); }

    FileChooserTest()
    {
        events.OnMessage = translateEnterToTab;
        letEnterMoveFocus(&mainWindow);
        mainWindow.show();
        QDir::setCurrent(dir.path());
    }
    ~FileChooserTest() override { QDir::setCurrent(QCoreApplication::applicationDirPath()); }

    // Runs act on the file dialog once it is up, with the focus in its name box. A dialog the
    // keys leave open is closed, so a fault cannot hang the test.
    static void whenDialogShows(const std::function<void(QFileDialog&)>& act)
    {
        QTimer::singleShot(0, [act] {
            QFileDialog* dialog = nullptr;
            const bool shown = QTest::qWaitFor([&] {
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return dialog && dialog->isVisible() &&
                       qobject_cast<QLineEdit*>(QApplication::focusWidget());
            });
            if (!shown) {
                ADD_FAILURE() << "no file dialog came up with the focus in its name box";
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
                return;
            }
            // A box the dialog shows in answer (a file it cannot find) must not hang the test.
            QTimer watchdog;
            watchdog.setSingleShot(true);
            QObject::connect(&watchdog, &QTimer::timeout, [dialog] {
                ADD_FAILURE() << "the dialog answered with another window";
                if (QApplication::activeModalWidget() != dialog)
                    QApplication::activeModalWidget()->close();
            });
            watchdog.start(10000);
            act(*dialog);
            QCoreApplication::processEvents();
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the keys left the dialog open";
                dialog->reject();
            }
        });
    }

    static void typeAndPress(const QString& text, Qt::Key key)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
        QTest::keyClick(QApplication::focusWidget(), key);
    }

    TApplicationEvents events;
    QWidget mainWindow;
    QTemporaryDir dir;
};

TEST_F(FileChooserTest, enterInTheNameBoxOpensOrSavesAndEscapeCancels)
{
    // Quotes in the name box list several files, so a name with them cannot be typed.
    const QString existing = QStringLiteral("联系人 <1>, 家人's.vcf");
    QFile file(dir.filePath(existing));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString filter = QStringLiteral("vCard 文件 (*.vcf)");

    whenDialogShows([&](QFileDialog&) { typeAndPress(existing, Qt::Key_Return); });
    EXPECT_EQ(FileChooser::openFileName(&mainWindow, QStringLiteral("导入联系人"), filter),
              dir.filePath(existing));

    whenDialogShows([](QFileDialog& dialog) {
        QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_A, Qt::ControlModifier);
        typeAndPress(QStringLiteral("新 导出"), Qt::Key_Enter);
    });
    EXPECT_EQ(FileChooser::saveFileName(&mainWindow, QStringLiteral("导出联系人"), filter,
                                        QStringLiteral("通讯录.vcf")),
              dir.filePath(QStringLiteral("新 导出")));

    whenDialogShows([&](QFileDialog&) { typeAndPress(existing, Qt::Key_Escape); });
    EXPECT_EQ(FileChooser::openFileName(&mainWindow, QStringLiteral("导入联系人"), filter),
              QString());
}

TEST_F(FileChooserTest, buttonsAndLabelsAreChinese)
{
    for (const QString& name : {QStringLiteral("家人.vcf"), QStringLiteral("同事.vcf")}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList buttons;
    QStringList labels;
    whenDialogShows([&](QFileDialog& dialog) {
        for (const QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->isVisible())
                buttons << button->text();
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->isVisible())
                labels << label->text();
        const QByteArray shots = qgetenv("QINGHE_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            // The folder is read in the background: the picture waits for its two files.
            const auto* view = dialog.findChild<QTreeView*>();
            QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) >= 2; });
            dialog.grab().save(QDir(QString::fromLocal8Bit(shots))
                                   .filePath(QStringLiteral("import-file-dialog.png")));
        }
        dialog.reject();
    });
    FileChooser::openFileName(&mainWindow, QStringLiteral("导入联系人"),
                              QStringLiteral("vCard 文件 (*.vcf)"));
    // The dialog starts in the folder it was last in: the one of the test before.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("取消"), QStringLiteral("打开(&O)")}));
    labels.sort();
    EXPECT_EQ(labels, QStringList({QStringLiteral("文件名称(&N)："), QStringLiteral("文件类型："),
                                   QStringLiteral("查找范围：")}));
}

} // namespace
