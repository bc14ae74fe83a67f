#pragma once

#include "DataModule.h"
#include "StoreError.h"

#include <QString>

#include <cstdio>
#include <memory>

// The store of a child program standing in for another running copy of the program: opened
// on the database it was given, its failures written to stderr. Null when it cannot open.
inline std::unique_ptr<TDM> openChildStore(const QString& database)
{
    auto dm = std::make_unique<TDM>(database);
    try {
        dm->open();
    } catch (const StoreError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return nullptr;
    }
    dm->setReporter([](const QString&, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    return dm;
}
