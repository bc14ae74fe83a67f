/*
 * Runs the qinghe-contacts program as a separate process against a temporary book and checks its
 * exit code, its two output streams and what the book holds afterwards. run() points the program
 * at the fixture's database unless a test names another book, while the test reads the same file
 * through dm or a TDM of its own. The helpers of BookDump.h turn fields and contacts into strings,
 * so a whole book can be compared before and after a run. Two tests start processes themselves,
 * because they have to act while an import is still under way.
 */
#include "BookDump.h"
#include "ContactImport.h"
#include "FieldTypes.h"
#include "NewAddressBook.h"
#include "StoreFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace {

// The fixture folder is a string literal set at build time, joined to the name by literal
// concatenation.
QString fixture(const char* name)
{
    return QStringLiteral(QINGHE_TRANSFER_FIXTURES "/") + QString::fromUtf8(name);
}

// The exit code stays -1 unless the program ended normally, so a crash cannot pass for any of the
// codes the tests expect.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class CommandLineTest : public StoreFixture
{
protected:
    // The folder comes from the environment; with QINGHE_RUNTIME_DIR unset the path would be
    // /qinghe-contacts and the program would not start.
    static QString program()
    {
        return qEnvironmentVariable("QINGHE_RUNTIME_DIR") + QStringLiteral("/qinghe-contacts");
    }

    ToolRun run(QStringList args, const QString& book = {})
    {
        // The book option is added after the test's own arguments, so the cases below list just
        // what they are about.
        args << QStringLiteral("--db") << (book.isEmpty() ? database.path() : book);
        QProcess process;
        process.start(program(), args);
        // A run that takes longer than a minute fails the test here instead of blocking it for
        // good.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // The folder is deleted with the fixture object, so exported files and extra books do not
    // outlive their test.
    QTemporaryDir scratch;
};

} // namespace

