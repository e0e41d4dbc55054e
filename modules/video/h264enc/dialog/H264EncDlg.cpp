/*
 * Builds the encoder's pages for the open document and turns what the user sets on them into the
 * record an encoder run reads. A page reports a change by a message, and OnAppMessage copies that
 * page's values into params_. Limits flow the other way: the range callbacks given to the spin
 * pages read totalFrames_, macroblocks_, bLimit_ and params_ when they are called, so a change on
 * one page moves the limits of another. Apply stays disabled until the Save page has delivered a
 * file; it then passes params_ to H264EncApply with hooks for the document, the report and the
 * keyboard.
 */
#include "modules/video/h264enc/dialog/H264EncDlg.h"

#include <QPushButton>

#include "doc/DibDoc.h"
#include "imaging/YUVReader.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/video/h264/dialog/H264CodecFiles.h"
#include "modules/video/h264/dialog/H264ConfigDlg.h"
#include "modules/video/h264enc/dialog/H264EncPages.h"
#include "ui/Dialogs.h"
#include "ui/KeyPoll.h"
#include "ui/PageMessages.h"

using namespace ostrel::h264enc;

CH264EncDlg::CH264EncDlg(QWidget* parent) : CModuleDialog(parent, "H.264 Encoder :") {}

void CH264EncDlg::OnInitDialog() {
    params_ = ostrel::h264::H264EncoderParams{};
    SetGroupTitle("Set Encoder Parameters");
    if (m_pDoc && m_pDoc->StartImage()) {
        const CDib& start = *m_pDoc->StartImage();
        CYUVReader reader;
        // When the header cannot be read, the size and the frame count keep the values they had,
        // and the limits below follow from those.
        if (reader.ReadYUVHeader(start.path) == 0) {
            params_.sourceWidth = reader.cols;
            params_.sourceHeight = reader.rows;
            totalFrames_ = reader.frames;
        }
        params_.inputFile = start.path;
    }
    // The record holds the sequence's total here, not the coded count: H264EncApply derives that
    // count from the total and the skip, and puts the total back before it returns.
    params_.framesToBeEncoded = totalFrames_;
    // Whole 16x16 macroblocks: 176x144 gives 11 * 9 = 99, and a width of 180 still counts as 11
    // across.
    macroblocks_ = (params_.sourceWidth / 16) * (params_.sourceHeight / 16);
    bLimit_ = params_.frameSkip;

    save_ = new CH264EncSaveDlg;
    if (m_pDoc && m_pDoc->StartImage()) save_->startName = m_pDoc->StartImage()->name;
    // These initial values show on the page but reach params_ only with the page's message, so
    // they have to agree with the record's defaults.
    intraFrame_ = new CH264EncSpinPage(
        {{"I Frames", "Set Period of I-Frames (0=only first)", 0},
         {"QP First", "Set QP for First frame (intra)", 28},
         {"QP Remain", "Set QP for Remaining frames", 28}},
        {0, 10},
        [this](int c) {
            // The period may reach the last coded frame: 100 frames with a skip of 1 give 99 / 2 +
            // 1 = 50 coded frames, hence 0 to 49.
            return c == 0 ? std::pair{0, FramesToEncode(totalFrames_, params_.frameSkip) - 1} : std::pair{0, 51};
        },
        kMsgH264EncIntraFrame);
    intraCont_ = new CH264EncChecksPage("Additional Parameters.",
                                        {"Use hadamard trans. in DC trans.", "Use Inter pixels for prediction"},
                                        kMsgH264EncIntraFrameCont);
    interFrame_ = new CH264EncSpinPage(
        {{"Reference", "Set Num. of Prev. Frames Used", 1},
         {"Skip", "Set Frames to be skipped in input", 1},
         {"Intra MB", "Set Forced intra MBs per picture", 0}},
        {1, 5},
        [this](int c) {
            // The largest skip leaves one coded frame: with 100 frames a skip of 99 gives 99 / 100
            // + 1 = 1. The max keeps the range valid when the frame count is 0.
            return c == 0 ? std::pair{1, 5} : c == 1 ? std::pair{0, std::max(0, totalFrames_ - 1)} : std::pair{0, macroblocks_};
        },
        kMsgH264EncInterFrame);
    search_ = new CValuePage<int>({"Set Maximum Search Range",
                                   {{"1", 1}, {"4", 4}, {"8", 8}, {"12", 12}, {"16", 16},
                                    {"20", 20}, {"25", 25}, {"30", 30}, {"35", 35}, {"39", 39}},
                                   16, kMsgH264EncSearchRange, 44, 5});
    search_->Finish();
    modes_ = new CH264EncChecksPage("Inter block search modes", {"16x16", "16x8", "8x16", "8x8", "8x4", "4x8", "4x4"},
                                    kMsgH264EncSearchModes);
    // The B frame maximum is read from bLimit_ at each call, so it follows the skip without this
    // page being told.
    bframes_ = new CH264EncSpinPage(
        {{"B Frames", "Number of B Frames", 1}, {"QP", "Set QP for B frames", 30}, {"Direct Mode", "Set Direct Mode Type", 0}},
        {0, 1}, [this](int c) { return c == 0 ? std::pair{0, bLimit_} : std::pair{0, 51}; }, kMsgH264EncBframes, true);
    entropy_ = new CValuePage<int>({"Set Entropy Coding Method", {{"UVLC", 0}, {"CABAC", 1}}, 1, kMsgH264EncEntropy});
    entropy_->Finish();
    // The pages are added in the order of the Page enum, because the tabs are enabled and disabled
    // by those numbers.
    AddPage(save_, "Save...");
    AddPage(intraFrame_, "IntraFrame...");
    AddPage(intraCont_, "IntraFrameCont...");
    AddPage(interFrame_, "InterFrame...");
    AddPage(search_, "InterSearch...");
    AddPage(modes_, "InterSearchModes...");
    AddPage(bframes_, "Bframes...");
    AddPage(entropy_, "EntropyCoding...");
    QPushButton* cfg = AddButton("Codec Cfg");
    connect(cfg, &QPushButton::clicked, this, [this] {
        ostrel::h264::CH264ConfigDlg config(this);
        ostrel::ui::RunModal(config);
    });
    // Nothing but the Save page until the stream's file is chosen.
    EnableApply(false);
    for (int t = kIntraFrame; t <= kEntropy; ++t) Tabs().EnableTab(t, false);
}

