/*
 * Drives a web engine page through blocking document calls, batched writes and queued handlers.
 * Each new load raises m_document, the number that ties writes and page events to one document,
 * and onLoadingChanged ends the load. Calls that need an answer go through evaluate, which first
 * sends the waiting writes and then runs a nested event loop up to a time limit. Page events, load
 * handlers and page-started navigations share one queue, delivered one at a time from a timer and
 * held back while a document call waits.
 */
#include "CppWebBrowser.h"

#include "ErrorDisplay.h"
#include "KuEventHandle.h"
#include "PageContextMenu.h"
#include "PageScripts.h"
#include "WebEnginePage.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <memory>

namespace {

// Runs before the page's own scripts and in the main world, the one evaluate and the web channel
// use, so they all see the same window objects. Sub-frames don't get it.
QWebEngineScript documentScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

QUrl pageUrl(const QString& location)
{
    if (QFileInfo(location).isAbsolute())
        return QUrl::fromLocalFile(location);
    return QUrl(location);
}

QString eventProperty(TPageEvent event)
{
    switch (event) {
    case TPageEvent::Click:
        return QStringLiteral("onclick");
    case TPageEvent::KeyPress:
        return QStringLiteral("onkeypress");
    case TPageEvent::Change:
        return QStringLiteral("onchange");
    }
    return {};
}

// The sink number goes in as a bare JavaScript number, which is exact for integers up to 2^53.
QStringList attachArguments(const QString& id, TPageEvent event, quint64 sinkNumber)
{
    return {jsString(id), jsString(eventProperty(event)), QString::number(sinkNumber)};
}

// Shared with the result callback, which may run after the wait gave up.
struct RoundTrip
{
    // Empty until the callback has run; a value that is present but invalid is still an answer.
    std::optional<QVariant> value;
    // Set only while evaluate waits, since it points to a local of that function.
    QEventLoop* loop = nullptr;
};

// Gives nullopt both for no answer and for an answer that is not a string; numbers are not turned
// into text.
std::optional<QString> textOf(const std::optional<QVariant>& value)
{
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

// Converts instead of testing the type, because a JavaScript number can arrive as an int or a
// double.
std::optional<int> intOf(const std::optional<QVariant>& value)
{
    if (!value || !value->isValid() || value->isNull())
        return std::nullopt;
    bool ok = false;
    const int number = value->toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// No answer, another type and false all count as false, so callers can't tell a refusal from a
// timeout.
bool isTrue(const std::optional<QVariant>& value)
{
    return value && value->typeId() == QMetaType::Bool && value->toBool();
}

} // namespace

TWebEnginePage::TWebEnginePage(TCppWebBrowser* browser, QObject* parent)
    : QWebEnginePage(parent), m_browser(browser)
{
}

// Sub-frames navigate freely; only the main frame is subject to before-navigate.
bool TWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame)
        return true;
    return m_browser->acceptNavigation(url, type);
}

TPageEventRelay::TPageEventRelay(TCppWebBrowser* browser, QObject* parent)
    : QObject(parent), m_browser(browser)
{
}

// Called by the page over the web channel. It only queues, so the handler runs later and not
// inside the channel call.
void TPageEventRelay::fire(qint64 sinkNumber)
{
    m_browser->queuePageEvent(static_cast<quint64>(sinkNumber));
}

TCppWebBrowser::TCppWebBrowser(QWebEngineView* view, QObject* parent)
    : QObject(parent), m_view(view), m_page(new TWebEnginePage(this, this)),
      m_deliveryTimer(new QTimer(this)), m_sendTimer(new QTimer(this))
{
    // The page owns the channel and the channel owns the relay, so both go when the page does.
    auto* channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("qingheRelay"), new TPageEventRelay(this, channel));
    m_page->setWebChannel(channel, QWebEngineScript::MainWorld);
    m_page->scripts().insert(
        documentScript(QStringLiteral("qinghe-channel"), channelScriptSource()));
    m_page->scripts().insert(
        documentScript(QStringLiteral("qinghe-helpers"), helperScriptSource()));
    // Events go out from a zero timer, not a posted call: a document call made from a
    // posted call that follows a load never gets its result until the time limit.
    m_deliveryTimer->setSingleShot(true);
    m_deliveryTimer->setInterval(0);
    connect(m_deliveryTimer, &QTimer::timeout, this, &TCppWebBrowser::deliverNext);
    // Writes made in one go (a handler's, a rebuild's) reach the page as one script.
    m_sendTimer->setSingleShot(true);
    m_sendTimer->setInterval(0);
    connect(m_sendTimer, &QTimer::timeout, this, &TCppWebBrowser::sendWrites);
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { onLoadingChanged(info); });
    connect(m_page, &QWebEnginePage::loadProgress, this,
            [this] { queueHandler(&TCppWebBrowser::OnProgressChange); });
    view->setPage(m_page);
    useChinesePageMenu(view);
}

