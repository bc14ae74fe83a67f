#pragma once

#include "Person.h"
#include "TransferError.h"

#include <QList>
#include <QString>

class TDM;

namespace transfer {

enum class ExportFormat { VCard3, VCard4, Csv };

struct ExportSettings
{
    ExportFormat format = ExportFormat::VCard3;
    bool gb18030 = false;         // CSV only
    bool rawCsv = false;          // CSV only: cells as they are, without the "'" against formulas
    int friendTypeId = 0;         // one contact category; 0 for all
    QList<TSearchTerm> condition; // the current search; empty for no search
    PinyinSearch pinyin = PinyinSearch::Off; // as the search ran
};

struct ExportSummary
{
    qint64 contacts = 0;
    int fields = 0;

    QString line() const;
};

// Writes the contacts in scope, oldest first, with every field, to the file; the file is
// replaced only when everything was written. Raises TransferError (TransferCancelled when
// progress said stop); StoreError reaches the caller as a TransferError too.
ExportSummary exportFile(TDM& dm, const QString& path, const ExportSettings& settings,
                         const Progress& progress = {});

} // namespace transfer
