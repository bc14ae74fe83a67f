/*
 * Sets up both ends of a sync for the tests: a temporary book opened through TDM, a Radicale
 * server, and a phone client that changes the server's cards directly. Helpers such as add, edit
 * and moveTo change the book, the phone helpers change the server, and sync carries the changes
 * across and reports how the run ended. Tests then compare book() and the phone's cards with what
 * they expect. Everything lives as long as one test, so no state passes from one test to the next.
 */
#pragma once

#include "DataModule.h"
#include "EventWait.h"
#include "FieldTypes.h"
#include "QtPrinters.h"
#include "RadicaleServer.h"
#include "SyncRun.h"
#include "TempDatabase.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// A book with a name, a mobile and a field of its own, a Radicale with an empty address
// book, and the phone beside them.
class SyncFixture : public ::testing::Test
{
protected:
    // How a run ended. One of the three is filled: a summary when it finished, a failure with its
    // reason, or a question when it stopped for consent.
    struct Outcome
    {
        std::optional<carddav::SyncSummary> summary;
        QString failure;
        QString question;
    };

    static inline const QString kName = QStringLiteral("姓名");
    static inline const QString kMobile = QStringLiteral("手机");
    static inline const QString kHobby = QStringLiteral("爱好");

    // The reporter turns any message the data module would show into a test failure, so an
    // unexpected error cannot pass unseen. The fields are added in the order name, mobile, hobby;
    // book() prints values in field order and idOf counts on the name being first.
    SyncFixture()
    {
        dm.open();
        dm.setReporter([](const QString& caption, const QString& text) {
            ADD_FAILURE() << caption.toStdString() << ": " << text.toStdString();
        });
        dm.AddMsgType(QStringLiteral("基本"));
        for (const QString& field : {kName, kMobile, kHobby})
            EXPECT_TRUE(dm.AddField(field, QStringLiteral("基本"), FieldType::WideString, 255));
    }

    // One sync; onProgress sees every progress line as it is told.
    Outcome sync(bool force = false, const std::function<void(const QString&)>& onProgress = {})
    {
        // The run lives only inside this call, and its signals write to the local outcome by
        // reference. They are connected before start, so nothing told during start is missed.
        carddav::SyncRun run(dm, &network,
                             {server.root(), RadicaleServer::kUser, RadicaleServer::kPassword},
                             server.bookUrl());
        Outcome outcome;
        QObject::connect(&run, &carddav::SyncRun::finished,
                         [&](const carddav::SyncSummary& summary) { outcome.summary = summary; });
        QObject::connect(&run, &carddav::SyncRun::failed,
                         [&](const QString& reason) { outcome.failure = reason; });
        QObject::connect(&run, &carddav::SyncRun::needsConsent,
                         [&](const QString& question) { outcome.question = question; });
        // An empty function tests false and is left unconnected, since calling it would throw.
        if (onProgress)
            QObject::connect(&run, &carddav::SyncRun::progress, onProgress);
        run.start(force);
        EXPECT_TRUE(waitUntil([&] {
            return outcome.summary || !outcome.failure.isEmpty() || !outcome.question.isEmpty();
        }));
        return outcome;
    }

    // For syncs that must finish. After a failure or a question it returns an empty summary, so
    // the test goes on and its own count checks fail as well.
    carddav::SyncSummary syncedFine(bool force = false)
    {
        const Outcome outcome = sync(force);
        EXPECT_TRUE(outcome.summary)
            << outcome.failure.toStdString() << outcome.question.toStdString();
        return outcome.summary.value_or(carddav::SyncSummary{});
    }

    // Gives back the new contact's id, found by way of lastUid: the contact with the highest
    // friendId is taken to be the one just added. The 0 puts it in no category.
    int add(const QString& name, const QString& mobile = {}, const QString& hobby = {})
    {
        TPerson person;
        person.FieldNames = {kName, kMobile, kHobby};
        person.Values = {name, mobile, hobby};
        EXPECT_TRUE(dm.AddFriend(person, 0));
        return dm.ContactWithUid(lastUid());
    }

    QString lastUid()
    {
        int newest = -1;
        for (const store::SyncedContact& contact : dm.SyncedContacts())
            newest = std::max<int>(newest, int(contact.friendId));
        return dm.ContactUid(newest);
    }

    // Reads the whole contact, changes one value and writes it back with its own FriendTypeId, so
    // the category stays. The field must be one the contact lists, as the position found is used
    // as an index unchecked. A failed ASSERT leaves this helper but not the test that called it.
    void edit(int friendId, const QString& field, const QString& value)
    {
        std::vector<TPerson> persons = dm.GetFriends({friendId});
        ASSERT_EQ(persons.size(), 1u);
        persons[0].Values[persons[0].FieldNames.indexOf(field)] = value;
        ASSERT_TRUE(dm.ModifyFriend(&persons, 0, persons[0].FriendTypeId));
    }

