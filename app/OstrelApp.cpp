/*
 * Holds the list of open documents, the main window, the start image and the recent files, and
 * gives the document code access to them through DocumentHost(). InitInstance sets this up and
 * ExitInstance saves folders and recent files. Opening a file by dialog or from the recent list
 * ends in OpenDocumentFile; a document leaves the list through its Closed signal. The main window
 * does not exist during a first start's Preferences, so several methods test for it.
 */
#include "app/OstrelApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMessageBox>
#include <QScreen>

#include "app/DefaultFolders.h"
#include "app/MainFrame.h"
#include "app/PreferencesDlg.h"
#include "app/WelcomeWindow.h"
#include "doc/DibDoc.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "imaging/Dib.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/qt/Profile.h"
#include "ui/Dialogs.h"

namespace {
// Set by the latest COstrelApp constructed; a destructor clears it only if it still points to that
// same object.
COstrelApp* g_app = nullptr;
}

COstrelApp* App() { return g_app; }

COstrelApp::COstrelApp() { g_app = this; }

COstrelApp::~COstrelApp() {
    CloseAllDocuments();
    // The host must not outlive the windows it points to: a later
    // application object (or a stray call) would reach a destroyed frame.
    auto& host = ostrel::doc::DocumentHost();
    if (mainFrame_ && host.mainWindow == mainFrame_.get()) host = ostrel::doc::Host{};
    delete startImage;
    if (g_app == this) g_app = nullptr;
}

bool COstrelApp::InitInstance(const QStringList& arguments) {
    (void)arguments;  // read and deliberately ignored: start-up opens no document
    // Loaded before the main window is made, because its constructor fills the recent files menu
    // from this list.
    recent_ = ostrel::platform::LoadRecentFiles();

    ostrel::platform::LoadSettings(ostrel::Settings());
    if (!ostrel::Settings().AllFoldersSet()) {
        ostrel::platform::ShowMessage(
            "Not all the Default Directories have been specified: please, enter your preferences");
        OnSettings(true);
    }

    mainFrame_ = std::make_unique<CMainFrame>(this);
    startImage = new CDib;

    auto& host = ostrel::doc::DocumentHost();
    host.mainWindow = mainFrame_.get();
    host.mdiArea = mainFrame_->MdiArea();
    host.appStartImage = startImage;
    host.fileNew = [this] { OnFileNew(); };
    host.settings = [this] { OnSettings(); };
    // A widget that is not a CDIbView becomes null in the cast, and ShowViewMenu ignores null.
    host.contextMenu = [this](QWidget* view, const QPoint& at) {
        mainFrame_->ShowViewMenu(qobject_cast<CDIbView*>(view), at);
    };

    // The command line opens nothing, whatever it holds.
    mainFrame_->show();
    mainFrame_->UpdateCommandStates();
    ShowWelcomeWindow(mainFrame_.get());
    // The keyboard belongs to the main window, also after the first start's
    // Preferences had it.
    mainFrame_->activateWindow();
    return true;
}

void COstrelApp::ExitInstance() {
    ostrel::platform::SaveFolders(ostrel::Settings());
    ostrel::platform::SaveRecentFiles(recent_);
    delete startImage;
    // Nulled because the destructor deletes it too, and OnFileNew tests it.
    startImage = nullptr;
    ostrel::doc::DocumentHost().appStartImage = nullptr;
}

void COstrelApp::OpenWithDialog(OpenCommand command, const QString& title, const QString& filter) {
    ostrel::ui::FileRequest request;
    request.kind = ostrel::ui::FileRequest::Open;
    request.title = title;
    request.folder = QString::fromStdString(ostrel::Settings().imageDir);
    request.filter = filter;
    const QString path = ostrel::ui::AskForFile(mainFrame_.get(), request);
    if (!path.isEmpty()) OpenDocumentFile(path, command);
}

void COstrelApp::OnFileOpenImage() {
    OpenWithDialog(OpenCommand::Image, "Select an Image",
                   "Bitmap Image (8 or 24 bit) (*.bmp *.BMP);;Tiff Image (*.tif *.TIF)");
}

void COstrelApp::OnFileOpenSequence() {
    OpenWithDialog(OpenCommand::Sequence, "Select an Image Sequence",
                   "Raw YUV Image Sequence (*.yuv *.YUV);;Raw Y Image Sequence (*.y *.Y);;"
                   "Sequence of Bmp Images (*.seq *.SEQ)");
}

