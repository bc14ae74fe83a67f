// qinghe-contacts import FILE [--category NAME] [--info-category NAME] [--map KEY=FIELD …]
// [--skip-bad] [--many-fields] [--csv-prefixed] [--widen] [--existing update|keep-both|skip]
// qinghe-contacts export FILE [--format vcard|vcard4|csv] [--category NAME]
// [--encoding utf-8|gb18030] [--csv-raw]
// qinghe-contacts backup [FILE] | restore FILE | backups | duplicates
// qinghe-contacts sync [--url URL] [--user NAME] [--force]
// All work on the database the program uses, or the one --db names.

#include "Backup.h"
#include "BackupRestore.h"
#include "ChineseTexts.h"
#include "ContactExport.h"
#include "ContactImport.h"
#include "DataModule.h"
#include "Discovery.h"
#include "DuplicateFields.h"
#include "IniFile.h"
#include "RuntimeLayout.h"
#include "StoreError.h"
#include "SyncRun.h"
#include "SyncSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

// A command line that cannot be carried out as given.
struct UsageError
{
    QString message;
};

struct Options
{
    QCommandLineOption db{QStringLiteral("db"), QStringLiteral("通讯录数据库文件"),
                          QStringLiteral("PATH")};
    QCommandLineOption category{QStringLiteral("category"),
                                QStringLiteral("导入：新联系人的联系人类别；导出：只导出这个类别"),
                                QStringLiteral("NAME")};
    QCommandLineOption infoCategory{QStringLiteral("info-category"),
                                    QStringLiteral("导入：新建字段所在的资料分类"),
                                    QStringLiteral("NAME")};
    QCommandLineOption map{
        QStringLiteral("map"),
        QStringLiteral("导入：来源（如 mobile、column3 或 CSV 列名）导入到哪个字段；"
                       "字段为空则不导入，“联系人类别”为联系人类别"),
        QStringLiteral("KEY=FIELD")};
    QCommandLineOption skipBad{QStringLiteral("skip-bad"),
                               QStringLiteral("导入：跳过有问题的名片并列出")};
    QCommandLineOption manyFields{QStringLiteral("many-fields"),
                                  QStringLiteral("导入：允许一次新建 50 个以上的字段")};
    QCommandLineOption csvPrefixed{
        QStringLiteral("csv-prefixed"),
        QStringLiteral("导入 CSV：文件由本程序防公式导出，去掉单元格前加的“'”")};
    QCommandLineOption widen{
        QStringLiteral("widen"),
        QStringLiteral("导入：加宽放不下文件里的值的文本字段（导入前自动备份通讯录）")};
    QCommandLineOption existing{
        QStringLiteral("existing"),
        QStringLiteral("导入：UID 已在通讯录里的名片：update 更新那个联系人（默认）、"
                       "keep-both 另建一个、skip 不导入"),
        QStringLiteral("update|keep-both|skip")};
    QCommandLineOption csvRaw{QStringLiteral("csv-raw"),
                              QStringLiteral("导出 CSV：单元格原样写出，不在公式开头前加“'”")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("导出：vcard（3.0，默认）、vcard4 或 csv"),
                              QStringLiteral("vcard|vcard4|csv")};
    QCommandLineOption encoding{QStringLiteral("encoding"),
                                QStringLiteral("导出 CSV：utf-8（默认）或 gb18030"),
                                QStringLiteral("utf-8|gb18030")};
    QCommandLineOption url{QStringLiteral("url"),
                           QStringLiteral("同步：服务器的地址或服务器上通讯录的地址"),
                           QStringLiteral("URL")};
    QCommandLineOption user{QStringLiteral("user"), QStringLiteral("同步：服务器上的用户名"),
                            QStringLiteral("NAME")};
    QCommandLineOption force{QStringLiteral("force"),
                             QStringLiteral("同步：服务器是空的或要删除一半以上的联系人时也继续")};
};