    // Every contact as "field=value|…" in field order, sorted.
    QStringList book()
    {
        QList<int> ids;
        for (const store::SyncedContact& contact : dm.SyncedContacts())
            ids << int(contact.friendId);
        QStringList rows;
        for (const TPerson& person : dm.GetFriends(ids)) {
            QStringList values;
            // Empty values are left out, so a contact with no hobby gives "姓名=张三|手机=138", and a
            // cleared value looks the same as one that was never set.
            for (int i = 0; i < person.FieldNames.size(); ++i)
                if (!person.Values.value(i).isEmpty())
                    values << person.FieldNames[i] + u'=' + person.Values[i];
            rows << values.join(u'|');
        }
        rows.sort();
        return rows;
    }

    // A card as a phone writes it.
    static QByteArray phoneCard(const QString& uid, const QString& name, const QString& mobile,
                                const QByteArray& extra = {})
    {
        // The values go in unescaped, so names passed here must hold no comma, semicolon or
        // backslash. Anything in extra must be whole lines that end in CRLF, because END:VCARD
        // follows at once.
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nFN:" + name.toUtf8() +
               "\r\nN:" + name.toUtf8() + ";;;;\r\nTEL;TYPE=CELL:" + mobile.toUtf8() + "\r\n" +
               extra + "END:VCARD\r\n";
    }

    // The name of the server's card that holds the text.
    QString phoneNameOf(const QByteArray& text)
    {
        // Searches the cards as the server sends them, still folded, so the text should be short
        // enough not to be split by a fold. The first match wins.
        for (const QString& name : phone.names())
            if (phone.get(name).body.contains(text))
                return name;
        ADD_FAILURE() << "no card holds " << text.toStdString();
        return {};
    }

    // The phone changes one value of a card as it holds it, leaving the rest as it was.
    void phoneEdit(const QByteArray& from, const QByteArray& to)
    {
        const QString name = phoneNameOf(from);
        const PhoneClient::Answer card = phone.get(name);
        QByteArray text = card.body;
        // The ETag read above makes the write conditional on the card being unchanged since. Every
        // occurrence of the text is replaced, so changing a name alters FN and N together.
        EXPECT_EQ(phone.put(name, text.replace(from, to), card.etag).status, 201);
    }

    // The phone removes the line that holds the text from the card that holds it.
    void phoneClear(const QByteArray& text)
    {
        const QString name = phoneNameOf(text);
        const PhoneClient::Answer card = phone.get(name);
        // Unfolding first lets a long value go as a whole line instead of leaving its continuation
        // behind. Splitting at the line feed keeps each carriage return, so the join restores the
        // line ends.
        QByteArrayList lines = unfolded(card.body).split('\n');
        lines.removeIf([&](const QByteArray& line) { return line.contains(text); });
        EXPECT_EQ(phone.put(name, lines.join('\n'), card.etag).status, 201);
    }

    // The card's lines as one each: Radicale may fold long ones.
    static QByteArray unfolded(QByteArray card)
    {
        // The longer pattern must go first: taking out "\n " first would leave the carriage return
        // of each CRLF fold inside the value.
        return card.replace("\r\n ", "").replace("\n ", "");
    }

    // The value of the CATEGORIES line of the server's card of that name.
    QByteArray categoriesOnPhone(const QString& name)
    {
        for (const QByteArray& line : unfolded(phone.get(name).body).split('\n'))
            if (line.startsWith("CATEGORIES"))
                return line.mid(line.indexOf(':') + 1).trimmed();
        return {};
    }

    // An empty category means none, which is type 0. A category the book does not know yet has a
    // negative id and is created first.
    void moveTo(int friendId, const QString& category)
    {
        if (!category.isEmpty() && dm.GetFriendTypeId(category) < 0)
            ASSERT_TRUE(dm.AddFriendType(category));
        std::vector<TPerson> persons = dm.GetFriends({friendId});
        ASSERT_EQ(persons.size(), 1u);
        ASSERT_TRUE(
            dm.ModifyFriend(&persons, 0, category.isEmpty() ? 0 : dm.GetFriendTypeId(category)));
    }

    // Compares the first value, which is the name because the constructor adds that field first.
    // Returns -1 if no contact has it.
    int idOf(const QString& name)
    {
        for (const store::SyncedContact& contact : dm.SyncedContacts())
            if (dm.GetFriends({int(contact.friendId)})[0].Values.value(0) == name)
                return int(contact.friendId);
        return -1;
    }

    // 0 means the contact has no category, -1 that there is no such contact.
    int categoryOf(int friendId)
    {
        const std::vector<TPerson> persons = dm.GetFriends({friendId});
        return persons.empty() ? -1 : persons[0].FriendTypeId;
    }

    // The order matters: dm opens the path of database and phone needs server, so each comes after
    // what it uses. Destruction runs backwards, so dm is gone before the database it has open.
    TempDatabase database;
    TDM dm{database.path()};
    RadicaleServer server;
    PhoneClient phone{server};
    QNetworkAccessManager network;
};
