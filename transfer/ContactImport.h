#pragma once

#include "ImportPlan.h"
#include "SqliteExtras.h"
#include "TransferError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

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
    int fieldsWidened = 0;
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

// A vCard 4.0 date without a year ("--0517", "--05-17"), which a date field cannot hold: import
// leaves it out of the contact.
bool isYearless(const QString& text);

// The book's fields with their kinds, in display order. Raises StoreError.
QList<BookField> bookFields(TDM& dm);

// The book's text fields too small for the file's values under these settings. Raises
// StoreError.
QList<TooSmallField> tooSmallFields(TDM& dm, const ImportScan& scan,
                                    const ImportSettings& settings);
// What the file's cards are to the book before an import: contacts of the book by their UID,
// possible duplicates of one by the duplicate rule, or new. A card repeating an earlier
// card's UID is not counted again.
struct ImportCounts
{
    int fresh = 0;
    int inBook = 0;
    int alike = 0;
    int severalAlike = 0; // of the alike, those like several contacts

    // The cards an import updates, leaves out or keeps beside a contact, as chosen.
    int existing() const { return inBook + alike; }
    // "新联系人 3 个，UID 已在通讯录里的 2 个，可能重复的 1 个"
    QString text() const;
};

// Counts the file's cards as an import with these settings would place them, reading the file
// again. Raises TransferError when the file cannot be read, StoreError.
ImportCounts countCards(TDM& dm, const ImportScan& scan, const ImportSettings& settings);

class BookKeys;

// Counts a file's cards again and again as its settings change, as countCards() does: the
// book's keys are read at the first count and kept until the book changes, here or through
// another copy of the program; the next count then reads them again. The scan must outlive it.
class ImportCounter
{
public:
    ImportCounter(TDM& dm, const ImportScan& scan);
    ~ImportCounter();
    Q_DISABLE_COPY_MOVE(ImportCounter)

    // Raises TransferError when the file cannot be read, StoreError.
    ImportCounts count(const ImportSettings& settings);

private:
    const BookKeys& book();

    TDM& m_dm;
    const ImportScan& m_scan;
    std::unique_ptr<BookKeys> m_book;
    store::ChangeMark m_readAt;
};

// Imports the scanned file in one transaction of the store: the fields and categories it
// needs are made inside it, so a failure, a cancel or a killed process leaves the book as it
// was. A record that cannot be read, or a value its field cannot hold, fails the import
// naming the record and its line, unless settings.skipBad: then that record is left out and
// listed, with nothing of it kept. Any other failure of the store (a full disk) stops the
// import. With settings.widen, text fields too small for the values are widened inside the
// transaction, after an automatic backup made before it begins. An import that imports nothing
// changes nothing. Raises TransferError:
// BadRecordError for such a record, TransferCancelled when progress said stop.
ImportSummary importFile(TDM& dm, const ImportScan& scan, const ImportSettings& settings,
                         const Progress& progress = {});

} // namespace transfer
