// Another running copy of the program, reduced to one retype: opens the database named on the
// command line, says "retyping" on stdout just before ModifyField starts and "done <ms>" when
// it returns. Arguments: database, old name, new name, information category, type code, size.
#include "ChildStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: %s database old new category type size\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<TDM> dm = openChildStore(args[1]);
    if (!dm)
        return 2;
    std::printf("retyping\n");
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const bool retyped =
        dm->ModifyField(args[2], args[3], args[4], args[5].toInt(), args[6].toInt());
    std::printf("done %lld\n", static_cast<long long>(timer.elapsed()));
    return retyped ? 0 : 1;
}
