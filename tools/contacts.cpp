// qinghe-contacts import FILE [--category NAME] [--info-category NAME] [--map KEY=FIELD …]
// [--skip-bad] [--many-fields] [--csv-prefixed] [--widen] [--existing update|keep-both|skip]
// qinghe-contacts export FILE [--format vcard|vcard4|csv] [--category NAME]
// [--encoding utf-8|gb18030] [--csv-raw]
// qinghe-contacts backup [FILE] | restore FILE | backups | duplicates
// All work on the database the program uses, or the one --db names.

#include "Backup.h"
#include "BackupRestore.h"
#include "ChineseTexts.h"
#include "ContactExport.h"
#include "ContactImport.h"
#include "DataModule.h"
#include "DuplicateFields.h"
#include "RuntimeLayout.h"
#include "StoreError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

// A command line that cannot be carried out as given.
struct UsageError
{
    // Printed as it stands by main(), which then exits with 2; failures of the work itself exit
    // with 1.
    QString message;
};

// One object per option, used both to register it with the parser and to look it up later. A new
// option has to be added in main()'s addOptions() and in refuseTransferOptions(), and, if it
// serves one direction only, in the list by which the other direction refuses it. --category
// serves both directions and --db every command, so neither stands in those two lists.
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
        QStringLiteral("导入：UID 已在通讯录里或可能重复的名片：update 更新那个联系人（默认）、"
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
};

// A --map key is a source key, or a CSV column named by its header.
QMap<QString, QString> targets(const QStringList& maps, const transfer::ImportScan& scan)
{
    // Keyed by source key, so when two --map options name the same source, the later one replaces
    // the earlier.
    QMap<QString, QString> result;
    for (const QString& map : maps) {
        const qsizetype equals = map.indexOf(u'=');
        // Refuses a missing "=" (-1) as well as an empty source (0). The first "=" is the one that
        // splits, so "mobile=a=b" sends mobile to the field "a=b", and "mobile=" gives an empty
        // field, which leaves the source out.
        if (equals <= 0)
            throw UsageError{QStringLiteral("--map 应写成 来源=字段：%1").arg(map)};
        const QString source = map.left(equals).trimmed();
        QString key;
        // The loop runs to the end because an exact key beats a header wherever it stands. If
        // column1 has the header "column3", the source "column3" first matches column1 by label
        // and is then overridden by the real column3. Among columns sharing a header the first
        // wins, since a label counts only while key is empty.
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
    // Collects the fields before anything is imported, so the user can decide on --widen once
    // instead of meeting the fields one failure at a time. Empty when everything fits, and callers
    // test for that.
    const QList<transfer::TooSmallField> tooSmall = transfer::tooSmallFields(dm, scan, settings);
    return tooSmall.isEmpty()
               ? QString()
               : QStringLiteral("这些字段放不下文件里的值：%1；加 --widen 在导入时加宽它们")
                     .arg(transfer::tooSmallText(tooSmall));
}

// Turns the word after --existing into the import's setting. The comparison is exact, so "Update"
// is refused; runImport() calls it only when the option is given.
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

// Checks the options, scans the file, fills the settings from both, and imports last. The scan has
// to come before targets(), which looks up the --map sources in it. The result goes to stdout;
// hints, skipped cards and left-out values go to stderr, so the two can be redirected apart.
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
    // Without the option the default held by ImportSettings stays in force.
    if (parser.isSet(options.existing))
        settings.existing = existingContacts(parser.value(options.existing));
    settings.widen = parser.isSet(options.widen);
    // Worked out before the import because two later places need it: the message of an import
    // stopped by a bad card, and the report of one that skipped cards. With --widen it stays
    // empty, as the advice would be pointless.
    const QString widenHint = settings.widen ? QString() : widenHintFor(dm, scan, settings);
    // What the choice of --existing applies to, told before the import.
    if (const transfer::ImportCounts counts = transfer::countCards(dm, scan, settings);
        counts.existing() > 0)
        QTextStream(stdout) << counts.text() << '\n';
    transfer::ImportSummary summary;
    try {
        summary = transfer::importFile(dm, scan, settings);
    } catch (const transfer::ManyFieldsError& many) {
        // The import's message knows nothing of command line options, so the one that lifts the
        // limit is added here. As a TransferError it reaches main() and ends with exit code 1.
        throw transfer::TransferError(many.message() +
                                      QStringLiteral("；确实要新建，请加 --many-fields"));
    } catch (const transfer::BadRecordError& bad) {
        throw transfer::TransferError(widenHint.isEmpty() ? bad.message()
                                                          : bad.message() + u'\n' + widenHint);
    }
    QTextStream err(stderr);
    // The hint is of use only if cards were left out; an import that took every card says nothing
    // about widening.
    if (summary.skipped > 0 && !widenHint.isEmpty())
        err << widenHint << '\n';
    for (const QString& skipped : summary.skippedRecords)
        err << QStringLiteral("跳过") << skipped << '\n';
    for (const QString& leftOut : summary.leftOutValues)
        err << leftOut << '\n';
    QTextStream(stdout) << summary.line() << '\n';
    return 0;
}

