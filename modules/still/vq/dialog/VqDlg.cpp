/*
 * Connects the three pages of the vector quantization dialog to the coder. The pages send
 * messages, and OnAppMessage fetches the new value from the page into bits_ or probability_ or,
 * for a codebook, runs OnCodebookSet. That reads the codebook's header, adjusts the Bits page and
 * opens the other tabs and Apply only if the vectors fit the start picture. OnApply then codes
 * with the values held at that moment and puts the codebook picture back beside the result.
 */
#include "modules/still/vq/dialog/VqDlg.h"

#include <QAbstractButton>
#include <QGroupBox>

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/vq/VqApply.h"
#include "modules/still/vq/VqLayout.h"
#include "modules/still/vq/VqTexts.h"
#include "modules/still/vq/dialog/VqPages.h"
#include "platform/MessageBox.h"
#include "ui/ChannelErrorsPage.h"

namespace {
// Tab positions, fixed by the order of the AddPage calls in OnInitDialog; the Codebook page is 0
// and stays enabled so that a codebook can be chosen.
constexpr int kBitsTab = 1;
constexpr int kErrorsTab = 2;
}  // namespace

CVqDlg::CVqDlg(QWidget* parent) : CModuleDialog(parent, "Vector Quantization: ") {}

void CVqDlg::OnInitDialog() {
    codebook_ = new CVqCodebookDlg;
    bitsPage_ = new CVqBitsDlg;
    errors_ = new CChannelErrorsPage({});
    AddPage(codebook_, "Codebook");
    AddPage(bitsPage_, "Bits");
    AddPage(errors_, "Errors");
    Tabs().EnableTab(kBitsTab, false);
    Tabs().EnableTab(kErrorsTab, false);
    EnableApply(false);
}

void CVqDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgBitrate:
            bits_ = bitsPage_->bits;
            EnableApply(true);
            break;
        case kMsgErrors:
            probability_ = errors_->probability;
            EnableApply(true);
            break;
        case kMsgVqCodebook:
            OnCodebookSet();
            break;
        default:
            break;
    }
}

void CVqDlg::EnableCoding(bool enable) {
    Tabs().EnableTab(kBitsTab, enable);
    Tabs().EnableTab(kErrorsTab, enable);
    EnableApply(enable);
}

void CVqDlg::OnCodebookSet() {
    const LumImage* image = codebook_->codebook.image;
    VqHeader header;
    // Without a readable header nothing changes: the tabs, the rate and Apply stay as the previous
    // codebook left them.
    if (!image || !VqReadHeader(*image, &header)) return;

    if (const auto label = VqBitsLabel(header.width, header.height))
        bitsPage_->group->setTitle(QString::fromStdString(*label));
    // A codebook of rates 3 to 6 leaves just buttons 3 to 6 enabled and checks the default rate.
    if (const int rate = VqDefaultRate(header.minRate, header.maxRate); rate != 0) {
        for (int r = 1; r <= kVqMaxRate; ++r)
            bitsPage_->Rate(r)->setEnabled(r >= header.minRate && r <= header.maxRate);
        bitsPage_->CheckOnly(rate);
        // Both copies are set together: the page ignores a click on the rate it already holds, so
        // a stale value there would keep a real change from reaching bits_.
        bits_ = bitsPage_->bits = rate;
    } else if (header.minRate >= 1 && header.minRate <= kVqMaxRate) {
        // The range has no default rate but its minimum is usable: with minimum 5, buttons 1 to 4
        // are disabled and unchecked, and bits_ keeps its value.
        for (int r = 1; r < header.minRate; ++r) {
            bitsPage_->Rate(r)->setEnabled(false);
            bitsPage_->Rate(r)->setChecked(false);
        }
    }

    const CDib* start = m_pDoc ? m_pDoc->StartImage() : nullptr;
    // A missing document or start picture counts as a misfit. Past this test m_pDoc is known to be
    // set, which the calls below rely on.
    if (!start || !VqCodebookFits(header, start->GetWidth(), start->GetHeight())) {
        ostrel::platform::ShowMessage(kVqCodebookRefused);
        EnableCoding(false);
        return;
    }
    EnableCoding(true);
    if (!codebook_->picture.GetStorage()) {  // designed: its picture is made now
        codebook_->codebook.LumImageToDib(&codebook_->picture);
        codebook_->picture.name = kVqDesignedCodebookName;
        codebook_->picture.title = kVqDesignedCodebookTitle + start->name;
    }
    PutCodebookPicture();
    m_pDoc->DisplayResults(false, true, false, QString(), QString(), QString());
}

void CVqDlg::PutCodebookPicture() { m_pDoc->ResultImage(2).Copy(codebook_->picture); }

void CVqDlg::OnApply() {
    appliedBits_ = bits_;
    appliedProbability_ = probability_;
    const LumImage* codebook = codebook_->codebook.image;
    if (!m_pDoc || !m_pDoc->StartImage() || !codebook) return;
    // Apply stays off after a run until a page reports a change, since the same input without
    // channel errors has nothing new to show.
    EnableApply(false);
    auto run = ostrel::RunWithWaitCursor([&] {
        return VqApply(appliedBits_, appliedProbability_, *codebook, *m_pDoc->StartImage(), &m_pDoc->ResultImage(1));
    });
    if (run.Done()) {
        // The box keeps the design log and earlier runs: this run's lines are added.
        run.report = (Report() + QString::fromStdString(*run.report)).toStdString();
        // The codebook stays beside the result.
        PutCodebookPicture();
        run.Result(2).shown = true;
    }
    ostrel::ShowModuleRun(this, m_pDoc, run);
    // With a channel every run draws new errors, so Apply stays offered.
    if (run.Done() && appliedProbability_ != 0.0f) EnableApply(true);
}
