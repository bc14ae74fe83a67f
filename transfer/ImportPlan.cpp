/*
 * Works out how a contact file maps onto the book's fields, without writing anything. The scan
 * reads the whole file once and gathers its sources, with their longest values and a few records
 * for preview. The plan then takes that scan, the user's settings and the book's fields, and gives
 * each source a column, the category or nothing. Sources without a chosen target get a default
 * one, built from the kind their key or header stands for. New names pass through the same
 * cleaning and numbering, so they clash neither with the book nor with each other.
 */
#include "ImportPlan.h"

#include "ContactTable.h"
#include "CsvReader.h"
#include "FieldTypes.h"
#include "PropertyKinds.h"
#include "StoreError.h"
#include "VCardReader.h"
#include "ValueText.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace transfer {

namespace {

constexpr int kPreviewRecords = 5;
constexpr int kMaxTextSize = 255;
const QString kTemporaryColumn = QStringLiteral("tem9_23_57");
const QString kColumnPrefix = QStringLiteral("column");

// Headers that mail programs and spreadsheets write, and the kind each stands for.
const QHash<QString, QString>& englishHeaders()
{
    // The keys are in lower case because lookups lower the header first.
    static const QHash<QString, QString> headers = {
        {QStringLiteral("name"), QStringLiteral("name")},
        {QStringLiteral("full name"), QStringLiteral("name")},
        {QStringLiteral("display name"), QStringLiteral("name")},
        {QStringLiteral("mobile phone"), QStringLiteral("mobile")},
        {QStringLiteral("mobile"), QStringLiteral("mobile")},
        {QStringLiteral("cell phone"), QStringLiteral("mobile")},
        {QStringLiteral("home phone"), QStringLiteral("home")},
        {QStringLiteral("business phone"), QStringLiteral("work")},
        {QStringLiteral("work phone"), QStringLiteral("work")},
        {QStringLiteral("phone"), QStringLiteral("phone")},
        {QStringLiteral("other phone"), QStringLiteral("phone")},
        {QStringLiteral("primary phone"), QStringLiteral("phone")},
        {QStringLiteral("fax"), QStringLiteral("fax")},
        {QStringLiteral("business fax"), QStringLiteral("fax")},
        {QStringLiteral("home fax"), QStringLiteral("fax")},
        {QStringLiteral("e-mail"), QStringLiteral("email")},
        {QStringLiteral("email"), QStringLiteral("email")},
        {QStringLiteral("e-mail address"), QStringLiteral("email")},
        {QStringLiteral("primary email"), QStringLiteral("email")},
        {QStringLiteral("company"), QStringLiteral("org")},
        {QStringLiteral("organization"), QStringLiteral("org")},
        {QStringLiteral("job title"), QStringLiteral("title")},
        {QStringLiteral("title"), QStringLiteral("title")},
        {QStringLiteral("address"), QStringLiteral("address")},
        {QStringLiteral("home address"), QStringLiteral("address")},
        {QStringLiteral("business address"), QStringLiteral("address")},
        {QStringLiteral("birthday"), QStringLiteral("birthday")},
        {QStringLiteral("notes"), QStringLiteral("note")},
        {QStringLiteral("note"), QStringLiteral("note")},
        {QStringLiteral("web page"), QStringLiteral("url")},
        {QStringLiteral("website"), QStringLiteral("url")},
        {QStringLiteral("nickname"), QStringLiteral("nickname")},
        {QStringLiteral("categories"), kCategoryKey},
    };
    return headers;
}

bool isColumnKey(const QString& key)
{
    return key.startsWith(kColumnPrefix);
}

// The kind a source stands for: by its key in a vCard, by its header in CSV.
QString sourceKind(const SourceInfo& source)
{
    // Such a key carries a field name of its own, so no kind is read into it, even when the name
    // looks like one.
    if (source.key.startsWith(kFieldKeyPrefix))
        return {};
    if (!isColumnKey(source.key))
        return kindOfKey(source.key);
    if (source.label == kCategoryTarget)
        return kCategoryKey;
    // Only the exact name matches here. A header such as 手机2 gets no kind and simply keeps its own
    // text as the proposed name.
    for (const PropertyKind& kind : propertyKinds())
        if (kind.fieldName == source.label)
            return kind.key;
    return englishHeaders().value(source.label.toLower());
}

// The name a source's values are proposed to go to, before cleaning and numbering.
QString proposedName(const SourceInfo& source)
{
    if (source.key.startsWith(kFieldKeyPrefix))
        return source.key.mid(kFieldKeyPrefix.size());
    const QString kind = sourceKind(source);
    const PropertyKind* property = kindByKey(kind);
    if (isColumnKey(source.key)) {
        // An English header becomes the usual Chinese name; any other header stays.
        const bool english = englishHeaders().contains(source.label.toLower());
        // "Company" gives the kind "org" and so 单位, while a header outside the table keeps its
        // spelling.
        return english && property ? property->fieldName : source.label;
    }
    // The number in the key carries over to the name: "mobile2" gives 手机 and 2, hence 手机2. A key
    // without digits leaves 1, which adds nothing.
    int n = 1;
    kindOfKey(source.key, &n);
    return property ? numberedKey(property->fieldName, n) : source.label;
}

// The book's own rule for names: SQLite's, which folds ASCII letters only.
bool sameName(const QString& a, const QString& b)
{
    return store::sameIdentifier(a, b);
}

// The result points into the caller's list and holds only as long as that list is unchanged; null
// means the book has no such field.
const BookField* findField(const QList<BookField>& fields, const QString& name)
{
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const BookField& field) {
        return sameName(field.name, name);
    });
    return found == fields.end() ? nullptr : &*found;
}

