/*
 * Tests the window shell with real widgets and key events. The Enter tests install
 * translateEnterToTab as the application's message handler and check that it moves the focus
 * between fields yet leaves message boxes their usual keys. The main window tests check caption,
 * frame size, font and the resize event, and the last group checks the RC4 cipher. Tests that
 * depend on a shown window wait for it first, since the window system shows and activates windows
 * in its own time.
 */
#include "ApplicationEvents.h"
#include "DCPrc4.h"
#include "MessageBoxes.h"
#include "ProgramLook.h"
#include "ShownMessageBox.h"
#include "Unit1.h"

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Records whether a Return key ever reached the widget.
class ReturnSpy : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    int returns = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The main Return key and the keypad's Enter have different key codes, so both are
        // counted.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            ++returns;
        QLineEdit::keyPressEvent(event);
    }
};

// closedByKeys is kept apart from the answer because a box closed by the helper makes show return
// an answer too.
struct BoxOutcome
{
    bool closedByKeys = false;
    MsgBox::Answer answer = MsgBox::Answer::Cancel;
};

// Shows a real message box and presses the keys in its window once it is up. A box the keys
// leave open is closed, so a fault cannot hang the test.
BoxOutcome pressKeysInBox(MsgBox::Buttons buttons, const std::vector<Qt::Key>& keys)
{
    BoxOutcome outcome;
    // The handler has to be in place before show, which returns only once the box has been
    // answered.
    whenMessageBoxShows([&](QMessageBox& box) {
        QApplication::setActiveWindow(&box);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
        // Keys go to the window and not to a chosen button, so the focus decides which button gets
        // them. Key_Enter carries the keypad modifier, as it does on a real keyboard.
        for (const Qt::Key key : keys)
            QTest::keyClick(box.windowHandle(), key,
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Lets events still queued by the key presses run before the box is asked whether it is
        // still up.
        QCoreApplication::processEvents();
        outcome.closedByKeys = !box.isVisible();
        if (!outcome.closedByKeys)
            box.close();
    });
    outcome.answer = MsgBox::show(nullptr, QStringLiteral("确定删除资料分类“基本”吗？"),
                                  QStringLiteral("询问"), MsgBox::Icon::Question, buttons);
    return outcome;
}

} // namespace

TEST(EnterFilter, enterPressesTheButtonOfAMessageBox)
{
    TApplicationEvents events;
    events.OnMessage = translateEnterToTab;
    const struct
    {
        MsgBox::Buttons buttons;
        std::vector<Qt::Key> keys;
        MsgBox::Answer answer;
    } cases[] = {
        {MsgBox::Buttons::Ok, {Qt::Key_Return}, MsgBox::Answer::Ok},
        {MsgBox::Buttons::OkCancel, {Qt::Key_Return}, MsgBox::Answer::Ok},
        {MsgBox::Buttons::OkCancel, {Qt::Key_Enter}, MsgBox::Answer::Ok},
        // Enter presses the button the focus is on, as on any desktop.
        {MsgBox::Buttons::OkCancel, {Qt::Key_Tab, Qt::Key_Return}, MsgBox::Answer::Cancel},
        {MsgBox::Buttons::OkCancel, {Qt::Key_Escape}, MsgBox::Answer::Cancel},
    };
    for (const auto& c : cases) {
        // The pointer difference is the index of the case, so a failure names the row of the
        // table.
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        const BoxOutcome outcome = pressKeysInBox(c.buttons, c.keys);
        EXPECT_TRUE(outcome.closedByKeys);
        EXPECT_EQ(outcome.answer, c.answer);
    }
}

