/*
 * Opens one document from a file or a ready picture and keeps its start window, result windows,
 * numbered ExtraFrames and module dialogs together until it closes. Opening fills startImage_ and
 * makes the start window; the display methods then take pictures from result_ and lay windows out
 * around it. Each layout goes in one order: count the grid, let the start window size itself, pull
 * it to the corner if the grid would not fit, then place the rest, because their places are
 * computed from the start window's geometry. Closing runs once, guarded by closing_, whether it
 * begins with the document or with its start window.
 */
#include "doc/DibDoc.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "doc/DocumentType.h"
#include "doc/StackDifference.h"
#include "doc/ViewGeometry.h"
#include "doc/WindowArrangement.h"
#include "imaging/FileHead.h"
#include "imaging/StreamOpeners.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

using ostrel::platform::ShowMessage;

namespace {
constexpr int kCascadeStep = 20;    // one menu height: the cascade of result windows

QMdiArea* Area() { return ostrel::doc::DocumentHost().mdiArea; }

// A module dialog that is hidden (Cancel, or the column changing document)
// while it has the focus would pass it on along the focus chain, which may
// lead into another document's picture window and so activate that
// document. Before that happens the focus goes to the active picture window.
class FocusKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    // Acts only when the dialog being hidden holds the focus widget; with the focus elsewhere, or
    // no focus widget at all, isAncestorOf is false and nothing moves.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Hide && dialog && dialog->isAncestorOf(QApplication::focusWidget())) {
            QMdiArea* area = Area();
            // currentSubWindow still names a window while the application itself is inactive, when
            // activeSubWindow would be null. With no such window the focus is cleared rather than
            // left to travel along the chain.
            if (QMdiSubWindow* active = area ? area->currentSubWindow() : nullptr)
                active->setFocus(Qt::OtherFocusReason);
            else
                QApplication::focusWidget()->clearFocus();
        }
        return QObject::eventFilter(watched, event);
    }
};

// Dialogs of all documents are looked for among the main window's direct children, so showing one
// also hides those of other documents. The wanted dialog is shown before the others are hidden, so
// the column is not empty in between. Null hides them all.
void ShowOnlyInColumn(CModuleDialog* shown) {
    QWidget* main = ostrel::doc::DocumentHost().mainWindow;
    if (shown) {
        shown->show();
        shown->raise();
    }
    if (!main) return;
    for (CModuleDialog* dialog : main->findChildren<CModuleDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog != shown) dialog->hide();
}
QRect AreaRect() {
    QMdiArea* area = Area();
    return area ? area->viewport()->rect() : QRect(0, 0, 1024, 768);
}

// The workspace may change size after windows were placed in it (the main
// window takes its final size once the window manager has framed it, or
// the screen changes): then every document sizes and places its windows
// again, so that they keep to the free workspace.
class WorkspaceWatcher : public QObject {
public:
    explicit WorkspaceWatcher(QMdiArea* area) : QObject(area->viewport()), area_(area) {
        area->viewport()->installEventFilter(this);
    }
    // NewFrame calls this for every window. The watcher is a child of the viewport, so the search
    // finds an earlier one and an area gets a single watcher, which is destroyed with the
    // viewport.
    static void Watch(QMdiArea* area) {
        if (area && !area->viewport()->findChild<WorkspaceWatcher*>(QString(), Qt::FindDirectChildrenOnly))
            new WorkspaceWatcher(area);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == area_->viewport()) {
            // Documents are collected before any is fitted, so the window list is not walked while
            // windows change. Testing for the start frame takes a document once however many
            // windows it has, and QPointer skips one destroyed by the fitting of another.
            std::vector<QPointer<CDibDoc>> docs;
            for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::CreationOrder)) {
                auto* frame = qobject_cast<CDibFrame*>(w);
                if (frame && frame->Document() && frame == frame->Document()->StartFrame())
                    docs.emplace_back(frame->Document());
            }
            for (const QPointer<CDibDoc>& doc : docs)
                if (doc) doc->FitWindowsToWorkspace();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMdiArea* area_;
};
}  // namespace

CDibDoc::CDibDoc(QObject* parent) : QObject(parent) {}

// Dialogs are created with the main window as parent, not the document, so those still in slots_
// have to be deleted here. After OnCloseDocument the slots it closed are already null.
CDibDoc::~CDibDoc() {
    for (auto& slot : slots_)
        if (slot) delete slot.data();
}

