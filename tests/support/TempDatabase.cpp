/*
 * Creates a test database, login included, in a folder deleted with its object.
 */
#include "TempDatabase.h"

#include "DbAccess.h"

TempDatabase::TempDatabase()
{
    store::createDatabaseFile(path(), kUser, kPassword, kFastPasswordIterations);
}

QString TempDatabase::path() const
{
    return m_dir.path() + QStringLiteral("/数据/ZeDeriza.mdb");
}