// Names no new field may take. The category target is among them because, as a mapping target,
// that text means the category and could not name a field as well.
bool isReserved(const QString& name)
{
    return store::isFixedColumn(name) || sameName(name, kTemporaryColumn) ||
           name == kCategoryTarget;
}

// The name itself when free, else the name with the first number from 2 that is.
QString numberedFreeName(const QString& name, const std::function<bool(const QString&)>& taken)
{
    if (!taken(name) && !isReserved(name))
        return name;
    // Reserved names are skipped at each step as well as taken ones. With 手机 and 手机2 taken, the
    // result is 手机3.
    for (int n = 2;; ++n) {
        const QString candidate = name + QString::number(n);
        if (!taken(candidate) && !isReserved(candidate))
            return candidate;
    }
}

// Control characters become blanks, invisible format characters (U+200B, U+FEFF …) go.
QString withoutControls(const QString& name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    // Going by code points keeps surrogate pairs whole, so a character beyond U+FFFF is judged by
    // its own category and not as two halves.
    for (const char32_t c : name.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control)
            cleaned += u' ';
        else if (category != QChar::Other_Format)
            cleaned += QString::fromUcs4(&c, 1);
    }
    // Only the outer blanks go and inner runs stay: a tab, "A", two blanks and "B" give "A", two
    // blanks and "B". A name of blanks alone comes back empty, for the callers to replace.
    return cleaned.simplified().isEmpty() ? QString() : cleaned.trimmed();
}