// ---------------------------------------------------------------- opening

bool CDibDoc::OnOpenDocument(const std::string& path, OpenCommand command) {
    // Every early return happens before startImage_, path_ and the windows are touched; only
    // docType_ is set ahead of the load, because the load depends on it.
    const FileHead head = ReadFileHead(path);
    if (!head.opened) {
        ShowMessage("Failed to open document.");
        return false;
    }
    if (head.error != 0) {  // a folder, a failing disk: no kind of file to plan by
        ShowMessage(FileHeadReadFailure(path, head.error));
        return false;
    }
    const OpenPlan plan = PlanOpen(command, path, head.bytes, head.size);
    if (!plan.refusal.empty()) {
        ShowMessage(plan.refusal);
        return false;
    }
    docType_ = plan.type;
    // Loaded into a local picture, so a failed load is simply dropped. result starts at -1, which
    // makes the default case fail the check after the switch too.
    auto start = std::make_unique<CDib>();
    int result = -1;
    switch (docType_) {
        case kDocStill: result = plan.tiff ? start->LoadTifFile(path, true) : start->LoadDibFile(path, true); break;
        case kDocBmpSequence: result = start->LoadDibFile(path, true); break;
        case kDocMpeg: result = start->PrepareDibforMpegFile(path); break;
        case kDocYuv: result = start->PrepareDibforYUVFile(path); break;
        case kDocH264: result = PrepareDibforH264File(start.get(), path); break;
        default: ShowMessage("OnOpenDocument: Internal error, wrong document type"); break;
    }
    if (result < 0 || docType_ == kDocNone) return false;

    startImage_ = std::move(start);
    path_ = path;
    title_ = startImage_->name;
    if (docType_ == kDocBmpSequence || docType_ == kDocH264) {
        // The opened file counts as frame 1, so the next to load is 2: a start picture named
        // "walk" gives currentFrameName "walk2", which LoadNextSeqFrame turns into walk2.bmp
        // beside stemPath.
        frameCounter = 2;
        sequenceName = startImage_->name;
        currentFrameName = sequenceName + "2";
        stemPath = SequenceStemPath(path);
    }
    // Made at the corner first: PlaceStartWindow needs the width and height the window has after
    // NewFrame's OnInitialUpdate.
    startFrame_ = NewFrame(*startImage_, 0, 0, true);
    PlaceStartWindow();
    if (startFrame_ && !startFrame_->isVisible()) startFrame_->show();
    return true;
}

// The document gets its own copy of the picture. No file stands behind it, so path_ and the
// sequence names are left alone and it counts as a still picture.
bool CDibDoc::OnNewDocument(const CDib& picture) {
    startImage_ = std::make_unique<CDib>();
    startImage_->Copy(picture);
    docType_ = kDocStill;
    title_ = startImage_->name;
    startFrame_ = NewFrame(*startImage_, 0, 0, true);
    PlaceStartWindow();
    return true;
}

void CDibDoc::PlaceStartWindow() {
    QMdiArea* area = Area();
    if (!area || !startFrame_) return;
    // After the start window of the document opened last, so that no
    // document opens exactly over an earlier one.
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    const CDibFrame* last = nullptr;
    // Walks the creation order backwards and stops at the first start window of another document.
    // This document's own window is already in the list and must be passed over, or it would be
    // placed relative to itself.
    for (auto it = windows.rbegin(); it != windows.rend() && !last; ++it) {
        auto* frame = qobject_cast<CDibFrame*>(*it);
        if (frame && frame != startFrame_ && frame->Document() && frame == frame->Document()->StartFrame())
            last = frame;
    }
    const QRect L = last ? last->geometry() : QRect();
    const ViewRect lastRect{L.x(), L.y(), L.width(), L.height()};
    const QRect M = AreaRect();
    const ViewRect place =
        NextDocumentPlace(last ? &lastRect : nullptr, {startFrame_->width(), startFrame_->height()}, M.width(),
                          M.height(), kModuleColumnWidth, CascadeStep(*startFrame_));
    // The place is kept twice: ExtraFramePlace reads posX and posY from the view, while
    // ResultPlace reads the window's geometry. Both must change together, or the two kinds of
    // windows would be laid out from different corners.
    CDIbView* view = startFrame_->View();
    view->posX = place.left;
    view->posY = place.top;
    startFrame_->move(place.left, place.top);
}