TEST_F(CommandLineTest, importAndExportPrintOneSummaryLine)
{
    // --map takes source=field: mobile2 goes into a field named 备用手机, and the empty target in
    // "note=" drops the notes. That is why the new fields are six and no 备注 appears among the
    // values below.
    const ToolRun imported =
        run({QStringLiteral("import"), fixture("phone-2.1-gbk.vcf"), QStringLiteral("--category"),
             QStringLiteral("手机里的"), QStringLiteral("--info-category"), QStringLiteral("导入"),
             QStringLiteral("--map"), QStringLiteral("mobile2=备用手机"), QStringLiteral("--map"),
             QStringLiteral("note=")});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(
        imported.out,
        QStringLiteral("读取 2 个联系人，导入 2 个，跳过 0 个，新建字段 6 个，略过照片 1 张\n"));
    // A contact's line holds its category and then its non-empty values, so the six fields are
    // spread over the two contacts.
    EXPECT_EQ(
        contactsOf(dm),
        (QStringList{
            QStringLiteral("手机里的|姓名=张三|手机=138 0000 0000|住宅电话=010-1234|备用手机=139"),
            QStringLiteral(
                "手机里的|姓名=李四|传真=010-9999|地址=中国北京市海淀区中关村大街1号 100080")}));

    const QString csv = scratch.filePath(QStringLiteral("out.csv"));
    const ToolRun exported =
        run({QStringLiteral("export"), csv, QStringLiteral("--encoding"), QStringLiteral("gb18030"),
             QStringLiteral("--category"), QStringLiteral("手机里的")});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, QStringLiteral("导出 2 个联系人，6 个字段\n"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringEncoder gb18030("GB18030");
    // The heading is compared as GB18030 bytes, which shows that --encoding reached the file; in
    // UTF-8 姓名 would start with other bytes.
    EXPECT_TRUE(file.readLine().startsWith(QByteArray(gb18030.encode(QStringLiteral("姓名,")))));
}

TEST_F(CommandLineTest, existingChoosesWhatASecondImportOfTheSameCardsDoes)
{
    // The cards are exported from the same book they are imported into again, so their UIDs are
    // those of its contacts and both count as known.
    const QString cards = scratch.filePath(QStringLiteral("exported.vcf"));
    const QStringList import = {QStringLiteral("import"), fixture("phone-2.1-gbk.vcf")};
    ASSERT_EQ(run(import).exitCode, 0);
    ASSERT_EQ(run({QStringLiteral("export"), cards}).exitCode, 0);
    const QStringList before = contactsOf(dm);

    // The counts come first: what the choice applies to.
    const QString counts =
        QStringLiteral("新联系人 0 个，UID 已在通讯录里的 2 个，可能重复的 0 个\n");
    // With skip, both known contacts are reported as not imported and the book stays the same.
    const ToolRun skipped = run(
        {QStringLiteral("import"), cards, QStringLiteral("--existing"), QStringLiteral("skip")});
    EXPECT_EQ(skipped.out,
              counts + QStringLiteral("读取 2 个联系人，导入 0 个，跳过 0 个，新建字段 0 个，"
                                      "已有的联系人 2 个没有导入\n"));
    EXPECT_EQ(contactsOf(dm), before);
    // Without --existing the known contacts are updated. The cards hold the same values, so the
    // summary differs from that of skip but the contacts do not.
    const ToolRun updated = run({QStringLiteral("import"), cards});
    EXPECT_EQ(updated.out,
              counts + QStringLiteral("读取 2 个联系人，导入 0 个，跳过 0 个，新建字段 0 个，"
                                      "更新已有联系人 2 个\n"));
    EXPECT_EQ(contactsOf(dm), before);
    // keep-both adds the cards as new contacts in spite of their known UIDs. The copies follow the
    // originals in the same order, hence before + before.
    const ToolRun doubled = run({QStringLiteral("import"), cards, QStringLiteral("--existing"),
                                 QStringLiteral("keep-both")});
    EXPECT_EQ(doubled.out,
              counts + QStringLiteral("读取 2 个联系人，导入 2 个，跳过 0 个，新建字段 0 个\n"));
    EXPECT_EQ(contactsOf(dm), before + before);
}

// A phone's own export over contacts with the same numbers: its UIDs are new to the book.
TEST_F(CommandLineTest, existingAppliesToCardsThatLookLikeContactsOfTheBook)
{
    ASSERT_EQ(run({QStringLiteral("import"), fixture("phone-2.1-gbk.vcf")}).exitCode, 0);
    const QStringList before = contactsOf(dm);
    const QString phone = scratch.filePath(QStringLiteral("phone.vcf"));
    QFile file(phone);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first card matches 张三 of the book by its number: "+86 138-0000-0000" and "138 0000 0000"
    // differ just in country code and separators. 王五 has no number and matches nobody.
    file.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张 三\r\n"
                              "TEL;TYPE=cell:+86 138-0000-0000\r\nUID:phone-1\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nUID:phone-2\r\n"
                              "END:VCARD\r\n")
                   .toUtf8());
    file.close();
    const QString counts =
        QStringLiteral("新联系人 1 个，UID 已在通讯录里的 0 个，可能重复的 1 个\n");

    const ToolRun skipped = run(
        {QStringLiteral("import"), phone, QStringLiteral("--existing"), QStringLiteral("skip")});
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err.toStdString();
    EXPECT_EQ(skipped.out,
              counts + QStringLiteral("读取 2 个联系人，导入 1 个，跳过 0 个，新建字段 0 "
                                      "个，已有的联系人 1 个没有导入\n"));
    // Skipping leaves out the lookalike but still adds 王五, who has no category and is therefore
    // shown with "-".
    EXPECT_EQ(contactsOf(dm), before + QStringList{QStringLiteral("-|姓名=王五")});

    // 王五 is in the book by its UID now; 张 三 still looks like 张三.
    const ToolRun updated = run({QStringLiteral("import"), phone});
    EXPECT_EQ(updated.out,
              QStringLiteral(
                  "新联系人 0 个，UID 已在通讯录里的 1 个，可能重复的 1 个\n"
                  "读取 2 个联系人，导入 0 个，跳过 0 个，新建字段 0 个，更新已有联系人 2 个\n"));
    // Updating replaces the name and mobile number with the card's spelling and keeps the
    // contact's other values, which the card does not mention.
    QStringList changed = before + QStringList{QStringLiteral("-|姓名=王五")};
    changed[0]
        .replace(QStringLiteral("姓名=张三"), QStringLiteral("姓名=张 三"))
        .replace(QStringLiteral("手机=138 0000 0000"), QStringLiteral("手机=+86 138-0000-0000"));
    // replace() does nothing when its text is not found, so this makes sure the expected line
    // really was edited before it is compared.
    ASSERT_NE(changed[0], before[0]);
    EXPECT_EQ(contactsOf(dm), changed);
}

