#pragma once

#include <QString>

namespace store {

// The lock file beside an address book: every running copy of the program holds it shared
// for as long as it has the book open, and a restore holds it exclusively, so a restore never
// replaces the book under another copy. The database file itself is never locked this way:
// SQLite's own locks on it must stay SQLite's.
class BookLock
{
public:
    // Takes the shared lock on <database>.lock, waiting up to waitMs while a restore holds
    // it; raises StoreError with the reason.
    BookLock(const QString& databasePath, int waitMs);
    ~BookLock();
    Q_DISABLE_COPY_MOVE(BookLock)

    const QString& path() const { return m_path; }

    // Holds the lock exclusively while it exists; raises StoreError when another copy has the
    // book open.
    class Exclusive
    {
    public:
        explicit Exclusive(BookLock& lock);
        ~Exclusive();
        Q_DISABLE_COPY_MOVE(Exclusive)

    private:
        BookLock& m_lock;
    };

private:
    QString m_path;
    int m_fd = -1;
    int m_waitMs;
};

} // namespace store
