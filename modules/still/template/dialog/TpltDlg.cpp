/*
 * Runs the template module's dialog, where two yes/no pages set two flags and Apply hands them
 * with the start picture to TpltApply. A page's message number tells which page to read back, so
 * the flags follow the pages before Apply runs.
 */
#include "modules/still/template/dialog/TpltDlg.h"

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/template/TpltApply.h"
#include "ui/PageMessages.h"

namespace {
// Yes first, no second; "no" is checked when the page opens.
CtpltChoicePage* NewChoicePage(const char* title, const char* yes, const char* no, int message) {
    auto* page = new CtpltChoicePage({title, {{yes, true}, {no, false}}, false, message});
    page->Finish();
    return page;
}
}  // namespace

CtpltDlg::CtpltDlg(QWidget* parent) : CModuleDialog(parent, "TEMPLATE: ") {}

void CtpltDlg::OnInitDialog() {
    // Both flags must start at false to agree with pages that open on "no".
    invert = false;
    mirror = false;
    invertPage_ = NewChoicePage("Set Inverting", "Invert Me", "Do Not Invert", kMsgTemplateInvert);
    mirrorPage_ = NewChoicePage("Set Mirroring", "Mirror Me", "Do Not Mirror", kMsgTemplateMirror);
    AddPage(invertPage_, "Invert");
    AddPage(mirrorPage_, "Mirror");
}

void CtpltDlg::OnAppMessage(int message) {
    if (message == kMsgTemplateInvert) invert = invertPage_->value;
    if (message == kMsgTemplateMirror) mirror = mirrorPage_->value;
}

void CtpltDlg::OnApply() {
    // Without a document or a start picture, Apply ends silently.
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const auto run = TpltApply(*m_pDoc->StartImage(), invert, mirror, &m_pDoc->ResultImage(1));
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
