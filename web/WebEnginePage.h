#pragma once

#include <QObject>
#include <QWebEnginePage>

class TCppWebBrowser;

// The engine page of a TCppWebBrowser: hands every main-frame navigation request to it.
class TWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    TWebEnginePage(TCppWebBrowser* browser, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    TCppWebBrowser* m_browser;
};

// Receives element events from the page over the web channel. It only queues them: a
// script result cannot arrive while this slot is on the stack.
class TPageEventRelay : public QObject
{
    Q_OBJECT
public:
    TPageEventRelay(TCppWebBrowser* browser, QObject* parent);

public slots:
    void fire(qint64 sinkNumber);

private:
    TCppWebBrowser* m_browser;
};
