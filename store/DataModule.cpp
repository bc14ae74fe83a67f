#include "DataModule.h"

#include "ContactTable.h"
#include "DbAccess.h"
#include "StoreError.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

TDM* DM = nullptr;

namespace {

const QStringList kTables = {
    QStringLiteral("用户表"),         QStringLiteral("联系人分类表"), QStringLiteral("资料分类表"),
    QStringLiteral("资料分类对照表"), QStringLiteral("通讯录表"),
};

// Long enough for another copy of the program to finish a retype of a large table.
constexpr int kBusyTimeoutMs = 10000;

} // namespace

TDM::TDM(QString databasePath)
    : m_path(std::move(databasePath)), m_connectionName(QUuid::createUuid().toString()),
      m_statements(std::make_unique<store::StatementCache>(m_connectionName)),
      m_shownFields(std::make_unique<store::ShownFields>())
{
}

TDM::~TDM()
{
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
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    m_db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath())
                             .toString(QUrl::FullyEncoded) +
                         QStringLiteral("?mode=rw"));
    if (!m_db.open())
        throw failure(m_db.lastError().text());

    // A file that is not SQLite only fails at its first query: ask at once.
    QSet<QString> present;
    {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            const QString reason = store::errorText(query);
            query.finish();
            m_db.close();
            throw failure(reason);
        }
        while (query.next())
            present.insert(query.value(0).toString());
    }
    for (const QString& table : kTables) {
        if (!present.contains(table)) {
            m_db.close();
            throw failure(QStringLiteral("不是通讯录数据库（缺少表“%1”）").arg(table));
        }
    }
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