// Tries the store's own conversion, so a text counts as a date just when the store would take it
// as one. Only a StoreError means no; other exceptions pass through.
bool isDate(const QString& text)
{
    try {
        store::storedValue(text, {FieldType::DateTime, 0}, QString());
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

// Sources keep the order cards list them: a source first seen after another goes right behind
// it. Sources stay where they were first put, linked in their order, so a new one costs the
// same however many there are.
class SourceOrder
{
public:
    // Places each value's source and updates what is known of it. With a first record A, C and a
    // second A, B, C, B gets index 2 but is linked behind A, so the chain reads A, B, C.
    void add(const SourceRecord& record)
    {
        qsizetype previous = -1;
        for (qsizetype i = 0; i < record.values.size(); ++i) {
            const SourceValue& value = record.values.at(i);
            // Cards and rows mostly repeat the previous one's sources in the same order.
            qsizetype at =
                i < m_lastRecord.size() && m_sources.at(m_lastRecord.at(i)).key == value.key
                    ? m_lastRecord.at(i)
                    : m_index.value(value.key, -1);
            if (at < 0) {
                // The index is taken before the append, and the parallel lists must all grow in
                // this same block, or one index would mean different sources in them.
                at = m_sources.size();
                m_sources.append({value.key, value.label, value.text, 0, true, value.declared});
                m_birthdays.append(kindOfKey(value.key) == QLatin1String("birthday"));
                m_index.insert(value.key, at);
                linkAfter(previous, at);
            }
            // Taken only after a possible append, which may move the list's elements and would
            // leave an earlier reference dangling.
            SourceInfo& info = m_sources[at];
            // Counts characters the store's way and not UTF-16 units, because field sizes are
            // compared with this number later.
            info.longest = std::max(info.longest, int(store::characterCount(value.text)));
            // One value that is no date settles it for the source, and the later ones are not
            // parsed.
            if (info.allDates && m_birthdays.at(at))
                info.allDates = isDate(value.text);
            // A shorter record leaves the tail of an earlier one in place. Those entries are still
            // valid, since sources are never removed, and they can serve as guesses for the next
            // long record.
            if (i < m_lastRecord.size())
                m_lastRecord[i] = at;
            else
                m_lastRecord.append(at);
            previous = at;
        }
    }

    // Moves the sources out along the chain, so it is to be called once, after the last record.
    QList<SourceInfo> take(FileFormat format)
    {
        QList<SourceInfo> ordered;
        ordered.reserve(m_sources.size());
        for (qsizetype at = m_first; at >= 0; at = m_next.at(at))
            ordered.append(std::move(m_sources[at]));
        // For CSV the column number decides, not the order of first sight. It is compared as a
        // number, since as text "column10" would come before "column2".
        if (format == FileFormat::Csv)
            std::sort(ordered.begin(), ordered.end(), [](const SourceInfo& a, const SourceInfo& b) {
                return a.key.mid(kColumnPrefix.size()).toInt() <
                       b.key.mid(kColumnPrefix.size()).toInt();
            });
        return ordered;
    }

private:
    void linkAfter(qsizetype previous, qsizetype at)
    {
        // The new source first takes over the old successor, then its predecessor points to it;
        // the other way round the rest of the chain would be lost. A previous of -1 puts it at the
        // head.
        m_next.append(previous < 0 ? m_first : m_next.at(previous));
        (previous < 0 ? m_first : m_next[previous]) = at;
    }

    QList<SourceInfo> m_sources; // in the order first seen
    QList<bool> m_birthdays;     // parallel to m_sources
    QList<qsizetype> m_next;     // parallel to m_sources: the next source in card order, or -1
    qsizetype m_first = -1;
    QHash<QString, qsizetype> m_index;
    QList<qsizetype> m_lastRecord; // where the last record's values went
};

// The suffix wins over the content. The file must already be open, since any other suffix leads to
// a look at its first bytes.
FileFormat detectFormat(const QString& path, QFile& file)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard"))
        return FileFormat::VCard;
    if (suffix == QLatin1String("csv"))
        return FileFormat::Csv;
    // Peeking leaves the read position at the start for the reader. The mark, leading blank lines
    // and letter case do not hide a card's opening line, and an empty file counts as CSV.
    QByteArray first = file.peek(256);
    if (first.startsWith("\xEF\xBB\xBF"))
        first.remove(0, 3);
    return first.trimmed().toUpper().startsWith("BEGIN:VCARD") ? FileFormat::VCard
                                                               : FileFormat::Csv;
}

} // namespace

// The device must outlive the reader: CsvReader keeps a reference to it. The prefix setting has no
// effect on a vCard.
std::unique_ptr<RecordReader> makeReader(FileFormat format, QIODevice& device, bool csvPrefixed)
{
    if (format == FileFormat::VCard)
        return std::make_unique<VCardReader>(device);
    auto reader = std::make_unique<CsvReader>(device);
    reader->setPrefixed(csvPrefixed);
    return reader;
}

