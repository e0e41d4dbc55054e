/*
 * Reads a new width and height from a shared size page and resizes the start picture with them.
 * Opening the dialog and editing the page both go through OnAppMessage, which keeps newWidth and
 * newHeight in step with the texts for Apply.
 */
#include "modules/analysis/resize/dialog/ResizeDlg.h"

#include "doc/DibDoc.h"
#include "modules/analysis/resize/ResizeApply.h"
#include "modules/analysis/watermark/dialog/WatermarkSizeDlg.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "ui/PageMessages.h"

CResizeDlg::CResizeDlg(QWidget* parent) : CModuleDialog(parent, "Resize ") {}

void CResizeDlg::OnInitDialog() {
    SetGroupTitle("Set resize parameters");
    page_ = new CWatermarkSizeDlg;
    AddPage(page_, "New size");
    // What the page shows is what Apply uses, before any edit too.
    OnAppMessage(kMsgWatermarkSize);
}

void CResizeDlg::OnAppMessage(int message) {
    if (message != kMsgWatermarkSize) return;
    // An unreadable text gives 0, which is kept here and refused only when ResizeApply checks the
    // size.
    newWidth = ReadResizeSide(page_->widthText.toStdString().c_str());
    newHeight = ReadResizeSide(page_->heightText.toStdString().c_str());
}

void CResizeDlg::OnApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const ResizeRun run = ResizeApply(*m_pDoc->StartImage(), newWidth, newHeight, &m_pDoc->ResultImage(1));
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