// The page is our child; its destruction unbinds it from a view that outlives us.
TCppWebBrowser::~TCppWebBrowser() = default;

void TCppWebBrowser::Navigate(const QString& url)
{
    // A cancelled navigation never reaches the engine: Chromium would abort the one
    // already under way.
    if (!raiseBeforeNavigate())
        startLoad(pageUrl(url));
}

// Runs the handler at once and reports whether it cancelled; without a handler nothing is
// cancelled. The handler is copied first, so it may replace or clear OnBeforeNavigate2 while it
// runs.
bool TCppWebBrowser::raiseBeforeNavigate()
{
    bool cancel = false;
    if (auto handler = OnBeforeNavigate2)
        guarded([&] { handler(cancel); });
    return cancel;
}

// Does nothing before a first page, and raises no before-navigate.
void TCppWebBrowser::Refresh()
{
    if (m_page->url().isEmpty())
        return;
    sendWrites();
    m_pendingLoad = LoadKind::Refresh;
    m_loadRestarted = false;
    ++m_document;
    issueLoad();
}

void TCppWebBrowser::startLoad(const QUrl& url)
{
    // Must come before the document number is raised: the batch carries m_document, and under the
    // new number the old page would ignore it.
    sendWrites();
    m_pendingLoad = LoadKind::Navigate;
    m_loadUrl = url;
    m_loadRestarted = false;
    ++m_document;
    issueLoad();
}

// Starts the load described by m_pendingLoad and m_loadUrl, so those are set first.
// onLoadingChanged calls it again to repeat a stopped load under the same document number.
void TCppWebBrowser::issueLoad()
{
    // Set before the reload is triggered, as acceptNavigation uses it to tell this reload from one
    // the page started. A plain load clears it.
    m_refreshRequested = m_pendingLoad == LoadKind::Refresh;
    if (m_refreshRequested)
        m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    else
        m_page->load(m_loadUrl);
}

bool TCppWebBrowser::acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeTyped:
    case QWebEnginePage::NavigationTypeRedirect:
        // Our own loads, already past before-navigate.
        return true;
    case QWebEnginePage::NavigationTypeReload:
        // The permission is used up by one reload. A reload started by the page finds it false and
        // is queued below like any other page navigation.
        if (std::exchange(m_refreshRequested, false))
            return true;
        break;
    default:
        break;
    }
    // A page-started navigation: its handler must not run inside this call, so it is
    // refused here and raised from the main loop, which starts it again if not cancelled.
    // While a document call waits it is dropped, as no event could arrive in that gap.
    if (!isWaiting())
        queueEvent([this, url] { raisePageNavigation(url); });
    return false;
}

// The load started here comes back to acceptNavigation as a typed one and passes, so
// before-navigate is not raised twice.
void TCppWebBrowser::raisePageNavigation(const QUrl& url)
{
    if (!raiseBeforeNavigate())
        startLoad(url);
}

void TCppWebBrowser::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    // Signals that come when no load of ours is pending change nothing.
    if (m_pendingLoad == LoadKind::None)
        return;
    // A page navigation refused just before this load can, as the engine tears it down, stop
    // this load too, which then never finishes: it is started once more.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus &&
        !std::exchange(m_loadRestarted, true)) {
        issueLoad();
        return;
    }
    // A failed load finishes as well, and its handlers are queued just as for a successful one.
    const bool finished = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                          info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    if (!finished)
        return;
    // Cleared before anything is queued, since page events are dropped as long as a load is
    // pending.
    const LoadKind kind = std::exchange(m_pendingLoad, LoadKind::None);
    adoptDocument();
    queueHandler(&TCppWebBrowser::OnDownloadComplete);
    // A refresh ends with download-complete alone.
    if (kind == LoadKind::Navigate)
        queueHandler(&TCppWebBrowser::OnDocumentComplete);
}

void TCppWebBrowser::queuePageEvent(quint64 sinkNumber)
{
    // While a load is under way the event can only come from the document on its way out.
    if (m_pendingLoad != LoadKind::None)
        return;
    // The number is captured when the event is queued. If it was 3 and a load makes it 4 before
    // delivery, deliverPageEvent drops the event.
    queueEvent(
        [this, sinkNumber, document = m_document] { deliverPageEvent(sinkNumber, document); });
}