ImportScan scanFile(const QString& path, const Progress& progress)
{
    // Declared before the reader that uses it, so it is destroyed after it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    ImportScan scan;
    scan.path = path;
    scan.format = detectFormat(path, file);
    const std::unique_ptr<RecordReader> reader = makeReader(scan.format, file);
    reader->setProgress(progress, file.size());
    SourceOrder order;
    SourceRecord record;
    while (reader->next(record)) {
        ++scan.records;
        scan.photos += record.photos;
        if (!record.uid.isEmpty())
            scan.uids.insert(record.uid);
        order.add(record);
        if (scan.preview.size() < kPreviewRecords)
            scan.preview.append(record);
        // Progress is asked at every 256th record only, and a false answer ends the scan with an
        // exception, so no partial scan is returned.
        if (progress && scan.records % 256 == 0 && !progress(reader->position(), file.size()))
            throw TransferCancelled();
    }
    scan.sources = order.take(scan.format);
    return scan;
}

QString cleanFieldName(const QString& name)
{
    const QString cleaned = withoutControls(name);
    return cleaned.isEmpty() ? QStringLiteral("字段") : cleaned;
}

// The full-width comma keeps the name readable without splitting it in a list. Unlike a field
// name, the result may be empty, which callers take as no category given.
QString cleanCategoryName(const QString& name)
{
    QString cleaned = withoutControls(name);
    cleaned.replace(u',', u'，');
    return cleaned;
}

// Looks only at the book's fields, not at names planned for other sources; makePlan numbers
// against both.
QString newFieldName(const SourceInfo& source, const QList<BookField>& fields)
{
    return numberedFreeName(cleanFieldName(proposedName(source)), [&](const QString& name) {
        return findField(fields, name) != nullptr;
    });
}

QString defaultTarget(const SourceInfo& source, const QList<BookField>& fields)
{
    if (sourceKind(source) == kCategoryKey)
        return kCategoryTarget;
    const QString name = cleanFieldName(proposedName(source));
    // The book's spelling is returned, which may differ from the file's in ASCII case.
    if (const BookField* existing = findField(fields, name))
        return existing->name;
    // Only a reserved name needs a number at this point: "tem9_23_57" becomes "tem9_23_572".
    return isReserved(name) ? newFieldName(source, fields) : name;
}

namespace {

// New text fields take the usual 255 characters, so the next import or a typed value fits too;
// only a size our own file declares is kept.
NewField newFieldFor(const SourceInfo& source, const QString& name, const QString& msgTypeName)
{
    if (source.declared) {
        const FieldSpec& ownField = *source.declared;
        const QString declaredHome = cleanCategoryName(ownField.msgTypeName);
        // The category the file declares for the field goes before the import's own.
        const QString home = declaredHome.isEmpty() ? msgTypeName : declaredHome;
        if (ownField.typeCode != FieldType::WideString)
            return {name, ownField.typeCode, 0, home};
        const int size = ownField.size >= 1 ? ownField.size : kMaxTextSize;
        // A declared size is kept only while the values fit: size 50 with a longest value of 60
        // gives a memo, and so does any size above 255.
        return size > kMaxTextSize || source.longest > size
                   ? NewField{name, FieldType::Memo, 0, home}
                   : NewField{name, FieldType::WideString, size, home};
    }
    // Without a declaration the kind and the values decide. A birthday column becomes a date field
    // only while none of its values was found not to be a date; otherwise it falls through to
    // text.
    const QString kind = sourceKind(source);
    if (kind == QLatin1String("birthday") && source.allDates)
        return {name, FieldType::DateTime, 0, msgTypeName};
    if (kind == QLatin1String("note") || source.longest > kMaxTextSize)
        return {name, FieldType::Memo, 0, msgTypeName};
    return {name, FieldType::WideString, kMaxTextSize, msgTypeName};
}

// A new text field that also takes another source's values, joined by a line break, becomes a
// memo when the joined values may not fit.
void widenForJoin(QList<NewField>& fields, const QString& name, int joinedLongest)
{
    for (NewField& field : fields) {
        if (field.name != name || field.typeCode != FieldType::WideString ||
            joinedLongest <= field.size)
            continue;
        // A field of 255 that gets values of up to 200 and 100 characters may need 200 + 1 + 100 =
        // 301, so it turns into a memo, which carries size 0.
        field.typeCode = FieldType::Memo;
        field.size = 0;
    }
}

} // namespace

