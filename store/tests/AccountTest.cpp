/*
 * Checks how logins are matched, stored and changed, from the old unsalted digest to the salted
 * PBKDF2 text that replaces it. The PasswordDigest and PasswordHash tests call the hashing
 * functions directly, while the AccountTest ones go through dm. These plant stored texts with
 * sideQuery and read the result back with storedPassword, so they see the file itself and not only
 * what dm answers. Tests that make their own hashes ask for 1000 iterations, which keeps them
 * quick.
 */
#include "DbAccess.h"
#include "PasswordDigest.h"
#include "PasswordHash.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <chrono>
#include <future>
#include <thread>

using AccountTest = StoreFixture;

TEST(PasswordDigest, digestsCodepageBytesAsUppercaseHex)
{
    // Reference digests computed by md5sum over the same bytes
    // (printf '\xc3\xdc\xc2\xeb' | md5sum is the GBK form of "密码").
    EXPECT_EQ(passwordDigest(QString()), QStringLiteral("D495655882F9D46F63A4F23FEACB0C09"));
    EXPECT_EQ(passwordDigest(QStringLiteral("admin")),
              QStringLiteral("21232F297A57A5A743894A0E4A801FC3"));
    // Four bytes in GBK but six in UTF-8, so this case fails if the encoding before the digest
    // changes.
    EXPECT_EQ(passwordDigest(QStringLiteral("密码")),
              QStringLiteral("D2293E30F0C964C5F6242486AA8A483C"));
}

TEST_F(AccountTest, checkUserMatchesNameWithoutCaseAndDigestExactly)
{
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("ADMIN"), QStringLiteral("admin")));
    EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("ADMIN")));
    // The quotes belong to the name, which no user has; they must not end a literal in the query.
    EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin' OR '1'='1"), QStringLiteral("x")));
}

TEST_F(AccountTest, modifyUserChangesNameAndPassword)
{
    ASSERT_TRUE(dm.ModifyUser(QStringLiteral("admin"), QStringLiteral("张三 \"O'Brien\""),
                              QStringLiteral("密码")));
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("张三 \"O'Brien\""), QStringLiteral("密码")));
    EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));

    // An empty password is a password like any other: it replaces the old one and does not mean
    // "leave it as it is".
    ASSERT_TRUE(dm.ModifyUser(QStringLiteral("张三 \"O'Brien\""),
                              QStringLiteral("张三 \"O'Brien\""), QString()));
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("张三 \"O'Brien\""), QString()));
}

TEST_F(AccountTest, modifyUserOfUnknownNameChangesNothing)
{
    // True says only that nothing failed, not that a user was found, so a caller cannot learn from
    // it whether the name exists.
    EXPECT_TRUE(dm.ModifyUser(QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));
    EXPECT_TRUE(reports.empty());
}

TEST_F(AccountTest, lowercaseStoredDigestStillMatches)
{
    sideQuery(QStringLiteral("UPDATE 用户表 SET 用户密码 = lower(?)"),
              {passwordDigest(QStringLiteral("admin"))});
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));
}

TEST_F(AccountTest, failuresFollowEachOperationsWay)
{
    // Without the table both operations fail, and each shows its own way: CheckUser throws to its
    // caller, while ModifyUser returns false and reports the reason.
    sideQuery(QStringLiteral("DROP TABLE 用户表"));
    EXPECT_THROW(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")), StoreError);
    EXPECT_FALSE(dm.ModifyUser(QStringLiteral("admin"), QStringLiteral("b"), QStringLiteral("c")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].caption, QStringLiteral("操作失败"));
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("修改失败，原因：")));
    // Longer than the bare prefix, so some reason must follow it.
    EXPECT_GT(reports[0].text.size(), QStringLiteral("修改失败，原因：").size());
}

