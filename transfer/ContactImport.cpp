/*
 * Turns the records of a scanned file into contacts of the book, or counts beforehand what would
 * become of them. Both paths make a plan from the scan, the settings and the book's current
 * fields, then run the records through mapRecord and, where likeness matters, a CardMatcher. An
 * import adds RecordWriter, which chooses between adding, updating and skipping, and works inside
 * one ContactBatch committed at the end. ImportCounter keeps the book's keys between counts until
 * the change mark moves. Records must be handled in file order, since what earlier cards took or
 * made decides the later ones.
 */
#include "ContactImport.h"

#include "CardMatcher.h"
#include "ContactBatch.h"
#include "DataModule.h"
#include "FieldTypes.h"
#include "PropertyKinds.h"
#include "StoreError.h"
#include "SystemReason.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace transfer {

namespace {

constexpr int kProgressEvery = 256;

QString recordName(FileFormat format, const SourceRecord& record)
{
    return format == FileFormat::VCard
               ? QStringLiteral("第 %1 张名片（第 %2 行）").arg(record.number).arg(record.line)
               : QStringLiteral("第 %1 条记录（第 %2 行）").arg(record.number).arg(record.line);
}

// Before anything is made: the table must take every new field, and many new fields are made
// only when agreed to.
void refuseTooManyFields(const store::ContactBatch& batch, const ImportPlan& plan,
                         const ImportSettings& settings)
{
    const qsizetype wanted = plan.newFields.size();
    const qsizetype room = batch.fieldRoom();
    // The hard limit is tested first, so agreeing to many fields cannot get past it. Room may be
    // negative, which the message shows as 0.
    if (wanted > room)
        throw TransferError(
            QStringLiteral("这次导入要新建 %1 个字段，通讯录最多还能增加 %2 个字段；"
                           "请在导入时把不需要的来源设为“不导入”")
                .arg(wanted)
                .arg(std::max<qsizetype>(room, 0)));
    if (wanted > kAskAboveNewFields && !settings.manyFields)
        throw ManyFieldsError(QStringLiteral("这次导入要新建 %1 个字段").arg(wanted));
}

// Too small text fields are widened only in a batch that backed the book up first; the
// fields may have changed in between, when another copy of the program wrote.
void widenTooSmallFields(store::ContactBatch& batch, const ImportPlan& plan, bool backedUp)
{
    if (plan.tooSmall.isEmpty())
        return;
    // Reached when the check before the batch found nothing too small but the plan made inside it
    // did. The batch was then opened without a backup, so no field may be retyped in it.
    if (!backedUp)
        throw TransferError(
            QStringLiteral("导入开始前另一个程序改动了字段，这些字段放不下文件里的值：%1。"
                           "请重新导入")
                .arg(tooSmallText(plan.tooSmall)));
    for (const TooSmallField& field : plan.tooSmall)
        batch.retypeField(field.name, field.widenedTypeCode, field.widenedSize);
}

// A record as a contact would hold it: its values in the plan's fields and the category it
// names, with why values were left out.
struct MappedCard
{
    QStringList values;
    QString category;
    QStringList leftOut;
};

MappedCard mapRecord(const SourceRecord& record, const ImportPlan& plan)
{
    // One string per plan field, in the order of plan.fieldNames; a field the record has no value
    // for stays empty. RecordWriter and CardMatcher both rely on these places.
    MappedCard card{QStringList(plan.fieldNames.size(), QString()), {}, {}};
    for (const SourceValue& value : record.values) {
        const auto column = plan.columnOfKey.constFind(value.key);
        if (column != plan.columnOfKey.constEnd() &&
            plan.fieldTypes.at(*column) == FieldType::DateTime && isYearless(value.text)) {
            card.leftOut << QStringLiteral("“%1”没有年份，不能放进日期字段“%2”，没有导入")
                                .arg(value.text, plan.fieldNames.at(*column));
        } else if (column != plan.columnOfKey.constEnd()) {
            QString& text = card.values[*column];
            // Several values for one field are joined by line breaks: "A" then "B" gives "A\nB".
            // CardMatcher::keysOf splits at the same character, so each value is compared by
            // itself.
            text = text.isEmpty() ? value.text : text + u'\n' + value.text;
        } else if (card.category.isEmpty() && plan.categoryKeys.contains(value.key)) {
            card.category = cleanCategoryName(value.text);
        }
    }
    return card;
}

// Writes the records of one pass over the file into the batch.
class RecordWriter
{
public:
    // matcher: none where the UID alone says which card is which contact.
    RecordWriter(TDM& dm, store::ContactBatch& batch, const ImportPlan& plan,
                 const ImportSettings& settings, CardMatcher* matcher)
        : m_dm(dm), m_batch(batch), m_plan(plan), m_matcher(matcher),
          m_defaultFriendType(cleanCategoryName(settings.friendTypeName)),
          m_existing(settings.existing)
    {
        // Set once for the whole pass; write() replaces only the values, which mapRecord keeps in
        // this same order.
        m_person.FieldNames = plan.fieldNames;
    }

