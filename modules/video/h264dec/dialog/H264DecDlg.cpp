/*
 * Gathers the choices made on seven pages into one options record and runs the decoder with it. A
 * page stores its state in public fields and then sends a message; OnAppMessage copies those
 * fields into options_, so a run depends on options_ and not on the widgets. For a run,
 * PrepareViews opens the picture windows and records their ids in viewMap_, and the showFrame hook
 * refreshes the windows through that same map. Frames and map are cleared together, both before a
 * new set is opened and on Cancel.
 */
#include "modules/video/h264dec/dialog/H264DecDlg.h"

#include <QPushButton>

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/video/h264/dialog/H264CodecFiles.h"
#include "modules/video/h264/dialog/H264ConfigDlg.h"
#include "modules/video/h264dec/dialog/H264DecPages.h"
#include "platform/MessageBox.h"
#include "ui/Dialogs.h"
#include "ui/KeyPoll.h"
#include "ui/PageMessages.h"

using namespace ostrel::h264dec;

CH264DecDlg::CH264DecDlg(QWidget* parent) : CModuleDialog(parent, "H.264 Decoder :") {}

void CH264DecDlg::OnInitDialog() {
    // Pages report only when clicked, so these defaults hold until then and have to agree with
    // what the pages show at the start.
    options_ = H264DecOptions{};
    SetGroupTitle("Set Decoder Parameters");
    using S = CH264DecChoicePage::Setup;
    // Entries follow enum Page, because the loop below uses one index for the setup, the tab title
    // and pages_. The two flags before the message are checkStarts and overlays.
    const S setups[kIo] = {
        {"Decoding Frame Step :", "Frame By Frame", "All Frames At Once", nullptr, false, false, kMsgH264DecStep},
        {"Show Input Steam :", "Input Steam Shown", "Input Stream Not Shown", nullptr, false, false,
         kMsgH264DecInputStream},
        {"Motion Vectors :", "Shown", "Not Shown", "Picture in the background", false, false,
         kMsgH264DecMotionVectors},
        {"Intra Prediction :", "Shown", "Not Shown", "Colored", true, false, kMsgH264DecIntraPrediction},
        {"Block Division :", "Shown", "Not Shown", "Picture in the background", false, false,
         kMsgH264DecBlockDivision},
        {"MB Bits Usage :", "Shown", "Not Shown", nullptr, false, true, kMsgH264DecMbBits},
    };
    const char* tabs[kPageCount] = {"Decoder Step...",     "Input Stream...",  "Motion Vectors...", "Intra Prediction...",
                                    "Block Division...",   "MB Bits Usage...", "I/O..."};
    for (int p = 0; p < kIo; ++p) {
        pages_[p] = new CH264DecChoicePage(setups[p]);
        AddPage(pages_[p], tabs[p]);
    }
    // The I/O page has its own pointer: pages_ holds kIo entries, so index kIo would lie past its
    // end.
    io_ = new CH264DecIoDlg;
    AddPage(io_, tabs[kIo]);
    codecCfg_ = AddButton("Codec Cfg");
    connect(codecCfg_, &QPushButton::clicked, this, [this] {
        ostrel::h264::CH264ConfigDlg config(this);
        ostrel::ui::RunModal(config);
    });
}

void CH264DecDlg::OnAppMessage(int message) {
    // Valid only for pages before kIo.
    auto page = [this](Page p) { return pages_[p]; };
    switch (message) {
        case kMsgAdaptToPicture:
            // The document is known from here on. "Out YUV..." proposes a
            // name after the stream, so two streams' decodes do not default
            // to one file.
            if (m_pDoc && m_pDoc->StartImage()) io_->startName = m_pDoc->StartImage()->name;
            break;
        case kMsgH264DecStep: options_.frameByFrame = page(kStep)->on; break;
        case kMsgH264DecInputStream: options_.streamShown = page(kInputStream)->on; break;
        case kMsgH264DecMotionVectors:
            options_.vectorsShown = page(kMotionVectors)->on;
            options_.vectorsOverPicture = page(kMotionVectors)->checked;
            break;
        case kMsgH264DecIntraPrediction:
            options_.intraShown = page(kIntraPrediction)->on;
            options_.intraColoured = page(kIntraPrediction)->checked;
            break;
        case kMsgH264DecBlockDivision:
            options_.divisionShown = page(kBlockDivision)->on;
            options_.divisionOverPicture = page(kBlockDivision)->checked;
            break;
        case kMsgH264DecMbBits:
            options_.bitsShown = page(kMbBits)->on;
            // The radio index is cast directly, so BitsOverlay has to keep the order of the
            // buttons: "MV" arrives as 2.
            options_.bitsOverlay = static_cast<BitsOverlay>(page(kMbBits)->overlay);
            break;
        // Both buttons of the I/O page send this message. When only a reference was picked,
        // outputPath is still empty and the test leaves the save settings untouched.
        case kMsgH264Save:
            // Once a file is chosen the decoded sequence is saved on every run.
            if (!io_->outputPath.empty()) {
                options_.outputPath = io_->outputPath;
                options_.outputName = io_->outputName;
                options_.save = true;
            }
            options_.referencePath = io_->referencePath;
            break;
        default: break;
    }
}

