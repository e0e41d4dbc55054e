/*
 * Answers file and dialog requests through a replaceable handler, or through the Qt dialog when
 * none is set. A handler stays in force for later calls until it is replaced, and an empty
 * function brings the Qt dialogs back.
 */
#include "ui/Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <utility>

namespace ostrel::ui {
namespace {
// Built on first use, so a handler can be set at any point of start-up.
std::function<QString(const FileRequest&)>& FileHandler() {
    static std::function<QString(const FileRequest&)> handler;
    return handler;
}
std::function<int(QDialog&)>& ModalHandler() {
    static std::function<int(QDialog&)> handler;
    return handler;
}
}  // namespace

QString AskForFile(QWidget* parent, const FileRequest& r) {
    if (FileHandler()) return FileHandler()(r);
    // A title may open with a line break for the platform's own folder
    // picker; as a window caption it is trimmed.
    QFileDialog dialog(parent, r.title.trimmed(), r.folder, r.filter);
    switch (r.kind) {
        case FileRequest::Open: dialog.setFileMode(QFileDialog::ExistingFile); break;
        case FileRequest::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(r.defaultSuffix);
            // Qt's option is the negative one: confirmOverwrite true turns it off, and Qt asks.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
            if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
            break;
        case FileRequest::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            break;
    }
    // Cancelling and accepting with nothing selected both give the empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

int RunModal(QDialog& dialog) { return ModalHandler() ? ModalHandler()(dialog) : dialog.exec(); }

void SetFileHandlerForTesting(std::function<QString(const FileRequest&)> handler) {
    FileHandler() = std::move(handler);
}
void SetModalHandlerForTesting(std::function<int(QDialog&)> handler) { ModalHandler() = std::move(handler); }

}  // namespace ostrel::ui
