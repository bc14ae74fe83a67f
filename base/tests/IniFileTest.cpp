/*
 * Checks the settings file class, and the backup and browsing settings built on it, against real
 * files on disk. A test puts bytes in place with writeRaw or starts with no file, calls the code,
 * then judges by the value read back or by the raw bytes. Because TIniFile caches nothing, one ini
 * object can follow the file through many rewrites. The later tests run tables of cases, and those
 * that write start from kHandEdited, a file of mixed encodings, where changeBetween shows which
 * lines a write touched.
 */
#include "BackupSettings.h"
#include "BrowseSettings.h"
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
    // Replaces the whole file. The QFile closes on return, so the bytes are on disk before ini
    // reads them. A failed assertion leaves only this helper, not the test that called it.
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

    // The order of these three matters: path is built from dir, and ini from path. The folder and
    // what is in it go away with the fixture.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("config.ini"));
    TIniFile ini{path};
};

} // namespace

TEST_F(IniFileTest, missingFileGivesDefaultsAndIsNotCreated)
{
    EXPECT_EQ(ini.ReadString(QStringLiteral("界面"), QStringLiteral("当前"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("登录窗口"), QStringLiteral("width"), 788), 788);
    // Reading must not leave a file behind; only a write creates one.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFileTest, integerRules)
{
    // The default of 7 marks the refused values. "0x" alone is too short for the hexadecimal
    // branch and fails as a decimal; 0xFFFFFFFF fits an unsigned int and becomes -1 when cast; the
    // twenty nines overflow an int and are refused, not cut down.
    writeRaw("[w]\ntop=0x20\nleft=0X1f\nwidth=abc\nheight=-12\nbig=99999999999999999999\n"
             "hex=0x\nneg=0xFFFFFFFF\nspace= 42 \nempty=\n");
    const struct
    {
        const char* key;
        int expected;
    } cases[] = {{"top", 32},   {"left", 31},  {"width", 7}, {"height", -12}, {"big", 7},
                 {"hex", 7},    {"neg", -1},   {"space", 42}, {"empty", 7},   {"missing", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("w"), QString::fromLatin1(c.key), 7), c.expected) << c.key;
}

TEST_F(IniFileTest, backupsKeptIsAWholeNumberOfAtLeastOneOrTwenty)
{
    // Nothing has been written yet, so this is the count for settings without the key.
    EXPECT_EQ(backupsKept(ini), 20);
    const struct
    {
        const char* value;
        int expected;
    } cases[] = {{"5", 5}, {"1", 1}, {"0", 20}, {"-3", 20}, {"0xFFFFFFFF", 20},
                 {"五", 20}, {"3份", 20}, {"", 20}, {"  7 ", 7}};
    // The value with outer blanks goes to disk in quotes, so its blanks survive the trimming of
    // the line and reach the number conversion, which ignores them.
    for (const auto& c : cases) {
        ini.WriteString(QStringLiteral("备份"), QStringLiteral("保留份数"), QString::fromUtf8(c.value));
        EXPECT_EQ(backupsKept(ini), c.expected) << c.value;
    }
}

// The browsing settings as files written by earlier versions hold them, each line on its own.
TEST_F(IniFileTest, browseSettingsReadAsEarlierFilesHoldThem)
{
    EXPECT_EQ(browseOrder(ini), BrowseOrder::Entry);
    EXPECT_FALSE(remembersCategories(ini));
    EXPECT_FALSE(lastCategories(ini));

    // The order's name has a blank on either side, to show that the blanks are not taken as part
    // of the name.
    writeRaw(toCodepage(QStringLiteral("[浏览]\r\n浏览顺序= 最新在前 \r\n记住上次的分类=1\r\n"
                                       "信息分类=3\r\n联系人类别=-1\r\n")));
    EXPECT_EQ(browseOrder(ini), BrowseOrder::NewestFirst);
    EXPECT_TRUE(remembersCategories(ini));
    ASSERT_TRUE(lastCategories(ini));
    EXPECT_EQ(lastCategories(ini)->msgTypeId, 3);
    EXPECT_EQ(lastCategories(ini)->friendTypeId, kUncategorised);

    setBrowseOrder(ini, BrowseOrder::Name);
    keepCategories(ini, {0, 2});
    // The blank after the first equals sign stays, since a write keeps the line's bytes up to
    // where the value begins; the one behind the old value goes with it. The line 记住上次的分类 was not
    // written and stands as it was.
    EXPECT_EQ(fromCodepage(readRaw()),
              QStringLiteral("[浏览]\r\n浏览顺序= 按姓名\r\n记住上次的分类=1\r\n信息分类=0\r\n"
                             "联系人类别=2\r\n"));
    for (const char* unknown : {"按拼音", "", "2"}) {
        ini.WriteString(QStringLiteral("浏览"), QStringLiteral("浏览顺序"),
                        QString::fromUtf8(unknown));
        EXPECT_EQ(browseOrder(ini), BrowseOrder::Entry) << unknown;
    }
    // One id that is not a number voids the pair, though 信息分类 still holds a valid 0.
    ini.WriteString(QStringLiteral("浏览"), QStringLiteral("联系人类别"), QStringLiteral("家人"));
    EXPECT_FALSE(lastCategories(ini));
}

TEST_F(IniFileTest, sectionsAndKeysIgnoreLatinCase)
{
    writeRaw("[Search]\nLink1=OR\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("SEARCH"), QStringLiteral("link1"), QString()), QStringLiteral("OR"));
    ini.WriteString(QStringLiteral("search"), QStringLiteral("LINK1"), QStringLiteral("AND"));
    // The write found the line under another spelling and replaced its value. A single AND and no
    // OR in the file prove that no second entry was added beside the old one.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Search"), QStringLiteral("Link1"), QString()), QStringLiteral("AND"));
    EXPECT_EQ(readRaw().count("AND"), 1);
    EXPECT_FALSE(readRaw().contains("OR"));
}

TEST_F(IniFileTest, chineseKeysAndValuesAreGbkOnDisk)
{
    // With no file yet, header and entry are both made as new lines, which try code page 936
    // first. The bytes D0 D5 cannot be UTF-8, so the entry stays in that encoding.
    ini.WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QStringLiteral("姓名"));
    const QByteArray raw = readRaw();
    EXPECT_TRUE(raw.contains(toCodepage(QStringLiteral("[搜索设置]"))));
    EXPECT_TRUE(raw.contains(QByteArray::fromHex("D0D5C3FB"))); // 姓名 in GBK
    EXPECT_FALSE(raw.contains(QStringLiteral("姓名").toUtf8()));
    EXPECT_EQ(ini.ReadString(QStringLiteral("搜索设置"), QStringLiteral("条件1"), QString()), QStringLiteral("姓名"));
}

TEST_F(IniFileTest, writeKeepsEveryOtherLine)
{
    writeRaw(toCodepage(QStringLiteral(
        "; comment\r\n[other]\r\nx = 1\r\n\r\n[主窗口]\r\ntop=5\r\nleft=6\r\n\r\n[tail]\r\ny=2\r\n")));
    // The first write replaces a value, the second adds a key to a section and the third adds a
    // section. The new width lands right after left=6 and before the blank line, because only
    // entries move the insertion point. A blank line is put before the new section as the file
    // does not end with one, and added lines take CRLF from the file.
    ini.WriteInteger(QStringLiteral("主窗口"), QStringLiteral("top"), 100);
    ini.WriteInteger(QStringLiteral("主窗口"), QStringLiteral("width"), 800);
    ini.WriteString(QStringLiteral("新"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(fromCodepage(readRaw()),
              QStringLiteral("; comment\r\n[other]\r\nx = 1\r\n\r\n[主窗口]\r\ntop=100\r\nleft=6\r\nwidth=800\r\n"
                             "\r\n[tail]\r\ny=2\r\n\r\n[新]\r\nk=v\r\n"));
}

TEST_F(IniFileTest, badBytesAndOddLinesAreReadWithoutHarm)
{
    // Lines are split at the newline byte before decoding, so a broken character cannot swallow
    // the line after it. An unclosed header, a line without an equals sign and one with an empty
    // key count as neither section nor entry.
    writeRaw("\xff\xfe\x80garbage\n[a\nno equals here\n=novalue\n[s]\nk=\x81\x30ok\nk2=v2\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k2"), QString()), QStringLiteral("v2"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("k"), 3), 3);
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k2"), QStringLiteral("new"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k2"), QString()), QStringLiteral("new"));
}