void COstrelApp::OnFileOpenMpeg() {
    OpenWithDialog(OpenCommand::MpegStream, "Select an Mpeg Stream",
                   "Mpeg Stream (*.mpg *.MPG);;Mpeg-1 Video Stream (*.m1v *.M1V);;Mpeg-2 Video Stream (*.m2v *.M2V)");
}

void COstrelApp::OnFileOpenH264() {
    OpenWithDialog(OpenCommand::H264Stream, "Select an H.264 Stream", "H.264 Stream (*.264)");
}

CDibDoc* COstrelApp::OpenDocumentFile(const QString& path, OpenCommand command) {
    // Canonical paths resolve links and "..", so one file reached by two spellings is opened once
    // and its window activated; the command is then not used. A file that does not exist gives an
    // empty path, which is kept from matching.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (CDibDoc* doc : documents_) {
        if (!canonical.isEmpty() && QFileInfo(QString::fromStdString(doc->PathName())).canonicalFilePath() == canonical) {
            if (doc->StartFrame() && mainFrame_) mainFrame_->MdiArea()->setActiveSubWindow(doc->StartFrame());
            return doc;
        }
    }
    auto* doc = new CDibDoc(this);
    // A document that fails to open is deleted before it enters the list or is connected.
    if (!doc->OnOpenDocument(path.toStdString(), command)) {
        delete doc;
        return nullptr;
    }
    documents_.push_back(doc);
    connect(doc, &CDibDoc::Closed, this, [this](CDibDoc* closed) {
        std::erase(documents_, closed);
        if (mainFrame_) mainFrame_->UpdateCommandStates();
    });
    // Only a newly opened file is recorded; activating one that is already open leaves the recent
    // list as it was.
    AddRecentFile(path, doc->DocType());
    if (mainFrame_) mainFrame_->UpdateCommandStates();
    return doc;
}

void COstrelApp::OnFileNew() {
    if (!startImage) return;
    auto* doc = new CDibDoc(this);
    doc->OnNewDocument(*startImage);
    documents_.push_back(doc);
    connect(doc, &CDibDoc::Closed, this, [this](CDibDoc* closed) {
        std::erase(documents_, closed);
        if (mainFrame_) mainFrame_->UpdateCommandStates();
    });
    if (mainFrame_) mainFrame_->UpdateCommandStates();
}

void COstrelApp::CloseAllDocuments() {
    // Works on a copy, since a Closed signal erases the document from documents_ and would upset a
    // loop over it.
    const std::vector<CDibDoc*> open = documents_;
    for (CDibDoc* doc : open) doc->OnCloseDocument();
    documents_.clear();
}

CDibDoc* COstrelApp::OpenRecentFile(const QString& path) {
    // A path that is not in the list keeps type 0, and CommandForType decides what that opens as.
    int type = 0;
    for (const auto& file : recent_)
        if (file.path == path) type = file.type;
    return OpenDocumentFile(path, CommandForType(type));
}

QStringList COstrelApp::RecentFiles() const {
    QStringList paths;
    for (const auto& file : recent_) paths << file.path;
    return paths;
}

void COstrelApp::AddRecentFile(const QString& path, int type) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The old entry goes first, so reopening a file moves it to the front instead of listing it
    // twice. The type is stored beside the path so that OpenRecentFile can pick the command again.
    recent_.removeIf([&](const ostrel::platform::RecentFile& file) { return file.path == absolute; });
    recent_.prepend({absolute, type});
    while (recent_.size() > ostrel::platform::kRecentFileCount) recent_.removeLast();
    if (mainFrame_) mainFrame_->UpdateRecentFiles();
}

void COstrelApp::OnSettings(bool proposeDefaults) {
    CPreferencesDlg dialog(mainFrame_.get());
    // DefaultFolders already creates the output and codebook folders here, before the user has
    // accepted the dialog.
    if (proposeDefaults)
        dialog.Page()->Propose(ostrel::app::DefaultFolders(QCoreApplication::applicationDirPath()));
    ostrel::ui::RunModal(dialog);
}

void COstrelApp::OnAppAbout() { RunAboutBox(mainFrame_.get()); }
