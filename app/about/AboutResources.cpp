#include "app/about/AboutResources.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitAboutResourceFile() { Q_INIT_RESOURCE(about); }

namespace ostrel::about {

void EnsureAboutResources() {
    static const bool done = (InitAboutResourceFile(), true);
    (void)done;
}

QImage LoadAboutBitmap(const QString& name) {
    EnsureAboutResources();
    // Names come from a table; keep them to plain file names.
    if (name.isEmpty() || name.contains('/')) return {};
    const QString path = ":/about/" + name + ".png";
    if (!QFile::exists(path)) return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

}  // namespace ostrel::about