// A --map key is a source key, or a CSV column named by its header.
QMap<QString, QString> targets(const QStringList& maps, const transfer::ImportScan& scan)
{
    QMap<QString, QString> result;
    for (const QString& map : maps) {
        const qsizetype equals = map.indexOf(u'=');
        if (equals <= 0)
            throw UsageError{QStringLiteral("--map 应写成 来源=字段：%1").arg(map)};
        const QString source = map.left(equals).trimmed();
        QString key;
        for (const transfer::SourceInfo& info : scan.sources)
            if (info.key == source ||
                (key.isEmpty() && info.label == source && info.key.startsWith(u"column")))
                key = info.key;
        if (key.isEmpty())
            throw UsageError{QStringLiteral("--map 的来源“%1”不在文件里").arg(source)};
        result.insert(key, map.mid(equals + 1).trimmed());
    }
    return result;
}

// Every field too small for the file's values at once, and the option that widens them.
QString widenHintFor(TDM& dm, const transfer::ImportScan& scan,
                     const transfer::ImportSettings& settings)
{
    const QList<transfer::TooSmallField> tooSmall = transfer::tooSmallFields(dm, scan, settings);
    return tooSmall.isEmpty()
               ? QString()
               : QStringLiteral("这些字段放不下文件里的值：%1；加 --widen 在导入时加宽它们")
                     .arg(transfer::tooSmallText(tooSmall));
}

transfer::ExistingContacts existingContacts(const QString& choice)
{
    if (choice == QLatin1String("update"))
        return transfer::ExistingContacts::Update;
    if (choice == QLatin1String("keep-both"))
        return transfer::ExistingContacts::KeepBoth;
    if (choice == QLatin1String("skip"))
        return transfer::ExistingContacts::Skip;
    throw UsageError{
        QStringLiteral("不认识的 --existing “%1”：应为 update、keep-both 或 skip").arg(choice)};
}

int runImport(TDM& dm, const QCommandLineParser& parser, const Options& options,
              const QString& path)
{
    for (const QCommandLineOption* exportOnly :
         {&options.format, &options.encoding, &options.csvRaw})
        if (parser.isSet(*exportOnly))
            throw UsageError{QStringLiteral("--%1 只用于导出").arg(exportOnly->names().first())};
    const transfer::ImportScan scan = transfer::scanFile(path);
    transfer::ImportSettings settings;
    settings.targets = targets(parser.values(options.map), scan);
    settings.msgTypeName = parser.value(options.infoCategory);
    settings.friendTypeName = parser.value(options.category);
    settings.skipBad = parser.isSet(options.skipBad);
    settings.manyFields = parser.isSet(options.manyFields);
    settings.csvPrefixed = parser.isSet(options.csvPrefixed);
    if (parser.isSet(options.existing))
        settings.existing = existingContacts(parser.value(options.existing));
    settings.widen = parser.isSet(options.widen);
    const QString widenHint = settings.widen ? QString() : widenHintFor(dm, scan, settings);
    transfer::ImportSummary summary;
    try {
        summary = transfer::importFile(dm, scan, settings);
    } catch (const transfer::ManyFieldsError& many) {
        throw transfer::TransferError(many.message() +
                                      QStringLiteral("；确实要新建，请加 --many-fields"));
    } catch (const transfer::BadRecordError& bad) {
        throw transfer::TransferError(widenHint.isEmpty() ? bad.message()
                                                          : bad.message() + u'\n' + widenHint);
    }
    QTextStream err(stderr);
    if (summary.skipped > 0 && !widenHint.isEmpty())
        err << widenHint << '\n';
    for (const QString& skipped : summary.skippedRecords)
        err << QStringLiteral("跳过") << skipped << '\n';
    for (const QString& leftOut : summary.leftOutValues)
        err << leftOut << '\n';
    QTextStream(stdout) << summary.line() << '\n';
    return 0;
}

transfer::ExportFormat exportFormat(const QCommandLineParser& parser, const Options& options,
                                    const QString& path)
{
    const QString format = parser.isSet(options.format) ? parser.value(options.format).toLower()
                           : QFileInfo(path).suffix().toLower() == QLatin1String("csv")
                               ? QStringLiteral("csv")
                               : QStringLiteral("vcard");
    if (format == QLatin1String("vcard"))
        return transfer::ExportFormat::VCard3;
    if (format == QLatin1String("vcard4"))
        return transfer::ExportFormat::VCard4;
    if (format == QLatin1String("csv"))
        return transfer::ExportFormat::Csv;
    throw UsageError{QStringLiteral("不认识的格式“%1”：应为 vcard、vcard4 或 csv").arg(format)};
}

