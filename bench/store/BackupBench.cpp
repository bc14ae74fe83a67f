// Builds an address book of 100,000 contacts with twelve fields and prints how long a backup
// takes beside copying the file with cp (also followed by sync, as the backup is on disk when
// it returns), and how long a restore takes with its check and its backup of the book.
#include "DataModule.h"
#include "DbAccess.h"
#include "FieldTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kContacts = 100000;
// Odd, so the median is one measured run: index 2 of the five sorted times.
constexpr int kRuns = 5;

// Eleven names, which with the memo field added in buildBook make twelve. They serve both as
// column names and as the start of the generated values.
const QStringList kTextFields = {
    QStringLiteral("姓名"),     QStringLiteral("手机"), QStringLiteral("电话"),
    QStringLiteral("电子邮件"), QStringLiteral("单位"), QStringLiteral("职务"),
    QStringLiteral("地址"),     QStringLiteral("QQ"),   QStringLiteral("微信"),
    QStringLiteral("网址"),     QStringLiteral("昵称")};

// The fields are added through TDM first, since the INSERT names their columns. The rows then go
// in through a second connection as one statement, which spares 100,000 separate inserts.
void buildBook(const QString& path)
{
    store::createDatabaseFile(path, QStringLiteral("admin"), QStringLiteral("admin"), 1000);
    TDM dm(path);
    dm.open();
    dm.AddMsgType(QStringLiteral("基本资料"));
    for (const QString& field : kTextFields)
        dm.AddField(field, QStringLiteral("基本资料"), FieldType::WideString, 60);
    dm.AddField(QStringLiteral("备注"), QStringLiteral("基本资料"), FieldType::Memo, 0);
    QStringList values;
    // Gives an SQL expression per column, such as printf('姓名%d', i), which yields 姓名1 for the
    // first row. The %d is left alone by arg() and filled in by SQLite.
    for (int n = 0; n < kTextFields.size(); ++n)
        values << QStringLiteral("printf('%1%d', i)").arg(kTextFields[n]);
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        store::execFixed(
            db,
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                "WHERE i < %1) INSERT INTO 通讯录表 (类别ID, %2, 备注) "
                "SELECT 0, %3, printf('第%d位联系人的备注，写得长一些，像真的备注那样。', i) "
                "FROM n")
                .arg(kContacts)
                .arg(kTextFields.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    }
    // The handle above has to be out of scope by now, as Qt warns about a connection still in use
    // when it is removed.
    QSqlDatabase::removeDatabase(name);
}

// The median of kRuns timings of run, in milliseconds; before runs first.
double medianMs(const std::function<void()>& before, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int n = 0; n < kRuns; ++n) {
        // Runs before the timer starts, so the preparation is not part of the figure.
        before();
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Waits for the program to end, so a timing around it includes starting the process. A failure is
// reported on stderr and the bench carries on.
void runTool(const QString& program, const QStringList& arguments)
{
    if (QProcess::execute(program, arguments) != 0)
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's SQL drivers are plugins and need an application object to exist first.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("数据/ZeDeriza.mdb"));
    buildBook(book);
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    // Makes a run write a new file instead of overwriting the last one. On the first run there is
    // nothing to remove and the result is ignored.
    const auto removeCopy = [&copy] { QFile::remove(copy); };

    // Declared after dir, so it is destroyed before the temporary folder is deleted.
    TDM dm(book);
    dm.open();
    const double cp = medianMs(removeCopy, [&] { runTool(QStringLiteral("cp"), {book, copy}); });
    const double cpSync = medianMs(removeCopy, [&] {
        runTool(QStringLiteral("cp"), {book, copy});
        runTool(QStringLiteral("sync"), {copy});
    });
    // Has to come after the cp timings and before the restore: removeCopy runs ahead of a backup
    // and not after it, so the fifth backup is still there for the restore to read.
    const double backup = medianMs(removeCopy, [&] { dm.MakeBackupAs(copy); });
    // Prepares nothing, since removing the copy would take away the restore's source.
    const double restore = medianMs([] {}, [&] { dm.Restore(copy); });

    std::printf("book: %d contacts, %.1f MB\n", kContacts, QFileInfo(book).size() / 1e6);
    std::printf("cp of the file:              %8.1f ms\n", cp);
    std::printf("cp and sync of the file:     %8.1f ms\n", cpSync);
    // The ratios are backup time over copy time: 300 ms against a cp of 200 ms prints 1.50x, and a
    // value below 1 means the backup was faster.
    std::printf("backup (online, synced):     %8.1f ms  (%.2fx cp, %.2fx cp and sync)\n", backup,
                backup / cp, backup / cpSync);
    std::printf("restore (copy aside, check, backup, copy in): %6.1f ms\n", restore);
    return 0;
}
