/*
 * Cuts the input into import settings and a file, then runs that file through scan, plan and
 * import against a fresh copy of the template book. The scan is checked before the plan because
 * the plan's checks look its sources up by key. The state of the book is taken just before the
 * import and compared afterwards, either with the counts in the summary or, after a TransferError,
 * for equality. The scratch files keep their names from run to run and are overwritten each time.
 */
#include "ContactImport.h"
#include "ContactTable.h"
#include "FuzzBook.h"
#include "StoreError.h"
#include "ValueText.h"

#include <QSet>

#include <fuzzer/FuzzedDataProvider.h>

using namespace transfer;

namespace {

// Names that differ only in case count as the same name, so "Email" and "EMAIL" may not both
// become fields.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasName(const QStringList& names, const QString& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return sameName(n, name); });
}

// The preview holds five records at most: a scan of 3 records previews 3, a scan of 12 previews 5.
// Keys must be unique because the settings' targets and the plan's columns are looked up by them.
void requireSoundScan(const ImportScan& scan)
{
    FUZZ_REQUIRE(scan.preview.size() == std::min(scan.records, 5),
                 QStringLiteral("%1 previewed of %2").arg(scan.preview.size()).arg(scan.records));
    QSet<QString> keys;
    for (const SourceInfo& source : scan.sources) {
        FUZZ_REQUIRE(!keys.contains(source.key), QStringLiteral("source %1 twice").arg(source.key));
        keys.insert(source.key);
        FUZZ_REQUIRE(source.longest >= store::characterCount(source.sample),
                     QStringLiteral("source %1 longest %2").arg(source.key).arg(source.longest));
    }
    for (const SourceRecord& record : scan.preview)
        for (const SourceValue& value : record.values)
            FUZZ_REQUIRE(keys.contains(value.key),
                         QStringLiteral("previewed %1 is no source").arg(value.key));
}

// Every mapped source has a column, every column a field the book has or the plan makes, and
// every field the plan makes has a clean name of its own that the store can create.
void requireSoundPlan(const ImportScan& scan, const ImportSettings& settings,
                      const ImportPlan& plan, const QList<BookField>& fields)
{
    QStringList existing;
    for (const BookField& field : fields)
        existing << field.name;
    // Grows as the loop goes, so each new field is compared with those before it and a repeated
    // name is caught at its second use.
    QStringList made;
    for (const NewField& field : plan.newFields) {
        FUZZ_REQUIRE(!field.name.isEmpty() && field.name == cleanFieldName(field.name) &&
                         !store::isFixedColumn(field.name),
                     QStringLiteral("new field “%1”").arg(field.name));
        FUZZ_REQUIRE(!hasName(existing, field.name) && !hasName(made, field.name),
                     QStringLiteral("new field “%1” taken").arg(field.name));
        made << field.name;
        FUZZ_REQUIRE(
            !field.msgTypeName.isEmpty() &&
                field.msgTypeName == cleanCategoryName(field.msgTypeName),
            QStringLiteral("new field “%1” in category “%2”").arg(field.name, field.msgTypeName));
        // Called only to see whether it throws; the declared type itself is not used. A StoreError
        // is turned into a broken rule that names the field.
        try {
            store::declaredType(field.typeCode, field.size);
        } catch (const StoreError& error) {
            ruleBroken("the store can create every new field", field.name + u' ' + error.message());
        }
    }
    // Several sources may share a column, so distinct columns are counted, not sources. As each
    // index is in range, a set as large as fieldNames proves that every column is filled: with 3
    // names and the columns 0, 2, 2 the set has 2 entries and the check fails.
    QSet<int> used;
    for (auto column = plan.columnOfKey.cbegin(); column != plan.columnOfKey.cend(); ++column) {
        FUZZ_REQUIRE(column.value() >= 0 && column.value() < plan.fieldNames.size(),
                     QStringLiteral("%1 in column %2").arg(column.key()).arg(column.value()));
        used.insert(column.value());
    }
    FUZZ_REQUIRE(used.size() == plan.fieldNames.size(), QStringLiteral("a column no source fills"));
    QStringList seen;
    for (const QString& name : plan.fieldNames) {
        FUZZ_REQUIRE(!hasName(seen, name), QStringLiteral("field %1 twice").arg(name));
        seen << name;
        // Case matters here, unlike in the check for duplicates: the plan has to spell a field
        // exactly as the book or its own new field does.
        FUZZ_REQUIRE(existing.contains(name) || made.contains(name),
                     QStringLiteral("field %1 unknown").arg(name));
    }
    for (const SourceInfo& source : scan.sources) {
        const bool mapped =
            plan.columnOfKey.contains(source.key) || plan.categoryKeys.contains(source.key);
        // The default applies only where the settings have no entry for the source. An entry with
        // a blank target is a choice to leave the source out, and only a blank target excuses a
        // source that feeds neither a column nor a category.
        const QString target = settings.targets.value(source.key, defaultTarget(source, fields));
        FUZZ_REQUIRE(mapped || target.trimmed().isEmpty(),
                     QStringLiteral("source %1 left out").arg(source.key));
    }
}

} // namespace