// Makes a window but does not show it; callers do that once title and place are final. The
// position goes into the view before OnInitialUpdate, as in the other placing code here.
CDibFrame* CDibDoc::NewFrame(const CDib& picture, int x, int y, bool startWindow) {
    QMdiArea* area = Area();
    WorkspaceWatcher::Watch(area);
    auto* frame = new CDibFrame(this);
    if (area) area->addSubWindow(frame);
    CDIbView* view = frame->View();
    // The start view is handed startImage_ itself, so loading a new frame into that picture needs
    // only an update() to appear. Other windows receive the picture through CopyPicture, and must
    // be given it again after a change.
    if (startWindow) view->ShowStartPicture(startImage_.get());
    else view->CopyPicture(picture);
    view->posX = x;
    view->posY = y;
    frame->setWindowTitle(QString::fromStdString(startWindow ? picture.name : picture.title));
    view->OnInitialUpdate();
    return frame;
}

// ---------------------------------------------------------------- modules

bool CDibDoc::IsModuleEnabled(ModuleSlot slot) const {
    if (!startImage_ || !ostrel::doc::HasModule(slot)) return false;
    return ModuleOffered(Module(slot), docType_, startImage_->GetWidth(), startImage_->GetHeight());
}

void CDibDoc::LaunchModule(ModuleSlot slot) {
    const int index = static_cast<int>(slot);
    // Moves the slot to the front of recentModules_, erasing it first so that it appears once:
    // with A, B, C in the list, using C gives C, A, B. The column then shows the front entry that
    // still has a dialog.
    const auto used = [this, slot] {
        std::erase(recentModules_, slot);
        recentModules_.insert(recentModules_.begin(), slot);
        ShowModuleColumn();
    };
    if (CModuleDialog* open = slots_[index]) {
        used();
        open->activateWindow();
        return;
    }
    CModuleDialog* dialog = ostrel::doc::CreateModule(slot, ostrel::doc::DocumentHost().mainWindow);
    if (!dialog) return;
    const ModuleInfo& info = Module(slot);
    slots_[index] = dialog;
    dialog->installEventFilter(new FocusKeeper(dialog));
    connect(dialog, &QDialog::rejected, this, [this, slot] { ModuleDialogFinished(slot); });
    // Modules marked documentFirst find m_pDoc set during Create(); the others get it only
    // afterwards.
    if (info.documentFirst) dialog->m_pDoc = this;
    dialog->Create();
    dialog->m_pDoc = this;
    dialog->setWindowTitle(dialog->windowTitle() + QString::fromStdString(startImage_ ? startImage_->name : ""));
    // Must follow the assignment to slots_: LastUsedModule looks the dialog up there and would
    // pass over a slot that is still empty, leaving an older dialog in the column.
    used();
    if (info.adaptMessage) dialog->OnAppMessage(kMsgAdaptToPicture);
}

void CDibDoc::ModuleDialogFinished(ModuleSlot slot) {
    // Cancel frees the slot; the next command makes a new dialog.
    if (CModuleDialog* dialog = slots_[static_cast<int>(slot)]) {
        // Cancel has hidden it already; when it was the one in the column,
        // the document's previous dialog, if any, takes the column.
        const bool inColumn = LastUsedModule() == dialog;
        // inColumn has to be worked out before this line, since LastUsedModule no longer finds the
        // dialog once its slot is null.
        slots_[static_cast<int>(slot)] = nullptr;
        std::erase(recentModules_, slot);
        dialog->hide();
        if (inColumn && !closing_) ShowModuleColumn();
        // This runs inside the dialog's own rejected signal, so the dialog must outlive the call;
        // deleteLater destroys it back in the event loop.
        dialog->deleteLater();
    }
}

CModuleDialog* CDibDoc::LastUsedModule() const {
    for (ModuleSlot slot : recentModules_)
        if (CModuleDialog* dialog = slots_[static_cast<int>(slot)]) return dialog;
    return nullptr;
}

void CDibDoc::ShowModuleColumn() { ShowOnlyInColumn(LastUsedModule()); }

void CDibDoc::ShowNoModule() { ShowOnlyInColumn(nullptr); }

