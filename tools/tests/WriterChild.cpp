// Another program writing to the book: inside one write transaction, gives every contact a new
// 备注 and adds as many contacts as asked, with a page cache too small to hold them, so that
// SQLite writes part of the transaction into the book's file before it ends; says "ready" and
// holds the transaction open until a line arrives on its input, and commits a second later.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open())
        return 1;
    QSqlQuery query(db);
    const auto run = [&query](const QString& sql) {
        if (!query.exec(sql)) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            std::exit(1);
        }
    };
    run(QStringLiteral("PRAGMA cache_size = 10"));
    run(QStringLiteral("BEGIN IMMEDIATE"));
    run(QStringLiteral("UPDATE 通讯录表 SET 备注 = printf('%d:%.300c', 联系人ID, '改')"));
    const int rows = QString::fromLocal8Bit(argv[2]).toInt();
    run(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO 通讯录表 (类别ID, 备注) SELECT 0, printf('%d:%.300c', i, '新') FROM n")
            .arg(rows));
    run(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID = 1"));
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    QThread::sleep(1);
    run(QStringLiteral("COMMIT"));
    return 0;
}
