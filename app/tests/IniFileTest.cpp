/*
 * Tests TIniFile on real files in a temporary folder. A test plants exact bytes with writeRaw or
 * lets the class create the file, then checks both what ini reads back and what readRaw finds on
 * disk. Every test gets its own fixture, which starts with an empty folder and no settings file.
 */
#include "Codepage.h"
#include "IniFile.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // The file is closed when the helper returns, so the bytes are on disk before ini reads them.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void writeRaw(const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readRaw()
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // The order of these members matters: path is built from dir, and ini from path.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("config.ini"));
    TIniFile ini{path};
};

} // namespace

// Reading must not create the file as a side effect.
TEST_F(IniFileTest, missingFileGivesDefaultsAndIsNotCreated)
{
    EXPECT_EQ(ini.ReadString(QStringLiteral("界面"), QStringLiteral("当前"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("登录窗口"), QStringLiteral("width"), 788), 788);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFileTest, integerRules)
{
    writeRaw("[w]\ntop=0x20\nleft=0X1f\nwidth=abc\nheight=-12\nbig=99999999999999999999\n"
             "hex=0x\nneg=0xFFFFFFFF\nspace= 42 \nempty=\n");
    // The default is 7, a number that no valid entry here holds, so 7 shows that the text was
    // refused: letters, a number too large for int, "0x" without digits, an empty value or a
    // missing key.
    const struct
    {
        const char* key;
        int expected;
    } cases[] = {{"top", 32},   {"left", 31},  {"width", 7}, {"height", -12}, {"big", 7},
                 {"hex", 7},    {"neg", -1},   {"space", 42}, {"empty", 7},   {"missing", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("w"), QString::fromLatin1(c.key), 7), c.expected) << c.key;
}

TEST_F(IniFileTest, sectionsAndKeysIgnoreLatinCase)
{
    writeRaw("[Search]\nLink1=OR\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("SEARCH"), QStringLiteral("link1"), QString()), QStringLiteral("OR"));
    ini.WriteString(QStringLiteral("search"), QStringLiteral("LINK1"), QStringLiteral("AND"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Search"), QStringLiteral("Link1"), QString()), QStringLiteral("AND"));
    // One "AND" and no "OR" show that the write under another spelling replaced the old line and
    // did not add a second entry.
    EXPECT_EQ(readRaw().count("AND"), 1);
    EXPECT_FALSE(readRaw().contains("OR"));
}

TEST_F(IniFileTest, chineseKeysAndValuesAreGbkOnDisk)
{
    ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QStringLiteral("姓名"));
    const QByteArray raw = readRaw();
    EXPECT_TRUE(raw.contains(toCodepage(QStringLiteral("[搜索设置]"))));
    EXPECT_TRUE(raw.contains(QByteArray::fromHex("D0D5C3FB"))); // 姓名 in GBK
    // Reading back alone would also pass if both directions used UTF-8, so the bytes on disk are
    // checked too.
    EXPECT_FALSE(raw.contains(QStringLiteral("姓名").toUtf8()));
    EXPECT_EQ(ini.ReadString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QString()), QStringLiteral("姓名"));
}

TEST_F(IniFileTest, writeKeepsEveryOtherLine)
{
    writeRaw(toCodepage(QStringLiteral(
        "; comment\r\n[other]\r\nx = 1\r\n\r\n[主窗口]\r\ntop=5\r\nleft=6\r\n\r\n[tail]\r\ny=2\r\n")));
    // The three writes take the three paths of WriteString: top is replaced in place, width goes
    // below left=6 and above the blank line, and the new section is appended after a blank line.
    // The "\r\n" line ends must stay throughout.
    ini.WriteInteger(QStringLiteral("主窗口"), QStringLiteral("top"), 100);
    ini.WriteInteger(QStringLiteral("主窗口"), QStringLiteral("width"), 800);
    ini.WriteString(QStringLiteral("新"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(fromCodepage(readRaw()),
              QStringLiteral("; comment\r\n[other]\r\nx = 1\r\n\r\n[主窗口]\r\ntop=100\r\nleft=6\r\nwidth=800\r\n"
                             "\r\n[tail]\r\ny=2\r\n\r\n[新]\r\nk=v\r\n"));
}

TEST_F(IniFileTest, badBytesAndOddLinesAreReadWithoutHarm)
{
    // "[a" lacks its closing bracket and opens no section, and "=novalue" has no key. The broken
    // bytes in k must not swallow the line end, or k2 would not be found.
    writeRaw("\xff\xfe\x80garbage\n[a\nno equals here\n=novalue\n[s]\nk=\x81\x30ok\nk2=v2\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k2"), QString()), QStringLiteral("v2"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("k"), 3), 3);
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k2"), QStringLiteral("new"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k2"), QString()), QStringLiteral("new"));
}

TEST_F(IniFileTest, refusedWriteRaisesNamingTheFile)
{
    // The folder cannot be read as a file, so the write starts from no lines and is refused only
    // at the output step.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder stands where the file should be
    try {
        ini.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
        FAIL() << "the write must be refused";
    } catch (const IniWriteError& error) {
        // The exception carries the message as UTF-8, so it is decoded the same way before the
        // path is looked for.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path)) << error.what();
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
}
