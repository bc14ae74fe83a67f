/*
 * Runs the program as a child process with its sync command and checks the exit code, the printed
 * text and what is left in the book and the settings. The tests fill the book and the server from
 * this process, and the child is pointed at the same database file, so both work on one book. The
 * account comes either from the arguments or from the settings saved beforehand, while the
 * password travels in the environment in both cases.
 */
#include "IniFile.h"
#include "SyncFixture.h"
#include "SyncSettings.h"

#include <QProcess>

namespace {

class CommandLineSyncTest : public SyncFixture
{
protected:
    struct ToolRun
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // The caller's arguments go between the leading sync and the trailing --db with its path, so
    // runSync({}) starts "sync --db <path>" and leaves the account to the settings. A child that
    // outlives the minute fails the expectation but does not stop the test.
    ToolRun runSync(QStringList args)
    {
        args.prepend(QStringLiteral("sync"));
        args << QStringLiteral("--db") << database.path();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QINGHE_SYNC_PASSWORD"), RadicaleServer::kPassword);
        process.setProcessEnvironment(environment);
        process.start(
            qEnvironmentVariable("QINGHE_RUNTIME_DIR") + QStringLiteral("/qinghe-contacts"), args);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

    // config.ini beside the book's 数据 folder, as a portable program folder has it.
    TIniFile settings{database.dir() + QStringLiteral("/config.ini")};
};

TEST_F(CommandLineSyncTest, syncsWithTheServerItIsGivenAndPrintsOneSummaryLine)
{
    add(QStringLiteral("张三"), QStringLiteral("138"));
    phone.put(QStringLiteral("li"),
              phoneCard(QStringLiteral("li-si"), QStringLiteral("李四"), QStringLiteral("139")),
              "*");
    const ToolRun run = runSync({QStringLiteral("--url"), server.root().toString(),
                                 QStringLiteral("--user"), RadicaleServer::kUser});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("同步完成：收到 1，发出 1，删除 0，冲突 0"));
    EXPECT_EQ(book().size(), 2);
    EXPECT_EQ(syncSettings(settings).lastResult, run.out);
}

TEST_F(CommandLineSyncTest, takesTheAccountFromTheSettingsAndRefusesAnEmptiedServerWithoutForce)
{
    saveSyncAccount(
        settings,
        {server.root().toString(), RadicaleServer::kUser, server.bookUrl().toString(), {}, {}});
    add(QStringLiteral("张三"), QStringLiteral("138"));
    // This run puts 张三 on the server and leaves a common state; without it the emptied server
    // below would look like one not synced before.
    ASSERT_EQ(runSync({}).exitCode, 0);
    for (const QString& name : phone.names())
        phone.remove(name);

    const ToolRun refused = runSync({});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--force"))) << refused.err.toStdString();
    // The refusal must come before any deletion is applied here, so the contact is still in the
    // book for the forced run to delete.
    EXPECT_EQ(book().size(), 1);
    const ToolRun forced = runSync({QStringLiteral("--force")});
    EXPECT_EQ(forced.out, QStringLiteral("同步完成：收到 0，发出 0，删除 1，冲突 0"));
}

} // namespace
