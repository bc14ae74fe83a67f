// Writes never reach a document they were not made for. Each guard is driven on its own: the
// page ignores a batch that carries another document's number, and the bridge sends nothing
// while a load is pending.
#include "WebTestWindow.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace {

// A local web server with one page, whose picture it answers only on release(): the page
// stays loading, with its document already shown, until then.
class HeldServer
{
public:
    HeldServer()
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            ADD_FAILURE() << "no local server";
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead,
                                 [this, socket] { answer(socket); });
        });
    }
    QString pageUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/held.htm").arg(m_server.serverPort());
    }
    bool pictureAsked() const { return !m_held.empty(); }
    void release()
    {
        for (QTcpSocket* socket : m_held)
            reply(socket, "404 Not Found", {});
        m_held.clear();
    }

private:
    void answer(QTcpSocket* socket)
    {
        if (socket->readAll().startsWith("GET /held.htm "))
            reply(socket, "200 OK",
                  QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                 "<input id=\"KU_Name\" type=\"text\" value=\"初始\">"
                                 "<img src=\"picture.png\"></body></html>")
                      .toUtf8());
        else
            m_held.push_back(socket);
    }
    static void reply(QTcpSocket* socket, const char* status, const QByteArray& body)
    {
        socket->write(QByteArray("HTTP/1.1 ") + status +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::vector<QTcpSocket*> m_held; // owned by the server
};

QString nameValue(WebTestWindow* w)
{
    return w->eval(QStringLiteral("document.getElementById('KU_Name').value")).toString();
}

void adopt(WebTestWindow* w, quint64 number)
{
    ASSERT_TRUE(w->eval(QStringLiteral("window.__qinghe.adopt(%1)").arg(number)).toBool());
}

} // namespace

TEST_F(WebTest, aBatchCarryingAnotherDocumentsNumberChangesNothing)
{
    w->load(QStringLiteral("bridge.htm"));
    const quint64 current = w->browser.documentNumber();
    // The page takes on the number of the document before it and after it: a batch made for
    // this one is then one for another document.
    for (const quint64 other : {current - 1, current + 1}) {
        SCOPED_TRACE(other);
        adopt(w, other);
        w->browser.sendInputValue(QStringLiteral("KU_Name"), QStringLiteral("别的文档"));
        w->browser.sendSelectedIndex(QStringLiteral("KU_List"), 2);
        EXPECT_EQ(nameValue(w), QStringLiteral("初始"));
        EXPECT_EQ(w->browser.selectedIndex(QStringLiteral("KU_List")), 0);
    }
    // Its own number again: the same batch lands.
    adopt(w, current);
    w->browser.sendInputValue(QStringLiteral("KU_Name"), QStringLiteral("本文档"));
    EXPECT_EQ(nameValue(w), QStringLiteral("本文档"));
}

TEST_F(WebTest, noBatchIsSentWhileALoadIsPending)
{
    w->load(QStringLiteral("bridge.htm"));
    HeldServer server;
    bool complete = false;
    w->browser.OnDocumentComplete = [&complete] { complete = true; };
    w->browser.Navigate(server.pageUrl());
    // The new document is shown and asks for its picture; its load stays pending.
    ASSERT_TRUE(waitUntil([&] { return server.pictureAsked(); }));
    ASSERT_TRUE(w->browser.isLoadPending());
    ASSERT_EQ(w->view.url().fileName(), QStringLiteral("held.htm"));

    // Had it been sent, this document would take the batch: it already holds the number the
    // batch carries. A document call sends every write made before it.
    adopt(w, w->browser.documentNumber());
    w->browser.sendInputValue(QStringLiteral("KU_Name"), QStringLiteral("加载中"));
    EXPECT_EQ(nameValue(w), QStringLiteral("初始"));

    server.release();
    ASSERT_TRUE(waitUntil([&complete] { return complete; }));
    EXPECT_EQ(nameValue(w), QStringLiteral("初始"));
    // Once loaded, the document takes what is written for it.
    w->browser.sendInputValue(QStringLiteral("KU_Name"), QStringLiteral("新页"));
    EXPECT_EQ(nameValue(w), QStringLiteral("新页"));
}