CDib* CH264DecDlg::FindView(int kind) const {
    const auto it = viewMap_.find(kind);
    return it != viewMap_.end() && m_pDoc ? m_pDoc->ExtraFramePicture(it->second) : nullptr;
}

// Needs a document with a start picture, which the caller checks. Ids count from 1 in opening
// order and so depend on the options: with only stream and bits shown, the stream gets 1, the bits
// 2 and the legend 3.
ViewPictures CH264DecDlg::PrepareViews() {
    // The old frames go first because numbering restarts at 1 and would otherwise meet ids still
    // in use.
    m_pDoc->DestroyAllExtraFrames();
    viewMap_.clear();
    const H264DecOptions& o = options_;
    int id = 0;
    auto open = [&](int kind, const CDib* picture) {
        m_pDoc->CreateExtraFrame(++id, picture);
        viewMap_[kind] = id;
    };
    const CDib* start = m_pDoc->StartImage();
    if (!o.referencePath.empty()) open(kViewReference, start);
    if (o.streamShown) open(kViewStream, start);
    // Vectors and intra modes share one view, so either option opens it.
    if (o.vectorsShown || o.intraShown) open(kViewVectors, start);
    if (o.divisionShown) open(kViewDivision, start);
    if (o.bitsShown) open(kViewBits, start);
    // Intra prediction alone brings up no legend.
    if (o.divisionShown || o.vectorsShown || o.bitsShown) {
        CDib legend;
        BuildLegend(&legend, o);
        legend.name = "H264_" + start->name + "_LEGEND";
        legend.title = "Legend";
        open(kViewLegend, &legend);
        // id still belongs to the legend, the last frame opened. It is refreshed here because
        // showFrame does not include it in its list.
        m_pDoc->UpdateExtraFrame(id, "Legend");
    }
    // Views that were not opened come back as null, which ViewPictures takes as not shown.
    ViewPictures v;
    v.stream = FindView(kViewStream);
    v.vectors = FindView(kViewVectors);
    v.division = FindView(kViewDivision);
    v.bits = FindView(kViewBits);
    v.reference = FindView(kViewReference);
    return v;
}

void CH264DecDlg::OnApplyH264Decoding() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    CDibDoc& doc = *m_pDoc;
    // Lives in this function, as the keyPressed hook refers to it throughout the run.
    ostrel::ui::CKeyPoll keys;
    H264DecHooks hooks;
    hooks.codecPath = [this](ostrel::h264::Codec c, ostrel::h264::CodecFileKind k) {
        return ostrel::h264::AskCodecPath(this, c, k);
    };
    hooks.prepareViews = [this] { return PrepareViews(); };
    hooks.showFrame = [this, &doc](int display, int stream, const std::string& type) {
        doc.DisplayH264Frame(display, stream, type.c_str());
        // Bits, vectors, division, stream, reference.
        for (int kind : {kViewBits, kViewVectors, kViewDivision, kViewStream, kViewReference}) {
            const auto it = viewMap_.find(kind);
            if (it != viewMap_.end()) doc.UpdateExtraFrame(it->second, "");
        }
    };
    hooks.showReport = [this](const std::string& report) { ShowReport(QString::fromStdString(report)); };
    hooks.keyPressed = [&keys] { return keys.TakeKeyPress(); };
    try {
        // If a text is thrown, the assignment does not happen: lastRun_ keeps the previous run's
        // result, and the result display below is skipped.
        lastRun_ = ostrel::RunWithWaitCursor([&] { return H264DecApply(*doc.StartImage(), options_, hooks); });
    } catch (const std::string& text) {  // the document's ExtraFrame texts
        ostrel::platform::ShowMessage(text);
        return;
    }
    ostrel::ShowModuleRun(this, nullptr, lastRun_);
}

void CH264DecDlg::reject() {
    // The map is emptied along with the frames so that FindView cannot look up an id that is gone.
    if (m_pDoc) m_pDoc->DestroyAllExtraFrames();
    viewMap_.clear();
    CModuleDialog::reject();
}
