/*
 * Lets the user pick a codec file and keeps the choice: AskCodecPath passes BrowseCodecFile to
 * GetCodecPath as a callback, then saves the settings if the path that comes back is a new one.
 */
#include "modules/video/h264/dialog/H264CodecFiles.h"

#include <QFileInfo>

#include "platform/Settings.h"
#include "platform/qt/Profile.h"
#include "ui/Dialogs.h"

namespace ostrel::h264 {

std::string BrowseCodecFile(QWidget* parent, CodecFileKind kind, const std::string& initialPath) {
    ui::FileRequest request;
    request.kind = ui::FileRequest::Open;
    request.title = "Open";
    const QFileInfo initial(QString::fromStdString(initialPath));
    // Without an initial path the folder stays empty instead of being derived from an empty
    // QFileInfo.
    request.folder = initialPath.empty() ? QString() : initial.absolutePath();
    request.fileName = initial.fileName();
    // The programs carry no extension here, so their filter shows every file.
    request.filter = kind == CodecFileKind::Executable
                         ? "Executable Files (*);;All Files (*)"
                         : "Configuration Template Files (*.cft);;All Files (*)";
    return ui::AskForFile(parent, request).toStdString();
}

std::string AskCodecPath(QWidget* parent, Codec codec, CodecFileKind kind) {
    const std::string before = GetProfileCodecPath(codec, kind);
    const std::string path = GetCodecPath(codec, kind, [parent](CodecFileKind k, const std::string& initial) {
        return BrowseCodecFile(parent, k, initial);
    });
    // The profile's path was read before the call, so an empty answer or an unchanged path saves
    // nothing.
    if (!path.empty() && path != before) platform::SaveCodecPaths(Settings());
    return path;
}

}  // namespace ostrel::h264
