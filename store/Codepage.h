#pragma once

#include <QByteArray>
#include <QString>

// Bytes that leave or enter the program (settings, command file, password digests) use
// code page 936. GB18030 gives GBK's bytes for every GBK character and still a distinct
// form for all others, so no two texts share bytes.
//
// A text holding a lone UTF-16 surrogate has no byte form at all: it raises StoreError
// rather than being encoded as something another text also encodes to.
QByteArray toCodepage(const QString& text);
QString fromCodepage(const QByteArray& bytes);