// Stored texts made by an independent PBKDF2-HMAC-SHA256 (Python's hashlib, whose first case
// is the test vector of RFC 7914) over the code-page bytes of the password.
TEST(PasswordHash, verifiesTextsMadeElsewhere)
{
    // Each text has four parts joined by "$": the scheme, the iteration count, the salt and the
    // hash, the last two in Base64. The count is read from the text, so hashes made with 1, 2 or
    // 1000 rounds all verify.
    const struct
    {
        const char* password;
        const char* stored;
    } cases[] = {
        {"passwd", "pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw="},
        {"密码", "pbkdf2-sha256$1000$AAECAwQFBgcICQoLDA0ODw==$"
                 "yBH1JhTwBc1+d37EONKw+FLfCRDMLdkaTOB+jqPryWs="},
        {"", "pbkdf2-sha256$1000$EBESExQVFhcYGRobHB0eHw==$"
             "eIKrPLMIoGoy8DI1RVucD8i5FAcUm/OEPwCKnhQucFU="},
        {"𠀀", "pbkdf2-sha256$2$MDEyMzQ1Njc4OWFiY2RlZg==$"
               "hKm6UGc+hQtscN0d7MyxvIT2rPEFb3AfHvar+3Bm1Wg="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const QString password = QString::fromUtf8(c.password);
        const QString stored = QString::fromLatin1(c.stored);
        EXPECT_EQ(checkPassword(password, stored), PasswordCheck::Right);
        // One blank more makes another password: nothing is trimmed, and for the empty password
        // this tells "" from " ".
        EXPECT_EQ(checkPassword(password + u' ', stored), PasswordCheck::Wrong);
    }
}

// A text far longer than any the program writes is refused before it is read, even one that
// would verify (its salt is 300 zero bytes; the hash is Python's hashlib over them).
TEST(PasswordHash, overLongTextsMatchNoPassword)
{
    const QString planted = QStringLiteral("pbkdf2-sha256$1$") +
                            QStringLiteral("AAAA").repeated(100) +
                            QStringLiteral("$Y2RTFiMp22DTr5qC7Xv33/m3mK2RfFUOK0NnDrEmeRg=");
    ASSERT_GT(planted.size(), kLongestStoredPassword);
    EXPECT_EQ(checkPassword(QStringLiteral("admin"), planted), PasswordCheck::Wrong);
    EXPECT_EQ(storedIterations(planted), 0);
    // left(16) keeps "pbkdf2-sha256$1$" and mid keeps the last "$" with the hash, so only the salt
    // differs. The hash belongs to the long salt and cannot match this one.
    EXPECT_EQ(checkPassword(QStringLiteral("admin"),
                            planted.left(16) + QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA") +
                                planted.mid(planted.lastIndexOf(u'$'))),
              PasswordCheck::Wrong); // the same text with a salt of the usual size
    EXPECT_EQ(storedIterations(hashPassword(QStringLiteral("admin"), 1000)), 1000);
}

namespace {

// Reads the first user's stored text over a connection of its own, named by a fresh UUID so that
// it never replaces another one. NULL comes back as empty text.
QString storedPassword(const QString& databasePath)
{
    const QString name = QUuid::createUuid().toString();
    QString stored;
    {
        // The connection and the query must be gone before removeDatabase, which otherwise finds
        // the connection still in use; hence the inner block.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        EXPECT_TRUE(db.open());
        QSqlQuery query(QStringLiteral("SELECT 用户密码 FROM 用户表"), db);
        EXPECT_TRUE(query.next());
        stored = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return stored;
}

} // namespace

// Both ways a password is set: a changed login and a new book.
TEST_F(AccountTest, samePasswordIsStoredSaltedAndDifferently)
{
    const QString password = QStringLiteral("密码");
    ASSERT_TRUE(dm.ModifyUser(QStringLiteral("admin"), QStringLiteral("admin"), password));
    QTemporaryDir otherDir;
    const QString otherBook = otherDir.filePath(QStringLiteral("ZeDeriza.mdb"));
    // Same name and password as in the first book, so only the salt can make the two stored texts
    // differ.
    store::createDatabaseFile(otherBook, QStringLiteral("admin"), password);

    const QStringList stored = {storedPassword(database.path()), storedPassword(otherBook)};
    EXPECT_NE(stored[0], stored[1]);
    const QString digest = passwordDigest(password);
    for (const QString& text : stored) {
        SCOPED_TRACE(text.toStdString());
        const QStringList parts = text.split(u'$');
        ASSERT_EQ(parts.size(), 4);
        EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
        EXPECT_EQ(parts[1], QString::number(kPasswordIterations));
        // The least count recommended today for PBKDF2-HMAC-SHA256.
        EXPECT_GE(parts[1].toLongLong(), 600'000);
        EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
        EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
        // Neither the password nor its old digest may be found in the text, be it as hex or as the
        // Base64 of its raw bytes. A digest kept beside the new hash would undo the gain of
        // salting.
        for (const QString& secret :
             {password, digest, digest.toLower(),
              QString::fromLatin1(QByteArray::fromHex(digest.toLatin1()).toBase64())})
            EXPECT_FALSE(text.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
    }
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), password));
    TDM other(otherBook);
    other.open();
    EXPECT_TRUE(other.CheckUser(QStringLiteral("admin"), password));
    EXPECT_FALSE(other.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));
}

