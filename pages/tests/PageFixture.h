#pragma once

#include "CppWebBrowser.h"
#include "DataModule.h"
#include "DoubleClick.h"
#include "EventWait.h"
#include "IniFile.h"
#include "KuEventHandle.h"
#include "KuWeb.h"
#include "LoginForm.h"
#include "MainForm.h"
#include "MessageBoxes.h"
#include "QtPrinters.h"
#include "TempDatabase.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>

// The real program objects over a fresh database, the default skin and the shipped command
// file, shown offscreen. Message boxes are recorded and answered by the test.
class PageFixture : public ::testing::Test
{
protected:
    PageFixture()
    {
        QDir(configFilePath()).removeRecursively(); // left by a test that made it unwritable
        QFile::remove(configFilePath());
        const QString runtime = qEnvironmentVariable("QINGHE_RUNTIME_DIR");
        TIniFile(configFilePath())
            .WriteString(QStringLiteral("界面"), QStringLiteral("当前"),
                         runtime + QStringLiteral("/界面资源/淡蓝素洁(默认)/"));
        dm.open();
        dm.setReporter([this](const QString& caption, const QString& text) {
            boxes.push_back({text, caption, MsgBox::Icon::Error, MsgBox::Buttons::Ok, nullptr});
        });
        DM = &dm;
        MsgBox::setAnswerer([this](const MsgBox::Shown& shown) {
            boxes.push_back(shown);
            return answer;
        });
    }

    ~PageFixture() override
    {
        form.reset();
        MsgBox::setAnswerer(nullptr);
        DM = nullptr;
    }

    void startProgram()
    {
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Ready once the login controller has bound the button: a click before that is lost,
        // which a busy machine makes likely.
        ASSERT_TRUE(waitUntil([this] { return form->loginForm && settled(); }));
        ASSERT_TRUE(
            js("(b => b !== null && b.onclick !== null)(document.getElementById('KU_LoginBtn'))")
                .toBool());
    }

    void logIn(const QString& user = TempDatabase::kUser,
               const QString& password = TempDatabase::kPassword)
    {
        setValue(QStringLiteral("KU_LoginName"), user);
        setValue(QStringLiteral("KU_LoginPassword"), password);
        click(QStringLiteral("KU_LoginBtn"));
    }

    void startAtMainPage()
    {
        startProgram();
        logIn();
        waitForMainPage();
    }

    // Waits for the hand-over and the first rebuild of the main page.
    void waitForMainPage()
    {
        ASSERT_TRUE(waitUntil([this] { return form->mainForm && !form->loginForm && settled(); }));
        ASSERT_TRUE(js(QStringLiteral("document.getElementById('KU_MsgType') !== null && "
                                      "document.getElementById('KU_MsgType').options.length > 0"))
                        .toBool());
    }

    // No load under way, no browser or page event waiting or being handled.
    bool settled() const
    {
        return !loading() && !form->browser->hasEventsWaiting() &&
               !form->browser->isHandlingEvent();
    }

    // Waits until the page events raised so far and the loads they started are over: a round
    // trip brings in what the page sent before its answer, then the browser says when it has
    // handled it all.
    void settle()
    {
        js(QStringLiteral("0"));
        ASSERT_TRUE(waitUntil([this] { return settled(); }));
    }

    // Sends input through the engine, waits until the page has taken it (count mouse-ups
    // and key-ups, or a load it started), then settles. Input reaches the page apart from
    // scripts: a round trip alone may pass it by.
    template <typename Send> void sendInput(int count, Send&& send)
    {
        js(QStringLiteral(
            "window.__testInputs = 0; if (!window.__testCounting) {"
            "window.__testCounting = true; ['mouseup', 'keyup'].forEach(function (t) {"
            "addEventListener(t, function () { ++window.__testInputs; }, true); }); }"));
        const auto loads = countLoads();
        send();
        ASSERT_TRUE(waitUntil(
            [&] {
                return !loads->isEmpty() ||
                       js(QStringLiteral("window.__testInputs")).toInt() >= count;
            },
            10000));
        settle();
    }

    // Waits until every page event raised so far has been handled: a probe element's click
    // is queued behind them and delivered after them.
    void waitForEarlierPageEvents()
    {
        bool reached = false;
        const KU_EVENT_HANDLE::TKuEventHandle probe(form.get(),
                                                    [&reached](TAppWindow*) { reached = true; });
        js(QStringLiteral("if (!document.getElementById('KU_TestProbe')) {"
                          "var p = document.createElement('span'); p.id = 'KU_TestProbe';"
                          "document.body.appendChild(p); }"));
        ASSERT_TRUE(form->browser->attachEvent(QStringLiteral("KU_TestProbe"), TPageEvent::Click,
                                               probe.number()));
        js(QStringLiteral("document.getElementById('KU_TestProbe').click()"));
        ASSERT_TRUE(waitUntil([&reached] { return reached; }, 10000));
    }

