/*
 * Connects the motion-estimation pages to MeApply. Pages keep their own values and announce
 * changes by message; the dialog copies them into settings_, adjusts the dependent tabs and
 * withdraws Show Again. Apply picks a frame source by document type, runs with hooks that update
 * the report and the result windows, and offers Show Again if the session holds fields. Those
 * fields outlive a single run and go when the dialog is dismissed.
 */
#include "modules/video/me/dialog/MeDlg.h"

#include <memory>

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/video/me/BmHierarchy.h"
#include "modules/video/me/dialog/MePages.h"
#include "platform/MessageBox.h"
#include "ui/KeyPoll.h"
#include "ui/PageMessages.h"

namespace {

// The document's BMP sequence, stepped through its frame counter.
class BmpSequenceSource : public MeFrameSource {
public:
    explicit BmpSequenceSource(CDibDoc& doc) : doc_(doc) {}
    bool First() override {
        // After a reset the next load is frame 1; otherwise the frame the
        // start picture holds begins the run.
        if (doc_.frameCounter == 0) return doc_.LoadNextSeqFrame() != 0;
        return true;
    }
    // The frame number is ignored: the document steps by its own counter, so frames must be asked
    // for in order, without gaps.
    bool Load(int) override { return doc_.LoadNextSeqFrame() != 0; }
    void Rewind() override {
        // A pass that ended before the last frame leaves the counter
        // running: reset it, so the next load is frame 1 in every case.
        doc_.frameCounter = 0;
        doc_.currentFrameName = doc_.sequenceName + "0";
        // Leaves frame 1 in the start picture, which the next pass copies before it loads
        // anything.
        doc_.LoadNextSeqFrame();
    }
    bool IsYuv() const override { return false; }

private:
    CDibDoc& doc_;
};

}  // namespace

CMeDlg::CMeDlg(QWidget* parent) : CModuleDialog(parent, "Motion Estimation: ") {}

void CMeDlg::OnInitDialog() {
    settings_ = MeSettings{};
    SetGroupTitle("Set Motion Estimation Parameters");
    block_ = NewMeBlockPage();
    video_ = new CMeVideoPage;
    steps_ = NewMeStepsPage(1);
    maxDisplacement_ = NewMeMaxDisplacementPage(1);
    search_ = NewMeSearchPage();
    hierarchy_ = NewMeHierarchyPage();
    AddPage(hierarchy_, "Hierarchy");
    AddPage(search_, "Search");
    AddPage(block_, "Block");
    AddPage(maxDisplacement_, "Max.Displ.");
    AddPage(steps_, "N-Step");
    AddPage(video_, "Video");
    // Full search needs a maximum displacement, not steps.
    Tabs().EnableTab(kMeTabMaxDisplacement, true);
    Tabs().EnableTab(kMeTabSteps, false);
    Tabs().EnableTab(kMeTabHierarchy, true);
}

void CMeDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgAdaptToPicture: AdaptBlockSizes(); break;
        case kMsgMeBlock: settings_.blockSize = block_->value; break;
        case kMsgMeNStep: settings_.steps = steps_->value; break;
        case kMsgMeMaxDisplacement: settings_.maxDisplacement = maxDisplacement_->value; break;
        case kMsgMeSearch: ChangeSearchMethod(); break;
        case kMsgMeHierarchy: ChangeLevels(); break;
        case kMsgMeVideo:
            settings_.frameByFrame = video_->frameByFrame;
            settings_.loops = video_->loops;
            settings_.showAgain = video_->showAgain;
            // Show Again is a replay started through Apply. The early return skips the code below,
            // which would withdraw the very choice being used; other changes on the video page do
            // go through it.
            if (settings_.showAgain) {
                ClickApply();
                return;
            }
            break;
        default: return;
    }
    if (message == kMsgAdaptToPicture) return;
    // A changed setting makes the stored fields stale.
    EnableApply(true);
    // Only the choice to replay goes; the fields themselves stay in the session until the next
    // estimating pass or reject releases them.
    video_->EnableShowAgain(false);
}

// Takes away the block sizes that do not divide both sides, largest first. For 360 x 288 only 16
// goes and the selection stays; for 180 x 140 both 16 and 8 go and 4 is selected. Choices are only
// disabled here, not enabled again.
void CMeDlg::AdaptBlockSizes() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const int w = m_pDoc->StartImage()->GetWidth(), h = m_pDoc->StartImage()->GetHeight();
    if (w % 16 == 0 && h % 16 == 0) return;
    block_->EnableChoice(16, false);
    if (w % 8 == 0 && h % 8 == 0) return;
    block_->EnableChoice(8, false);
    block_->Select(4);
    settings_.blockSize = 4;
    if (w % 4 == 0 && h % 4 == 0) return;
    block_->EnableChoice(4, false);
    block_->Select(2);
    settings_.blockSize = 2;
}

