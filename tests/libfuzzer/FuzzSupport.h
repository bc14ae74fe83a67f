#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// What the fuzz targets share: an application object, a scratch folder, and the check that
// ends the run with the broken rule, so libFuzzer keeps the input.

// Before the first input: Qt's plugins, the SQL driver among them, want an application object.
// It gets an argument list of its own, so it takes none of libFuzzer's options.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "qinghe-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

inline const QTemporaryDir& scratchDir()
{
    static const QTemporaryDir dir;
    return dir;
}

inline QString scratchPath(const QString& name)
{
    return scratchDir().filePath(name);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write the fuzz input to %s\n", qPrintable(path));
        std::abort();
    }
}

[[noreturn]] inline void ruleBroken(const char* rule, const QString& detail)
{
    std::fprintf(stderr, "\n*** rule broken: %s\n*** %s\n", rule, qPrintable(detail));
    std::abort();
}

#define FUZZ_REQUIRE(condition, detail)                                                            \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ruleBroken(#condition, detail);                                                        \
    } while (false)

// The bytes libFuzzer hands over, as Qt sees them.
inline QByteArray inputBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}
