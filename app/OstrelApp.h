#pragma once
// COstrelApp: the program's top level. It starts up in a fixed order
// (profile, folders, main window, start image, welcome window), opens
// documents from the four open commands and the recently-used list, runs
// Preferences and About, and writes the folders back at exit.
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "doc/DocumentType.h"
#include "platform/qt/Profile.h"

class CDib;
class CDibDoc;
class CMainFrame;

class COstrelApp : public QObject {
    Q_OBJECT
public:
    COstrelApp();
    ~COstrelApp() override;

    // `arguments` is the command line; it opens nothing, whatever it holds.
    bool InitInstance(const QStringList& arguments = {});
    void ExitInstance();

    // The commands.
    void OnFileOpenImage();
    void OnFileOpenSequence();
    void OnFileOpenMpeg();
    void OnFileOpenH264();
    void OnFileNew();
    // Preferences; `proposeDefaults` fills empty fields with the folders a
    // first start proposes.
    void OnSettings(bool proposeDefaults = false);
    void OnAppAbout();

    // Opens a file as a document as the command takes it (or brings
    // forward the document that has it).
    CDibDoc* OpenDocumentFile(const QString& path, OpenCommand command = OpenCommand::ByName);
    // A file of the recently-used list, opened as the type it was opened as
    // before (by its name when the profile kept no type).
    CDibDoc* OpenRecentFile(const QString& path);
    void CloseAllDocuments();
    const std::vector<CDibDoc*>& Documents() const { return documents_; }
    QStringList RecentFiles() const;

    CMainFrame* MainFrame() const { return mainFrame_.get(); }
    CDib* startImage = nullptr;  // the application's start image (owned)

private:
    void OpenWithDialog(OpenCommand command, const QString& title, const QString& filter);
    void AddRecentFile(const QString& path, int type);

    std::unique_ptr<CMainFrame> mainFrame_;
    std::vector<CDibDoc*> documents_;
    QList<ostrel::platform::RecentFile> recent_;
};

// The one application object.
COstrelApp* App();