TEST_F(AccountTest, oldDigestLogsInOnceAndIsRewrittenSalted)
{
    const struct
    {
        const char* password;
        QString digest;
    } cases[] = {
        {"admin", passwordDigest(QStringLiteral("admin"))},
        {"密码", passwordDigest(QStringLiteral("密码")).toLower()},
    };
    // The second digest is in lowercase, so the upgrade is tried for both spellings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const QString password = QString::fromUtf8(c.password);
        sideQuery(QStringLiteral("UPDATE 用户表 SET 用户密码 = ?"), {c.digest});

        // A wrong password or an unknown name must leave the digest alone; only a login that
        // succeeds may rewrite it.
        EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("wrong")));
        EXPECT_FALSE(dm.CheckUser(QStringLiteral("nobody"), password));
        EXPECT_EQ(storedPassword(database.path()), c.digest);

        EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), password));
        const QString upgraded = storedPassword(database.path());
        EXPECT_TRUE(
            upgraded.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(kPasswordIterations)))
            << upgraded.toStdString();
        EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), password));
        EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("wrong")));
        // A second rewrite would draw a new salt and change the text, so equality shows that the
        // upgrade happens once.
        EXPECT_EQ(storedPassword(database.path()), upgraded);
    }
    EXPECT_TRUE(reports.empty());
}

// Another copy of the program changes the password while this one's login is checking the old
// digest: the upgrade of the digest must not overwrite that change.
TEST_F(AccountTest, theDigestUpgradeKeepsAChangeMadeMeanwhile)
{
    sideQuery(QStringLiteral("UPDATE 用户表 SET 用户密码 = ?"),
              {passwordDigest(QStringLiteral("admin"))});
    const QString changed = hashPassword(QStringLiteral("新密码"), 1000);
    std::promise<void> holding;
    // The checks inside are EXPECT and not ASSERT: an early return would skip set_value and leave
    // the main thread waiting forever.
    std::thread otherCopy([&] {
        const QString name = QUuid::createUuid().toString();
        {
            // Qt lets a connection be used only in the thread that made it, so it is opened here
            // and not outside.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(database.path());
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            EXPECT_TRUE(other.open());
            QSqlQuery query(other);
            // Takes the write lock at once, while other connections can still read the last
            // committed state.
            EXPECT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
            EXPECT_TRUE(query.prepare(QStringLiteral("UPDATE 用户表 SET 用户密码 = ?")));
            query.addBindValue(changed);
            EXPECT_TRUE(query.exec());
            // Signals only after the change is written but not committed. Earlier, the login could
            // finish its rewrite first and the test would prove nothing.
            holding.set_value();
            // The login reads the old digest meanwhile; its rewrite waits for this commit.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_TRUE(query.exec(QStringLiteral("COMMIT")));
        }
        QSqlDatabase::removeDatabase(name);
    });
    holding.get_future().wait();
    dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin"));
    // The commit is certain only after the join, so the stored text is read after it.
    otherCopy.join();
    EXPECT_EQ(storedPassword(database.path()), changed);
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("新密码")));
}

