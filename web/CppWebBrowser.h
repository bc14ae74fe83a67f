#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <deque>
#include <functional>
#include <optional>

class QTimer;
class QWebEngineLoadingInfo;

class TWebEnginePage;

// The DOM events a page element can route to a sink.
enum class TPageEvent { Click, KeyPress, Change };

// The browser control over a QWebEngineView it does not own. Program-started navigation
// raises OnBeforeNavigate2 synchronously inside Navigate; page-started navigation raises it
// from the main loop and loads only when not cancelled. Every other event is queued and
// delivered from the main loop one at a time, never while a document call waits and never
// while an earlier event's handler runs (a box it shows runs a nested loop): events wait
// for it, in order. A page event from a document that has since been reloaded or left is
// dropped: it was aimed at what that document showed.
//
// Document calls that answer are synchronous: one script round trip each, waited for
// without user input and with a time limit, after which the call fails like a missing
// element. Writes that answer nothing (the send* calls) are not waited for: they go out
// together when the program next reads, loads or returns to the main loop, and run in the
// page in the order they were made, before any later call. Each carries the number of the
// document it was made for, so a document loaded after it ignores it; one made while a load
// is under way is dropped.
class TCppWebBrowser : public QObject
{
    Q_OBJECT
public:
    explicit TCppWebBrowser(QWebEngineView* view, QObject* parent = nullptr);
    ~TCppWebBrowser() override;
    Q_DISABLE_COPY_MOVE(TCppWebBrowser)

    QWebEngineView* view() const { return m_view; }

    // A full path of a local page file, or a URL.
    void Navigate(const QString& url);
    // Reloads the current page: no before-navigate, ends with download-complete only.
    void Refresh();

    // One handler each; a new assignment replaces the old. A handler is copied before it
    // is called, so it may replace itself.
    std::function<void(bool& Cancel)> OnBeforeNavigate2;
    std::function<void()> OnDocumentComplete;
    std::function<void()> OnDownloadComplete;
    std::function<void()> OnProgressChange;

    // Document operations on the current page. An element is the one element whose id
    // (or name) equals the text; none or several give "no element" (nullopt / false).
    std::optional<QString> elementTag(const QString& id);
    std::optional<QString> inputValue(const QString& id);
    bool setInputValue(const QString& id, const QString& value);
    void sendInputValue(const QString& id, const QString& value);
    bool focusElement(const QString& id);
    std::optional<bool> inputDisabled(const QString& id);
    bool setInputDisabled(const QString& id, bool disabled);
    // Select lists: nullopt / false when the element is not exactly one select list.
    std::optional<int> selectedIndex(const QString& id);
    void sendSelectedIndex(const QString& id, int index);
    std::optional<int> optionCount(const QString& id);
    void sendOptionCount(const QString& id, int count);
    std::optional<QString> optionText(const QString& id, int index);
    void sendOptionText(const QString& id, int index, const QString& text);
    // Routes the element's event to the sink with this number (Click and KeyPress on any
    // element, Change on a select list only).
    bool attachEvent(const QString& id, TPageEvent event, quint64 sinkNumber);
    void sendAttachEvent(const QString& id, TPageEvent event, quint64 sinkNumber);

    // A page command: writes input into "IN_PARAM", runs script in the page's global
    // scope, reads "OUT_PARAM". nullopt when it stopped before running (no page, no
    // "IN_PARAM"); an empty inner value when the page has no "OUT_PARAM".
    std::optional<std::optional<QString>> runCommand(const QString& script, const QString& input);
    // The same for a command whose output nobody reads.
    void sendCommand(const QString& script, const QString& input);
    // Runs script in the page's global scope; its result is not used.
    bool execScript(const QString& script);

    // One bare round trip: the script's value, or nullopt after the time limit. It runs
    // after every write sent before it.
    std::optional<QVariant> evaluate(const QString& script);

    bool isWaiting() const { return m_waiting > 0; }
    // True from a Navigate or Refresh that goes ahead until its load ends.
    bool isLoadPending() const { return m_pendingLoad != LoadKind::None; }
    // The number the writes made now carry: that of the last load started.
    quint64 documentNumber() const { return m_document; }
    // Events raised and not yet delivered; one being handled (it may run a nested loop).
    bool hasEventsWaiting() const { return !m_events.empty(); }
    bool isHandlingEvent() const { return m_delivering; }
    // How many calls have waited for an answer so far.
    quint64 roundTrips() const { return m_roundTrips; }
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }

private:
    friend class TWebEnginePage;
    friend class TPageEventRelay;

    enum class LoadKind { None, Navigate, Refresh };

    bool acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type);
    bool raiseBeforeNavigate();
    void raisePageNavigation(const QUrl& url);
    void startLoad(const QUrl& url);
    // Asks the engine for the pending load: the page of m_loadUrl, or the current one again.
    void issueLoad();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    std::optional<QVariant> callHelper(const QString& helper, const QStringList& arguments);
    void sendHelper(const QString& helper, const QStringList& arguments);
    void sendWrites();
    void adoptDocument();
    void queuePageEvent(quint64 sinkNumber);
    void deliverPageEvent(quint64 sinkNumber, quint64 document);
    void queueEvent(std::function<void()> event);
    void queueHandler(std::function<void()> TCppWebBrowser::*handler);
    void scheduleDelivery();
    void deliverNext();

    QPointer<QWebEngineView> m_view;
    TWebEnginePage* m_page;
    QTimer* m_deliveryTimer;
    QTimer* m_sendTimer;
    // Helper calls made for the current document and not yet sent, as script arrays, and
    // the command scripts they run, each once: a page turn runs one script sixty times.
    QStringList m_unsent;
    QStringList m_unsentScripts;
    std::deque<std::function<void()>> m_events;
    bool m_deliveryScheduled = false;
    bool m_delivering = false;
    // Counts the loads started; a page event carries the count of the document it came from.
    quint64 m_document = 0;
    int m_waiting = 0;
    quint64 m_roundTrips = 0;
    int m_timeLimitMs = 8000;
    LoadKind m_pendingLoad = LoadKind::None;
    bool m_refreshRequested = false;
    QUrl m_loadUrl;
    bool m_loadRestarted = false;
};
