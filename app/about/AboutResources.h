#pragma once
// The bitmaps of the about box and the welcome window live in a resource
// file compiled into this static library; the linker keeps them only when
// something asks for them by name, hence this call.
#include <QImage>
#include <QString>

namespace ostrel::about {

void EnsureAboutResources();
// A bitmap of resources/about by name ("linebmp", "OstrelLogo", ...);
// null when there is none.
QImage LoadAboutBitmap(const QString& name);

}  // namespace ostrel::about