TEST_F(IniFileTest, refusedWriteRaisesNamingTheFile)
{
    ASSERT_TRUE(QDir().mkpath(path)); // a folder stands where the file should be
    try {
        // The section, key and value are fine and the folder reads as an empty file, so the
        // refusal comes from the saving step, not from the check of the names.
        ini.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
        FAIL() << "the write must be refused";
    } catch (const IniWriteError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path)) << error.what();
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
}

namespace {

// Code page 936 bytes of a UTF-8 literal. Joined with plain literals, which stay UTF-8, it builds
// files whose lines differ in encoding.
QByteArray gbk(const char* text)
{
    return toCodepage(QString::fromUtf8(text));
}

struct ReadCase
{
    const char* what;
    QByteArray file;
    const char* section;
    const char* key;
    const char* expected; // nullptr: the default
};

} // namespace

TEST_F(IniFileTest, handEditedFilesReadAsWritten)
{
    // Quotes come off after trimming and one pair at a time: ""a"" reads as "a", while a lone
    // quote is too short to be a pair and stays. In the last case the bracket follows a stray
    // byte, so that line opens no section and k still belongs to s.
    const ReadCase cases[] = {
        {"header followed by a comment",
         gbk("[登录窗口]\nwidth=1\n[主窗口] ; main window\nwidth=2\n"), "主窗口", "width", "2"},
        {"header name ends at the first ]", gbk("[主窗口]] [x]\nwidth=2\n"), "主窗口", "width",
         "2"},
        {"keys before any header", "top=1\n[s]\n", "s", "top", nullptr},
        {"double quotes", "[界面]\n当前=\"/tmp/skin/\"\n", "界面", "当前", "/tmp/skin/"},
        {"single quotes", "[s]\nk='a b'\n", "s", "k", "a b"},
        {"quotes keep inner blanks", "[s]\nk=  \"  a  \"  \n", "s", "k", "  a  "},
        {"mismatched quotes stay", "[s]\nk=\"a'\n", "s", "k", "\"a'"},
        {"one pair taken off", "[s]\nk=\"\"a\"\"\n", "s", "k", "\"a\""},
        {"a lone quote", "[s]\nk=\"\n", "s", "k", "\""},
        {"blanks around names and value", "[ s ]\n  k  =  v w  \n", "s", "k", "v w"},
        {"equals sign and semicolon in a value", "[s]\nk=a=b ; c\n", "s", "k", "a=b ; c"},
        {"first of duplicate keys", "[s]\nk=1\nk=2\n", "s", "k", "1"},
        {"a section written twice reads as one", "[s]\na=1\n[t]\nb=9\n[s]\nb=2\n", "s", "b", "2"},
        {"first of a key across both", "[s]\nb=1\n[S]\nb=2\n", "s", "b", "1"},
        {"CRLF", "[s]\r\nk=v\r\n", "s", "k", "v"},
        {"last line without a line end", "[s]\nk=v", "s", "k", "v"},
        {"BOM-less GBK", gbk("[搜索设置]\n条件1=姓名\n"), "搜索设置", "条件1", "姓名"},
        {"a UTF-8 line among GBK lines", gbk("[界面]\n") + "当前=/home/用/skin/\n", "界面", "当前",
         "/home/用/skin/"},
        {"a GBK key under a UTF-8 header", "[搜索设置]\n" + gbk("条件1=电话\n"), "搜索设置",
         "条件1", "电话"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
        {"comments", "[s]\n;k=1\n  ; k=2\n", "s", "k", nullptr},
        {"a line without an equals sign", "[s]\nk\n", "s", "k", nullptr},
        {"invalid bytes around", "\x80\xff\n[s]\nbad=\x81\n\xfe[x\nk=v\n", "s", "k", "v"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(c.file);
        // A text found in none of the files, so that a missing key cannot pass for an empty value.
        const QString fallback = QStringLiteral("<default>");
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), fallback),
                  c.expected ? QString::fromUtf8(c.expected) : fallback);
    }
}

