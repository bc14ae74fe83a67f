/*
 * Streams the contacts that a cursor selects into a vCard or CSV writer, one at a time, so the
 * export never gathers them all in memory here. The cursor supplies the field list the writer is
 * built with, and must therefore be opened first. Everything goes through one QSaveFile, and the
 * summary is returned only once that file is committed.
 */
#include "ContactExport.h"

#include "ContactCursor.h"
#include "CsvWriter.h"
#include "SideTables.h"
#include "StoreError.h"
#include "VCardWriter.h"

#include <QSaveFile>

#include <variant>

namespace transfer {

namespace {

constexpr int kProgressEvery = 256;

} // namespace

QString ExportSummary::line() const
{
    return QStringLiteral("导出 %1 个联系人，%2 个字段").arg(contacts).arg(fields);
}

ExportSummary exportFile(TDM& dm, const QString& path, const ExportSettings& settings,
                         const Progress& progress)
{
    // QSaveFile writes to a temporary file; leaving by an exception before commit() discards it,
    // and an existing file at the path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TransferError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    ExportSummary summary;
    try {
        store::ContactCursor cursor(dm, settings.friendTypeId, settings.condition, settings.pinyin);
        summary.fields = int(cursor.fields().size());
        using Writer = std::variant<VCardWriter, CsvWriter>;
        Writer writer = settings.format == ExportFormat::Csv
                            ? Writer(std::in_place_type<CsvWriter>, file, settings.gb18030,
                                     cursor.fields(), !settings.rawCsv)
                            : Writer(std::in_place_type<VCardWriter>, file,
                                     settings.format == ExportFormat::VCard4, cursor.fields());
        TPerson person;
        QString friendTypeName;
        while (cursor.next(person, friendTypeName)) {
            // A CSV row is the user's own table: the UID would come back as a field.
            std::visit(store::Overloaded{
                           [&](VCardWriter& w) { w.write(person, friendTypeName, cursor.uid()); },
                           [&](CsvWriter& w) { w.write(person, friendTypeName); },
                       },
                       writer);
            ++summary.contacts;
            // Asked at contacts 256, 512 and so on, so an export of 255 contacts never calls
            // progress.
            if (progress && summary.contacts % kProgressEvery == 0 &&
                !progress(summary.contacts, cursor.count()))
                throw TransferCancelled();
        }
    } catch (const StoreError& error) {
        throw TransferError(error.message());
    }
    // commit() also fails when an earlier write to the file failed, so write errors surface here.
    if (!file.commit())
        throw TransferError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    return summary;
}

} // namespace transfer
