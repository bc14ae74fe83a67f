#include "Backup.h"
#include "BackupRestore.h"
#include "FuzzBook.h"
#include "StoreError.h"

#include <QDir>

namespace {

// Whether the restore check takes the file; it raises only StoreError.
bool restorable(const QString& path)
{
    try {
        store::checkRestorable(path);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

} // namespace

// Any file offered for a restore. The check neither changes it nor leaves a file beside it;
// and a file it takes restores into a book, which then holds the file's contacts, or the
// restore fails and the book stays as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = inputBytes(data, size);
    QDir offered(scratchPath(QStringLiteral("offered")));
    offered.removeRecursively();
    offered.mkpath(QStringLiteral("."));
    const QString path = offered.filePath(QStringLiteral("backup.mdb"));
    writeFileBytes(path, bytes);

    const bool taken = restorable(path);
    FUZZ_REQUIRE(fileBytes(path) == bytes, QStringLiteral("the check changed the file"));
    FUZZ_REQUIRE(offered.entryList(QDir::Files | QDir::Hidden) ==
                     QStringList{QStringLiteral("backup.mdb")},
                 QStringLiteral("the check left ") +
                     offered.entryList(QDir::Files | QDir::Hidden).join(u' '));
    if (!taken)
        return 0;

    QDir(scratchPath(QStringLiteral("备份"))).removeRecursively();
    TDM dm(scratchPath(QStringLiteral("book.mdb")));
    openNewBook(dm);
    const BookState before = stateOf(dm);
    try {
        dm.Restore(path);
    } catch (const StoreError& error) {
        FUZZ_REQUIRE(stateOf(dm) == before,
                     QStringLiteral("a failed restore changed the book: ") + error.message());
        return 0;
    }
    const int contacts = store::countContacts(path);
    FUZZ_REQUIRE(
        stateOf(dm).contacts == contacts,
        QStringLiteral("restored %1 contacts of %2").arg(stateOf(dm).contacts).arg(contacts));
    return 0;
}
