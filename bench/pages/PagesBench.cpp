// The real main page offscreen over an address book of 60 contacts with 12 fields each.
// Prints how long a click on "KU_NextPage" takes until the last cell of the fifth contact
// table is written, split into the reload of the page file, the program's rebuild and the
// page running the writes the rebuild sent; beside it a bare reload of the same page file and
// the ratio of the two; and the resident memory of the program and of the browser's renderer
// before 1,000 page turns and 100 openings of the options dialog, right after them and after
// ten seconds of idle.
#include "FieldTypes.h"
#include "PageFixture.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Run by hand, the bench gets what a CTest run of the page tests gets.
[[maybe_unused]] const bool kEnvironmentReady = [] {
    if (qEnvironmentVariableIsEmpty("QINGHE_RUNTIME_DIR"))
        qputenv("QINGHE_RUNTIME_DIR", QINGHE_RUNTIME_DIR);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-background-networking --js-flags=--expose-gc");
    return true;
}();

constexpr int kContacts = 60;
constexpr int kPages = kContacts / TMainForm::PageSize;
constexpr int kTimedTurns = 101;
constexpr int kEnduranceTurns = 1000;
constexpr int kDialogOpenings = 100;
constexpr double kMaxGrowthPercent = 10;
const QString kCategory = QStringLiteral("基本");

struct Field
{
    const char* name;
    int type;
    int size;
};

const Field kFields[] = {
    {"姓名", FieldType::WideString, 20}, {"单位", FieldType::WideString, 40},
    {"电话", FieldType::WideString, 20}, {"手机", FieldType::WideString, 20},
    {"邮箱", FieldType::WideString, 40}, {"地址", FieldType::WideString, 60},
    {"邮编", FieldType::WideString, 10}, {"年龄", FieldType::Integer, 0},
    {"生日", FieldType::DateTime, 0},    {"已婚", FieldType::Boolean, 0},
    {"备注", FieldType::Memo, 0},        {"网址", FieldType::WideString, 40},
};