void CMeDlg::ChangeSearchMethod() {
    settings_.searchMethod = search_->value;
    if (settings_.searchMethod == kBmNStepSearch) {
        Tabs().EnableTab(kMeTabMaxDisplacement, false);
        Tabs().EnableTab(kMeTabSteps, true);
        // Setting and page are put on the same default together, so the page shows the value the
        // run will use.
        settings_.steps = MeDefaultSteps(settings_.levels);
        steps_->Select(settings_.steps);
    } else {
        Tabs().EnableTab(kMeTabMaxDisplacement, true);
        Tabs().EnableTab(kMeTabSteps, false);
        settings_.maxDisplacement = MeDefaultMaxDisplacement(settings_.levels);
        maxDisplacement_->Select(settings_.maxDisplacement);
    }
}

void CMeDlg::ChangeLevels() {
    settings_.levels = hierarchy_->value;
    // The pages of the other level count go; the tabs keep their enabling.
    CMeChoicePage* oldMax = maxDisplacement_;
    // The old pages are remembered because the members are overwritten before the tabs are
    // replaced. Their deletion waits for the event loop, when the tabs no longer use them.
    CMeChoicePage* oldSteps = steps_;
    maxDisplacement_ = NewMeMaxDisplacementPage(settings_.levels);
    steps_ = NewMeStepsPage(settings_.levels);
    Tabs().ReplaceTab(kMeTabMaxDisplacement, maxDisplacement_, "Max.Displ.", kMeTabMaxDisplacement);
    Tabs().ReplaceTab(kMeTabSteps, steps_, "N-Step", kMeTabSteps);
    oldMax->deleteLater();
    oldSteps->deleteLater();
    // Old values may have no row for the new level count: a displacement of 15 fits one level but
    // appears in neither hierarchical set.
    settings_.maxDisplacement = MeDefaultMaxDisplacement(settings_.levels);
    settings_.steps = MeDefaultSteps(settings_.levels);
}

void CMeDlg::OnApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    CDibDoc& doc = *m_pDoc;
    std::unique_ptr<MeFrameSource> source;
    if (doc.DocType() == kDocBmpSequence) {
        source = std::make_unique<BmpSequenceSource>(doc);
    } else if (doc.DocType() == kDocYuv) {
        source = std::make_unique<MeYuvSource>(*doc.StartImage());
    } else {
        ostrel::platform::ShowMessage("OnMeApply()-Internal programming error, only YUV or BMP allowed");
        return;
    }
    const auto run = ostrel::RunWithWaitCursor([&] {
        // Declared before the hooks, which hold a reference to it, and alive for the whole run.
        ostrel::ui::CKeyPoll keys;
        MeHooks hooks;
        hooks.showReport = [this](const std::string& report) { ShowReport(QString::fromStdString(report)); };
        hooks.display = [&doc](const std::string& prediction, const std::string& difference, const std::string& mc) {
            doc.DisplaySeqResults(true, true, true, QString::fromStdString(prediction),
                                  QString::fromStdString(difference), QString::fromStdString(mc));
        };
        hooks.keyPressed = [&keys] { return keys.TakeKeyPress(); };
        // The order is fixed by MeApply: prediction, frame difference, motion-compensated
        // difference. The display hook passes its texts in the same order.
        CDib* results[3] = {&doc.ResultImage(1), &doc.ResultImage(2), &doc.ResultImage(3)};
        return MeApply(&session_, settings_, *doc.StartImage(), results, *source, hooks);
    });
    ostrel::ShowModuleRun(this, m_pDoc, run);
    // A sequence of a single frame leaves no fields, so there is nothing to show again.
    video_->EnableShowAgain(session_.StoredCount() > 0);
    EnableApply(true);
    // Show Again holds for one run. Both copies are cleared, since the page's value is copied into
    // settings_ with the next video message and would turn a later Apply into a replay.
    settings_.showAgain = 0;
    video_->showAgain = 0;
}

void CMeDlg::reject() {
    session_.ReleaseFields();
    video_->EnableShowAgain(false);
    CModuleDialog::reject();
}
