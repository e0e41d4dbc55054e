/*
 * Collects the pages' values in pending_ and runs the coder from applied_. A page message copies
 * that page's fields and enables Apply; applying takes over the pending set and codes the
 * document's start image into result window 1.
 */
#include "modules/still/pcm/dialog/PcmDlg.h"

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/pcm/PcmApply.h"
#include "modules/still/pcm/dialog/PcmPages.h"
#include "ui/ChannelErrorsPage.h"

CPcmDlg::CPcmDlg(QWidget* parent) : CModuleDialog(parent, "PCM: ") {}

void CPcmDlg::OnInitDialog() {
    // Zero bits is outside the valid 1 .. 7, so this marks that nothing has been applied yet.
    applied_ = PcmSettings{0, 0.0f, 0.0f, 0};
    pending_ = PcmSettings{1, 0.0f, 0.0f, 0};
    errors_ = new CChannelErrorsPage({});
    bitrate_ = new CPcmBitrateDlg;
    dithering_ = new CPcmDitheringDlg;
    AddPage(bitrate_, "Bitrate");
    AddPage(dithering_, "Dithering");
    AddPage(errors_, "Errors");
}

void CPcmDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgBitrate:
            pending_.bits = bitrate_->bits;
            break;
        case kMsgPcmDithering:
            pending_.ditherStep = dithering_->ditherStep;
            pending_.subtractDither = dithering_->subtract;
            break;
        case kMsgErrors:
            pending_.errorProbability = errors_->probability;
            break;
        default:
            // Unknown messages leave the Apply button as it is.
            return;
    }
    EnableApply(true);
}

void CPcmDlg::OnApply() {
    // Copied before the document is checked, so applied_ changes even when there is no start image
    // to code.
    applied_ = pending_;
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const auto run = ostrel::RunWithWaitCursor(
        [&] { return PcmApply(applied_, *m_pDoc->StartImage(), &m_pDoc->ResultImage(1)); });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
