#include "ContactImport.h"

#include "ContactBatch.h"
#include "DataModule.h"
#include "FieldTypes.h"
#include "PropertyKinds.h"
#include "StoreError.h"
#include "SystemReason.h"

#include <QFile>
#include <QRegularExpression>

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
    RecordWriter(store::ContactBatch& batch, const ImportPlan& plan, QString defaultFriendType)
        : m_batch(batch), m_plan(plan), m_defaultFriendType(std::move(defaultFriendType))
    {
        m_person.FieldNames = plan.fieldNames;
    }

    // Raises ValueError when the record's values do not fit their fields. Returns why values
    // were left out of the contact.
    QStringList write(const SourceRecord& record)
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
        // Every contact an import writes goes through here.
        m_batch.addContact(m_person, category.isEmpty() ? m_defaultFriendType : category);
        return leftOut;
    }

private:
    store::ContactBatch& m_batch;
    const ImportPlan& m_plan;
    QString m_defaultFriendType;
    TPerson m_person;
};

} // namespace

QString ImportSummary::line() const
{
    QString text = QStringLiteral("读取 %1 个联系人，导入 %2 个，跳过 %3 个，新建字段 %4 个")
                       .arg(read)
                       .arg(imported)
                       .arg(skipped)
                       .arg(fieldsCreated);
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

ImportSummary importFile(TDM& dm, const ImportScan& scan, const ImportSettings& settings,
                         const Progress& progress)
{
    QFile file(scan.path);
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(
            QStringLiteral("无法读取文件 %1：%2").arg(scan.path, store::systemReason(file.errorString())));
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
        RecordWriter writer(batch, plan, cleanCategoryName(settings.friendTypeName));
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
                    for (const QString& leftOut : writer.write(record))
                        summary.leftOutValues
                            << recordName(scan.format, record) + QStringLiteral("：") + leftOut;
                    ++summary.imported;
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
        if (summary.imported > 0)
            batch.commit();
        else
            summary.fieldsCreated = 0;
    } catch (const StoreError& error) {
        throw TransferError(error.message());
    }
    return summary;
}

} // namespace transfer
