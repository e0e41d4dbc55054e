#pragma once
// CDIbView: shows one picture in its frame. Still pictures are drawn
// scaled to the window through a cached bilinear reduction (never smaller
// than the picture or half the work area, aspect kept); sequence and
// stream pictures pixel for pixel, or scaled down (in colour, aspect kept)
// when their window would not fit its share of the free workspace. It
// carries the picture's information text. The start view shows the document's start picture; every other
// view owns a copy of what it shows.
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

class CDib;
class CDibDoc;
class CDibFrame;
class QPrinter;

class CDIbView : public QWidget {
    Q_OBJECT
public:
    CDIbView(CDibDoc* doc, QWidget* parent = nullptr);
    ~CDIbView() override;

    // The start view shows the document's own picture.
    void ShowStartPicture(CDib* picture);
    // Any other view shows its own copy.
    void CopyPicture(const CDib& picture);
    CDib* Picture() const { return picture_; }
    CDibDoc* Document() const { return doc_; }
    CDibFrame* Frame() const;

    // Sizes and places the frame for the picture (and shows a still one),
    // from the workspace as it is now.
    void OnInitialUpdate();
    void DropCache();
    // The size the picture is drawn at.
    QSize DisplaySize() const { return displaySize_; }
    // A sequence or stream window resized to a client size: the picture is
    // drawn at the largest size inside it that keeps its ratio, never
    // larger than the picture. Returns that size.
    QSize FitVideoDisplay(QSize client);

    QString infoText;
    int posX = 0;  // where OnInitialUpdate places the frame
    int posY = 0;
    int maxDisplayWidth = 0;
    int maxDisplayHeight = 0;
    int CachedWidth() const { return cacheWidth_; }
    int CachedHeight() const { return cacheHeight_; }

    // The view's commands.
    void OnDisplayImageInformation();
    void OnSaveImageAs();
    void OnSetAsStartImage();
    void OnPutOnStack();
    void OnSubtractFromStack();
    void OnPrint();
    // Draws the picture on one page of the printer, as on the screen.
    void PrintTo(QPrinter& printer);
    // Whether Set as Start Image, Put on Stack and Subtract are offered.
    bool CanSetAsStartImage() const;
    bool CanUseStack() const;
    bool CanSubtract() const;

    QSize sizeHint() const override;
    // The picture as drawn now, for printing and tests.
    QImage RenderedImage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool IsStill() const;
    void RebuildCache(int cw, int ch);

    CDibDoc* doc_;
    CDib* picture_ = nullptr;
    std::unique_ptr<CDib> owned_;
    QImage cache_;
    int cacheWidth_ = 0;
    int cacheHeight_ = 0;
    QSize displaySize_;
};