int runExport(TDM& dm, const QCommandLineParser& parser, const Options& options,
              const QString& path)
{
    for (const QCommandLineOption* importOnly :
         {&options.infoCategory, &options.map, &options.skipBad, &options.manyFields,
          &options.csvPrefixed, &options.widen, &options.existing})
        if (parser.isSet(*importOnly))
            throw UsageError{QStringLiteral("--%1 只用于导入").arg(importOnly->names().first())};
    transfer::ExportSettings settings;
    settings.format = exportFormat(parser, options, path);
    if (parser.isSet(options.encoding)) {
        const QString encoding = parser.value(options.encoding).toLower();
        if (settings.format != transfer::ExportFormat::Csv)
            throw UsageError{QStringLiteral("--encoding 只用于 CSV")};
        if (encoding != QLatin1String("utf-8") && encoding != QLatin1String("gb18030"))
            throw UsageError{
                QStringLiteral("不认识的编码“%1”：应为 utf-8 或 gb18030").arg(encoding)};
        settings.gb18030 = encoding == QLatin1String("gb18030");
    }
    if (parser.isSet(options.csvRaw) && settings.format != transfer::ExportFormat::Csv)
        throw UsageError{QStringLiteral("--csv-raw 只用于 CSV")};
    settings.rawCsv = parser.isSet(options.csvRaw);
    if (parser.isSet(options.category)) {
        settings.friendTypeId = dm.GetFriendTypeId(parser.value(options.category));
        if (settings.friendTypeId < 0)
            throw transfer::TransferError(
                QStringLiteral("通讯录里没有联系人类别“%1”").arg(parser.value(options.category)));
    }
    QTextStream(stdout) << transfer::exportFile(dm, path, settings).line() << '\n';
    return 0;
}

void refuseTransferOptions(const QCommandLineParser& parser, const Options& options,
                           const QString& command)
{
    for (const QCommandLineOption* option :
         {&options.category, &options.infoCategory, &options.map, &options.skipBad,
          &options.manyFields, &options.csvPrefixed, &options.widen, &options.csvRaw,
          &options.format, &options.encoding, &options.existing})
        if (parser.isSet(*option))
            throw UsageError{
                QStringLiteral("--%1 不用于 %2").arg(option->names().first(), command)};
}

int runBackup(TDM& dm, const QStringList& args)
{
    QString path = args.value(1);
    if (path.isEmpty())
        path = dm.MakeBackup(store::BackupKind::OnDemand);
    else
        dm.MakeBackupAs(path);
    QTextStream(stdout) << QStringLiteral("已备份到 %1").arg(path) << '\n';
    return 0;
}

// The book is not opened as the program opens it, so a book that no longer opens can still be
// restored from its backup.
int runRestore(const QString& bookPath, const QString& path)
{
    const QString before = store::restoreBookFile(bookPath, path);
    QTextStream(stdout)
        << QStringLiteral("已用 %1 恢复通讯录（恢复前的通讯录备份在 %2）").arg(path, before)
        << '\n';
    return 0;
}

// One backup a line, newest first: time, contacts, size, kind and file, separated by tabs.
int printBackups(const TDM& dm)
{
    QTextStream out(stdout);
    for (const store::BackupInfo& backup : store::listBackups(dm.backupFolder())) {
        const int contacts = store::countContacts(backup.path);
        out << backup.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t'
            << (contacts < 0 ? QStringLiteral("?") : QString::number(contacts)) << '\t'
            << store::backupSizeText(backup.bytes) << '\t' << store::backupKindText(backup.kind)
            << '\t' << backup.path << '\n';
    }
    return 0;
}

