#pragma once

#include "ImportPlan.h"
#include "TransferError.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDM;

namespace transfer {

struct ImportSummary
{
    int read = 0;
    int imported = 0;        // new contacts
    int updated = 0;         // contacts of the book a card with their UID updated
    int existingSkipped = 0; // cards left out as their UID's contact is in the book
    int skipped = 0;
    int fieldsCreated = 0;
    int photos = 0;
    int linesOutside = 0; // lines of the file outside any card
    int sameUid = 0;      // cards whose UID an earlier card of the file had: the later one is kept
    DecodingNotes decoding;
    QStringList skippedRecords; // "第 3 张名片（第 21 行）：reason"
    QStringList leftOutValues;  // values left out of contacts that were imported

    // One line: contacts read, imported, skipped, fields created, updated (and what was left
    // out). A card repeated by UID takes its earlier card's place and is counted apart.
    QString line() const;
};

// The book's fields with their kinds, in display order. Raises StoreError.
QList<BookField> bookFields(TDM& dm);

// How many of the file's UIDs a contact of the book has: the cards an import updates, leaves
// out or keeps beside them. Raises StoreError.
int contactsInBook(TDM& dm, const ImportScan& scan);

// Imports the scanned file in one transaction of the store: the fields and categories it
// needs are made inside it, so a failure, a cancel or a killed process leaves the book as it
// was. A record that cannot be read, or a value its field cannot hold, fails the import
// naming the record and its line, unless settings.skipBad: then that record is left out and
// listed, with nothing of it kept. Any other failure of the store (a full disk) stops the
// import. An import that imports nothing changes nothing. Raises TransferError:
// BadRecordError for such a record, TransferCancelled when progress said stop.
ImportSummary importFile(TDM& dm, const ImportScan& scan, const ImportSettings& settings,
                         const Progress& progress = {});

} // namespace transfer