void CH264EncDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgH264Save:
            params_.outputFile = save_->path;
            outputName_ = save_->fileName;
            EnableApply(true);
            for (int t = kIntraFrame; t <= kEntropy; ++t) Tabs().EnableTab(t, true);
            break;
        case kMsgH264EncSearchModes:
            // Box i sets entry i, so the label order in OnInitDialog, 16x16 at 0 to 4x4 at 6,
            // decides which entry a box controls.
            for (int i = 0; i < 7; ++i) params_.interSearch[i] = modes_->Checked(i) ? 1 : 0;
            break;
        case kMsgH264EncSearchRange: params_.searchRange = search_->value; break;
        case kMsgH264EncBframes:
            params_.directModeType = bframes_->directModeType;
            params_.qpBPicture = bframes_->values[1];
            params_.numberBFrames = bframes_->values[0];
            break;
        case kMsgH264EncEntropy: params_.symbolMode = entropy_->value; break;
        case kMsgH264EncIntraFrame:
            params_.qpRemainingFrame = intraFrame_->values[2];
            params_.qpFirstFrame = intraFrame_->values[1];
            params_.intraPeriod = intraFrame_->values[0];
            break;
        case kMsgH264EncIntraFrameCont:
            params_.useHadamard = intraCont_->Checked(0) ? 1 : 0;
            // The flag is the reverse of the box: ticking the use of inter pixels turns
            // constrained intra prediction off.
            params_.useConstrainedIntraPred = intraCont_->Checked(1) ? 0 : 1;
            break;
        // A new skip can push the B frame count and the intra period over their limits. With 100
        // frames, a skip of 4 leaves 99 / 5 + 1 = 20 coded frames, so a period of 49 becomes 19.
        case kMsgH264EncInterFrame: {
            const int skip = interFrame_->values[1];
            bLimit_ = skip;
            params_.framesToBeEncoded = totalFrames_;
            const InterFrameChange change =
                ApplyInterFrame(params_, totalFrames_, interFrame_->values[2], skip, interFrame_->values[0]);
            // ApplyInterFrame has already put the cut values into params_. SetValue brings the
            // other pages into line without sending their messages.
            if (change.bFramesCut) bframes_->SetValue(0, params_.numberBFrames);
            if (change.intraPeriodCut) intraFrame_->SetValue(0, params_.intraPeriod);
            break;
        }
        default: break;
    }
}

void CH264EncDlg::OnApplyH264Encoding() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    CDibDoc& doc = *m_pDoc;
    // The hooks refer to this local and to the document, which must outlive the run; the run is
    // over before this method returns.
    ostrel::ui::CKeyPoll keys;
    H264EncHooks hooks;
    hooks.codecPath = [this](ostrel::h264::Codec c, ostrel::h264::CodecFileKind k) {
        return ostrel::h264::AskCodecPath(this, c, k);
    };
    hooks.showFrame = [&doc](int display, int stream, const std::string& type) {
        // H264EncApply passes an empty type to reset the window, which the document takes as a
        // null pointer.
        doc.DisplayH264Frame(display, stream, type.empty() ? nullptr : type.c_str());
    };
    hooks.showReport = [this](const std::string& report) { ShowReport(QString::fromStdString(report)); };
    hooks.keyPressed = [&keys] { return keys.TakeKeyPress(); };
    // The run changes framesToBeEncoded and inputFile in params_ and restores both before it
    // returns, so the next Apply starts from the same record.
    lastRun_ = ostrel::RunWithWaitCursor([&] { return H264EncApply(*doc.StartImage(), params_, outputName_, hooks); });
    ostrel::ShowModuleRun(this, nullptr, lastRun_);
}