TEST_F(CommandLineTest, mapNamesACsvColumnByItsHeaderOrItsPosition)
{
    // One column is named by its header and given another field name, the other is named by its
    // position and dropped through the empty target.
    const ToolRun imported = run({QStringLiteral("import"), fixture("webmail-utf8.csv"),
                                  QStringLiteral("--map"), QStringLiteral("Company=单位名称"),
                                  QStringLiteral("--map"), QStringLiteral("column3=")});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    QStringList fields;
    dm.GetFieldList(&fields);
    EXPECT_TRUE(fields.contains(QStringLiteral("单位名称"))) << fields.join(u'|').toStdString();
    // The field 单位 would hold the same column under its default name; mapping must replace that
    // name, not add a second field.
    EXPECT_FALSE(fields.contains(QStringLiteral("单位")));
    EXPECT_FALSE(fields.contains(QStringLiteral("备注")));
}

TEST_F(CommandLineTest, failuresExitNonZeroWithAMessage)
{
    const QString out = scratch.filePath(QStringLiteral("out.vcf"));
    // Exit code 1 stands for a file that is missing or cannot be parsed and for a category the
    // book lacks, 2 for arguments that are wrong in themselves or do not fit the file.
    const struct
    {
        QStringList args;
        int exitCode;
        QString message;
    } cases[] = {
        {{QStringLiteral("import"), scratch.filePath(QStringLiteral("missing.vcf"))},
         1,
         QStringLiteral("无法读取文件")},
        {{QStringLiteral("import"), fixture("broken.vcf")},
         1,
         QStringLiteral("第 2 张名片（第 5 行）：第 8 行无法识别")},
        {{QStringLiteral("export"), out, QStringLiteral("--category"), QStringLiteral("没有")},
         1,
         QStringLiteral("通讯录里没有联系人类别“没有”")},
        {{QStringLiteral("export"), out, QStringLiteral("--format"), QStringLiteral("xml")},
         2,
         QStringLiteral("不认识的格式“xml”")},
        {{QStringLiteral("export"), out, QStringLiteral("--encoding"), QStringLiteral("gb18030")},
         2,
         QStringLiteral("--encoding 只用于 CSV")},
        {{QStringLiteral("import"), fixture("broken.vcf"), QStringLiteral("--format"),
          QStringLiteral("csv")},
         2,
         QStringLiteral("--format 只用于导出")},
        {{QStringLiteral("import"), fixture("broken.vcf"), QStringLiteral("--map"),
          QStringLiteral("name")},
         2,
         QStringLiteral("--map 应写成 来源=字段")},
        {{QStringLiteral("import"), fixture("webmail-utf8.csv"), QStringLiteral("--map"),
          QStringLiteral("nosuch=x")},
         2,
         QStringLiteral("--map 的来源“nosuch”不在文件里")},
        {{QStringLiteral("import"), fixture("webmail-utf8.csv"), QStringLiteral("--existing"),
          QStringLiteral("merge")},
         2,
         QStringLiteral("不认识的 --existing “merge”")},
        {{QStringLiteral("delete"), out}, 2, QStringLiteral("用法")},
    };
    // The cases share one book and run in turn, so the checks after the loop cover all of them
    // together.
    for (const auto& failing : cases) {
        const ToolRun result = run(failing.args);
        EXPECT_EQ(result.exitCode, failing.exitCode) << failing.args.join(u' ').toStdString();
        EXPECT_TRUE(result.err.contains(failing.message)) << result.err.toStdString();
        // The message goes to standard error and nothing to standard output.
        EXPECT_TRUE(result.out.isEmpty());
    }
    // The bad card in broken.vcf is the second one, so an import that stored cards as it read them
    // would have left the first contact and its field here.
    EXPECT_TRUE(contactsOf(dm).isEmpty());
    EXPECT_TRUE(fieldsOf(dm).isEmpty());
    // The three failed exports all name this path; none may leave a file behind, not even an empty
    // one.
    EXPECT_FALSE(QFileInfo::exists(out));

    // With --skip-bad the same file succeeds: of four cards, two are imported and two are reported
    // on standard error, each with its number and first line, while the summary stays on standard
    // output.
    const ToolRun skipping =
        run({QStringLiteral("import"), fixture("broken.vcf"), QStringLiteral("--skip-bad")});
    EXPECT_EQ(skipping.exitCode, 0);
    EXPECT_EQ(skipping.out,
              QStringLiteral("读取 4 个联系人，导入 2 个，跳过 2 个，新建字段 1 个\n"));
    EXPECT_EQ(skipping.err,
              QStringLiteral("跳过第 2 张名片（第 5 行）：第 8 行无法识别\n"
                             "跳过第 3 张名片（第 10 行）：名片没有以 END:VCARD 结束\n"));
}