    enum class Outcome { Added, Updated, Skipped, TookEarlierPlace };

    struct Written
    {
        Outcome outcome;
        QStringList leftOut; // why values were left out of the contact
    };

    // Raises ValueError when the record's values do not fit their fields.
    Written write(const SourceRecord& record)
    {
        MappedCard card = mapRecord(record, m_plan);
        // Must come before place(), which reads the values from m_person both for matching and for
        // writing.
        m_person.Values = std::move(card.values);
        return {place(record.uid, card.category), card.leftOut};
    }

private:
    struct Made
    {
        qint64 friendId;
        QString uid;
    };

    // Every contact an import writes goes through here. A card whose UID a contact of the
    // book has, or that looks like one by the duplicate rule, updates it, is left out or
    // becomes a contact of its own, as chosen (with a new UID when its own is taken); a card
    // whose UID an earlier card of the file had takes that card's place.
    Outcome place(const QString& uid, const QString& category)
    {
        // m_made knows only cards that became contacts of their own. A repeat of a card that
        // updated a contact is not found here; it reaches the same contact again through
        // ContactWithUid or the matcher's memory, and update() then recognises it.
        const auto earlier = uid.isEmpty() ? m_made.constEnd() : m_made.constFind(uid);
        const bool replacing = earlier != m_made.constEnd();
        // A replacing card must not be looked up in the book: its UID may by now belong to the
        // contact the earlier card made, which would then count as an existing one.
        const int inBook = uid.isEmpty() || replacing ? -1 : m_dm.ContactWithUid(uid);
        // Likeness is tried last, when neither an earlier card nor the book's UIDs settled the
        // matter. The default category stands in for a missing one, so the card is compared under
        // the category it would be added with.
        const std::optional<Pairing> alike =
            replacing || inBook >= 0 || !m_matcher
                ? std::nullopt
                : m_matcher->pair(uid, m_person.Values,
                                  category.isEmpty() ? m_defaultFriendType : category);
        const qint64 existing = inBook >= 0 ? inBook : alike ? alike->friendId : -1;
        if (existing >= 0 && m_existing == ExistingContacts::Skip)
            return Outcome::Skipped;
        if (existing >= 0 &&
            (m_existing == ExistingContacts::Update || m_existing == ExistingContacts::Replace))
            return update(existing, category);
        // The UID is passed on only when no contact of the book has it. Say the book has UID "a"
        // and existing contacts are to be kept beside the cards: the first card "a" is added with
        // an empty kept. A second card "a" finds that entry in m_made and passes the same empty
        // value with the same friendId, so it takes the first one's place and leaves the book's
        // contact alone.
        const QString kept = replacing ? earlier->uid : inBook >= 0 ? QString() : uid;
        const qint64 friendId =
            m_batch.addContact(m_person, category.isEmpty() ? m_defaultFriendType : category, kept,
                               replacing ? std::optional<qint64>(earlier->friendId) : std::nullopt);
        // Entered only after addContact returned, so a card refused with ValueError leaves no
        // entry, and a later card with its UID is placed as if it were the first. The key is the
        // card's own UID, even where the contact was given another.
        if (!uid.isEmpty())
            m_made.insert(uid, {friendId, kept});
        return replacing ? Outcome::TookEarlierPlace : Outcome::Added;
    }