QString sampleValue(const Field& field, int contact)
{
    switch (field.type) {
    case FieldType::Integer:
        return QString::number(20 + contact % 60);
    case FieldType::DateTime:
        return QStringLiteral("1980-%1-%2")
            .arg(1 + contact % 12, 2, 10, QLatin1Char('0'))
            .arg(1 + contact % 28, 2, 10, QLatin1Char('0'));
    case FieldType::Boolean:
        return contact % 2 ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return QStringLiteral("%1%2")
            .arg(QString::fromUtf8(field.name))
            .arg(contact)
            .left(field.size);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// VmRSS of a process in kB, -1 when it cannot be read.
long residentKb(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Counts the scripts that look up elements: every script the page bridge sends, a read or a
// batch of writes, finds its elements through document.all within one task.
const QString kCountScripts = QStringLiteral(R"JS(
(function () {
    var all = HTMLAllCollection.prototype, find = all.namedItem, inTrip = false;
    window.__benchScripts = 0;
    all.namedItem = function (name) {
        if (!inTrip) {
            inTrip = true;
            ++window.__benchScripts;
            queueMicrotask(function () { inTrip = false; });
        }
        return find.call(this, name);
    };
})())JS");

class PagesBench : public PageFixture
{
protected:
    PagesBench()
    {
        dm.AddMsgType(kCategory);
        dm.AddFriendType(QStringLiteral("同事"));
        TPerson person;
        for (const Field& field : kFields) {
            dm.AddField(QString::fromUtf8(field.name), kCategory, field.type, field.size);
            person.FieldNames << QString::fromUtf8(field.name);
        }
        for (int contact = 1; contact <= kContacts; ++contact) {
            person.Values.clear();
            for (const Field& field : kFields)
                person.Values << sampleValue(field, contact);
            if (!dm.AddFriend(person, dm.GetFriendTypeId(QStringLiteral("同事"))))
                ADD_FAILURE() << "contact " << contact << " was not added";
        }
    }

    void SetUp() override
    {
        startAtMainPage();
        ASSERT_EQ(form->mainForm->pageCount(), kPages);
        clock.start();
        // The whole rebuild of the page runs inside the download-complete handler.
        rebuild = form->browser->OnDownloadComplete;
        form->browser->OnDownloadComplete = [this] { timedRebuild(); };
    }

    // Writes are not waited for: the last cell is written once a read sent after them has
    // its answer, as the page runs scripts in the order they were sent.
    void timedRebuild()
    {
        reloadedAt = clock.nsecsElapsed();
        if (countScripts)
            js(kCountScripts);
        const quint64 tripsBefore = form->browser->roundTrips();
        rebuildStartedAt = clock.nsecsElapsed();
        if (rebuild)
            rebuild();
        rebuiltAt = clock.nsecsElapsed();
        trips = static_cast<int>(form->browser->roundTrips() - tripsBefore);
        const QVariant ran = js(QStringLiteral("window.__benchScripts"));
        writtenAt = clock.nsecsElapsed();
        scripts = ran.toInt();
        ++rebuilds;
        if (waiting)
            waiting->quit();
    }

    // Runs the main loop as the program does until the page is rebuilt: a test's polling
    // wait sleeps between its turns and slows every load of the engine many times over.
    bool waitForRebuild(int before)
    {
        QEventLoop loop;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        waiting = &loop;
        if (rebuilds == before)
            loop.exec();
        waiting = nullptr;
        return rebuilds > before;
    }

    // A user clicks on a page the engine has drawn: each click and each bare reload starts
    // once the frame showing the last writes is out, not while the engine still draws it.
    void waitForDrawnPage()
    {
        js(QStringLiteral("window.__benchDrawn = false; requestAnimationFrame(function () {"
                          "setTimeout(function () { window.__benchDrawn = true; }); });"));
        if (!waitUntil([this] { return js(QStringLiteral("window.__benchDrawn")).toBool(); },
                       10000))
            ADD_FAILURE() << "the page was never drawn";
    }

    // Clicks a page element from a script and waits until the page is rebuilt.
    void clickAndWait(const QString& id)
    {
        waitForDrawnPage();
        const int before = rebuilds;
        clickedAt = clock.nsecsElapsed();
        js(QStringLiteral("document.getElementById(%1).click()").arg(quoted(id)));
        if (!waitForRebuild(before))
            ADD_FAILURE() << "no rebuild after a click on " << id.toStdString();
    }

    // Forward to the last page and back again, over and over: a click at either end would
    // reload nothing.
    void turnPage()
    {
        const int page = form->mainForm->page();
        forward = page == 1 || (forward && page < kPages);
        clickAndWait(forward ? QStringLiteral("KU_NextPage") : QStringLiteral("KU_PrePage"));
    }

    // Through the page's own button; a timer closes the modal dialog once it shows.
    void openAndCloseOptions()
    {
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        closer.start();
        clickAndWait(QStringLiteral("KU_OptionSetupBtn"));
    }

    QString rendererPid() const
    {
        return QString::number(form->CppWebBrowser1->page()->renderProcessPid());
    }

    static double ms(qint64 nanoseconds) { return nanoseconds / 1e6; }

    QElapsedTimer clock;
    std::function<void()> rebuild;
    QEventLoop* waiting = nullptr;
    bool forward = true;
    bool countScripts = false;
    int scripts = 0;
    int trips = 0;
    int rebuilds = 0;
    qint64 clickedAt = 0;
    qint64 reloadedAt = 0;
    qint64 rebuildStartedAt = 0;
    qint64 rebuiltAt = 0;
    qint64 writtenAt = 0;
};

TEST_F(PagesBench, pageTurn)
{
    for (int turn = 0; turn < 2 * kPages; ++turn)
        turnPage();

    std::vector<double> total;
    std::vector<double> reload;
    std::vector<double> rebuildTimes;
    std::vector<double> landing;
    std::vector<double> scriptCounts;
    std::vector<double> tripCounts;
    std::vector<double> bareReload;
    // Turns and bare reloads take turns, so both see the same machine.
    for (int turn = 0; turn < kTimedTurns; ++turn) {
        countScripts = true;
        turnPage();
        countScripts = false;
        reload.push_back(ms(reloadedAt - clickedAt));
        rebuildTimes.push_back(ms(rebuiltAt - rebuildStartedAt));
        landing.push_back(ms(writtenAt - rebuiltAt));
        total.push_back(ms(writtenAt - clickedAt));
        scriptCounts.push_back(scripts);
        tripCounts.push_back(trips);

        waitForDrawnPage();
        const int before = rebuilds;
        const qint64 start = clock.nsecsElapsed();
        form->browser->Refresh();
        waitForRebuild(before);
        bareReload.push_back(ms(reloadedAt - start));
    }

    std::vector<double> trip;
    for (int i = 0; i < 1001; ++i) {
        const qint64 start = clock.nsecsElapsed();
        form->browser->elementTag(QStringLiteral("KU_FriendList5"));
        trip.push_back(ms(clock.nsecsElapsed() - start));
    }

    std::printf("\nPage turn, %d contacts of %zu fields, offscreen (median of %d turns)\n",
                kContacts, std::size(kFields), kTimedTurns);
    std::printf("  click on KU_NextPage/KU_PrePage to the last cell written  %8.1f ms\n",
                median(total));
    std::printf("    click to the reloaded page file (download-complete)   %8.1f ms\n",
                median(reload));
    std::printf("    rebuild of the page in the program                     %8.1f ms  %.0f "
                "round trips waited for\n",
                median(rebuildTimes), median(tripCounts));
    std::printf("    rest of the writes run in the page                     %8.1f ms  "
                "scripts sent in all: %.0f\n",
                median(landing), median(scriptCounts));
    std::printf("  bare reload of the same page file (Refresh)              %8.1f ms\n",
                median(bareReload));
    std::printf("  page turn / bare reload                                  %8.2f    (target <= "
                "1.5)\n",
                median(total) / median(bareReload));
    std::printf("  one script round trip (elementTag)                       %8.3f ms\n",
                median(trip));
}

// Resident memory of the program and of the browser's renderer, in kB.
struct Memory
{
    long program;
    long renderer;
};

TEST_F(PagesBench, endurance)
{
    // The page's script heap is collected first: growth is what stays, not what waits for
    // the next collection.
    const auto now = [this] {
        js(QStringLiteral("typeof gc === 'function' && gc()"));
        return Memory{residentKb(QStringLiteral("self")), residentKb(rendererPid())};
    };
    const Memory shown = now();
    // The first turns and the first dialog load what stays loaded: fonts, styles, the
    // engine's compiled scripts.
    for (int turn = 0; turn < 2 * kPages; ++turn)
        turnPage();
    openAndCloseOptions();
    const Memory start = now();
    for (int turn = 0; turn < kEnduranceTurns; ++turn) {
        turnPage();
        if (turn % (kEnduranceTurns / kDialogOpenings) == 0)
            openAndCloseOptions();
    }
    const Memory lastTurn = now();
    // The engine hands freed memory back to the system once the renderer has been idle a
    // while: what is still there after that stays.
    QTest::qWait(10000);
    const Memory idle = now();

    const auto growth = [](long from, long to) { return 100.0 * (to - from) / from; };
    // Both figures have the target: what a user sees while still turning pages, and what
    // stays once the engine has handed back what it freed.
    const auto row = [&](const char* title, long Memory::*of) {
        const double busy = growth(start.*of, lastTurn.*of);
        const double rested = growth(start.*of, idle.*of);
        std::printf("  %-9s %8ld %8ld %8ld %8ld  %+6.1f %% %-6s  %+6.1f %% %-6s  %+6.1f %%\n",
                    title, shown.*of, start.*of, lastTurn.*of, idle.*of, busy,
                    busy < kMaxGrowthPercent ? "met" : "MISSED", rested,
                    rested < kMaxGrowthPercent ? "met" : "MISSED", growth(shown.*of, idle.*of));
    };
    std::printf("\nEndurance: %d page turns and %d openings of the options dialog, after %d turns "
                "and 1 opening to warm up; the page's script heap collected before each figure\n",
                kEnduranceTurns, kDialogOpenings, 2 * kPages);
    std::printf("  VmRSS kB     shown    start last turn  10 s idle  growth from start to the "
                "last turn and to idle (target < %.0f %% each), from shown to idle\n",
                kMaxGrowthPercent);
    row("program", &Memory::program);
    row("renderer", &Memory::renderer);
}

} // namespace
