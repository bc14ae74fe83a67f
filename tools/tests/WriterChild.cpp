// Another program writing to the book: inserts rows inside one write transaction, says
// "ready" and holds the transaction open until a line arrives on its input, then commits.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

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
    run(QStringLiteral("BEGIN IMMEDIATE"));
    const int rows = QString::fromLocal8Bit(argv[2]).toInt();
    run(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO 通讯录表 (类别ID) SELECT 0 FROM n")
            .arg(rows));
    run(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID = 1"));
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    run(QStringLiteral("COMMIT"));
    return 0;
}