// closing_ is set before anything is closed. Rejecting a dialog leads back into
// ModuleDialogFinished, which then brings no other dialog into the column, and FrameClosing
// returns at once instead of editing the chain or starting a second close.
void CDibDoc::OnCloseDocument() {
    if (closing_) return;
    closing_ = true;
    using S = ModuleSlot;
    const auto closeDialog = [this](S slot) {
        if (CModuleDialog* dialog = slots_[static_cast<int>(slot)]) dialog->reject();
    };
    for (S s : {S::Dpcm, S::Pcm, S::Subsampling, S::Subband, S::Dct, S::VectorQuantization, S::Fractal, S::Jpeg,
                S::MotionEstimation, S::MpegDecoder, S::VideoPlayer, S::MpegEncoder, S::Spiht, S::Ezw, S::Jpeg2000})
        closeDialog(s);
    // These two dialogs are deleted on the spot instead of being rejected, so they are gone before
    // the ExtraFrames and windows below. The slot is emptied first, so nothing reached from hide()
    // or the destructor finds the dialog through it.
    for (S s : {S::H264Encoder, S::H264Decoder}) {
        const int i = static_cast<int>(s);
        if (CModuleDialog* dialog = slots_[i]) {
            slots_[i] = nullptr;
            dialog->hide();
            delete dialog;
        }
    }
    for (S s : {S::Template, S::Segmentation, S::Watermark, S::DctWatermark, S::WaveletWatermark, S::Noise,
                S::GaussNoise, S::Resize})
        closeDialog(s);
    DestroyAllExtraFrames();
    // The windows: the result-1 chain from its last window, results 2 and 3, the start window.
    std::vector<CDibFrame*> chain;
    // The chain is copied into a list first, because it is closed from the end and its links
    // should not be read from windows already closed.
    for (CDibFrame* f = firstResult1_; f; f = f->next) chain.push_back(f);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->CloseQuietly();
    for (CDibFrame* f : {resultFrame2_.data(), resultFrame3_.data(), startFrame_.data()})
        if (f) f->CloseQuietly();
    // Receivers get a pointer that is still valid, as the document is destroyed only when control
    // returns to the event loop.
    emit Closed(this);
    deleteLater();
}

// ---------------------------------------------------------------- windows

CDibFrame* CDibDoc::ResultFrame(int k) const {
    switch (k) {
        case 1: return firstResult1_;
        case 2: return resultFrame2_;
        case 3: return resultFrame3_;
        default: return nullptr;
    }
}

std::vector<CDibFrame*> CDibDoc::Frames() const {
    std::vector<CDibFrame*> frames;
    for (CDibFrame* f : {startFrame_.data(), resultFrame2_.data(), resultFrame3_.data()})
        if (f) frames.push_back(f);
    for (CDibFrame* f = firstResult1_; f; f = f->next) frames.push_back(f);
    for (const auto& f : extraFrames_)
        if (f) frames.push_back(f);
    return frames;
}

// Called for a window that is going away, to forget it. The tests go from the single windows to
// the ExtraFrames; whatever is left is taken to belong to the result-1 chain.
void CDibDoc::FrameClosing(CDibFrame* frame) {
    if (closing_) return;
    if (frame == startFrame_) {
        // The start window takes its whole document with it: results,
        // ExtraFrames and module dialogs, so nothing outlives the start picture.
        startFrame_ = nullptr;
        // startFrame_ is null by now, so OnCloseDocument does not try to close the window that is
        // already closing.
        OnCloseDocument();
        return;
    }
    if (frame == resultFrame2_) {
        resultFrame2_ = nullptr;
        return;
    }
    if (frame == resultFrame3_) {
        resultFrame3_ = nullptr;
        return;
    }
    if (ReleaseExtraFrame(frame)) return;
    // A window of the result-1 chain: keep the chain linked.
    if (frame == firstResult1_) firstResult1_ = frame->next;
    // With windows A, B and C in the chain, closing B links A to C in both directions. Closing A
    // has already moved firstResult1_ to B, and here B's previous becomes null.
    if (frame->previous) frame->previous->next = frame->next;
    if (frame->next) frame->next->previous = frame->previous;
}

void CDibDoc::RaiseDocumentWindows() {
    for (CDibFrame* f : {resultFrame2_.data(), resultFrame3_.data()})
        if (f) f->raise();
    for (CDibFrame* f = firstResult1_; f; f = f->next) f->raise();
}

// ---------------------------------------------------------------- results