// Any file scanned, planned and imported into a new book with any settings: the scan and the
// plan hold together, and the import is all or nothing. It writes every record it reads or
// skips, or it fails and leaves the book as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The order of the Consume calls decides which bytes become which setting, so changing it
    // gives saved inputs another meaning. The file's content comes last because it takes all that
    // remains.
    FuzzedDataProvider provider(data, size);
    static const QStringList names = {QStringLiteral("input.vcf"), QStringLiteral("input.csv"),
                                      QStringLiteral("input.txt")};
    // The range has to match the indexes of names, so a further file name needs a higher upper
    // bound.
    const QString path = scratchPath(names.at(provider.ConsumeIntegralInRange(0, 2)));
    ImportSettings settings;
    settings.skipBad = provider.ConsumeBool();
    settings.friendTypeName = QString::fromStdString(provider.ConsumeRandomLengthString(16));
    settings.msgTypeName = QString::fromStdString(provider.ConsumeRandomLengthString(16));
    const int chosenSource = provider.ConsumeIntegralInRange(0, 8);
    const QString chosenTarget = QString::fromStdString(provider.ConsumeRandomLengthString(16));
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    QFile::remove(path);
    writeFileBytes(path, QByteArray(rest.data(), qsizetype(rest.size())));

    TDM dm(scratchPath(QStringLiteral("book.mdb")));
    openNewBook(dm);
    // Read before the import, so that the plan is made for the book as it was before any new
    // field.
    const QList<BookField> fields = bookFields(dm);
    QStringList msgTypes;
    dm.GetMsgTypeList(&msgTypes);

    const ImportScan scan = scanFile(path);
    requireSoundScan(scan);
    // At most one source gets a target from the input. With 3 sources, a choice of 0 to 2 sets one
    // and 3 to 8 leaves them all at their defaults.
    if (chosenSource < scan.sources.size())
        settings.targets.insert(scan.sources.at(chosenSource).key, chosenTarget);
    // The import below is given the scan and the settings, not this plan, so the plan is checked
    // on its own here.
    requireSoundPlan(scan, settings, makePlan(scan, settings, fields, msgTypes), fields);

    const BookState before = stateOf(dm);
    try {
        const ImportSummary summary = importFile(dm, scan, settings);
        const BookState after = stateOf(dm);
        // With 10 records of which 2 are skipped, read must be 10 and imported 8, and skipBad must
        // be on; with it off, a single skipped record breaks the rule.
        FUZZ_REQUIRE(summary.read == scan.records &&
                         summary.imported + summary.skipped == summary.read &&
                         (settings.skipBad || summary.skipped == 0),
                     summary.line());
        FUZZ_REQUIRE(after.contacts == before.contacts + summary.imported &&
                         after.fields.size() == before.fields.size() + summary.fieldsCreated,
                     summary.line() + QStringLiteral("; the book has %1 contacts, %2 fields")
                                          .arg(after.contacts)
                                          .arg(after.fields.size()));
    } catch (const TransferError& error) {
        // Equal here means the same number of contacts and the same lists of fields, friend types
        // and message types. Exceptions of other types are not caught and end the run.
        FUZZ_REQUIRE(stateOf(dm) == before,
                     QStringLiteral("a failed import changed the book: ") + error.message());
    }
    return 0;
}