void TCppWebBrowser::deliverPageEvent(quint64 sinkNumber, quint64 document)
{
    if (document == m_document)
        KU_EVENT_HANDLE::TKuEventHandle::invokeNumber(sinkNumber);
}

// Takes a pointer to the member and reads it at delivery, so a handler set or cleared in the
// meantime counts. The copy lets a handler replace itself while it runs.
void TCppWebBrowser::queueHandler(std::function<void()> TCppWebBrowser::*handler)
{
    queueEvent([this, handler] {
        if (auto current = this->*handler)
            current();
    });
}

void TCppWebBrowser::queueEvent(std::function<void()> event)
{
    m_events.push_back(std::move(event));
    scheduleDelivery();
}

// Safe to call at any time, because each state that makes it return is followed by another call:
// deliverNext calls it after an event, evaluate after a wait.
void TCppWebBrowser::scheduleDelivery()
{
    if (m_deliveryScheduled || m_delivering || m_events.empty() || isWaiting())
        return;
    m_deliveryScheduled = true;
    m_deliveryTimer->start();
}

void TCppWebBrowser::deliverNext()
{
    m_deliveryScheduled = false;
    // Checked again because a wait can begin after the timer was started; the timer then fires
    // inside evaluate's loop, and evaluate schedules the delivery anew when it ends.
    if (m_delivering || m_events.empty() || isWaiting())
        return;
    // Taken off the queue before it runs, as the handler may queue more events.
    const std::function<void()> event = std::move(m_events.front());
    m_events.pop_front();
    // Keeps a second event from starting inside this one when its handler runs an event loop of
    // its own.
    m_delivering = true;
    guarded(event);
    m_delivering = false;
    scheduleDelivery();
}

// Tells the loaded document its number: writes made for another document are ignored by it,
// and until now it ignored all.
void TCppWebBrowser::adoptDocument()
{
    m_page->runJavaScript(
        QStringLiteral("window.__qinghe && window.__qinghe.adopt(%1)").arg(m_document),
        QWebEngineScript::MainWorld);
}

// Adds a write without waiting for a result. The arguments are already JavaScript literals.
void TCppWebBrowser::sendHelper(const QString& helper, const QStringList& arguments)
{
    // While a load is under way a write has no document: the one going, or one not yet there.
    if (isLoadPending())
        return;
    // Both places are filled in one pass, so a value that itself contains %2 is not filled in
    // again.
    m_unsent << QStringLiteral("[%1,%2]").arg(jsString(helper), arguments.join(u','));
    if (!m_sendTimer->isActive())
        m_sendTimer->start();
}

// Every unsent write is for the current document: a load sends them before it starts.
void TCppWebBrowser::sendWrites()
{
    m_sendTimer->stop();
    if (!m_unsent.isEmpty()) {
        QStringList scripts;
        for (const QString& script : std::as_const(m_unsentScripts))
            scripts << jsString(script);
        m_page->runJavaScript(
            QStringLiteral("window.__qinghe && window.__qinghe.writes(%1,[%2],[%3])")
                .arg(QString::number(m_document), scripts.join(u','), m_unsent.join(u',')),
            QWebEngineScript::MainWorld);
    }
    // Cleared together, because the waiting perform writes refer to scripts by their index in the
    // other list.
    m_unsent.clear();
    m_unsentScripts.clear();
}

// Gives nullopt when the time limit passes without an answer. Sending the writes first lets the
// script see their effect.
std::optional<QVariant> TCppWebBrowser::evaluate(const QString& script)
{
    sendWrites();
    ++m_roundTrips;
    // Shared ownership keeps the result alive for a callback that comes after this function has
    // returned.
    auto trip = std::make_shared<RoundTrip>();
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [trip](const QVariant& value) {
        trip->value = value;
        if (trip->loop)
            trip->loop->quit();
    });
    if (!trip->value) {
        QEventLoop loop;
        trip->loop = &loop;
        // The loop is the timer's context, so an early answer leaves no timer behind to act on a
        // destroyed loop.
        QTimer::singleShot(m_timeLimitMs, &loop, &QEventLoop::quit);
        // Counted, not flagged: code run by the loop below may make another document call, and the
        // outer wait must still hold when that one ends.
        ++m_waiting;
        // User input is left for later, so no click or key press starts other work in the middle
        // of a document call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        --m_waiting;
        // A late callback must not reach a loop that is about to go out of scope.
        trip->loop = nullptr;
    }
    scheduleDelivery();
    return trip->value;
}