void CDibDoc::ShowResult(QPointer<CDibFrame>& frame, CDib& picture, const QString& info, int x, int y,
                         bool dropCache) {
    // frame refers to the caller's pointer, so a window made here is stored where the caller keeps
    // it and reused next time. An existing window only takes the new picture, place, text and
    // title.
    if (!frame) frame = NewFrame(picture, x, y);
    CDIbView* view = frame->View();
    view->posX = x;
    view->posY = y;
    view->CopyPicture(picture);
    view->infoText = info;
    view->OnInitialUpdate();
    frame->setWindowTitle(QString::fromStdString(picture.title));
    frame->show();
    if (dropCache) view->DropCache();
    view->update();
}

// Below and right of the last window of the result-1 chain; again at the
// left, or under the start window, when it would leave the area.
QPoint CDibDoc::CascadePlace(const CDibFrame& last) const {
    const QRect S = startFrame_ ? startFrame_->geometry() : QRect();
    const QRect L = last.geometry();
    const QRect M = AreaRect();
    const ViewRect next = CascadeAfter({L.x(), L.y(), L.width(), L.height()}, {S.x(), S.y(), S.width(), S.height()},
                                       M.width(), M.height(), kModuleColumnWidth, kCascadeStep);
    return {next.left, next.top};
}

// In a sequence the first window is reused for each frame. Otherwise every call adds a window at
// the end of the chain, so earlier results stay open for comparison.
void CDibDoc::ShowResultOne(CDib& picture, const QString& info, bool sequence) {
    const QPoint first = ResultPlace(1);
    if (sequence) {
        ShowResult(firstResult1_, picture, info, first.x(), first.y(), false);
        return;
    }
    CDibFrame* last = firstResult1_;
    while (last && last->next) last = last->next;
    const QPoint at = last ? CascadePlace(*last) : first;
    // An empty pointer makes ShowResult create a new window rather than reuse one.
    QPointer<CDibFrame> frame;
    ShowResult(frame, picture, info, at.x(), at.y(), true);
    if (last) {
        last->next = frame;
        frame->previous = last;
    } else {
        firstResult1_ = frame;
    }
    if (firstResult1_) {
        firstResult1_->View()->DropCache();
        firstResult1_->View()->update();
    }
}

// Counts columns and rows in units of the start window. Result 2 lies beside it, result 1 below
// and result 3 diagonally, so results 1 and 2 together need 2 x 2, and result 2 alone 2 columns
// and 1 row. ExtraFrames can only enlarge that.
void CDibDoc::UpdateGrid(bool result1, bool result2, bool result3, int extraFrame) {
    int columns = result2 || result3 ? 2 : 1;
    int rows = result1 || result3 ? 2 : 1;
    const auto take = [&](int id) {
        const ViewSize cell = ExtraFrameGrid(id);
        columns = std::max(columns, cell.width);
        rows = std::max(rows, cell.height);
    };
    for (size_t n = 1; n < extraFrames_.size(); ++n)
        if (extraFrames_[n]) take(static_cast<int>(n));
    // Counts an ExtraFrame about to be created, which is not in extraFrames_ yet.
    if (extraFrame > 0) take(extraFrame);
    grid_ = QSize(columns, rows);
}

// A start window from whose place the grid of its windows would pass the
// free workspace's edge goes back to the corner, where its size leaves
// them room.
void CDibDoc::KeepGridInside() {
    QMdiArea* area = Area();
    if (!area || !startFrame_) return;
    const QRect F = FreeWorkspace(*area);
    const QRect S = startFrame_->geometry();
    if (S.topLeft() == QPoint(0, 0)) return;
    const int gap = sequenceLayout_ ? 0 : 1;  // between the start window and results 2 and 3
    // The last pixel column the grid covers. A start window at 300, 200 wide, with 2 columns and a
    // gap of 1 gives 300 + 400 + 1 - 1 = 700: it covers 300 to 499, and result 2 covers 501 to
    // 700. Rows have no gap, matching ResultPlace.
    const int right = S.left() + grid_.width() * S.width() + (grid_.width() - 1) * gap - 1;
    const int bottom = S.top() + grid_.height() * S.height() - 1;
    if (right <= F.right() && bottom <= F.bottom()) return;
    CDIbView* start = startFrame_->View();
    start->posX = start->posY = 0;
    startFrame_->move(0, 0);
}

