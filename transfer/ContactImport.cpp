#include "ContactImport.h"

#include "ContactBatch.h"
#include "DataModule.h"
#include "FieldTypes.h"
#include "PropertyKinds.h"
#include "StoreError.h"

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

// A vCard 4.0 date without a year ("--0517", "--05-17"), which a date field cannot hold.
bool isYearless(const QString& text)
{
    static const QRegularExpression yearless(QStringLiteral("^--\\d\\d-?\\d\\d$"));
    return yearless.match(text.trimmed()).hasMatch();
}

// Before anything is made: the table must take every new field, and many new fields are made
// only when agreed to.
void refuseTooManyFields(const store::ContactBatch& batch, const ImportPlan& plan,
                         const ImportSettings& settings)
{
    const qsizetype wanted = plan.newFields.size();
    const qsizetype room = batch.fieldRoom();
    if (wanted > room)
        throw TransferError(
            QStringLiteral("这次导入要新建 %1 个字段，通讯录最多还能增加 %2 个字段；"
                           "请在导入时把不需要的来源设为“不导入”")
                .arg(wanted)
                .arg(std::max<qsizetype>(room, 0)));
    if (wanted > kAskAboveNewFields && !settings.manyFields)
        throw ManyFieldsError(QStringLiteral("这次导入要新建 %1 个字段").arg(wanted));
}

// Writes the records of one pass over the file into the batch.
class RecordWriter
{
public:
    RecordWriter(TDM& dm, store::ContactBatch& batch, const ImportPlan& plan,
                 const ImportSettings& settings)
        : m_dm(dm), m_batch(batch), m_plan(plan),
          m_defaultFriendType(cleanCategoryName(settings.friendTypeName)),
          m_existing(settings.existing)
    {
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
        m_person.Values = QStringList(m_plan.fieldNames.size(), QString());
        QString category;
        QStringList leftOut;
        for (const SourceValue& value : record.values) {
            const auto column = m_plan.columnOfKey.constFind(value.key);
            if (column != m_plan.columnOfKey.constEnd() &&
                m_plan.fieldTypes.at(*column) == FieldType::DateTime && isYearless(value.text)) {
                leftOut << QStringLiteral("“%1”没有年份，不能放进日期字段“%2”，没有导入")
                               .arg(value.text, m_plan.fieldNames.at(*column));
            } else if (column != m_plan.columnOfKey.constEnd()) {
                QString& text = m_person.Values[*column];
                text = text.isEmpty() ? value.text : text + u'\n' + value.text;
            } else if (category.isEmpty() && m_plan.categoryKeys.contains(value.key)) {
                category = cleanCategoryName(value.text);
            }
        }
        return {place(record.uid, category), leftOut};
    }

private:
    struct Made
    {
        qint64 friendId;
        QString uid;
    };

    // Every contact an import writes goes through here. A card whose UID a contact of the
    // book has updates it, is left out or becomes a contact of its own with a new UID, as
    // chosen; a card whose UID an earlier card of the file had takes that card's place.
    Outcome place(const QString& uid, const QString& category)
    {
        const auto earlier = uid.isEmpty() ? m_made.constEnd() : m_made.constFind(uid);
        const int inBook =
            uid.isEmpty() || earlier != m_made.constEnd() ? -1 : m_dm.ContactWithUid(uid);
        if (inBook >= 0 && m_existing == ExistingContacts::Skip)
            return Outcome::Skipped;
        if (inBook >= 0 && m_existing == ExistingContacts::Update) {
            m_batch.updateContact(inBook, m_person, category);
            if (m_updated.contains(inBook))
                return Outcome::TookEarlierPlace;
            m_updated.insert(inBook);
            return Outcome::Updated;
        }
        const bool replacing = earlier != m_made.constEnd();
        const QString kept = replacing ? earlier->uid : inBook >= 0 ? QString() : uid;
        const qint64 friendId =
            m_batch.addContact(m_person, category.isEmpty() ? m_defaultFriendType : category, kept,
                               replacing ? std::optional<qint64>(earlier->friendId) : std::nullopt);
        if (!uid.isEmpty())
            m_made.insert(uid, {friendId, kept});
        return replacing ? Outcome::TookEarlierPlace : Outcome::Added;
    }

    TDM& m_dm;
    store::ContactBatch& m_batch;
    const ImportPlan& m_plan;
    QString m_defaultFriendType;
    ExistingContacts m_existing;
    TPerson m_person;
    QHash<QString, Made> m_made; // the contacts this import made, by their card's UID
    QSet<qint64> m_updated;      // the contacts of the book this import updated
};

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
        const int typeCode = dm.GetFieldDef(name, size);
        fields.append({name, typeCode, size});
    }
    return fields;
}

int contactsInBook(TDM& dm, const ImportScan& scan)
{
    return int(std::count_if(scan.uids.begin(), scan.uids.end(),
                             [&dm](const QString& uid) { return dm.ContactWithUid(uid) >= 0; }));
}

ImportSummary importFile(TDM& dm, const ImportScan& scan, const ImportSettings& settings,
                         const Progress& progress)
{
    QFile file(scan.path);
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(
            QStringLiteral("无法读取文件 %1：%2").arg(scan.path, file.errorString()));
    ImportSummary summary;
    try {
        // The plan is made inside the transaction: another import may add fields until it begins.
        store::ContactBatch batch(dm);
        QStringList msgTypes;
        dm.GetMsgTypeList(&msgTypes);
        const ImportPlan plan = makePlan(scan, settings, bookFields(dm), msgTypes);
        refuseTooManyFields(batch, plan, settings);
        for (const NewField& field : plan.newFields)
            batch.addField(field.name, field.msgTypeName, field.typeCode, field.size);
        summary.fieldsCreated = int(plan.newFields.size());
        RecordWriter writer(dm, batch, plan, settings);
        const std::unique_ptr<RecordReader> reader =
            makeReader(scan.format, file, settings.csvPrefixed);
        reader->setProgress(progress, file.size());
        SourceRecord record;
        while (reader->next(record)) {
            ++summary.read;
            summary.photos += record.photos;
            summary.decoding += record.decoding;
            QString problem = record.problem;
            if (problem.isEmpty()) {
                try {
                    const RecordWriter::Written written = writer.write(record);
                    for (const QString& leftOut : written.leftOut)
                        summary.leftOutValues
                            << recordName(scan.format, record) + QStringLiteral("：") + leftOut;
                    count(summary, written.outcome);
                } catch (const store::ValueError& error) {
                    problem = error.message();
                }
            }
            if (!problem.isEmpty()) {
                const QString listed =
                    recordName(scan.format, record) + QStringLiteral("：") + problem;
                if (!settings.skipBad)
                    throw BadRecordError(listed);
                ++summary.skipped;
                summary.skippedRecords << listed;
            }
            if (progress && summary.read % kProgressEvery == 0 &&
                !progress(reader->position(), file.size()))
                throw TransferCancelled();
        }
        summary.linesOutside = reader->linesOutsideRecords();
        // An import that imports nothing changes nothing.
        if (summary.imported + summary.updated > 0)
            batch.commit();
        else
            summary.fieldsCreated = 0;
    } catch (const StoreError& error) {
        throw TransferError(error.message());
    }
    return summary;
}

} // namespace transfer