std::optional<QVariant> TCppWebBrowser::callHelper(const QString& helper,
                                                   const QStringList& arguments)
{
    return evaluate(helperCall(helper, arguments));
}

std::optional<QString> TCppWebBrowser::elementTag(const QString& id)
{
    return textOf(callHelper(QStringLiteral("tag"), {jsString(id)}));
}

std::optional<QString> TCppWebBrowser::inputValue(const QString& id)
{
    return textOf(callHelper(QStringLiteral("value"), {jsString(id)}));
}

// Waits for the page's answer; false can also mean that the time limit passed.
bool TCppWebBrowser::setInputValue(const QString& id, const QString& value)
{
    return isTrue(callHelper(QStringLiteral("setValue"), {jsString(id), jsString(value)}));
}

// Uses the same helper as setInputValue but joins the next batch, and is dropped while a load is
// pending.
void TCppWebBrowser::sendInputValue(const QString& id, const QString& value)
{
    sendHelper(QStringLiteral("setValue"), {jsString(id), jsString(value)});
}

bool TCppWebBrowser::focusElement(const QString& id)
{
    return isTrue(callHelper(QStringLiteral("focus"), {jsString(id)}));
}

std::optional<bool> TCppWebBrowser::inputDisabled(const QString& id)
{
    // Not read with isTrue, which would report a missing answer as an enabled element.
    const auto value = callHelper(QStringLiteral("disabled"), {jsString(id)});
    if (!value || value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

bool TCppWebBrowser::setInputDisabled(const QString& id, bool disabled)
{
    return isTrue(
        callHelper(QStringLiteral("setDisabled"),
                   {jsString(id), disabled ? QStringLiteral("true") : QStringLiteral("false")}));
}

std::optional<int> TCppWebBrowser::selectedIndex(const QString& id)
{
    return intOf(callHelper(QStringLiteral("selectedIndex"), {jsString(id)}));
}

void TCppWebBrowser::sendSelectedIndex(const QString& id, int index)
{
    sendHelper(QStringLiteral("setSelectedIndex"), {jsString(id), QString::number(index)});
}

std::optional<int> TCppWebBrowser::optionCount(const QString& id)
{
    return intOf(callHelper(QStringLiteral("count"), {jsString(id)}));
}

void TCppWebBrowser::sendOptionCount(const QString& id, int count)
{
    sendHelper(QStringLiteral("setCount"), {jsString(id), QString::number(count)});
}

std::optional<QString> TCppWebBrowser::optionText(const QString& id, int index)
{
    return textOf(callHelper(QStringLiteral("optionText"), {jsString(id), QString::number(index)}));
}

void TCppWebBrowser::sendOptionText(const QString& id, int index, const QString& text)
{
    sendHelper(QStringLiteral("setOptionText"),
               {jsString(id), QString::number(index), jsString(text)});
}

bool TCppWebBrowser::attachEvent(const QString& id, TPageEvent event, quint64 sinkNumber)
{
    return isTrue(callHelper(QStringLiteral("attach"), attachArguments(id, event, sinkNumber)));
}

void TCppWebBrowser::sendAttachEvent(const QString& id, TPageEvent event, quint64 sinkNumber)
{
    sendHelper(QStringLiteral("attach"), attachArguments(id, event, sinkNumber));
}

// The outer optional tells whether the command ran, the inner one whether it gave a string. The
// helper's answer is a list of one element, so a command without a string result still differs
// from no answer.
std::optional<std::optional<QString>> TCppWebBrowser::runCommand(const QString& script,
                                                                 const QString& input)
{
    const auto value = callHelper(QStringLiteral("command"), {jsString(script), jsString(input)});
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList ran = value->toList();
    if (ran.size() != 1)
        return std::nullopt;
    return textOf(ran.front());
}

void TCppWebBrowser::sendCommand(const QString& script, const QString& input)
{
    // Each script text is sent once per batch: the same script for three inputs makes one script
    // and three perform writes with the same index.
    qsizetype index = m_unsentScripts.indexOf(script);
    if (index < 0) {
        index = m_unsentScripts.size();
        m_unsentScripts << script;
    }
    sendHelper(QStringLiteral("perform"), {QString::number(index), jsString(input)});
}

bool TCppWebBrowser::execScript(const QString& script)
{
    return isTrue(callHelper(QStringLiteral("exec"), {jsString(script)}));
}