QPoint CDibDoc::ResultPlace(int k) const {
    const QRect S = startFrame_ ? startFrame_->geometry() : QRect();
    // QRect::right() is the last column inside the window, so adding 1 makes the windows touch and
    // adding 2 leaves one pixel free. KeepGridInside uses the same gap; change both together.
    const int beside = S.right() + (sequenceLayout_ ? 1 : 2);
    switch (k) {
        case 2: return {beside, S.top()};
        case 3: return {beside, S.bottom() + 1};
        default: return {S.left(), S.bottom() + 1};
    }
}

QPoint CDibDoc::ExtraFramePlace(int id) const {
    // A 3 x 3 grid of start-window sizes from the start window's place.
    const QRect S = startFrame_ ? startFrame_->geometry() : QRect(0, 0, 0, 0);
    const CDIbView* start = startFrame_ ? startFrame_->View() : nullptr;
    const ViewSize cell = ExtraFrameGrid(id);
    // A cell of column 2, row 3 with a 200 x 150 start window at (10, 20) gives x = 200 + 10 = 210
    // and y = 300 + 20 = 320.
    return {(cell.width - 1) * S.width() + (start ? start->posX : 0),
            (cell.height - 1) * S.height() + (start ? start->posY : 0)};
}

void CDibDoc::FitWindowsToWorkspace() {
    if (!startFrame_ || closing_) return;
    UpdateGrid(firstResult1_, resultFrame2_, resultFrame3_);
    RefitWindows();
}

// Needs a start window; callers check for it. That window is sized first because the places of all
// the others derive from it.
void CDibDoc::RefitWindows() {
    startFrame_->View()->OnInitialUpdate();
    KeepGridInside();
    const auto place = [](CDibFrame* frame, QPoint at) {
        CDIbView* view = frame->View();
        view->posX = at.x();
        view->posY = at.y();
        view->OnInitialUpdate();
    };
    if (resultFrame2_) place(resultFrame2_, ResultPlace(2));
    if (resultFrame3_) place(resultFrame3_, ResultPlace(3));
    CDibFrame* before = nullptr;
    // Each chain window is placed from the one before it, which has its new size and position by
    // then; the first starts again under the start window.
    for (CDibFrame* f = firstResult1_; f; before = f, f = f->next)
        place(f, before ? CascadePlace(*before) : ResultPlace(1));
    for (size_t n = 1; n < extraFrames_.size(); ++n)
        if (extraFrames_[n]) place(extraFrames_[n], ExtraFramePlace(static_cast<int>(n)));
}

void CDibDoc::DisplayResults(bool show1, bool show2, bool show3, const QString& info1, const QString& info2,
                             const QString& info3) {
    if (!startFrame_) return;
    sequenceLayout_ = false;
    // Windows of earlier result-1 pictures stay open, so they count even when show1 is false.
    // Results 2 and 3 are closed below when not shown, so only their flags count.
    UpdateGrid(show1 || firstResult1_, show2, show3);
    // The start window keeps the place it opened at; the results lie around it.
    CDIbView* start = startFrame_->View();
    start->OnInitialUpdate();
    if (docType_ == kDocBmpSequence) start->update();
    KeepGridInside();
    // Taken after KeepGridInside, which may have moved the start window.
    const QPoint at2 = ResultPlace(2), at3 = ResultPlace(3);
    if (show2) ShowResult(resultFrame2_, result_[1], info2, at2.x(), at2.y(), true);
    else if (resultFrame2_) resultFrame2_->close();
    if (show3) ShowResult(resultFrame3_, result_[2], info3, at3.x(), at3.y(), true);
    else if (resultFrame3_) resultFrame3_->close();
    if (show1) ShowResultOne(result_[0], info1, false);
}

void CDibDoc::DisplaySeqResults(bool show1, bool show2, bool show3, const QString& info1, const QString& info2,
                                const QString& info3) {
    if (!startFrame_) return;
    sequenceLayout_ = true;
    // Unlike DisplayResults, a result 1 not shown is closed at the end, so only the flags decide
    // the grid.
    UpdateGrid(show1, show2, show3);
    CDIbView* start = startFrame_->View();
    start->OnInitialUpdate();
    if (docType_ == kDocBmpSequence || docType_ == kDocYuv) start->update();
    KeepGridInside();
    const QPoint at2 = ResultPlace(2), at3 = ResultPlace(3);
    if (show2) ShowResult(resultFrame2_, result_[1], info2, at2.x(), at2.y(), false);
    else if (resultFrame2_) resultFrame2_->close();
    if (show3) ShowResult(resultFrame3_, result_[2], info3, at3.x(), at3.y(), false);
    else if (resultFrame3_) resultFrame3_->close();
    if (show1) ShowResultOne(result_[0], info1, true);
    else if (firstResult1_) firstResult1_->close();
}

