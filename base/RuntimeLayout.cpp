/*
 * Decides once, in the constructor, whether the program runs portable or installed, and lists the
 * resource folders to match. The other methods build on that choice, which does not change while
 * the object lives, even if the folders do. Nothing here creates a file or folder, so a returned
 * path may not exist yet.
 */
#include "RuntimeLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kAppFolder = QStringLiteral("qinghe");
const QString kDefaultSkin = QStringLiteral("界面资源/淡蓝素洁(默认)");

QString userFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location) + u'/' + kAppFolder;
}

} // namespace

RuntimeLayout::RuntimeLayout() : RuntimeLayout(QCoreApplication::applicationDirPath()) {}

// m_portable is worked out from the member because the parameter has been moved from by then; this
// needs m_programFolder declared before m_portable.
RuntimeLayout::RuntimeLayout(QString programFolder)
    : m_programFolder(std::move(programFolder)),
      m_portable(QFileInfo(m_programFolder + QStringLiteral("/数据")).isDir())
{
    if (m_portable) {
        m_resourceFolders = {m_programFolder};
    } else {
        // The shipped files sit at the same place relative to the executable wherever the
        // prefix is, so an installation can be moved.
        const QString shipped =
            QDir::cleanPath(m_programFolder + QStringLiteral("/" QINGHE_SHARE_FROM_BIN));
        m_resourceFolders = {userFolder(QStandardPaths::GenericDataLocation), shipped};
    }
}

QString RuntimeLayout::dataFolder() const
{
    return m_portable ? m_programFolder : userFolder(QStandardPaths::GenericDataLocation);
}

QString RuntimeLayout::databaseFile() const
{
    return dataFolder() + QStringLiteral("/数据/ZeDeriza.mdb");
}

QString RuntimeLayout::settingsFile() const
{
    return (m_portable ? m_programFolder : userFolder(QStandardPaths::GenericConfigLocation)) +
           QStringLiteral("/config.ini");
}

QString RuntimeLayout::settingsFileFor(const QString& databaseFile) const
{
    const QFileInfo book(databaseFile);
    if (book.absoluteFilePath() == QFileInfo(this->databaseFile()).absoluteFilePath())
        return settingsFile();
    // For /a/数据/x.mdb the folder climbs from /a/数据 to /a and gives /a/config.ini; for /a/x.mdb the
    // name differs and the result is empty.
    QDir folder = book.absoluteDir();
    if (folder.dirName() != QStringLiteral("数据") || !folder.cdUp())
        return {};
    return folder.filePath(QStringLiteral("config.ini"));
}

QString RuntimeLayout::findResource(const QString& name) const
{
    // The search is by name, so a user's folder holding one skin hides only that skin.
    for (const QString& folder : m_resourceFolders) {
        if (QFileInfo::exists(folder + u'/' + name))
            return folder + u'/' + name;
    }
    return {};
}

QString RuntimeLayout::defaultSkinFolder() const
{
    const QString found = findResource(kDefaultSkin);
    return (found.isEmpty() ? m_resourceFolders.first() + u'/' + kDefaultSkin : found) + u'/';
}
