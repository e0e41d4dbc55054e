#pragma once
// Modal dialogs and file pickers go through here, so that tests can answer
// them without a person: a test installs a handler that inspects the
// request and returns what the user would have chosen.
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace ostrel::ui {

struct FileRequest {
    enum Kind { Open, Save, Folder } kind = Open;
    QString title;
    QString folder;     // where the picker starts
    QString fileName;   // initial file name (Save)
    QString filter;     // Qt filter string, ";;"-separated
    QString defaultSuffix;
    bool confirmOverwrite = true;  // Save: ask before replacing an existing file
};

// The chosen path, or an empty string when the user cancelled.
QString AskForFile(QWidget* parent, const FileRequest& request);
// Runs a dialog modally; its result (QDialog::Accepted or Rejected).
int RunModal(QDialog& dialog);

void SetFileHandlerForTesting(std::function<QString(const FileRequest&)> handler);
void SetModalHandlerForTesting(std::function<int(QDialog&)> handler);

}  // namespace ostrel::ui