// ---------------------------------------------------------------- sequences

namespace {

// True, after a message with the reason, when a frame file is there but
// cannot be opened (it may not be read, its folder may not be searched, the
// disk fails): the picture loader is silent then, as for a missing frame,
// and only a missing frame ends a sequence without a word.
bool SaidFrameCannotBeOpened(const std::string& path) {
    const FileHead head = ReadFileHead(path);
    if (head.opened || head.error == ENOENT || head.error == ENOTDIR) return false;
    ShowMessage(FileHeadReadFailure(path, head.error));
    return true;
}

}  // namespace

// Loads the next frame into startImage_ and returns 1, or returns 0 when there is none. The end
// resets the counter to 0, so the following call begins again with the opened file and a player
// can loop by calling on.
int CDibDoc::LoadNextSeqFrame() {
    if (!startImage_) return 0;
    std::string framePath;
    if (frameCounter == 0) {
        framePath = path_;  // frame 1 is the .seq file itself
        frameCounter = 1;
    } else {
        framePath = ostrel::platform::JoinPath(stemPath, currentFrameName + ".bmp");
    }
    if (SaidFrameCannotBeOpened(framePath) || startImage_->LoadDibFile(framePath, true) < 0) {
        currentFrameName = sequenceName + "0";
        frameCounter = 0;
        return 0;
    }
    if (startFrame_) startFrame_->View()->update();
    // The name ends with the counter's digits ("walk2"), or with "0" after
    // the end of the sequence, which is as long as "1".
    const size_t digits = std::to_string(frameCounter).size();
    // At counter 9, "walk9" loses one character, and the raised counter makes it "walk10"; the
    // next call removes two. After a restart "walk0" loses its 0 and becomes "walk2". The digits
    // must be counted before the counter is raised.
    currentFrameName.erase(currentFrameName.size() - std::min(digits, currentFrameName.size()));
    ++frameCounter;
    currentFrameName += std::to_string(frameCounter);
    return 1;
}

void CDibDoc::DisplayDecodedFrame(int, const QString& info, const QString& suffix) {
    if (docType_ != kDocMpeg && docType_ != kDocYuv) {
        ShowMessage("OnApplyMpegDecoding - Wrong display routine for document type (internal error)");
        return;
    }
    if (!startFrame_) return;
    UpdateGrid(firstResult1_, resultFrame2_, resultFrame3_);
    CDIbView* view = startFrame_->View();
    view->OnInitialUpdate();
    KeepGridInside();
    startFrame_->show();
    startFrame_->setWindowTitle(QString::fromStdString(startImage_->name) + "_" + suffix);
    view->infoText = info;
    view->update();
}

void CDibDoc::DisplayH264Frame(int displayNo, int streamNo, const char* typeText) {
    if (docType_ != kDocYuv && docType_ != kDocH264) {
        ShowMessage("OnApplyH264Decoding - Wrong display routine for document type (internal error)");
        return;
    }
    if (!startFrame_) return;
    UpdateGrid(firstResult1_, resultFrame2_, resultFrame3_);
    startFrame_->View()->OnInitialUpdate();
    KeepGridInside();
    startFrame_->show();
    char caption[512];
    const char* name = startImage_->name.c_str();
    // Stream number 7 with display number 5 and type B gives "name - Frame #5(B) --> #7"; without
    // a stream number, "name - Frame #5"; with neither, the name alone. snprintf cuts a longer
    // caption to the buffer.
    if (streamNo >= 1)
        std::snprintf(caption, sizeof caption, "%s - Frame #%d(%s) --> #%d", name, displayNo, typeText ? typeText : "",
                      streamNo);
    else if (displayNo >= 1)
        std::snprintf(caption, sizeof caption, "%s - Frame #%d", name, displayNo);
    else
        std::snprintf(caption, sizeof caption, "%s", name);
    startFrame_->setWindowTitle(QString::fromUtf8(caption));
    startFrame_->View()->update();
}

// ---------------------------------------------------------------- ExtraFrames

