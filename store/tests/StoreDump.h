#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

// Everything a schema change touches, read on a connection of its own: the declaration of
// 通讯录表, each of its rows with the storage class of every value, and the catalogue.
inline QStringList storeDump(const QString& path)
{
    const QString name = QUuid::createUuid().toString();
    QStringList dump;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        const auto readAll = [&](const QString& sql) {
            QSqlQuery query(db);
            query.exec(sql);
            while (query.next()) {
                QStringList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row << QString::fromLatin1(query.value(i).metaType().name()) +
                               QLatin1Char(':') + query.value(i).toString();
                dump << row.join(QLatin1Char('|'));
            }
        };
        readAll(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '通讯录表'"));
        readAll(QStringLiteral("SELECT * FROM 通讯录表 ORDER BY 联系人ID"));
        readAll(QStringLiteral("SELECT * FROM 资料分类对照表 ORDER BY 字段名"));
    }
    QSqlDatabase::removeDatabase(name);
    return dump;
}