ImportPlan makePlan(const ImportScan& scan, const ImportSettings& settings,
                    const QList<BookField>& fields, const QStringList& msgTypes)
{
    // Cleaned first: a name of control characters alone is no name.
    const QString chosen = cleanCategoryName(settings.msgTypeName);
    const QString msgTypeName = !chosen.isEmpty()      ? chosen
                                : !msgTypes.isEmpty() ? msgTypes.first()
                                                      : QStringLiteral("基本资料");
    ImportPlan plan;
    QStringList created;
    // Covers the book's fields and the fields this plan has already created, so two new fields
    // never share a name, even one differing only in ASCII case.
    const auto taken = [&](const QString& name) {
        return findField(fields, name) != nullptr ||
               std::any_of(created.begin(), created.end(),
                           [&](const QString& c) { return sameName(c, name); });
    };
    // Gives the position of a name in the plan and adds it on first use, so sources going to one
    // field share one column.
    const auto columnOf = [&](const QString& name) {
        const auto found = std::find_if(plan.fieldNames.begin(), plan.fieldNames.end(),
                                        [&](const QString& f) { return sameName(f, name); });
        if (found != plan.fieldNames.end())
            return int(found - plan.fieldNames.begin());
        plan.fieldNames << name;
        return int(plan.fieldNames.size() - 1);
    };
    // The two names differ when the chosen one was reserved and had to be numbered. A later source
    // with the same choice is then still led to the field created for the first.
    QList<std::pair<QString, QString>> createdFor; // chosen name → created name
    QHash<QString, int> joinedLongest;             // by created name
    const auto createdForName = [&](const QString& chosen) {
        const auto found = std::find_if(createdFor.begin(), createdFor.end(),
                                        [&](const auto& c) { return sameName(c.first, chosen); });
        return found == createdFor.end() ? QString() : found->second;
    };
    for (const SourceInfo& source : scan.sources) {
        // The presence of the key counts, not its text: a chosen empty target means not imported
        // and must not fall back to the default.
        const bool chosen = settings.targets.contains(source.key);
        const QString target =
            chosen ? settings.targets.value(source.key) : defaultTarget(source, fields);
        if (target.trimmed().isEmpty())
            continue;
        // Compared before any cleaning, and before the field lookup, so the category never turns
        // into a column.
        if (target == kCategoryTarget) {
            plan.categoryKeys << source.key;
            continue;
        }
        const QString cleaned = cleanFieldName(target);
        if (const BookField* existing = findField(fields, cleaned)) {
            plan.columnOfKey.insert(source.key, columnOf(existing->name));
            continue;
        }
        // A chosen name shared by several sources is one field; default names are numbered.
        if (const QString name = chosen ? createdForName(cleaned) : QString(); !name.isEmpty()) {
            // The 1 is for the line break between the joined values.
            joinedLongest[name] += source.longest + 1;
            widenForJoin(plan.newFields, name, joinedLongest.value(name));
            plan.columnOfKey.insert(source.key, columnOf(name));
            continue;
        }
        const QString name = numberedFreeName(cleaned, taken);
        created << name;
        joinedLongest.insert(name, source.longest);
        // Fields made from default names are recorded too, so a later source whose chosen name
        // matches joins that field.
        createdFor.append({cleaned, name});
        plan.newFields << newFieldFor(source, name, msgTypeName);
        plan.columnOfKey.insert(source.key, columnOf(name));
    }
    // Done after the loop, because a later source can still turn a new text field into a memo.
    // Each name in the list came from a book field or a new field, so one of the two lookups finds
    // it.
    for (const QString& name : plan.fieldNames) {
        const BookField* existing = findField(fields, name);
        const auto created = std::find_if(plan.newFields.begin(), plan.newFields.end(),
                                          [&](const NewField& f) { return f.name == name; });
        plan.fieldTypes << (existing ? existing->typeCode : created->typeCode);
    }
    return plan;
}

} // namespace transfer