void CDibDoc::CreateExtraFrame(int id, const CDib* picture) {
    // Errors are thrown as std::string, not as a std::exception, so callers have to catch that
    // type.
    if (id < 1) throw std::string("Bad ID for ExtraFrame. 0 reserved for start wnd.");
    if (id < static_cast<int>(extraPictures_.size()) && extraPictures_[id])
        throw std::string("ExtraFrame with this ID already exists.");
    // Both vectors grow together, so one id is a valid index in each; the other ExtraFrame methods
    // check the bounds of extraPictures_ alone.
    if (static_cast<int>(extraPictures_.size()) <= id) {
        extraPictures_.resize(id + 1);
        extraFrames_.resize(id + 1);
    }
    extraPictures_[id] = std::make_unique<CDib>();
    if (picture) extraPictures_[id]->Copy(*picture);
    // A larger grid makes the document's windows smaller and moves them.
    const QSize grid = grid_;
    // The id is passed because its window does not exist yet. Refitting comes before
    // ExtraFramePlace, so the new window's place is computed from the start window's final size.
    UpdateGrid(firstResult1_, resultFrame2_, resultFrame3_, id);
    if (startFrame_ && grid_ != grid) RefitWindows();
    const QPoint at = ExtraFramePlace(id);
    CDibFrame* frame = NewFrame(*extraPictures_[id], at.x(), at.y());
    if (!frame) {
        extraPictures_[id].reset();
        throw std::string("Can't find view that was just created.");
    }
    frame->setWindowTitle(QString());
    frame->show();
    extraFrames_[id] = frame;
}

// The window shows a copy, so changes made to the picture from ExtraFramePicture appear only after
// this call. An id whose window or picture is gone is ignored.
void CDibDoc::UpdateExtraFrame(int id, const char* info) {
    if (id < 1 || id >= static_cast<int>(extraPictures_.size()) || !extraPictures_[id] || !extraFrames_[id]) return;
    CDibFrame* frame = extraFrames_[id];
    frame->setWindowTitle(QString::fromStdString(extraPictures_[id]->title));
    frame->View()->CopyPicture(*extraPictures_[id]);
    frame->View()->infoText = QString::fromUtf8(info ? info : "");
    frame->View()->update();
}

// The document keeps ownership; the pointer is valid until that ExtraFrame is destroyed or its
// window is closed.
CDib* CDibDoc::ExtraFramePicture(int id) const {
    return id >= 1 && id < static_cast<int>(extraPictures_.size()) ? extraPictures_[id].get() : nullptr;
}

int CDibDoc::ReleaseExtraFrame(CDibFrame* frame) {
    for (size_t n = 0; n < extraFrames_.size(); ++n) {
        if (extraFrames_[n] == frame) {
            // The window is already closing, so only the picture and the entry are dropped.
            DestroyExtraFrame(static_cast<int>(n), false);
            return 1;
        }
    }
    return 0;
}

void CDibDoc::DestroyExtraFrame(int id, bool destroyWindow) {
    if (id < 1 || id >= static_cast<int>(extraPictures_.size()) || !extraPictures_[id]) return;
    // The entry is cleared before the window is closed, so a ReleaseExtraFrame reached from the
    // close no longer finds it and the picture is released once.
    QPointer<CDibFrame> frame = extraFrames_[id];
    extraFrames_[id] = nullptr;
    if (destroyWindow && frame) frame->CloseQuietly();
    extraPictures_[id].reset();
}

void CDibDoc::DestroyAllExtraFrames() {
    for (size_t n = 0; n < extraFrames_.size(); ++n)
        if (extraFrames_[n]) DestroyExtraFrame(static_cast<int>(n), true);
    extraFrames_.clear();
    extraPictures_.clear();
}

// ---------------------------------------------------------------- the stack

bool CDibDoc::CanSubtractFromStack(const CDib& picture) const {
    // The difference is taken only between pictures of equal size, and only in a still-picture
    // document.
    return docType_ == kDocStill && stack_.IsValid() && stack_.GetWidth() == picture.GetWidth() &&
           stack_.GetHeight() == picture.GetHeight();
}

void CDibDoc::MakeStackDifference(const CDib& selected) {
    CDib difference;
    StackDifference figures;
    if (!MakeStackDifferencePicture(stack_, selected, difference, figures)) return;
    difference.title = "Difference (" + stack_.name + ")(" + selected.name + ")";
    // The start window is brought up to date first, because ShowResultOne derives the place from
    // its geometry. The difference then joins the result-1 chain as one more window.
    if (startFrame_) startFrame_->View()->OnInitialUpdate();
    ShowResultOne(difference, QString::fromStdString(figures.text), false);
}
