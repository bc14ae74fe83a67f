#include "BookLock.h"

#include "StoreError.h"
#include "SystemReason.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace store {

namespace {

// flock() with LOCK_NB, tried again until the deadline; false when still refused.
bool lockWithin(int fd, int operation, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw StoreError(systemReason(errno));
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

} // namespace

BookLock::BookLock(const QString& databasePath, int waitMs)
    : m_path(databasePath + QStringLiteral(".lock")), m_waitMs(waitMs)
{
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        throw StoreError(QStringLiteral("无法建立锁文件 %1：%2").arg(m_path, systemReason(errno)));
    if (!lockWithin(m_fd, LOCK_SH, waitMs)) {
        ::close(m_fd);
        throw StoreError(QStringLiteral("另一个青禾通讯录正在恢复这个通讯录，请稍后再打开"));
    }
}

BookLock::~BookLock()
{
    ::close(m_fd);
}

BookLock::Exclusive::Exclusive(BookLock& lock) : m_lock(lock)
{
    // Changing a flock() lock drops the old one first, so a refusal leaves none: take the
    // shared lock back before saying no.
    if (::flock(m_lock.m_fd, LOCK_EX | LOCK_NB) == 0)
        return;
    const int error = errno;
    lockWithin(m_lock.m_fd, LOCK_SH, m_lock.m_waitMs);
    if (error != EWOULDBLOCK)
        throw StoreError(systemReason(error));
    throw StoreError(QStringLiteral(
        "另一个青禾通讯录（或 qinghe-contacts）正打开着这个通讯录，请先关闭它再恢复"));
}

// Waits, if need be, for another copy's restore that slipped in while the lock changed.
BookLock::Exclusive::~Exclusive()
{
    ::flock(m_lock.m_fd, LOCK_SH);
}

} // namespace store