TEST(EnterFilter, returnMovesFocusAndNeverArrivesAsReturn)
{
    TApplicationEvents events;
    events.OnMessage = translateEnterToTab;

    QWidget window;
    // Only a window passed to this call has Enter move its focus; the message box test makes no
    // such call.
    letEnterMoveFocus(&window);
    auto* layout = new QVBoxLayout(&window);
    auto* first = new ReturnSpy(&window);
    auto* second = new ReturnSpy(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    first->setFocus();
    // The focus arrives through events, and a key pressed before then would not test the move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));

    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
    // With two fields the focus wraps round, so Enter in the second leads back to the first.
    QTest::keyClick(second, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(first->hasFocus());
    // Zero shows that the key was changed before it was delivered, not merely acted on afterwards.
    EXPECT_EQ(first->returns + second->returns, 0);
}

TEST(MainWindow, captionStatusPanelsAndBrowser)
{
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("青禾通讯录"));
    EXPECT_EQ(form.panelText(0), QStringLiteral("当前操作状态：登录"));
    EXPECT_EQ(form.panelText(1), QString());
    EXPECT_EQ(form.font().pixelSize(), 13);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Holds only after the first show, when showEvent takes the frame off the client area. With
    // side borders of 4 pixels each, the client area would be 780 wide for an outer width of 788.
    EXPECT_EQ(form.outerGeometry().size(), QSize(788, 550));
    EXPECT_TRUE(form.CppWebBrowser1->isVisible());
    EXPECT_EQ(form.CppWebBrowser1->geometry().bottom() < form.statusBar()->geometry().top(), true);
}

// Widgets, the status bar included, write Latin and CJK in one sans face in every locale.
TEST(MainWindow, widgetsUseTheSansCjkFace)
{
    applyProgramLook();
    TForm1 form;
    // QFontInfo reports the face really in use, so the test also fails where the font is asked for
    // but not installed.
    const QString face = QStringLiteral("Noto Sans CJK SC");
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), face);
    EXPECT_EQ(QFontInfo(form.font()).family(), face);
    EXPECT_EQ(QFontInfo(form.statusBar()->font()).family(), face);
}

TEST(MainWindow, resizeAndWindowStateChangesRaiseTheResizeEvent)
{
    TForm1 form;
    int raised = 0;
    form.OnResize = [&] { ++raised; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Showing the window raises the event too, so each step is compared with the count just before
    // it.
    const int afterShow = raised;
    // The window's minimum height is 420, so this ends at 600 by 420, which is still a change of
    // size.
    form.resize(600, 400);
    EXPECT_GT(raised, afterShow);
    const int afterResize = raised;
    // Minimising need not change the size; the event then comes from changeEvent.
    form.showMinimized();
    EXPECT_GT(raised, afterResize);
}

TEST(Rc4, keysWithEmptyPasswordAndRoundTrips)
{
    TDCP_rc4 cipher;
    // Before Init there is no key, and Crypt gives back nothing.
    EXPECT_TRUE(cipher.Crypt("abc").isEmpty());
    cipher.Init(QString());
    const QByteArray secret = cipher.Crypt("通讯录");
    // RC4 undoes itself when the same stream is applied again. A second cipher is needed because
    // the first has already moved on in its stream.
    TDCP_rc4 other;
    other.Init(QString());
    EXPECT_EQ(other.Crypt(secret), QByteArray("通讯录"));
    cipher.Burn();
    EXPECT_FALSE(cipher.Initialized());
}

// Known answers from an independent RC4, OpenSSL's (checked against RFC 6229: the key
// 0x0102…10 gives 9ac7cc9a609d1ef7…), keyed as the program keys it: the MD5 of the
// password's code-page bytes.
TEST(Rc4, encryptsAsPublishedRc4UnderTheKeyRule)
{
    struct Case
    {
        QString password;
        QByteArray plain;
        QByteArray cipherHex;
    };
    // RC4 combines text and stream by XOR, so zero bytes as plain text show the stream itself. The
    // output is as long as the input: the five Chinese characters are 15 bytes in UTF-8 and give
    // 30 hex digits.
    const Case cases[] = {
        {QString(), QByteArray(16, '\0'), "656cd37bb49901240d9f0f0fb9c5875d"},
        {QStringLiteral("通讯录"), QByteArray("青禾通讯录"), "f196ebba86c5529b28866a8a7c115b"},
        {QStringLiteral("Key"), QByteArray("Plaintext"), "bc2f3bb6a18c0d9919"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        TDCP_rc4 cipher;
        cipher.Init(c.password);
        EXPECT_EQ(cipher.Crypt(c.plain).toHex(), c.cipherHex);
    }

    // The stream runs on across calls: bytes 4096–4111 of the empty password's stream.
    TDCP_rc4 cipher;
    cipher.Init(QString());
    QByteArray stream;
    // Four calls of 1028 bytes make 4112, which leaves 16 after offset 4096. Those lie in the
    // fourth call, from its byte 1012 on, so a stream that restarted with each call would give
    // other bytes.
    for (int i = 0; i < 4; ++i)
        stream += cipher.Crypt(QByteArray(1028, '\0'));
    EXPECT_EQ(stream.mid(4096).toHex(), QByteArray("bd3f5c2eee4d7c3d4905b36ab50edd7c"));
}
