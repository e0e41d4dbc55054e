#pragma once
// CDibFrame: the MDI child window of one picture. Result-1 windows form a
// chain (each knows the next and the one before); closing the start window
// closes its whole document; activating it brings the document's result
// windows and module dialogs forward.
#include <QMdiSubWindow>
#include <QPointer>

class CDIbView;
class CDibDoc;

class CDibFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CDibFrame(CDibDoc* doc, QWidget* parent = nullptr);
    ~CDibFrame() override;

    CDIbView* View() const { return view_; }
    CDibDoc* Document() const { return doc_; }

    QPointer<CDibFrame> next;      // following window of the result-1 chain
    QPointer<CDibFrame> previous;  // preceding one (null for the first)

    // Frame size for a view size, with this frame's borders and caption.
    QSize FrameSizeFor(QSize viewSize) const;
    // The narrowest the window may be: its caption's first word, its close
    // button and frame. A smaller picture stays at its size in the corner.
    int CaptionMinimumWidth() const;
    // Closes without asking the document (the document is closing it).
    void CloseQuietly();

protected:
    // Over the caption, the tool tip is the full title (the caption may cut it).
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CDibDoc* doc_;
    CDIbView* view_;
    bool quiet_ = false;
    bool adjusting_ = false;
};
