/*
 * Runs the newdb tool as a separate process in a temporary folder and checks the book it makes by
 * opening it through TDM, and the settings by reading config.ini. One test compares a book made
 * with --starter to a plain one; the other checks that an existing file is left alone.
 */
#include "DataModule.h"
#include "IniFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    int exitCode;
    QString output;
};

ToolRun newdb(const QStringList& arguments, const QString& user, const QString& password)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both variables set the tool takes them as they are and prints no notice about defaults.
    environment.insert(QStringLiteral("QINGHE_USER"), user);
    environment.insert(QStringLiteral("QINGHE_PASSWORD"), password);
    tool.setProcessEnvironment(environment);
    // Joins the error channel to the normal output, so messages of either kind land in ToolRun's
    // output.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(QINGHE_NEWDB), arguments);
    EXPECT_TRUE(tool.waitForFinished(30000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAll())};
}

TEST(Newdb, makesTheBookWithTheUserFromTheEnvironmentAndTheCommonFieldsOnlyWhenAsked)
{
    struct Case
    {
        QStringList arguments;
        int fields;
        int contactCategories;
    };
    QTemporaryDir dir;
    // The folder 数据 does not exist yet in the new temporary folder, so the tool has to succeed
    // without it being prepared.
    const QString path = dir.filePath(QStringLiteral("数据/ZeDeriza.mdb"));
    // A book in a folder of the program's layout gets its settings beside 数据/.
    const QString settingsFile = dir.filePath(QStringLiteral("config.ini"));
    for (const Case& c : {Case{{QStringLiteral("--starter"), path}, 11, 4}, Case{{path}, 0, 0}}) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Both cases share one path, and the tool refuses an existing file. Settings left by the
        // starter case would also make the plain case find 姓名.
        QFile::remove(path);
        QFile::remove(settingsFile);
        const ToolRun run = newdb(c.arguments, QStringLiteral("张三"), QStringLiteral("密,码"));
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        TDM dm(path);
        dm.open();
        EXPECT_TRUE(dm.CheckUser(QStringLiteral("张三"), QStringLiteral("密,码")));
        QStringList fields, categories;
        dm.GetFieldList(&fields);
        dm.GetFriendTypeList(&categories);
        EXPECT_EQ(fields.size(), c.fields);
        EXPECT_EQ(categories.size(), c.contactCategories);
        // The empty fallback comes back when the file or key is missing, which is what the plain
        // case expects.
        EXPECT_EQ(TIniFile(settingsFile).ReadString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QString()),
                  c.fields ? QStringLiteral("姓名") : QString());
    }
}

TEST(Newdb, anExistingFileIsRefusedUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZeDeriza.mdb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    const ToolRun run = newdb({QStringLiteral("--starter"), path}, QStringLiteral("admin"),
                              QStringLiteral("admin"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(path)) << run.output.toStdString();
    // Reads the file again after the run: the four bytes written above must be all it holds.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
}

} // namespace