namespace {

// Written by hand: a UTF-8 comment, bytes no encoding knows, GBK and UTF-8 lines, a header
// with a comment, and a last line that ends inside a GBK character.
const QByteArray kHandEdited = "; 皮肤在 /home/用/skin\n"
                               "\x80\xff stray bytes\n" +
                               gbk("[登录窗口]\nwindowState=0\ntop = 5\n"
                                   "[主窗口] ; 主页面的窗口\nwidth=788\n; 高度未存\n") +
                               "[界面]\n当前=\"/home/用/皮肤/\"\n" +
                               gbk("[搜索设置]\n条件1=姓名\nlink1=OR\n") + "tail=\x81";

// A closing newline makes split return an empty last piece, which is dropped: "a\nb\n" and "a\nb"
// both give two lines. A newline added to an unended last line therefore does not count as a
// change to that line.
QByteArrayList linesOf(const QByteArray& bytes)
{
    QByteArrayList lines = bytes.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines a write took out and the lines it put in their place.
struct Change
{
    QByteArrayList removed;
    QByteArrayList added;
};

// Strips the lines both files share at the start, then those shared at the end, and returns what
// is left in between. Two changes far apart would come back as one span with the untouched lines
// inside it, which would not match the expected lines.
Change changeBetween(const QByteArray& before, const QByteArray& after)
{
    const QByteArrayList a = linesOf(before);
    const QByteArrayList b = linesOf(after);
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    qsizetype tail = 0;
    // The tail may not reach into the head. From a,b,c to a,b,b,c the head is 2, which leaves one
    // old line for the tail, c; so nothing is removed and one b is added.
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    return {a.mid(head, a.size() - head - tail), b.mid(head, b.size() - head - tail)};
}

struct WriteCase
{
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    bool replaces; // the key's line, or else lines added
    // Lines in file order, without their line ends.
    QByteArrayList written;
};

} // namespace

TEST_F(IniFileTest, aWriteChangesOnlyItsOwnLine)
{
    // A replaced line keeps its own key spelling and blanks, so writing TOP gives "top = 100". In
    // the last case the encoding is chosen line by line: the header goes out in code page 936 and
    // only the entry in UTF-8.
    const WriteCase cases[] = {
        {"a GBK line stays GBK", "搜索设置", "条件1", "电话", true, {gbk("条件1=电话")}},
        {"a UTF-8 line stays UTF-8",
         "界面",
         "当前",
         "/home/用/新皮肤/",
         true,
         {"当前=/home/用/新皮肤/"}},
        {"the line's spelling and blanks", "登录窗口", "TOP", "100", true, {"top = 100"}},
        {"outer blanks quoted", "搜索设置", "link1", " OR ", true, {"link1=\" OR \""}},
        {"enclosing quotes quoted", "界面", "当前", "'/q/'", true, {"当前=\"'/q/'\""}},
        {"after the last key under a commented header",
         "主窗口",
         "height",
         "550",
         false,
         {"height=550"}},
        {"after a last line ending inside a character",
         "搜索设置",
         "条件2",
         "地址",
         false,
         {gbk("条件2=地址")}},
        // The GBK bytes of 住址 are valid UTF-8 and would be read back as other characters.
        {"a new section", "新节", "k", "住址", false, {"", gbk("[新节]"), "k=住址"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same bytes, so none depends on the one before.
        writeRaw(kHandEdited);
        const QString section = QString::fromUtf8(c.section);
        const QString key = QString::fromUtf8(c.key);
        const QString value = QString::fromUtf8(c.value);
        ini.WriteString(section, key, value);
        const QByteArray once = readRaw();
        const Change change = changeBetween(kHandEdited, once);
        EXPECT_EQ(change.removed.size(), c.replaces ? 1 : 0)
            << change.removed.join('|').constData();
        EXPECT_EQ(change.added, c.written);
        EXPECT_EQ(ini.ReadString(section, key, QString()), value);

        // Writing the same value again must find it equal to what was read and leave the file
        // alone.
        ini.WriteString(section, key, value);
        EXPECT_EQ(readRaw(), once);
    }
}

TEST_F(IniFileTest, everyValueReadsBackAndARepeatedWriteChangesNoByte)
{
    // Values that reading would alter if they were written bare, such as outer blanks (the
    // full-width one counts as a blank too) and enclosing quotes, along with some that must go out
    // without added quotes, like a lone or mismatched quote.
    const QString values[] = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("  lead"),
        QStringLiteral("trail\t"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("\""),
        QStringLiteral("'"),
        QStringLiteral("\"a'"),
        QStringLiteral("<a href=\"x\">,;=[]"),
        QStringLiteral("中文 𠀀 é ß"),
        QStringLiteral("住址"),
        QStringLiteral("全角空格\u3000"),
        QString(5000, u'长'),
    };
    // In turn: an entry in code page 936, an entry in UTF-8, a new key in an existing section, and
    // a new section.
    const std::pair<const char*, const char*> keys[] = {
        {"搜索设置", "条件1"}, {"界面", "当前"}, {"主窗口", "新键"}, {"新节", "link4"}};
    for (const auto& [sectionText, keyText] : keys) {
        const QString section = QString::fromUtf8(sectionText);
        const QString key = QString::fromUtf8(keyText);
        // Reset once for each key, not for each value: the first value may add the line, and the
        // later ones each replace what the value before them left there.
        writeRaw(kHandEdited);
        for (const QString& value : values) {
            SCOPED_TRACE(sectionText + std::string(" ") + keyText + " = " +
                         value.left(20).toStdString());
            ini.WriteString(section, key, value);
            const QByteArray once = readRaw();
            EXPECT_EQ(ini.ReadString(section, key, QStringLiteral("<default>")), value);
            ini.WriteString(section, key, value);
            EXPECT_EQ(readRaw(), once);
        }
    }
}

TEST_F(IniFileTest, whatCannotBeReadBackIsRefusedNamingTheKey)
{
    // Written as it stands, the first value would end its line early and set link1 on the next.
    // Likewise the section a]b would read back as a, and the key a=b as a with the value b=v.
    const QString section = QStringLiteral("搜索设置");
    const QString key = QStringLiteral("条件1");
    const struct
    {
        const char* what;
        QString section;
        QString key;
        QString value;
    } cases[] = {
        {"a line break that would set another key", section, key, QStringLiteral("a\nlink1=AND")},
        {"a carriage return", section, key, QStringLiteral("a\rb")},
        {"a NUL", section, key, QStringLiteral("a") + QChar(0) + u'b'},
        {"an equals sign in the key", section, QStringLiteral("a=b"), QStringLiteral("v")},
        {"a key opening a comment", section, QStringLiteral(";k"), QStringLiteral("v")},
        {"a key opening a header", section, QStringLiteral("[k"), QStringLiteral("v")},
        {"an empty key", section, QString(), QStringLiteral("v")},
        {"a key with outer blanks", section, QStringLiteral(" 条件1"), QStringLiteral("v")},
        {"a key with a line break", section, QStringLiteral("k\nx"), QStringLiteral("v")},
        {"an empty section", QString(), key, QStringLiteral("v")},
        {"a section with outer blanks", QStringLiteral("搜索设置 "), key, QStringLiteral("v")},
        {"a bracket ending the section early", QStringLiteral("a]b"), key, QStringLiteral("v")},
        {"a section with a line break", QStringLiteral("s\nt"), key, QStringLiteral("v")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(kHandEdited);
        try {
            ini.WriteString(c.section, c.key, c.value);
            // Records the failure and goes on, so that the remaining cases still run.
            ADD_FAILURE() << "the write must be refused";
        } catch (const IniWriteError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(c.key)) << error.what();
        }
        // The names and value are checked before the file is read or opened for writing, so a
        // refusal leaves every byte in place.
        EXPECT_EQ(readRaw(), kHandEdited);
    }
}
