#include "DataModule.h"

#include "Backup.h"
#include "BookLock.h"
#include "ContactTable.h"
#include "DbAccess.h"
#include "Duplicates.h"
#include "SideTables.h"
#include "SqliteExtras.h"
#include "StoreError.h"

#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

TDM* DM = nullptr;

TDM::TDM(QString databasePath)
    : m_path(std::move(databasePath)), m_connectionName(QUuid::createUuid().toString()),
      m_statements(std::make_unique<store::StatementCache>(m_connectionName)),
      m_shownFields(std::make_unique<store::ShownFields>())
{
}

TDM::~TDM()
{
    // The book lock is released after this, once the connection is closed.
    m_statements->clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void TDM::open()
{
    const auto failure = [this](const QString& reason) {
        return StoreError(QStringLiteral("无法打开数据库文件 %1：%2").arg(m_path, reason));
    };
    // The driver would make an empty database of a missing file.
    if (!QFileInfo(m_path).isFile())
        throw failure(QStringLiteral("文件不存在"));
    // Opening again closes the connection under the kept statements and starts its counts anew.
    m_statements->clear();
    *m_shownFields = {};

    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(store::kBusyTimeoutMs));
    m_db.setDatabaseName(
        QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
        QStringLiteral("?mode=rw"));
    if (!m_db.open())
        throw failure(m_db.lastError().text());

    // A file that is not SQLite only fails at its first query: ask at once, before anything
    // is made beside a file that is no address book.
    try {
        store::requireBookTables(m_db);
        if (!m_lock)
            m_lock = std::make_unique<store::BookLock>(m_path, store::kBusyTimeoutMs);
        store::registerSearchFunctions(m_db);
        prepareBook(m_openProgress);
    } catch (const StoreError& error) {
        m_statements->clear();
        m_db.close();
        throw failure(error.message());
    }
}

void TDM::prepareBook(const store::Progress& progress)
{
    store::requireBookTables(m_db);
    try {
        store::upgradeBook(m_db, progress);
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("无法把通讯录升级到本程序的版本：%1").arg(error.message()));
    }
    store::ensureNotDuplicateTable(m_db);
}

bool TDM::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

const QSqlDatabase& TDM::db() const
{
    if (!isOpen())
        throw StoreError(QStringLiteral("数据库文件 %1 没有打开").arg(m_path));
    return m_db;
}

void TDM::report(const QString& prefix, const QString& reason) const
{
    if (m_reporter)
        m_reporter(QStringLiteral("操作失败"), prefix + reason);
}
