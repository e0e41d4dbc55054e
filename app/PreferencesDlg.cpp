/*
 * Lets the user edit the four default folders in a working copy and passes them on only on OK or
 * Apply. The page's folders array is that copy: Load fills it from the settings, Browse and
 * Propose change it, and Store writes it back. The dialog loads the page once while it is being
 * built; OK and Apply then run Store followed by SaveFolders, so Cancel has nothing to undo.
 */
#include "app/PreferencesDlg.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/qt/Profile.h"
#include "ui/Dialogs.h"

namespace {
struct FolderText {
    const char* group;
    const char* purpose;  // what the folder is for, under its field
    const char* title;
    const char* missing;
};
// Indexed by Folder, so the rows must stand in the order Images, Tables, Codebook, UserOutput. The
// labels and the folders array use the same index; a row moved alone would put its title and
// warning on another folder.
constexpr FolderText kFolders[4] = {
    {"Images Default Directory", "Pictures and sequences: the Open dialogs start here.",
     "\r\n    Select the Default Directory for Image Files",
     "No default Image Directory selected; Please enter your preference"},
    {"Tables Default Directory", "Quantizer, filter and performance tables the coders read.",
     "\r\n    Select the Default Directory for Table Files",
     "No default Tables Directory selected; Please enter your preference"},
    {"Codebook Default Directory", "Vector-quantization codebooks are loaded from here.",
     "\r\n    Select the Default Directory for Codebook Files",
     "No default Codebook Directory selected; Please enter your preference"},
    {"User's Output Default Directory", "Coded bitstreams, saved pictures and codebooks go here.",
     "\r\n    Select the Default Directory for User Output",
     "No default User Output Directory selected; Please enter your preference"},
};
}  // namespace

CDirectoriesDlg::CDirectoriesDlg(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QPushButton("Set the Default Directories");
    heading->setFlat(true);
    heading->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(heading);
    for (int i = 0; i < 4; ++i) {
        auto* group = new QGroupBox(kFolders[i].group);
        auto* column = new QVBoxLayout(group);
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        auto* purpose = new QLabel(kFolders[i].purpose);
        purpose->setObjectName("purpose");
        purpose->setEnabled(false);  // drawn grey: a note, not a value
        column->addWidget(purpose);
        shown_[i] = new QLabel;
        shown_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        shown_[i]->setMinimumWidth(360);
        shown_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* browse = new QPushButton("Browse");
        // Inside a dialog a push button is auto-default, so a focused Browse would take Enter for
        // itself instead of leaving it to OK.
        browse->setAutoDefault(false);
        // The index is captured by value because the loop variable is gone by the time of a click.
        connect(browse, &QPushButton::clicked, this, [this, i] { Browse(static_cast<Folder>(i)); });
        row->addWidget(shown_[i], 1);
        row->addWidget(browse);
        layout->addWidget(group);
    }
    adjustSize();
}

void CDirectoriesDlg::Load(const ostrel::UserSettings& s) {
    folders = {s.imageDir, s.tableDir, s.codebookDir, s.userDir};
    for (int i = 0; i < 4; ++i) Show(i);
}

// Changes the working copy alone: a folder already entered wins over its proposal, and a proposal
// reaches the settings only through Store.
void CDirectoriesDlg::Propose(const ostrel::UserSettings& p) {
    const std::array<std::string, 4> proposal = {p.imageDir, p.tableDir, p.codebookDir, p.userDir};
    for (int i = 0; i < 4; ++i)
        if (folders[i].empty()) {
            folders[i] = proposal[i];
            Show(i);
        }
}

void CDirectoriesDlg::Show(int i) {
    if (!folders[i].empty()) shown_[i]->setText(QString::fromStdString(folders[i]));
}

void CDirectoriesDlg::Store(ostrel::UserSettings& s) const {
    s.imageDir = folders[Images];
    s.tableDir = folders[Tables];
    s.codebookDir = folders[Codebook];
    s.userDir = folders[UserOutput];
}

void CDirectoriesDlg::Browse(Folder folder) {
    ostrel::ui::FileRequest request;
    request.kind = ostrel::ui::FileRequest::Folder;
    request.title = kFolders[folder].title;
    request.folder = folders[folder].empty() ? QDir::homePath() : QString::fromStdString(folders[folder]);
    const QString picked = ostrel::ui::AskForFile(this, request);
    // An empty answer leaves both the label and the kept folder as they were.
    if (picked.isEmpty()) return;
    shown_[folder]->setText(picked);
    // The label shows the path as picked, while the kept copy goes through AsFolder first, so the
    // two can differ in their ending.
    folders[folder] = ostrel::platform::AsFolder(picked.toStdString());
}

CPreferencesDlg::CPreferencesDlg(QWidget* parent) : QDialog(parent), tabs_(new CXTabCtrl), page_(new CDirectoriesDlg) {
    setWindowTitle("Preferences");
    tabs_->AddTab(page_, "Directories", 0);
    // Measured before Load fills the labels, so a long stored path does not widen the page.
    tabs_->SetPageExtent(page_->sizeHint());
    page_->Load(ostrel::Settings());

    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Cancel");
    auto* apply = new QPushButton("Apply");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CPreferencesDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &CPreferencesDlg::OnApply);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
}

// Stops at the first empty folder: with tables and user output both empty, only the tables message
// appears, nothing is stored and the dialog stays open.
void CPreferencesDlg::OnOK() {
    for (int i = 0; i < 4; ++i) {
        if (page_->folders[i].empty()) {
            ostrel::platform::ShowMessage(kFolders[i].missing);
            return;
        }
    }
    // SaveFolders is handed the shared settings, so the page must be stored there first.
    page_->Store(ostrel::Settings());
    // Into the profile at once: a program that never reaches its exit keeps them.
    ostrel::platform::SaveFolders(ostrel::Settings());
    accept();
}

// Empty folders are not checked here, so a half-filled page is stored and saved as it stands.
void CPreferencesDlg::OnApply() {
    page_->Store(ostrel::Settings());
    ostrel::platform::SaveFolders(ostrel::Settings());
}
