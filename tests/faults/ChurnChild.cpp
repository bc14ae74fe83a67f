// Another running copy of the program that adds and deletes contacts over and over: opens the
// database named on the command line, says "churning" on stdout, then adds a contact named
// "新" to the first field and deletes it again, each as the program does it, until killed.
// A short rest after each write lets the other copy's waiting reads in, as any user would.
#include "ChildStore.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s database\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<TDM> dm = openChildStore(args[1]);
    if (!dm)
        return 2;
    QStringList fields;
    dm->GetFieldList(&fields);
    TPerson added;
    added.FieldNames = {fields.value(0)};
    added.Values = {QStringLiteral("新")};
    std::printf("churning\n");
    std::fflush(stdout);
    // The newest contact is the one row of the last page one contact long.
    std::vector<TPerson> newest(1);
    for (;;) {
        int page = 1 << 30;
        int pageCount = 0;
        if (!dm->AddFriend(added, 0) || !dm->GetFriendPage(&newest, 0, 0, page, 1, pageCount))
            return 1;
        QThread::msleep(2);
        if (!dm->DeleteFriend(newest[0].FriendId))
            return 1;
        QThread::msleep(2);
    }
}