// An explicit --format wins over the file's name, in any letter case. Without it, "list.CSV" gives
// CSV and any other suffix, or none, gives vCard 3.0; so "list.csv" with --format vcard is written
// as vCard.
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

// Every option is checked before exportFile() runs, so a refused command line writes no file. The
// format is settled first, because --encoding and --csv-raw are judged against it.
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
        // Only two encodings get past the check above, so a single flag is enough: false means
        // UTF-8.
        settings.gb18030 = encoding == QLatin1String("gb18030");
    }
    if (parser.isSet(options.csvRaw) && settings.format != transfer::ExportFormat::Csv)
        throw UsageError{QStringLiteral("--csv-raw 只用于 CSV")};
    settings.rawCsv = parser.isSet(options.csvRaw);
    if (parser.isSet(options.category)) {
        // A negative id means that no category has this name. It must not go on into the settings
        // as if it were a category, so the export stops here, with exit code 1 because the command
        // itself was well formed.
        settings.friendTypeId = dm.GetFriendTypeId(parser.value(options.category));
        if (settings.friendTypeId < 0)
            throw transfer::TransferError(
                QStringLiteral("通讯录里没有联系人类别“%1”").arg(parser.value(options.category)));
    }
    QTextStream(stdout) << transfer::exportFile(dm, path, settings).line() << '\n';
    return 0;
}

// Stops commands that move no contacts from silently ignoring an option meant for import or
// export. The first option set is named in the message together with the command, and main() exits
// with 2.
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
    // The first word is the command, so the file is the second; value() gives an empty string when
    // there is none. MakeBackup() then chooses the file and returns its path, which is the one
    // printed.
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
    // The return value is the path of the backup made of the book as it was before, printed so
    // that the user can undo the restore.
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
        // A negative count means the contacts could not be counted; the line is still printed,
        // with "?" in that cell, so one such backup does not hide the others.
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
    // Each character is replaced by one space, so a Windows line end turns into two. The text is a
    // copy, and the stored value keeps its line breaks.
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

// The command's work once the book is open.
int run(TDM& dm, const QCommandLineParser& parser, const Options& options, const QStringList& args)
{
    const QString& command = args.first();
    if (command == QLatin1String("import"))
        return runImport(dm, parser, options, args.at(1));
    if (command == QLatin1String("export"))
        return runExport(dm, parser, options, args.at(1));
    refuseTransferOptions(parser, options, command);
    if (command == QLatin1String("backup"))
        return runBackup(dm, args);
    if (command == QLatin1String("duplicates"))
        return printDuplicates(dm);
    return printBackups(dm);
}

// False when the words do not make a command.
bool wellFormed(const QStringList& args)
{
    // value() gives an empty string when no words were typed, which matches no command and so ends
    // in false.
    const QString command = args.value(0);
    if (command == QLatin1String("import") || command == QLatin1String("export") ||
        command == QLatin1String("restore"))
        return args.size() == 2;
    if (command == QLatin1String("backup"))
        return args.size() == 1 || args.size() == 2;
    return (command == QLatin1String("backups") || command == QLatin1String("duplicates")) &&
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
        "青禾通讯录：导入、导出 vCard 和 CSV 联系人；备份和恢复通讯录；列出可能重复的联系人"));
    parser.addPositionalArgument(
        QStringLiteral("import|export|backup|restore|backups|duplicates"),
        QStringLiteral("导入、导出、备份、恢复、列出备份或列出可能重复的联系人"));
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral(
            "导入、导出：vCard（.vcf）或 CSV 文件；备份：备份文件（不写则放进“备份”文件夹）；"
            "恢复：备份文件"));
    parser.addOptions({options.db, options.category, options.infoCategory, options.map,
                       options.skipBad, options.manyFields, options.csvPrefixed, options.widen,
                       options.csvRaw, options.format, options.encoding, options.existing});
    processToolCommandLine(parser, QCoreApplication::arguments());

    QTextStream err(stderr);
    // Options are already taken out here, so these are only the command and its file, in the order
    // typed.
    const QStringList args = parser.positionalArguments();
    if (!wellFormed(args)) {
        err << QStringLiteral("用法：qinghe-contacts import|export FILE [选项]、backup [FILE]、"
                              "restore FILE、backups 或 duplicates（--help 看选项）\n");
        return 2;
    }
    TDM dm(parser.isSet(options.db) ? parser.value(options.db) : RuntimeLayout().databaseFile());
    // The reporter keeps a reference to err, which is declared before dm and therefore outlives
    // it.
    dm.setReporter([&err](const QString&, const QString& text) { err << text << '\n'; });
    try {
        // Has to come before dm.open(), which could throw on a damaged book; only the path is
        // taken from dm. The transfer options are refused here because run(), which does so for
        // the other commands, is not reached.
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
    // Reached after a TransferError or StoreError, so a script can tell a failed command (1) from
    // a mistyped one (2) and from success (0).
    return 1;
}