// A value as one cell of a tab-separated line: a memo may be the first field.
QString onOneLine(QString text)
{
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

// One group of possible duplicates a line: the reason, then each contact's id and name (its
// first field), separated by tabs.
int printDuplicates(TDM& dm)
{
    QTextStream out(stdout);
    for (const store::DuplicateGroup& group : transfer::findDuplicates(dm)) {
        out << store::reasonText(group);
        for (const TPerson& person : dm.GetFriends(group.ids))
            out << '\t' << person.FriendId << '\t' << onOneLine(person.Values.value(0));
        out << '\n';
    }
    return 0;
}

// The password from QINGHE_SYNC_PASSWORD, else asked on the terminal without echo.
QString syncPassword()
{
    if (qEnvironmentVariableIsSet("QINGHE_SYNC_PASSWORD"))
        return qEnvironmentVariable("QINGHE_SYNC_PASSWORD");
    if (!isatty(STDIN_FILENO))
        throw UsageError{
            QStringLiteral("没有密码：请在 QINGHE_SYNC_PASSWORD 里给出，或在终端上运行")};
    QTextStream(stderr) << QStringLiteral("同步密码：") << Qt::flush;
    termios shown{};
    tcgetattr(STDIN_FILENO, &shown);
    termios hidden = shown;
    hidden.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    QTextStream in(stdin);
    const QString password = in.readLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &shown);
    QTextStream(stderr) << '\n';
    return password;
}

// Runs the event loop until a handler set the result.
template <typename Result> Result waitFor(std::optional<Result>& result)
{
    QEventLoop loop;
    while (!result)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return *result;
}

// The address book: the one --url or the settings name, else the one discovery finds.
QUrl syncedBookUrl(QNetworkAccessManager& network, const carddav::Account& account,
                   const QString& known)
{
    std::optional<QList<carddav::AddressBook>> found;
    std::optional<QString> failure;
    carddav::Discovery discovery(&network, account);
    QObject::connect(&discovery, &carddav::Discovery::found,
                     [&](const QList<carddav::AddressBook>& books) { found = books; });
    QObject::connect(&discovery, &carddav::Discovery::failed,
                     [&](const QString& reason) { failure = reason; });
    std::optional<bool> done;
    QObject::connect(&discovery, &carddav::Discovery::found, [&] { done = true; });
    QObject::connect(&discovery, &carddav::Discovery::failed, [&] { done = true; });
    discovery.start();
    waitFor(done);
    if (failure)
        throw transfer::TransferError(*failure);
    for (const carddav::AddressBook& book : *found)
        if (book.url.toString() == known)
            return book.url;
    if (found->size() == 1)
        return found->first().url;
    QStringList names;
    for (const carddav::AddressBook& book : *found)
        names << book.name + QStringLiteral("（") + book.url.toString() + QStringLiteral("）");
    throw UsageError{QStringLiteral("服务器上有几个通讯录，请用 --url 指定其中一个：%1")
                         .arg(names.join(QStringLiteral("、")))};
}

int runSync(TDM& dm, const QCommandLineParser& parser, const Options& options)
{
    // The settings that go with this book; a book elsewhere has none.
    const QString settingsPath = RuntimeLayout().settingsFileFor(dm.databasePath());
    std::optional<TIniFile> settings;
    if (!settingsPath.isEmpty())
        settings.emplace(settingsPath);
    const SyncSettings saved = settings ? syncSettings(*settings) : SyncSettings{};
    const QString address =
        parser.isSet(options.url) ? parser.value(options.url).trimmed() : saved.address;
    const QString user = parser.isSet(options.user) ? parser.value(options.user) : saved.user;
    if (address.isEmpty() || user.isEmpty())
        throw UsageError{
            QStringLiteral("没有同步帐户：请用 --url 和 --user 给出，或在选项的“同步”页设好")};
    carddav::Account account{QUrl::fromUserInput(address), user, syncPassword()};
    QNetworkAccessManager network;
    const QUrl book = !parser.isSet(options.url) && !saved.addressBook.isEmpty()
                          ? QUrl(saved.addressBook)
                          : syncedBookUrl(network, account, saved.addressBook);
    carddav::SyncRun run(dm, &network, account, book);
    std::optional<QString> outcome;
    bool succeeded = false;
    QObject::connect(&run, &carddav::SyncRun::finished, [&](const carddav::SyncSummary& summary) {
        outcome = summary.text();
        succeeded = true;
        for (const QString& skipped : summary.skipped)
            QTextStream(stderr) << QStringLiteral("跳过：") << skipped << '\n';
    });
    QObject::connect(&run, &carddav::SyncRun::failed, [&](const QString& reason) {
        outcome = QStringLiteral("同步失败：") + reason;
    });
    QObject::connect(&run, &carddav::SyncRun::needsConsent, [&](const QString& question) {
        outcome = question + QStringLiteral("（确实要这样同步，请加 --force）");
    });
    run.start(parser.isSet(options.force));
    const QString line = waitFor(outcome);
    if (settings)
        saveSyncResult(*settings, line);
    (succeeded ? QTextStream(stdout) : QTextStream(stderr)) << line << '\n';
    return succeeded ? 0 : 1;
}