    Outcome update(qint64 friendId, const QString& category)
    {
        // The category here is the card's own, possibly empty; the default category is used for
        // new contacts only.
        if (m_existing == ExistingContacts::Replace)
            m_batch.replaceContact(friendId, m_person, category);
        else
            m_batch.updateContact(friendId, m_person, category);
        // The write has already happened at this point, so the later card's values reach the
        // contact either way; the set only decides how the card is counted. Two cards updating one
        // contact give updated = 1 and sameUid = 1.
        if (m_updated.contains(friendId))
            return Outcome::TookEarlierPlace;
        m_updated.insert(friendId);
        return Outcome::Updated;
    }

    TDM& m_dm;
    store::ContactBatch& m_batch;
    const ImportPlan& m_plan;
    CardMatcher* m_matcher;
    QString m_defaultFriendType;
    ExistingContacts m_existing;
    TPerson m_person;
    QHash<QString, Made> m_made; // the contacts this import made, by their card's UID
    QSet<qint64> m_updated;      // the contacts of the book this import updated
};

// Each record that was written or passed over adds to exactly one counter, so repeats do not
// inflate the number of contacts: three cards of which two share a new UID give imported = 2 and
// sameUid = 1.
void count(ImportSummary& summary, RecordWriter::Outcome outcome)
{
    switch (outcome) {
    case RecordWriter::Outcome::Added:
        ++summary.imported;
        break;
    case RecordWriter::Outcome::Updated:
        ++summary.updated;
        break;
    case RecordWriter::Outcome::Skipped:
        ++summary.existingSkipped;
        break;
    case RecordWriter::Outcome::TookEarlierPlace:
        ++summary.sameUid;
        break;
    }
}

} // namespace

QString ImportSummary::line() const
{
    QString text = QStringLiteral("读取 %1 个联系人，导入 %2 个，跳过 %3 个，新建字段 %4 个")
                       .arg(read)
                       .arg(imported)
                       .arg(skipped)
                       .arg(fieldsCreated);
    if (fieldsWidened > 0)
        text += QStringLiteral("，加宽字段 %1 个").arg(fieldsWidened);
    if (updated > 0)
        text += QStringLiteral("，更新已有联系人 %1 个").arg(updated);
    if (existingSkipped > 0)
        text += QStringLiteral("，已有的联系人 %1 个没有导入").arg(existingSkipped);
    if (photos > 0)
        text += QStringLiteral("，略过照片 %1 张").arg(photos);
    if (decoding.replacedBytes > 0)
        text +=
            QStringLiteral("，%1 个字节不是所标字符集的字符，已换成 �").arg(decoding.replacedBytes);
    if (decoding.readAsGb18030 > 0)
        text += QStringLiteral("，%1 个标为 UTF-8 的值按 GB18030 读取").arg(decoding.readAsGb18030);
    if (!leftOutValues.isEmpty())
        text += QStringLiteral("，有 %1 个值没有导入").arg(leftOutValues.size());
    if (linesOutside > 0)
        text += QStringLiteral("，名片外的 %1 行没有导入").arg(linesOutside);
    if (sameUid > 0)
        text += QStringLiteral("，%1 张名片与前面的名片 UID 相同，以后面的为准").arg(sameUid);
    return text;
}

QList<BookField> bookFields(TDM& dm)
{
    QStringList names;
    dm.GetFieldList(&names);
    QList<BookField> fields;
    for (const QString& name : names) {
        int size = 0;
        // GetFieldDef returns the type code and fills in size through its second argument, so it
        // has to run before the field is appended.
        const int typeCode = dm.GetFieldDef(name, size);
        fields.append({name, typeCode, size});
    }
    return fields;
}

