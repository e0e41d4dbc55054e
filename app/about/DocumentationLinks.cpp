/*
 * Finds the folder that holds README.md, makes links from it and hands them to the desktop or to a
 * replacement opener. A failed search travels as an empty string, then as an empty link, and
 * becomes a message only when the link is opened.
 */
#include "app/about/DocumentationLinks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <utility>

#include "platform/MessageBox.h"

namespace ostrel::about {
namespace {

UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

bool HoldsReadMe(const QString& folder) {
    // QDir takes an empty path for the working directory, hence the first test.
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath("README.md")).isFile();
}

}  // namespace

QString DocumentationFolder() {
    if (QCoreApplication::instance()) {
        QDir dir(QCoreApplication::applicationDirPath());
        // From /src/build/app/bin this tries bin, app, build and src, nearest first; cdUp() fails
        // at the root and ends the climb early.
        for (int level = 0; level <= 3; ++level) {
            if (HoldsReadMe(dir.path())) return dir.absolutePath();
            if (!dir.cdUp()) break;
        }
    }
#ifdef OSTREL_SOURCE_DIR
    if (HoldsReadMe(OSTREL_SOURCE_DIR)) return QDir(OSTREL_SOURCE_DIR).absolutePath();
#endif
    return {};
}

QUrl ReadMeUrl() {
    const QString folder = DocumentationFolder();
    return folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(QDir(folder).filePath("README.md"));
}

QUrl DocumentationFolderUrl() {
    const QString folder = DocumentationFolder();
    return folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder);
}

bool OpenDocumentationLink(const QUrl& url) {
    if (url.isEmpty()) {
        platform::ShowMessage("Could not find the Ostrel documentation (README.md)");
        return false;
    }
    if (Opener() ? Opener()(url) : QDesktopServices::openUrl(url)) return true;
    // Without a launcher the desktop says nothing but on standard error:
    // the user learns where the file is and can open it by hand.
    const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
    platform::ShowMessage("Could not open " + where.toStdString() + ": the desktop found no program to open it.");
    return false;
}

UrlOpener SetUrlOpenerForTesting(UrlOpener opener) {
    // The opener is shared by the whole process; passing an empty one brings the desktop back.
    return std::exchange(Opener(), std::move(opener));
}

}  // namespace ostrel::about
