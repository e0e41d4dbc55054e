/*
 * Works out the four folders of a first start: two are searched for in the installation, two are
 * created under the user's data folder. Both helpers return an empty string on failure, so a
 * folder that is missing looks like one that was not set.
 */
#include "app/DefaultFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/Paths.h"

namespace ostrel::app {

namespace {

// The installation's "data/<name>" folder, as a folder setting; "" when none.
std::string InstalledFolder(const QString& programDir, const QString& name) {
    QStringList roots;
    QDir dir(programDir);
    // Three rounds give the program's folder, its parent and its grandparent: /opt/x/bin, /opt/x
    // and /opt. At the root cdUp() fails, which ends the list early.
    for (int up = 0; up < 3; ++up) {
        roots << dir.absolutePath();
        if (!dir.cdUp()) break;
    }
#ifdef OSTREL_SOURCE_TREE
    roots << QStringLiteral(OSTREL_SOURCE_TREE);
#endif
    for (const QString& root : roots) {
        const QFileInfo folder(root + "/data/" + name);
        if (folder.isDir()) return ostrel::platform::AsFolder(folder.canonicalFilePath().toStdString());
    }
    return {};
}

std::string MadeFolder(const QString& path) {
    return QDir().mkpath(path) ? ostrel::platform::AsFolder(path.toStdString()) : std::string();
}

}  // namespace

QString UserDataFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value counts as unset.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/share";
    return base + "/Ostrel";
}

UserSettings DefaultFolders(const QString& programDir) {
    UserSettings folders;
    folders.imageDir = InstalledFolder(programDir, "samples");
    folders.tableDir = InstalledFolder(programDir, "tables");
    folders.userDir = MadeFolder(UserDataFolder() + "/output");
    folders.codebookDir = MadeFolder(UserDataFolder() + "/codebooks");
    return folders;
}

}  // namespace ostrel::app