QList<TooSmallField> tooSmallFields(TDM& dm, const ImportScan& scan, const ImportSettings& settings)
{
    return makePlan(scan, settings, bookFields(dm), {}).tooSmall;
}

QString ImportCounts::text() const
{
    QString text = QStringLiteral("新联系人 %1 个，UID 已在通讯录里的 %2 个，可能重复的 %3 个")
                       .arg(fresh)
                       .arg(inBook)
                       .arg(alike);
    if (severalAlike > 0)
        text += QStringLiteral("（其中 %1 个像几个联系人，各按联系人ID 最小的那个算）")
                    .arg(severalAlike);
    return text;
}

ImportCounter::ImportCounter(TDM& dm, const ImportScan& scan) : m_dm(dm), m_scan(scan) {}

// Defined here, where BookKeys is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
ImportCounter::~ImportCounter() = default;

const BookKeys& ImportCounter::book()
{
    // The mark is taken before the keys are read. A change that lands during the reading then
    // makes the next mark differ, and the keys are read again instead of being kept stale.
    const store::ChangeMark mark = m_dm.changeMark();
    if (!m_book || mark != m_readAt) {
        // If reading the keys throws, m_book stays null, so the next call tries again whatever the
        // mark says.
        m_book.reset(); // one book's keys in memory at a time
        m_book = std::make_unique<BookKeys>(m_dm, m_scan);
        m_readAt = mark;
    }
    return *m_book;
}

ImportCounts ImportCounter::count(const ImportSettings& settings)
{
    QFile file(m_scan.path);
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(QStringLiteral("无法读取文件 %1：%2")
                                .arg(m_scan.path, store::systemReason(file.errorString())));
    QStringList msgTypes;
    m_dm.GetMsgTypeList(&msgTypes);
    const ImportPlan plan = makePlan(m_scan, settings, bookFields(m_dm), msgTypes);
    // Plan and matcher are made anew for each count: the settings may have changed, and contacts
    // taken by cards in one count must be free again in the next. Only the book's keys carry over.
    CardMatcher matcher(m_dm, book(), plan);
    const QString defaultFriendType = cleanCategoryName(settings.friendTypeName);
    const std::unique_ptr<RecordReader> reader =
        makeReader(m_scan.format, file, settings.csvPrefixed);
    ImportCounts counts;
    QSet<QString> seen;
    SourceRecord record;
    while (reader->next(record)) {
        // A card repeating an earlier card's UID is that card's contact.
        if (!record.problem.isEmpty() || seen.contains(record.uid))
            continue;
        if (!record.uid.isEmpty())
            seen.insert(record.uid);
        // Settled by UID alone, before the values are mapped, so such a card takes no contact from
        // the look-alikes. BookKeys has already marked the contact it updates as taken.
        if (matcher.inBook(record.uid)) {
            ++counts.inBook;
            continue;
        }
        const MappedCard card = mapRecord(record, plan);
        const std::optional<Pairing> alike = matcher.pair(
            record.uid, card.values, card.category.isEmpty() ? defaultFriendType : card.category);
        // The matcher hands out a contact once. Two cards with different UIDs that both look like
        // contact 7 and nothing else count as one alike and one fresh.
        if (!alike) {
            ++counts.fresh;
            continue;
        }
        ++counts.alike;
        if (alike->several)
            ++counts.severalAlike;
    }
    return counts;
}

ImportCounts countCards(TDM& dm, const ImportScan& scan, const ImportSettings& settings)
{
    return ImportCounter(dm, scan).count(settings);
}

