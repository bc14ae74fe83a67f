#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

namespace transfer {

// Bytes of a file that names no character set: UTF-8 when they are valid UTF-8, else GB18030
// (the superset of GBK and GB2312 that older Chinese programs write).
QString decodeUnlabelled(QByteArrayView bytes);

// Bytes in a named character set; GBK and GB2312 are read as GB18030, an unknown name as
// unlabelled bytes.
QString decodeCharset(QByteArrayView bytes, const QByteArray& charset);

// Whether the device's bytes from its current position on are valid UTF-8; reads to the end
// in chunks and goes back to where it was.
bool isValidUtf8(QIODevice& device);

// Drops a UTF-8 byte order mark at the start of the first line.
void dropByteOrderMark(QByteArray& firstLine);

} // namespace transfer