// The command's work once the book is open.
int run(TDM& dm, const QCommandLineParser& parser, const Options& options, const QStringList& args)
{
    const QString& command = args.first();
    if (command == QLatin1String("import"))
        return runImport(dm, parser, options, args.at(1));
    if (command == QLatin1String("export"))
        return runExport(dm, parser, options, args.at(1));
    refuseTransferOptions(parser, options, command);
    if (command == QLatin1String("sync"))
        return runSync(dm, parser, options);
    for (const QCommandLineOption* option : {&options.url, &options.user, &options.force})
        if (parser.isSet(*option))
            throw UsageError{QStringLiteral("--%1 只用于同步").arg(option->names().first())};
    if (command == QLatin1String("backup"))
        return runBackup(dm, args);
    if (command == QLatin1String("duplicates"))
        return printDuplicates(dm);
    return printBackups(dm);
}

// False when the words do not make a command.
bool wellFormed(const QStringList& args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("import") || command == QLatin1String("export") ||
        command == QLatin1String("restore"))
        return args.size() == 2;
    if (command == QLatin1String("backup"))
        return args.size() == 1 || args.size() == 2;
    return (command == QLatin1String("backups") || command == QLatin1String("duplicates") ||
            command == QLatin1String("sync")) &&
           args.size() == 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qinghe-contacts"));
    installChineseTranslations();
    Options options;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "青禾通讯录：导入、导出 vCard 和 CSV 联系人；备份和恢复通讯录；列出可能重复的联系人；"
        "和 CardDAV 服务器同步"));
    parser.addPositionalArgument(
        QStringLiteral("import|export|backup|restore|backups|duplicates|sync"),
        QStringLiteral("导入、导出、备份、恢复、列出备份、列出可能重复的联系人或同步"));
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral(
            "导入、导出：vCard（.vcf）或 CSV 文件；备份：备份文件（不写则放进“备份”文件夹）；"
            "恢复：备份文件"));
    parser.addOptions({options.db, options.category, options.infoCategory, options.map,
                       options.skipBad, options.manyFields, options.csvPrefixed, options.widen,
                       options.csvRaw, options.format, options.encoding, options.existing,
                       options.url, options.user, options.force});
    processToolCommandLine(parser, QCoreApplication::arguments());

    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    if (!wellFormed(args)) {
        err << QStringLiteral("用法：qinghe-contacts import|export FILE [选项]、backup [FILE]、"
                              "restore FILE、backups、duplicates 或 sync [--url URL] [--user "
                              "NAME] [--force]（--help 看选项）\n");
        return 2;
    }
    TDM dm(parser.isSet(options.db) ? parser.value(options.db) : RuntimeLayout().databaseFile());
    dm.setReporter([&err](const QString&, const QString& text) { err << text << '\n'; });
    try {
        if (args.first() == QLatin1String("restore")) {
            refuseTransferOptions(parser, options, args.first());
            return runRestore(dm.databasePath(), args.at(1));
        }
        dm.open();
        return run(dm, parser, options, args);
    } catch (const UsageError& error) {
        err << error.message << '\n';
        return 2;
    } catch (const transfer::TransferError& error) {
        err << error.message() << '\n';
    } catch (const StoreError& error) {
        err << error.message() << '\n';
    }
    return 1;
}
