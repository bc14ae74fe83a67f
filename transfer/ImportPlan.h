#pragma once

#include "SourceRecord.h"
#include "TransferError.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

namespace transfer {

enum class FileFormat { VCard, Csv };

// A reader for the file's format over an open device.
// csvPrefixed: the CSV file's cells were prefixed against formulas.
std::unique_ptr<RecordReader> makeReader(FileFormat format, QIODevice& device,
                                         bool csvPrefixed = false);

// What one mapping source holds across the whole file.
struct SourceInfo
{
    QString key;
    QString label;
    QString sample;  // the first value
    int longest = 0; // characters of the longest value
    bool allDates = true;
    std::optional<FieldSpec> declared;
};

// A first pass over the file: its sources in the order cards list them, the first records for
// a preview, and the counts. Memory does not grow with the file.
struct ImportScan
{
    QString path;
    FileFormat format = FileFormat::VCard;
    QList<SourceInfo> sources;
    QList<SourceRecord> preview;
    QSet<QString> uids; // of the cards that have one
    int records = 0;
    int photos = 0;
};

// vCard for .vcf and .vcard, CSV for .csv, else by the first line. Raises TransferError when
// the file cannot be read.
ImportScan scanFile(const QString& path, const Progress& progress = {});

// A field the book has.
struct BookField
{
    QString name;
    int typeCode = 0;
    int size = 0;
};

// A mapping target as text, the same in the dialog, on the command line and in the settings:
// empty for "not imported", kCategoryTarget for the contact's category, else a field name
// (an existing field, or a new one of that name).
QString defaultTarget(const SourceInfo& source, const QList<BookField>& fields);

// The name a new field for the source gets: its usual name or its header, cleaned to what the
// store accepts and numbered when the book already has it.
QString newFieldName(const SourceInfo& source, const QList<BookField>& fields);

// Field and category names from files: no control characters, no outer blanks, not empty;
// category names without ",", which separates them in the page's lists.
QString cleanFieldName(const QString& name);
QString cleanCategoryName(const QString& name);

// What an import does with a card whose UID a contact of the book has.
enum class ExistingContacts {
    Update,   // the card's non-empty values replace the contact's; CATEGORIES moves it
    KeepBoth, // the card becomes a contact of its own, with a new UID
    Skip,     // the card is left out
    // The contact holds exactly what the card holds: a field the card has no value for is
    // emptied, and a card without CATEGORIES takes it out of its category.
    Replace,
};

struct ImportSettings
{
    QMap<QString, QString> targets; // by source key; a key not here gets its default
    QString msgTypeName;            // for new fields without one of their own
    QString friendTypeName;         // for contacts without one of their own; empty: none
    bool skipBad = false;
    bool manyFields = false;  // more than kAskAboveNewFields new fields were agreed to
    bool csvPrefixed = false; // the CSV cells carry the "'" written against formulas
    bool widen = false;       // existing text fields too small for the values are widened
    ExistingContacts existing = ExistingContacts::Update;
    // A card whose UID is new to the book but that looks like one of its contacts by the
    // duplicate rule counts as that contact; off where the UID alone says who is who.
    bool pairLookAlikes = true;
};

// More new fields than this in one import are made only when agreed to.
constexpr int kAskAboveNewFields = 50;

struct NewField
{
    QString name;
    int typeCode = 0;
    int size = 0;
    QString msgTypeName;
};

// An existing text field too small for the longest value going to it; the values of several
// sources joined in it count together. A widening makes it what a new field for such values is:
// the usual 255 characters, or a memo for longer values.
struct TooSmallField
{
    QString name;
    int size = 0;
    int longest = 0;
    int widenedTypeCode = 0;
    int widenedSize = 0;
};

// The fields, their sizes and the longest values, for a message: "手机（30 个字符，最长的值 41
// 个）、…".
QString tooSmallText(const QList<TooSmallField>& fields);

// What an import writes: every contact carries fieldNames; a source's value goes to the field
// at columnOfKey (values of sources sharing a field are joined by line breaks), or names the
// contact's category.
struct ImportPlan
{
    QStringList fieldNames;
    QList<int> fieldTypes; // the kind of each field of fieldNames
    QHash<QString, int> columnOfKey;
    QStringList categoryKeys;
    QList<NewField> newFields;
    QList<TooSmallField> tooSmall; // in the order of fieldNames
};

// msgTypes: the book's information categories, for the default home of new fields.
ImportPlan makePlan(const ImportScan& scan, const ImportSettings& settings,
                    const QList<BookField>& fields, const QStringList& msgTypes);

} // namespace transfer
