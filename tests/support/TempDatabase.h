#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh database made from the shipped schema in its own temporary folder,
// laid out as beside the executable: <dir>/数据/ZeDeriza.mdb.
class TempDatabase
{
public:
    static inline const QString kUser = QStringLiteral("admin");
    static inline const QString kPassword = QStringLiteral("admin");
    // The stored password is made with this low count so the suite's many logins stay fast;
    // the count is read back from the stored text.
    static constexpr int kFastPasswordIterations = 1000;

    TempDatabase();
    QString dir() const { return m_dir.path(); }
    QString path() const;

private:
    QTemporaryDir m_dir;
};
