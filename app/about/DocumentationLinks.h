#pragma once
// Where the about box's two link buttons lead: the program's read-me and
// the folder that holds it with the notes of every layer.
#include <QString>
#include <QUrl>
#include <functional>

namespace ostrel::about {

// The folder holding the program's README.md: looked for beside the
// executable and up to three folders above it (a build tree inside the
// source tree), then in the source folder the program was built from.
// Empty when there is none.
QString DocumentationFolder();

QUrl ReadMeUrl();             // empty when no README.md was found
QUrl DocumentationFolderUrl();  // empty likewise

// Opens a link with the desktop's handler; an empty link, or one the
// desktop cannot open (no launcher for it), is reported to the user
// instead, with the file's path. Returns whether the desktop took it.
bool OpenDocumentationLink(const QUrl& url);

// Tests put a recorder in place of the desktop; returns the one replaced.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener SetUrlOpenerForTesting(UrlOpener opener);

}  // namespace ostrel::about
