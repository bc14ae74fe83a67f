#pragma once

#include <QString>
#include <QStringList>

// Where the program's files are. Portable when the program's folder holds "数据/" (the build
// tree, a copied folder): everything sits beside the executable. Installed otherwise: the
// user's data and settings in the XDG folders, the shipped skin and page-script file under
// the installed share/qinghe/, where a user's own copy in the XDG data folder comes first.
class RuntimeLayout
{
public:
    // The folder of the running executable.
    RuntimeLayout();
    explicit RuntimeLayout(QString programFolder);

    bool isPortable() const { return m_portable; }

    QString databaseFile() const;
    QString settingsFile() const;
    // The settings file that goes with the book at databaseFile: this layout's own for its own
    // book, config.ini beside the 数据/ folder of a book in a portable folder, else empty.
    QString settingsFileFor(const QString& databaseFile) const;

    // The folders that may hold "界面资源/" and the page-script file, in lookup order.
    const QStringList& resourceFolders() const { return m_resourceFolders; }
    // The first resource folder holding name (a file or folder); empty when none does.
    QString findResource(const QString& name) const;
    // The default skin, ending with "/"; in the first resource folder when no folder has it.
    QString defaultSkinFolder() const;

private:
    QString dataFolder() const;

    QString m_programFolder;
    bool m_portable;
    QStringList m_resourceFolders;
};
