#pragma once

#include <QChar>
#include <QString>

// Names in the order a Chinese reader looks them up: by pinyin, a leading character read as a
// surname, with Latin names in the same A–Z run whatever their case, anything else (#) last.
namespace store {

// The text a name sorts by, compared as bytes: 阿明 < Bob < 李四 < 王小明 < 张三 < 123.
QString nameSortKey(const QString& name);

// The letter the index files a key under: 'A'–'Z', or '#'.
QChar indexLetter(const QString& key);

// The smallest key filed under the index letter ('A'–'Z' or '#'); every key filed under a
// later letter is greater. Empty for any other character.
QString firstKeyOfLetter(QChar letter);

} // namespace store