    // Where the element's centre is in the view, for a real mouse click there.
    QPoint elementCentre(const QString& id)
    {
        const QVariantList centre =
            js(QStringLiteral(
                   "(function(){var r=document.getElementById(%1).getBoundingClientRect();"
                   "return [r.x+r.width/2,r.y+r.height/2];})()")
                   .arg(quoted(id)))
                .toList();
        EXPECT_EQ(centre.size(), 2) << id.toStdString();
        return centre.size() == 2
                   ? QPoint(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()))
                   : QPoint();
    }

    // A real mouse click at the element's centre, as a user clicks.
    void clickWithMouse(const QString& id)
    {
        QTest::mouseClick(form->CppWebBrowser1->focusProxy(), Qt::LeftButton, {},
                          elementCentre(id));
    }

    // "Nothing reloaded" takes two checks: once the events are handled no load is pending,
    // and of the loads counted up to a following reload only that one started (a reload
    // started over a pending one may count once).
    bool loading() const { return form->browser->isLoadPending(); }
    std::unique_ptr<QSignalSpy> countLoads()
    {
        return std::make_unique<QSignalSpy>(form->CppWebBrowser1->page(),
                                            &QWebEnginePage::loadStarted);
    }

    // Runs an action that reloads the page and waits until the reloaded page is rebuilt.
    template <typename Action> void reloadingAfter(Action&& action)
    {
        js(QStringLiteral("document.body.dataset.stale = '1'"));
        const QSignalSpy loaded(form->CppWebBrowser1->page(), &QWebEnginePage::loadFinished);
        action();
        ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty() && settled(); }));
        ASSERT_TRUE(js(QStringLiteral("document.body && !document.body.dataset.stale && "
                                      "document.getElementById('KU_MsgType').options.length > 0"))
                        .toBool());
    }

    QVariant js(const QString& script)
    {
        return form->browser->evaluate(script).value_or(QVariant());
    }

    static QString quoted(const QString& text)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }

    void setValue(const QString& id, const QString& value)
    {
        js(QStringLiteral("document.getElementById(%1).value = %2").arg(quoted(id), quoted(value)));
    }

    QString value(const QString& id)
    {
        return js(QStringLiteral("document.getElementById(%1).value").arg(quoted(id))).toString();
    }

    void click(const QString& id)
    {
        js(QStringLiteral("document.getElementById(%1).click()").arg(quoted(id)));
        settle();
    }

    // The widget that takes the page's mouse and keys.
    QWidget* pageWidget() const { return form->CppWebBrowser1->focusProxy(); }

    // The centre of the element a script expression gives, scrolled into view first.
    QPoint centreOf(const QString& element)
    {
        const QVariantList centre =
            js(QStringLiteral(
                   "(function(){var e=%1;e.scrollIntoView({block:'center'});"
                   "var r=e.getBoundingClientRect();return [r.x+r.width/2,r.y+r.height/2];})()")
                   .arg(element))
                .toList();
        EXPECT_EQ(centre.size(), 2) << element.toStdString();
        return centre.size() == 2 ? QPoint(centre[0].toInt(), centre[1].toInt()) : QPoint();
    }

    static QString byId(const QString& id)
    {
        return QStringLiteral("document.getElementById(%1)").arg(quoted(id));
    }

    // A user's click and double click through the engine.
    void mouseClick(const QString& id)
    {
        const QPoint at = centreOf(byId(id));
        sendInput(1, [&] { QTest::mouseClick(pageWidget(), Qt::LeftButton, {}, at); });
    }

    void mouseDoubleClick(const QString& id)
    {
        const QPoint at = centreOf(byId(id));
        sendInput(2, [&] { doubleClick(pageWidget(), at); });
    }

    // Chooses in a select list with one key, as a user does once the list has the focus.
    void chooseWithKey(const QString& listId, Qt::Key key)
    {
        js(byId(listId) + QStringLiteral(".focus()"));
        sendInput(1, [&] { QTest::keyClick(pageWidget(), key); });
    }

    QString selectedOption(const QString& listId)
    {
        return js(QStringLiteral(
                      "(function(){var s=%1;return "
                      "s.selectedIndex<0?null:s.options[s.selectedIndex].textContent;})()")
                      .arg(byId(listId)))
            .toString();
    }

    // Typing into the page's focused element, one key per character. A character outside the
    // basic plane (𠀀) has no key: it comes from the input method, as on a user's desktop.
    void typeKeys(const QString& text)
    {
        const QList<uint> characters = text.toUcs4();
        const auto fromInputMethod =
            std::count_if(characters.begin(), characters.end(),
                          [](uint c) { return QChar::requiresSurrogates(c); });
        sendInput(characters.size() - fromInputMethod, [&] {
            for (const char32_t c : characters) {
                const QString typed = QString::fromUcs4(&c, 1);
                if (QChar::requiresSurrogates(c)) {
                    QInputMethodEvent composed;
                    composed.setCommitString(typed);
                    QCoreApplication::sendEvent(pageWidget(), &composed);
                } else {
                    QTest::sendKeyEvent(QTest::Click, pageWidget(), Qt::Key_unknown, typed,
                                        Qt::NoModifier);
                }
            }
        });
    }

    QString cellText(int slot, int row, int col = 0)
    {
        return js(QStringLiteral(
                      "(function(){var t=document.getElementById('KU_FriendList%1');"
                      "var r=t&&t.rows[%2];var c=r&&r.cells[%3];return c?c.textContent:null;})()")
                      .arg(slot)
                      .arg(row)
                      .arg(col))
            .toString();
    }

    int rowCount(int slot)
    {
        return js(QStringLiteral("document.getElementById('KU_FriendList%1').rows.length")
                      .arg(slot))
            .toInt();
    }

    QString panel(int n) const { return form->panelText(n); }

    TempDatabase database;
    TDM dm{database.path()};
    std::unique_ptr<TForm1> form;
    std::vector<MsgBox::Shown> boxes;
    MsgBox::Answer answer = MsgBox::Answer::Ok;
};