namespace {

// Stored texts for the password "admin", each cut short or changed by one thing.
QStringList damagedTexts(const QString& good)
{
    const QStringList parts = good.split(u'$');
    const auto with = [&parts](int part, const QString& text) {
        QStringList changed = parts;
        changed[part] = text;
        return changed.join(u'$');
    };
    // Changes the fifth character to a different letter in every case. All six of its bits count,
    // whereas the last Base64 character before "=" has spare bits and could change without
    // changing the bytes.
    const auto flipped = [](QString text) {
        text[4] = text[4] == u'A' ? u'B' : u'A';
        return text;
    };
    const QString digest = passwordDigest(QStringLiteral("admin"));
    // Some entries are near misses on purpose. "+1000", " 1000" and the full-width digits would
    // verify if a lenient reader took them for 1000, and 40 characters of the hash are well-formed
    // Base64 but give 30 bytes, not 32. The digests of 31 and 33 digits or with a "G" must not
    // pass for an old digest.
    QStringList damaged = {
        with(0, QStringLiteral("pbkdf2-sha1")),
        with(0, QStringLiteral("PBKDF2-SHA256")),
        with(1, QStringLiteral("1001")),
        with(1, QStringLiteral("0")),
        with(1, QStringLiteral("-1000")),
        with(1, QStringLiteral("+1000")),
        with(1, QStringLiteral(" 1000")),
        with(1, QStringLiteral("１０００")),
        with(1, QStringLiteral("1e3")),
        with(1, QStringLiteral("99999999999999999999")),
        with(1, QStringLiteral("2000000000")), // refused at once, not worked through
        with(2, flipped(parts[2])),
        with(2, QString()),
        with(2, QStringLiteral("!!!!")),
        with(3, flipped(parts[3])),
        with(3, parts[3].left(40)),
        with(3, parts[3] + QStringLiteral("AAAA")),
        with(3, QStringLiteral("密码")),
        good + QStringLiteral("$"),
        QStringLiteral("$$$"),
        passwordDigest(QStringLiteral("other")),
        digest.left(31),
        digest + u'0',
        QString(digest).replace(0, 1, u'G'),
        QStringLiteral("admin"),
    };
    // Adds every shorter beginning of the text, from the empty one up to all but its last
    // character; the whole text is left out because it verifies.
    for (qsizetype length = 0; length < good.size(); ++length)
        damaged << good.left(length);
    return damaged;
}

} // namespace

TEST(PasswordHash, damagedTextsMatchNoPassword)
{
    const QString good = hashPassword(QStringLiteral("admin"), 1000);
    // Without this check a hash that never verifies would pass the whole loop below.
    ASSERT_EQ(checkPassword(QStringLiteral("admin"), good), PasswordCheck::Right);
    for (const QString& stored : damagedTexts(good))
        EXPECT_EQ(checkPassword(QStringLiteral("admin"), stored), PasswordCheck::Wrong)
            << stored.toStdString();
}

TEST_F(AccountTest, damagedStoredPasswordRefusesTheLoginAndStaysAsItWas)
{
    const QString good = hashPassword(QStringLiteral("admin"), 1000);
    QString tampered = good;
    // The 32-byte hash ends in a group of three characters and "=", so the fifth from the end is
    // the last of a full group and changing it surely changes the bytes.
    tampered[good.size() - 5] = good[good.size() - 5] == u'A' ? u'B' : u'A';
    const QString damaged[] = {
        good.left(good.size() - 5), tampered,
        QString(good).replace(QStringLiteral("$1000$"), QStringLiteral("$2000000000$")),
        QString(), // NULL
    };
    for (const QString& stored : damaged) {
        SCOPED_TRACE(stored.toStdString());
        // A null text is bound as a null QVariant, so that the column really holds NULL.
        sideQuery(QStringLiteral("UPDATE 用户表 SET 用户密码 = ?"),
                  {stored.isNull() ? QVariant() : QVariant(stored)});
        EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));
        // A cut, changed or NULL entry must not count as an empty password either.
        EXPECT_FALSE(dm.CheckUser(QStringLiteral("admin"), QString()));
        EXPECT_EQ(storedPassword(database.path()), stored);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(AccountTest, passwordsWithoutAByteFormAreRefusedNotDigested)
{
    // Each of these once encoded to the empty password's bytes, or lost its last unit.
    const QStringList passwords = {QString(QChar(0xD800)), QStringLiteral("ab") + QChar(0xD83D),
                                   QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b")};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.size());
        EXPECT_THROW(passwordDigest(password), StoreError);
        EXPECT_THROW(dm.CheckUser(QStringLiteral("admin"), password), StoreError);
        EXPECT_FALSE(dm.ModifyUser(QStringLiteral("admin"), QStringLiteral("admin"), password));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("修改失败，原因：")));
        EXPECT_TRUE(reports[0].text.contains(QStringLiteral("无法编码")))
            << reports[0].text.toStdString();
        // Each round expects exactly one report, so the list must be emptied or the second round
        // would count two.
        reports.clear();
    }
    // The refused changes left the old password in force.
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")));
    // A whole surrogate pair has its own four bytes.
    EXPECT_NE(passwordDigest(QStringLiteral("ab😀")), passwordDigest(QStringLiteral("ab")));
}
