/*
 * Runs carddav::Discovery against a local Radicale and checks which address books it finds or
 * which reason it gives. Each call to discover builds a new Discovery, connects both of its
 * signals, starts it and waits until one of them has filled an Outcome. The tests then read the
 * books or look for a telling part of the reason, such as a status code.
 */
#include "Discovery.h"
#include "EventWait.h"
#include "QtPrinters.h"
#include "RadicaleServer.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Outcome
{
    // Optional, so that an answer with no books in it still ends the wait and differs from no
    // answer at all.
    std::optional<QList<carddav::AddressBook>> books;
    QString failure;
};

class DiscoveryTest : public ::testing::Test
{
protected:
    Outcome discover(const QUrl& address, const QString& password = RadicaleServer::kPassword,
                     bool plainHttpAllowed = false)
    {
        // The lambdas below write to outcome by reference, which holds because both it and
        // discovery live until the function returns. If neither signal comes, the expectation
        // fails and the caller gets an Outcome with nothing set.
        carddav::Discovery discovery(&network,
                                     {address, RadicaleServer::kUser, password, plainHttpAllowed});
        Outcome outcome;
        QObject::connect(&discovery, &carddav::Discovery::found,
                         [&](const QList<carddav::AddressBook>& books) { outcome.books = books; });
        QObject::connect(&discovery, &carddav::Discovery::failed,
                         [&](const QString& reason) { outcome.failure = reason; });
        discovery.start();
        EXPECT_TRUE(waitUntil([&] { return outcome.books || !outcome.failure.isEmpty(); }));
        return outcome;
    }

    RadicaleServer server;
    QNetworkAccessManager network;
};

TEST_F(DiscoveryTest, fromTheServersAddressFindsTheUsersAddressBook)
{
    // From the root through .well-known/carddav, the principal and its home set; and from
    // the address book's own address straight away.
    for (const QUrl& address : {server.root(), server.bookUrl()}) {
        const Outcome outcome = discover(address);
        ASSERT_TRUE(outcome.books) << outcome.failure.toStdString();
        ASSERT_EQ(outcome.books->size(), 1);
        EXPECT_EQ(outcome.books->first().url, server.bookUrl());
        EXPECT_EQ(outcome.books->first().name, QStringLiteral("联系人"));
    }
}

TEST_F(DiscoveryTest, aWrongPasswordSaysSo)
{
    const Outcome outcome = discover(server.root(), QStringLiteral("口令 pass:2"));
    EXPECT_FALSE(outcome.books);
    EXPECT_TRUE(outcome.failure.contains(QStringLiteral("401"))) << outcome.failure.toStdString();
}

TEST_F(DiscoveryTest, thePasswordGoesOverPlainHttpOnlyToLoopbackOrWithConsent)
{
    // Nothing listens there: a refusal says why before any request, the consent lets the
    // request go and fail on the network.
    const QUrl elsewhere(QStringLiteral("http://192.0.2.1:9/"));
    const Outcome refused = discover(elsewhere);
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("http://")))
        << refused.failure.toStdString();
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("未经同意")))
        << refused.failure.toStdString();
    // The same server and port under its host name instead of its number: loopback must be
    // recognised in both spellings, as plainHttpAllowed stays false here.
    const QUrl localhost(
        server.root().toString().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")));
    EXPECT_TRUE(discover(localhost).books);
}

TEST_F(DiscoveryTest, aServerThatIsNoCardDavServerIsNamed)
{
    // The address stays usable after the kill, so discovery meets a port where the server no
    // longer answers.
    server.kill();
    const Outcome outcome = discover(server.root());
    EXPECT_TRUE(outcome.failure.contains(QStringLiteral("连不上服务器")))
        << outcome.failure.toStdString();
}

} // namespace
