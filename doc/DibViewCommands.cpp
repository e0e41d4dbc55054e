// The commands of a picture view: image information, saving, the start
// image, the stack, and printing.
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "doc/ImageInfoDlg.h"
#include "imaging/Dib.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "ui/Dialogs.h"

// The dialog has no parent and is not modal; it deletes itself on closing, so no pointer to it is
// kept. The display size comes from the cache and is 0 by 0 while nothing has been cached. Without
// a header the depth is given as 0.
void CDIbView::OnDisplayImageInformation() {
    if (!picture_) return;
    const BitmapInfoHeader* header = picture_->GetInfoHeader();
    auto* dialog = new CImageInfoDlg(QString::fromStdString(picture_->name), picture_->GetHeight(),
                                     picture_->GetWidth(), header ? header->biBitCount : 0, cacheHeight_, cacheWidth_,
                                     infoText);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->move(200, 200);
    dialog->show();
}

void CDIbView::OnSaveImageAs() {
    if (!picture_) return;
    ostrel::ui::FileRequest request;
    request.kind = ostrel::ui::FileRequest::Save;
    request.title = "Save the Current Image As...";
    request.folder = QString::fromStdString(ostrel::Settings().userDir);
    request.fileName = QString::fromStdString(picture_->name);
    request.filter = "Bitmap Image (24 bit) (*.bmp *.BMP);;Tiff Image (*.tif *.TIF)";
    request.defaultSuffix = "bmp";
    const QString path = ostrel::ui::AskForFile(this, request);
    // An empty path means no file was chosen, so nothing is written.
    if (path.isEmpty()) return;
    picture_->SaveByFileType(path.toStdString());
}

// Leaves the result-1 windows of a still document. The frame must be non-null before the
// comparisons, since a result window that is not open could otherwise compare equal to it.
bool CDIbView::CanSetAsStartImage() const {
    const CDibFrame* frame = Frame();
    return doc_ && doc_->DocType() == kDocStill && frame && frame != doc_->StartFrame() &&
           frame != doc_->ResultFrame(2) && frame != doc_->ResultFrame(3);
}

void CDIbView::OnSetAsStartImage() {
    auto& host = ostrel::doc::DocumentHost();
    if (!picture_ || !CanSetAsStartImage() || !host.appStartImage) return;
    // The copy has to come before fileNew, which opens its document from the application's start
    // image.
    host.appStartImage->Copy(*picture_);
    if (host.fileNew) host.fileNew();
}

// Same rule as for the start image, except that the start window itself is allowed.
bool CDIbView::CanUseStack() const {
    const CDibFrame* frame = Frame();
    return doc_ && doc_->DocType() == kDocStill && frame && frame != doc_->ResultFrame(2) &&
           frame != doc_->ResultFrame(3);
}

// CanUseStack must stand first: it establishes that doc_ is not null before doc_ is used.
bool CDIbView::CanSubtract() const { return CanUseStack() && picture_ && doc_->CanSubtractFromStack(*picture_); }

void CDIbView::OnPutOnStack() {
    // The condition is tested again here, so the command does nothing when called while it is not
    // offered.
    if (picture_ && CanUseStack()) doc_->PutOnStack(*picture_);
}

void CDIbView::OnSubtractFromStack() {
    if (picture_ && CanSubtract()) doc_->MakeStackDifference(*picture_);
}

void CDIbView::OnPrint() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ostrel::ui::RunModal(dialog) == QDialog::Accepted) PrintTo(printer);
}

void CDIbView::PrintTo(QPrinter& printer) {
    QPainter painter(&printer);
    const QImage image = RenderedImage();
    const QRect page = painter.viewport();
    QSize size = image.size();
    // Grows or shrinks the image to the largest size that fits the page: 400x300 on a page of
    // 2000x3000 becomes 2000x1500, placed at the top left.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
}