ImportSummary importFile(TDM& dm, const ImportScan& scan, const ImportSettings& settings,
                         const Progress& progress)
{
    QFile file(scan.path);
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(QStringLiteral("无法读取文件 %1：%2")
                                .arg(scan.path, store::systemReason(file.errorString())));
    ImportSummary summary;
    try {
        // Has to be known before the batch exists, since the backup is chosen in its constructor.
        // Fields are examined only when widening was asked for, so other imports skip this extra
        // plan.
        const bool widening = settings.widen && !tooSmallFields(dm, scan, settings).isEmpty();
        // The plan is made inside the transaction: another import may add fields until it begins.
        store::ContactBatch batch(dm, widening ? store::ContactBatch::Backup::First
                                               : store::ContactBatch::Backup::None);
        QStringList msgTypes;
        dm.GetMsgTypeList(&msgTypes);
        const ImportPlan plan = makePlan(scan, settings, bookFields(dm), msgTypes);
        // The refusal comes before the first change to the table; after it, fields are widened and
        // added before any record is written, as the plan's columns must exist by then.
        refuseTooManyFields(batch, plan, settings);
        if (settings.widen)
            widenTooSmallFields(batch, plan, widening);
        for (const NewField& field : plan.newFields)
            batch.addField(field.name, field.msgTypeName, field.typeCode, field.size);
        summary.fieldsCreated = int(plan.newFields.size());
        summary.fieldsWidened = settings.widen ? int(plan.tooSmall.size()) : 0;
        // The whole book's keys are read only where cards are paired by likeness.
        std::optional<BookKeys> book;
        // Declared after book so that it is destroyed first: the matcher holds a reference to the
        // keys. Both are built in place because neither type can be copied or moved.
        std::optional<CardMatcher> matcher;
        if (settings.pairLookAlikes)
            matcher.emplace(dm, book.emplace(dm, scan), plan);
        // Without a matcher the writer relies on UIDs alone, and a card that merely resembles a
        // contact is added as a new one.
        RecordWriter writer(dm, batch, plan, settings, matcher ? &*matcher : nullptr);
        const std::unique_ptr<RecordReader> reader =
            makeReader(scan.format, file, settings.csvPrefixed);
        reader->setProgress(progress, file.size());
        SourceRecord record;
        while (reader->next(record)) {
            ++summary.read;
            summary.photos += record.photos;
            summary.decoding += record.decoding;
            // A record the reader could not parse and one whose values do not fit end up in the
            // same variable, so both are listed or stop the import by the same rule below.
            QString problem = record.problem;
            if (problem.isEmpty()) {
                // Only ValueError is handled per record. Other store errors leave the loop for the
                // outer handler and end the import, even with skipBad set.
                try {
                    const RecordWriter::Written written = writer.write(record);
                    for (const QString& leftOut : written.leftOut)
                        summary.leftOutValues
                            << recordName(scan.format, record) + QStringLiteral("：") + leftOut;
                    // Reached only when the write succeeded, so a refused record is counted as
                    // skipped and nothing else.
                    count(summary, written.outcome);
                } catch (const store::ValueError& error) {
                    problem = error.message();
                }
            }
            if (!problem.isEmpty()) {
                const QString listed =
                    recordName(scan.format, record) + QStringLiteral("：") + problem;
                // Throwing here leaves the batch uncommitted, which also gives up the records
                // already written and the fields already made.
                if (!settings.skipBad)
                    throw BadRecordError(listed);
                ++summary.skipped;
                summary.skippedRecords << listed;
            }
            // Goes by records read, skipped ones included, so long runs of bad records still
            // report and can be cancelled.
            if (progress && summary.read % kProgressEvery == 0 &&
                !progress(reader->position(), file.size()))
                throw TransferCancelled();
        }
        summary.linesOutside = reader->linesOutsideRecords();
        // An import that imports nothing changes nothing.
        if (summary.imported + summary.updated > 0)
            batch.commit();
        else
            summary.fieldsCreated = summary.fieldsWidened = 0;
    } catch (const StoreError& error) {
        throw TransferError(error.message());
    }
    return summary;
}

bool isYearless(const QString& text)
{
    // Two dashes, then four digits with an optional dash in the middle: "--0517" and "--05-17"
    // match, while "2001-05-17" and the month alone, "--05", do not. The digits are not checked as
    // a real month and day.
    static const QRegularExpression yearless(QStringLiteral("^--\\d\\d-?\\d\\d$"));
    return yearless.match(text.trimmed()).hasMatch();
}

} // namespace transfer
