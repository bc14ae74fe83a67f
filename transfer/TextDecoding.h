#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

namespace transfer {

// Bytes of a file that names no character set: UTF-8 when they are valid UTF-8, else GB18030
// (the superset of GBK and GB2312 that older Chinese programs write).
QString decodeUnlabelled(QByteArrayView bytes);

// What reading values in their declared character set had to change.
struct DecodingNotes
{
    int replacedBytes = 0; // isolated bytes that are not of the charset, now U+FFFD
    int readAsGb18030 = 0; // values labelled UTF-8 that are not UTF-8 at all

    DecodingNotes& operator+=(const DecodingNotes& other)
    {
        replacedBytes += other.replacedBytes;
        readAsGb18030 += other.readAsGb18030;
        return *this;
    }
};

// Bytes in a named character set; GBK and GB2312 are read as GB18030, an unknown name as
// unlabelled bytes. Declared UTF-8 wins where the value is UTF-8 but for isolated bytes, which
// become U+FFFD; a value that is no UTF-8 at all (a mislabelled Chinese export) is read as
// GB18030. Both are counted in notes.
QString decodeCharset(QByteArrayView bytes, const QByteArray& charset,
                      DecodingNotes* notes = nullptr);

// Whether the device's bytes from its current position on are valid UTF-8; reads to the end
// in chunks and goes back to where it was.
bool isValidUtf8(QIODevice& device);

// Drops a UTF-8 byte order mark at the start of the first line.
void dropByteOrderMark(QByteArray& firstLine);

} // namespace transfer
