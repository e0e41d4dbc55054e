#pragma once
// COstrelApp: the program's top level. It starts up in a fixed order
// (profile, folders, main window, start image, welcome window), opens
// documents from the four open commands and the recently-used list, runs
// Preferences and About, and writes the folders back at exit.
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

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

    // Opens a file as a document (or brings forward the one that has it).
    CDibDoc* OpenDocumentFile(const QString& path);
    void CloseAllDocuments();
    const std::vector<CDibDoc*>& Documents() const { return documents_; }
    const QStringList& RecentFiles() const { return recent_; }

    CMainFrame* MainFrame() const { return mainFrame_.get(); }
    CDib* startImage = nullptr;  // the application's start image (owned)

private:
    void OpenWithDialog(const QString& title, const QString& filter);
    void AddRecentFile(const QString& path);

    std::unique_ptr<CMainFrame> mainFrame_;
    std::vector<CDibDoc*> documents_;
    QStringList recent_;
};

// The one application object.
COstrelApp* App();
