#pragma once
// CDibDoc: one opened file (or a new picture made from the application's
// start image). It holds the start picture, three result pictures and the
// stack picture, the windows that show them, one slot per module dialog,
// and the display functions through which every module shows pictures.
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "doc/DibFrame.h"
#include "doc/DocumentType.h"
#include "doc/ModuleSlots.h"
#include "imaging/Dib.h"
#include "ui/ModuleDialog.h"

class CDIbView;

class CDibDoc : public QObject {
    Q_OBJECT
public:
    explicit CDibDoc(QObject* parent = nullptr);
    ~CDibDoc() override;

    // Opens a file as the command that chose it takes it (see PlanOpen);
    // false (after the loader's message, or silently where the loader is
    // silent) leaves no document behind.
    bool OnOpenDocument(const std::string& path, OpenCommand command = OpenCommand::ByName);
    // A new still-image document holding a copy of `picture`.
    bool OnNewDocument(const CDib& picture);
    // Closes the module dialogs, the ExtraFrames and the windows, in that
    // order, then the document deletes itself.
    void OnCloseDocument();

    // ---- modules
    bool IsModuleEnabled(ModuleSlot slot) const;
    // Shows the module's dialog, creating it on the first call.
    void LaunchModule(ModuleSlot slot);
    CModuleDialog* ModuleDialog(ModuleSlot slot) const { return slots_[static_cast<int>(slot)]; }
    // The open dialog this document used last, or null.
    CModuleDialog* LastUsedModule() const;
    // The module column shows this document's last-used dialog and no other
    // (nothing when it has none); `ShowNoModule` empties the column.
    void ShowModuleColumn();
    static void ShowNoModule();

    // ---- pictures
    CDib* StartImage() const { return startImage_.get(); }
    CDib& ResultImage(int k) { return result_[k - 1]; }  // k = 1, 2, 3
    CDib& StackImage() { return stack_; }
    int DocType() const { return docType_; }
    std::string Title() const { return title_; }
    std::string PathName() const { return path_; }

    // The view's Put on Stack and Subtract commands.
    void PutOnStack(const CDib& picture) { stack_.Copy(picture); }
    bool CanSubtractFromStack(const CDib& picture) const;
    void MakeStackDifference(const CDib& selected);

    // ---- display functions: each copies the picture it shows into a view.
    void DisplayResults(bool show1, bool show2, bool show3, const QString& info1, const QString& info2,
                        const QString& info3);
    void DisplaySeqResults(bool show1, bool show2, bool show3, const QString& info1, const QString& info2,
                           const QString& info3);
    int LoadNextSeqFrame();
    void DisplayDecodedFrame(int ignored, const QString& info, const QString& suffix);
    void DisplayH264Frame(int displayNo, int streamNo, const char* typeText);
    // ExtraFrames: numbered extra windows (1 and up). Misuse throws the
    // message text as a std::string.
    void CreateExtraFrame(int id, const CDib* picture);
    void UpdateExtraFrame(int id, const char* info);
    int ReleaseExtraFrame(CDibFrame* frame);
    void DestroyExtraFrame(int id, bool destroyWindow);
    void DestroyAllExtraFrames();
    CDib* ExtraFramePicture(int id) const;

    // ---- windows
    CDibFrame* StartFrame() const { return startFrame_; }
    CDibFrame* ResultFrame(int k) const;  // 1: the first of the result-1 chain
    std::vector<CDibFrame*> Frames() const;
    // Called by a frame that is closing, so the document forgets it.
    void FrameClosing(CDibFrame* frame);
    // The start window was activated: bring the document's windows forward.
    void RaiseDocumentWindows();
    // The columns and rows of start-window sizes the document's windows take
    // (the start window and its results, or its ExtraFrames); sequence and
    // stream windows are sized so that the grid fits the free workspace.
    QSize WindowGrid() const { return grid_; }
    // Sizes and places every window of the document again, by the rules it
    // opened with, for the workspace as it is now (after it changed size).
    void FitWindowsToWorkspace();

    // Sequence state (BMP sequences and H.264 streams).
    int frameCounter = 0;
    std::string sequenceName;
    std::string currentFrameName;
    std::string stemPath;

signals:
    void Closed(CDibDoc* doc);

private:
    void PlaceStartWindow();
    // The grid of the results and ExtraFrames that are open, and of those
    // about to open.
    void UpdateGrid(bool result1, bool result2, bool result3, int extraFrame = 0);
    void KeepGridInside();
    // Where the windows around the start window go, from its place now.
    QPoint ResultPlace(int k) const;
    QPoint ExtraFramePlace(int id) const;
    QPoint CascadePlace(const CDibFrame& last) const;
    void RefitWindows();
    CDibFrame* NewFrame(const CDib& picture, int x, int y, bool startWindow = false);
    void ShowResult(QPointer<CDibFrame>& frame, CDib& picture, const QString& info, int x, int y, bool dropCache);
    void ShowResultOne(CDib& picture, const QString& info, bool sequence);
    void ModuleDialogFinished(ModuleSlot slot);

    std::unique_ptr<CDib> startImage_;
    std::array<CDib, 3> result_;
    CDib stack_;
    int docType_ = kDocNone;
    std::string path_;
    std::string title_;
    std::array<QPointer<CModuleDialog>, kModuleSlotCount> slots_{};
    std::vector<ModuleSlot> recentModules_;  // open dialogs, the last used first

    QPointer<CDibFrame> startFrame_;
    QPointer<CDibFrame> resultFrame2_;
    QPointer<CDibFrame> resultFrame3_;
    QPointer<CDibFrame> firstResult1_;
    std::vector<std::unique_ptr<CDib>> extraPictures_;
    std::vector<QPointer<CDibFrame>> extraFrames_;
    bool closing_ = false;
    QSize grid_{1, 1};
    bool sequenceLayout_ = false;  // results placed by DisplaySeqResults
};
