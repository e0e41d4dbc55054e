/*
 * Collects the page choices in the pending settings and hands a copy of them to the DPCM chain on
 * Apply. A page stores its value first and then sends a message, and the handler here reads that
 * value back. The run's outcome goes to ShowModuleRun for display.
 */
#include "modules/still/dpcm/dialog/DpcmDlg.h"

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/dpcm/DpcmApply.h"
#include "modules/still/dpcm/dialog/DpcmPages.h"
#include "platform/Settings.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/PageMessages.h"

CDpcmDlg::CDpcmDlg(QWidget* parent) : CModuleDialog(parent, "DPCM: ") {}

void CDpcmDlg::OnInitDialog() {
    pending_ = DpcmSettings{3, 2, 4, 0.0f};
    // No page can choose these zeros, so they mark that nothing has been applied yet.
    applied_ = DpcmSettings{0, 0, 0, 0.0f};
    errors_ = new CChannelErrorsPage({});
    levels_ = new CDpcmLevelsDlg;
    bitrate_ = new CDpcmBitrateDlg;
    model_ = new CDpcmModelDlg;
    AddPage(model_, "Model");
    AddPage(bitrate_, "Bitrate");
    AddPage(levels_, "Levels");
    AddPage(errors_, "Errors");
}

void CDpcmDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgPredictionModel:
            pending_.model = model_->model;
            break;
        case kMsgBitrate:
            pending_.bits = bitrate_->bits;
            // FollowBits must come before the level count, because going to b = 1 changes the
            // page's choice. Otherwise the choice is kept: the first button gives 7 at b = 3 and
            // 15 at b = 4.
            levels_->FollowBits(pending_.bits);
            pending_.levels = DpcmLevelCount(pending_.bits, levels_->choice);
            break;
        case kMsgLevels:
            pending_.levels = DpcmLevelCount(pending_.bits, levels_->choice);
            break;
        case kMsgErrors:
            pending_.errorProbability = errors_->probability;
            break;
        default:
            return;
    }
    EnableApply(true);
}

void CDpcmDlg::OnApply() {
    // The settings count as applied even when there is no start picture and the run is skipped.
    applied_ = pending_;
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const auto run = ostrel::RunWithWaitCursor([&] {
        return DpcmApply(applied_, *m_pDoc->StartImage(), ostrel::Settings().tableDir, &m_pDoc->ResultImage(1),
                         &m_pDoc->ResultImage(2));
    });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