TEST_F(CommandLineTest, valuesTooLongForTheirFieldsAreRefusedUnlessTheFieldsAreWidened)
{
    // A newcomer's book: 手机 and 电话 take 30 characters.
    const QString book = scratch.filePath(QStringLiteral("starter.mdb"));
    store::createAddressBook(book, TempDatabase::kUser, TempDatabase::kPassword,
                             store::StarterContent::CommonFields);
    // The value mixes a comma, angle brackets, curly quotes, spaces and a character outside the
    // basic plane, and at 43 characters is well over the limit of 30.
    const QString mobile =
        QStringLiteral("+86 138-0000-1111 <张三>, “工作” 转 𠀀 ") + QString(10, u'9');
    // This one starts with a space and is 40 characters long; the space must survive the import.
    const QString phone = QStringLiteral(" 010-8888-0000 '前台' ") + QString(20, u'0');
    const QString csv = scratch.filePath(QStringLiteral("long.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The mobile number is put in quotes because of its comma, and any straight quote in it would
    // be doubled as CSV requires. The phone number has no comma and goes in bare.
    file.write(QStringLiteral("姓名,手机,电话\r\n李四,\"%1\",%2\r\n")
                   .arg(QString(mobile).replace(u'"', QStringLiteral("\"\"")), phone)
                   .toUtf8());
    file.close();
    // 𠀀 takes two UTF-16 units in a QString but counts as one character in the message, so the 44
    // units of mobile are reported as 43.
    const QString tooSmall =
        QStringLiteral("这些字段放不下文件里的值：手机（30 个字符，最长的值 %1 个）、"
                       "电话（30 个字符，最长的值 %2 个）；加 --widen 在导入时加宽它们")
            .arg(mobile.size() - 1)
            .arg(phone.size());

    const ToolRun refused = run({QStringLiteral("import"), csv}, book);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("“手机”最多 30 个字符")))
        << refused.err.toStdString();
    // Besides the error for the value itself, the message lists each field that is too small with
    // its longest value, so one run tells all that --widen would change.
    EXPECT_TRUE(refused.err.contains(tooSmall)) << refused.err.toStdString();
    // This connection stays open during the next run, so the later checks also show that it sees
    // what another process wrote to the book.
    TDM starter(book);
    starter.open();
    EXPECT_TRUE(contactsOf(starter).isEmpty());
    // The parts are name, type, size and information category; after the refusal the size is still
    // 30.
    EXPECT_TRUE(fieldsOf(starter).contains(QStringLiteral("手机:24:30:基本资料")));

    const ToolRun widened = run({QStringLiteral("import"), csv, QStringLiteral("--widen")}, book);
    EXPECT_EQ(widened.exitCode, 0) << widened.err.toStdString();
    EXPECT_EQ(
        widened.out,
        QStringLiteral("读取 1 个联系人，导入 1 个，跳过 0 个，新建字段 0 个，加宽字段 2 个\n"));
    EXPECT_EQ(contactsOf(starter),
              QStringList{QStringLiteral("-|姓名=李四|手机=%1|电话=%2").arg(mobile, phone)});
    // Widening goes to 255 and not just to the 43 characters needed; type and information category
    // stay as they were.
    EXPECT_TRUE(fieldsOf(starter).contains(QStringLiteral("手机:24:255:基本资料")));
    EXPECT_TRUE(fieldsOf(starter).contains(QStringLiteral("电话:24:255:基本资料")));

    // The refused and the widening import together leave exactly one backup, marked 自动.
    const ToolRun listed = run({QStringLiteral("backups")}, book);
    EXPECT_EQ(listed.out.count(u'\n'), 1) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("\t0\t"))) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("\t自动\t"))) << listed.out.toStdString();
}

