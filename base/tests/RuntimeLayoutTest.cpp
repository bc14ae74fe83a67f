/*
 * Builds a layout from a program folder and compares the paths it answers with for the database,
 * the settings, the skin and shipped files. The fixture points HOME and the XDG variables into a
 * temporary folder and creates an empty program folder. A test then adds the folders, files or
 * variable changes of its case before it constructs the layout. The first test covers a program
 * that keeps its data beside itself, the others an installed one.
 */
#include "RuntimeLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A prefix as `cmake --install` lays it out, and a home folder with XDG variables of its own.
class RuntimeLayoutTest : public ::testing::Test
{
protected:
    RuntimeLayoutTest()
    {
        saveVariable("HOME");
        saveVariable("XDG_DATA_HOME");
        saveVariable("XDG_CONFIG_HOME");
        qputenv("HOME", home().toUtf8());
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        // Nothing is created under shipped(), so a test starts without shipped files until it
        // makes them.
        QDir().mkpath(bin());
    }

    ~RuntimeLayoutTest() override
    {
        for (const auto& [name, value] : m_saved) {
            // A null value marks a variable that was not set before; putting it back as an empty
            // string would leave it set.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    QString home() const { return m_root.filePath(QStringLiteral("家")); }
    QString dataHome() const { return home() + QStringLiteral("/data"); }
    QString configHome() const { return home() + QStringLiteral("/config"); }
    QString bin() const { return m_root.filePath(QStringLiteral("prefix/bin")); }
    QString shipped() const { return m_root.filePath(QStringLiteral("prefix/share/qinghe")); }

    // Leaves an empty file, as the lookups are tested by path and not by content. ASSERT_TRUE
    // needs a void function and returns from this one alone, so the calling test goes on after a
    // failure.
    static void makeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

private:
    void saveVariable(const char* name)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }

    QTemporaryDir m_root;
    // Holds the name pointers without copying the text, which is enough for the string literals
    // passed in.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// Ends in a slash because the layout's skin folder is expected to end in one.
const QString kSkin = QStringLiteral("界面资源/淡蓝素洁(默认)/");
const QString kCommands = QStringLiteral("WebControllCmd.txt");

TEST_F(RuntimeLayoutTest, programFolderWithDataFolder_keepsEverythingBesideTheProgram)
{
    QDir().mkpath(bin() + QStringLiteral("/数据"));
    // A decoy in the user's data folder: a portable layout must not find it.
    makeFile(dataHome() + QStringLiteral("/qinghe/") + kCommands);
    const RuntimeLayout layout(bin());

    EXPECT_TRUE(layout.isPortable());
    EXPECT_EQ(layout.databaseFile(), bin() + QStringLiteral("/数据/ZeDeriza.mdb"));
    EXPECT_EQ(layout.settingsFile(), bin() + QStringLiteral("/config.ini"));
    EXPECT_EQ(layout.defaultSkinFolder(), bin() + u'/' + kSkin);
    EXPECT_EQ(layout.findResource(kCommands), QString());
}

TEST_F(RuntimeLayoutTest, installedProgram_keepsTheUsersFilesInTheXdgFolders)
{
    const RuntimeLayout layout(bin());

    EXPECT_FALSE(layout.isPortable());
    EXPECT_EQ(layout.databaseFile(), dataHome() + QStringLiteral("/qinghe/数据/ZeDeriza.mdb"));
    EXPECT_EQ(layout.settingsFile(), configHome() + QStringLiteral("/qinghe/config.ini"));
}

TEST_F(RuntimeLayoutTest, installedProgramWithoutXdgVariables_usesTheHomeFolderDefaults)
{
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const RuntimeLayout layout(bin());

    EXPECT_EQ(layout.databaseFile(), home() + QStringLiteral("/.local/share/qinghe/数据/ZeDeriza.mdb"));
    EXPECT_EQ(layout.settingsFile(), home() + QStringLiteral("/.config/qinghe/config.ini"));
}

TEST_F(RuntimeLayoutTest, installedProgram_findsShippedFilesUnderThePrefixAndPrefersTheUsersCopies)
{
    makeFile(shipped() + u'/' + kSkin + QStringLiteral("登录页.htm"));
    makeFile(shipped() + u'/' + kCommands);
    const RuntimeLayout layout(bin());
    // The user's folder is listed first although it does not exist yet.
    EXPECT_EQ(layout.resourceFolders(), (QStringList{dataHome() + QStringLiteral("/qinghe"), shipped()}));
    EXPECT_EQ(layout.defaultSkinFolder(), shipped() + u'/' + kSkin);
    EXPECT_EQ(layout.findResource(kCommands), shipped() + u'/' + kCommands);

    // The same layout object must now answer differently, so its lookups have to consult the disk
    // when called and not remember what was there at construction.
    makeFile(dataHome() + QStringLiteral("/qinghe/") + kSkin + QStringLiteral("登录页.htm"));
    makeFile(dataHome() + QStringLiteral("/qinghe/") + kCommands);
    EXPECT_EQ(layout.defaultSkinFolder(), dataHome() + QStringLiteral("/qinghe/") + kSkin);
    EXPECT_EQ(layout.findResource(kCommands), dataHome() + QStringLiteral("/qinghe/") + kCommands);
}

// With no skin in either folder the skin path still names a place, the user's folder, while a
// missing resource gives an empty string.
TEST_F(RuntimeLayoutTest, installedProgramWithNothingShipped_namesTheUsersSkinFolder)
{
    const RuntimeLayout layout(bin());
    EXPECT_EQ(layout.defaultSkinFolder(), dataHome() + QStringLiteral("/qinghe/") + kSkin);
    EXPECT_EQ(layout.findResource(kCommands), QString());
}

} // namespace