TEST_F(CommandLineTest, killedImportLeavesTheBookAsItWas)
{
    // The book needs some content first, otherwise a lost contact or field could not be told from
    // an empty book.
    ASSERT_TRUE(addOneContact(dm));
    const QStringList fieldsBefore = fieldsOf(dm);
    const QStringList contactsBefore = contactsOf(dm);

    const QString path = scratch.filePath(QStringLiteral("many.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Enough cards that the import's own work, not the start of the program, fills its time.
    for (int i = 1; i <= 100000; ++i)
        file.write(
            QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:联系人%1\r\nTEL;TYPE=cell:%1\r\n"
                           "NOTE:第%1张\r\nEND:VCARD\r\n")
                .arg(i)
                .toUtf8());
    file.close();

    // Full imports into copies of the book show how far the file grows. The import's page
    // cache spills into the file as it works, so the file's size tells how far an import has
    // come, whatever the machine's load does to its speed.
    const qint64 sizeBefore = QFileInfo(database.path()).size();
    // Growth is measured on copies so that the book itself is untouched when the killing starts;
    // of the two runs the larger growth counts.
    qint64 growth = 0;
    for (const QString& name : {QStringLiteral("copy1.mdb"), QStringLiteral("copy2.mdb")}) {
        const QString copy = scratch.filePath(name);
        ASSERT_TRUE(QFile::copy(database.path(), copy));
        QProcess full;
        full.start(program(), {QStringLiteral("import"), path, QStringLiteral("--db"), copy});
        ASSERT_TRUE(full.waitForFinished(300000));
        ASSERT_EQ(full.exitCode(), 0) << full.readAllStandardError().toStdString();
        growth = std::max(growth, QFileInfo(copy).size() - sizeBefore);
    }
    // Without any growth each mark would equal the starting size and the process would be killed
    // before it had done any work.
    ASSERT_GT(growth, 0);

    // Killed at several moments of its work; the next reader of the file rolls the unfinished
    // transaction back, and the book is exactly as before.
    for (const double fraction : {0.15, 0.35, 0.55, 0.75}) {
        QProcess process;
        process.start(program(),
                      {QStringLiteral("import"), path, QStringLiteral("--db"), database.path()});
        ASSERT_TRUE(process.waitForStarted());
        // With a growth of 40 MB, for example, the fraction 0.15 puts the mark 6 MB above the
        // starting size.
        const qint64 mark = sizeBefore + qint64(growth * fraction);
        bool ended = false;
        // waitForFinished(1) serves as the pause between two looks at the file size and also
        // notices an import that ends early, so the loop cannot run on after the process is gone.
        while (!ended && QFileInfo(database.path()).size() < mark)
            ended = process.waitForFinished(1);
        // An import that completed would have changed the book rightly, and the comparisons below
        // would then say nothing about being killed.
        ASSERT_FALSE(ended) << "the import ended before it could be killed at " << fraction;
        process.kill();
        ASSERT_TRUE(process.waitForFinished());
        // Confirms that the process died from the kill and did not finish in the short time
        // between the last look and the signal.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << fraction;
        // These reads are part of each round: they are what rolls the killed transaction back, and
        // the next import starts from the restored book.
        EXPECT_EQ(fieldsOf(dm), fieldsBefore) << fraction;
        EXPECT_TRUE(contactsOf(dm) == contactsBefore) << fraction;
        // Counts the rows of the table itself, since contactsOf() sees no more than one page of
        // 2000 contacts.
        EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 通讯录表")),
                  QStringList{QStringLiteral("1")})
            << fraction;
    }
}

TEST_F(CommandLineTest, secondImportWaitsForTheFirstAndUsesTheFieldsItMade)
{
    const QString first = scratch.filePath(QStringLiteral("first.vcf"));
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The numbers run from 138 0000 0001 to 138 0000 0300, so none equals the 138 0000 0000 of the
    // fixture's 张三 and the second import finds no lookalike.
    for (int i = 1; i <= 300; ++i)
        file.write(
            QStringLiteral("BEGIN:VCARD\r\nFN:甲%1\r\nTEL;TYPE=cell:138 0000 %2\r\nEND:VCARD\r\n")
                .arg(i)
                .arg(i, 4, 10, QLatin1Char('0'))
                .toUtf8());
    file.close();

    // While this import holds its transaction, another copy starts the same kind of import
    // and has read the book before this one commits.
    QProcess second;
    // Counts the progress calls, so that the other process is started on the first one alone.
    int calls = 0;
    // The first import runs inside the test process, where its progress callback can hold it up at
    // a known point.
    const transfer::ImportSummary summary =
        transfer::importFile(dm, transfer::scanFile(first), {}, [&](qint64, qint64) {
            if (++calls == 1) {
                second.start(program(), {QStringLiteral("import"), fixture("phone-2.1-gbk.vcf"),
                                         QStringLiteral("--db"), database.path()});
                EXPECT_TRUE(second.waitForStarted());
                // The pause gives the other program time to start, read the book and reach the
                // point where it must wait for this transaction.
                QThread::msleep(1500);
            }
            // Returning true lets the import go on; the count of 300 below shows that it ran to
            // its end.
            return true;
        });
    EXPECT_EQ(summary.imported, 300);
    // Waiting is possible only now: inside the callback the second import could not get past the
    // open transaction, and both would stand still.
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // 300 contacts from the first import and two from the second; none is lost or taken for
    // another.
    EXPECT_EQ(contactsOf(dm).size(), 302);
}

TEST_F(CommandLineTest, duplicatesPrintsAGroupALineWithIdsAndNames)
{
    // The book has no 姓名 field, so the listing has to use another field, here the memo, to name a
    // contact.
    dm.AddMsgType(QStringLiteral("常用"));
    ASSERT_TRUE(dm.AddField(QStringLiteral("备注"), QStringLiteral("常用"), FieldType::Memo, 0));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("手机"), QStringLiteral("常用"), FieldType::WideString, 30));
    const auto add = [this](const QString& memo, const QString& mobile) {
        TPerson person;
        person.FieldNames = {QStringLiteral("备注"), QStringLiteral("手机")};
        person.Values = {memo, mobile};
        EXPECT_TRUE(dm.AddFriend(person, 0));
    };
    // The tab and the line break in the memo are printed as spaces, because tabs separate the
    // columns and a line stands for one group.
    add(QStringLiteral(" 王<小明>, \"老王\"\t第二行\n第三行"), QStringLiteral("+86 138-0013-8000"));
    add(QStringLiteral("陈"), QStringLiteral("13900138000"));
    // The same number as the first contact's without the country code. The memo is empty, so the
    // line below ends with a tab and an empty name.
    add(QString(), QStringLiteral("138 0013 8000"));

    const ToolRun listed = run({QStringLiteral("duplicates")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // The reason comes first, then an id and a name for each contact. Contact 2 shares its number
    // with nobody and is not listed.
    EXPECT_EQ(listed.out,
              QStringLiteral("相同电话 13800138000\t1\t 王<小明>, \"老王\" 第二行 第三行\t3\t\n"));
    // An extra argument is a usage error even though the command itself is known.
    EXPECT_EQ(run({QStringLiteral("duplicates"), QStringLiteral("more")}).exitCode, 2);
}
