// CSegmentDlg inside a document on the offscreen platform: the report and
// window after opening and Apply, the enabling rules of the pages, the
// watershed's windows and report lines, and manual markers placed by
// clicks into result window 2 (through the document's click handler).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "modules/analysis/segmentation/dialog/SegmentDlg.h"
#include "modules/analysis/segmentation/dialog/SegmentPages.h"
#include "modules/analysis/segmentation/dialog/SegmentationRegistration.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/ChoiceStates.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/ChoiceGroup.h"

using namespace ostrel::test;

namespace {

std::string Box(QCheckBox* box) { return std::string(box->isChecked() ? "on" : "off") + (box->isEnabled() ? "" : "-"); }

// The grey value of a picture's pixel (first byte of a 24-bit pixel).
int Grey(const CDib& picture, int row, int column) { return picture.GetPixelColor(row, column).blue; }

class SegmentDialog : public ::testing::Test {
protected:
    void SetUp() override { RegisterSegmentationModule(); }
    void TearDown() override {
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::Segmentation, nullptr);
        ostrel::doc::SetMarkerClickHandler(nullptr);
    }

    // A 32 x 24 picture (rows need no padding): 10 on the left half, 200
    // on the right, as an 8-bit palette picture.
    CSegmentDlg* Launch() {
        BmpSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.bitCount = 8;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) spec.pixels.push_back(x < kWidth / 2 ? 10 : 200);
        const std::string path = dir_.File("pic.bmp");
        WriteBytes(path, MakeBmp(spec));
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        doc_->LaunchModule(ModuleSlot::Segmentation);
        return qobject_cast<CSegmentDlg*>(doc_->ModuleDialog(ModuleSlot::Segmentation));
    }

    // The titles of the result-1 windows, oldest first.
    std::vector<std::string> ResultOneTitles() const {
        std::vector<std::string> titles;
        for (CDibFrame* f = doc_->ResultFrame(1); f; f = f->next) titles.push_back(f->windowTitle().toStdString());
        return titles;
    }
    CDibFrame* NewestResultOne() const {
        CDibFrame* f = doc_->ResultFrame(1);
        while (f && f->next) f = f->next;
        return f;
    }
    void Click(int x, int y, int viewWidth = kWidth, int viewHeight = kHeight) {
        ostrel::doc::MarkerClick()(doc_, x, y, viewWidth, viewHeight);
    }
    // Marker pixels of the map as "row,column" of the block's corners and count.
    int MarkerCount(CSegmentDlg* dlg) const {
        int n = 0;
        for (int v : dlg->Markers().MarkerMap()) n += v == 0;
        return n;
    }

    static constexpr int kWidth = 32, kHeight = 24;
    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
};

TEST_F(SegmentDialog, ApplyRightAfterOpeningErodesWithTheFiveByFiveElement) {
    ostrel::platform::MessageRecorder messages;
    CSegmentDlg* dlg = Launch();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Morphlogical Segmentation: pic");
    QStringList tabs;
    for (int i = 0; i < dlg->Tabs().GetItemCount(); ++i) tabs << dlg->Tabs().TabBar()->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Action", "Markers", "Output"}));
    EXPECT_EQ(dlg->titlePrefix, "Segmentation (pic): ");

    dlg->ClickApply();
    const QString report = "Start Image: pic\r\nAction: Erosion\r\nStructuring Element: 5x5\r\n";
    EXPECT_EQ(dlg->Report(), report);
    EXPECT_EQ(dlg->ReportBoxText(), QString(report).replace("\r\n", "\n"));
    ASSERT_EQ(ResultOneTitles(), std::vector<std::string>{"Segmentation (pic): After Erosion"});
    const CDib* eroded = doc_->ResultFrame(1)->View()->Picture();
    EXPECT_EQ(eroded->GetBitCount(), 24);
    // The 10s reach two columns into the 200s.
    EXPECT_EQ(Grey(*eroded, 5, 17), 10);
    EXPECT_EQ(Grey(*eroded, 5, 18), 200);
    EXPECT_EQ(doc_->ResultFrame(1)->View()->infoText, report);
    EXPECT_EQ(doc_->ResultFrame(2), nullptr);

    // Dilation with 3x3, the gradient with 7x7: titles and report follow.
    dlg->ActionPage()->actions->Button(1)->click();
    dlg->ActionPage()->elements->Button(0)->click();
    dlg->ClickApply();
    dlg->ActionPage()->actions->Button(2)->click();
    dlg->ActionPage()->elements->Button(2)->click();
    dlg->ClickApply();
    EXPECT_EQ(dlg->Report(), "Start Image: pic\r\nAction: Morph Grad\r\nStructuring Element: 7x7\r\n");
    EXPECT_EQ(ResultOneTitles(), (std::vector<std::string>{"Segmentation (pic): After Erosion",
                                                           "Segmentation (pic): After Dilation",
                                                           "Segmentation (pic): After Morph. Grad."}));
    EXPECT_EQ(Grey(*NewestResultOne()->View()->Picture(), 0, 13), 190);
    EXPECT_TRUE(messages.Empty());
}

TEST_F(SegmentDialog, PagesFollowTheEnablingRules) {
    CSegmentDlg* dlg = Launch();
    ASSERT_NE(dlg, nullptr);
    CSegmentActionDlg* action = dlg->ActionPage();
    CSegmentMarkersDlg* markers = dlg->MarkersPage();
    CSegmentOutputDlg* output = dlg->OutputPage();
    const auto click = [](CChoiceGroup* group, int index) { return [=] { group->Button(index)->click(); }; };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char *actions, *elements, *modes, *hs, *segmented, *lines, *mosaic;
        bool window2;
    };
    const std::vector<Step> steps = {
        {"opening", [] {}, "*EEE", "E*E", "*--", "*------", "on-", "off-", "off-", false},
        {"watersheds", click(action->actions, 3), "EEE*", "E*E", "*EE", "*------", "on", "off", "off", false},
        {"automatic", click(markers->modes, 2), "EEE*", "E*E", "EE*", "*EEEEEE", "on", "off", "off", false},
        {"h 45", click(markers->hParameters, 5), "EEE*", "E*E", "EE*", "EEEEE*E", "on", "off", "off", false},
        {"lines", [=] { output->linesBox->click(); }, "EEE*", "E*E", "EE*", "EEEEE*E", "on", "on", "off", false},
        {"dilation greys all five", click(action->actions, 1), "E*EE", "E*E", "--*", "-----*-", "on-", "on-", "off-", false},
        {"watersheds again", click(action->actions, 3), "EEE*", "E*E", "EE*", "EEEEE*E", "on", "on", "off", false},
        {"manual opens window 2", click(markers->modes, 1), "EEE*", "E*E", "E*E", "-----*-", "on", "on", "off", true},
        {"none closes it", click(markers->modes, 0), "EEE*", "E*E", "*EE", "-----*-", "on", "on", "off", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        Settle();
        EXPECT_EQ(States(action->actions), s.actions);
        EXPECT_EQ(States(action->elements), s.elements);
        EXPECT_EQ(States(markers->modes), s.modes);
        EXPECT_EQ(States(markers->hParameters), s.hs);
        EXPECT_EQ(Box(output->segmentedBox), s.segmented);
        EXPECT_EQ(Box(output->linesBox), s.lines);
        EXPECT_EQ(Box(output->mosaicBox), s.mosaic);
        EXPECT_EQ(doc_->ResultFrame(2) != nullptr, s.window2);
    }
    const SegmentSettings settings = dlg->Settings();
    EXPECT_EQ(settings.action, SegmentAction::Watersheds);
    EXPECT_EQ(settings.markerMode, MarkerMode::None);
    EXPECT_EQ(settings.hParameter, 45);
    EXPECT_TRUE(settings.showSegmented && settings.showLines && !settings.showMosaic);
}

TEST_F(SegmentDialog, WatershedsShowOneWindowPerOutput) {
    ostrel::platform::MessageRecorder messages;
    CSegmentDlg* dlg = Launch();
    ASSERT_NE(dlg, nullptr);
    dlg->ActionPage()->actions->Button(3)->click();
    dlg->ClickApply();
    EXPECT_EQ(dlg->Report(), "Start Image: pic\r\nAction: Watersheds\r\nStructuring Element: 5x5\r\nMarkers: None\r\n"
                             "Number of Segments: 2\r\n");
    ASSERT_EQ(ResultOneTitles(), std::vector<std::string>{"Segmentation (pic): Segmented Image"});
    // The grey picture with lines of 250 between the flats.
    const CDib* segmented = doc_->ResultFrame(1)->View()->Picture();
    std::set<int> greys;
    for (int x = 0; x < kWidth; ++x) greys.insert(Grey(*segmented, 3, x));
    EXPECT_EQ(greys, (std::set<int>{10, 200, 250}));
    EXPECT_EQ(doc_->ResultFrame(2), nullptr);

    // All three outputs: three new windows in order, each with the report.
    dlg->OutputPage()->linesBox->click();
    dlg->OutputPage()->mosaicBox->click();
    dlg->ClickApply();
    const std::vector<std::string> titles = ResultOneTitles();
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 1, titles.end()),
              (std::vector<std::string>{"Segmentation (pic): Segmented Image",
                                        "Segmentation (pic): Outlines of Segmented Image",
                                        "Segmentation (pic): Mosaic Segmented Image"}));
    const CDibFrame* mosaicFrame = NewestResultOne();
    EXPECT_EQ(mosaicFrame->View()->infoText, dlg->Report());
    std::set<int> levels;
    for (int x = 0; x < kWidth; ++x) levels.insert(Grey(*mosaicFrame->View()->Picture(), 3, x));
    EXPECT_EQ(levels, (std::set<int>{0, 127, 255}));

    // Automatic markers: window 2 shows them, and the report names h.
    dlg->MarkersPage()->modes->Button(2)->click();
    dlg->MarkersPage()->hParameters->Button(2)->click();
    dlg->OutputPage()->linesBox->click();
    dlg->OutputPage()->mosaicBox->click();
    dlg->ClickApply();
    EXPECT_EQ(dlg->Report(), "Start Image: pic\r\nAction: Watersheds\r\nStructuring Element: 5x5\r\nMarkers: Automatic\r\n"
                             "H-parameter: 30\r\nNumber of Segments: 1\r\n");
    ASSERT_NE(doc_->ResultFrame(2), nullptr);
    EXPECT_EQ(doc_->ResultFrame(2)->windowTitle(), "Segmentation (pic): Markers");
    // The bright flat is the one maximum; shrunk by r it is white.
    const CDib* markersPicture = doc_->ResultFrame(2)->View()->Picture();
    EXPECT_EQ(Grey(*markersPicture, 10, 5), 10);
    EXPECT_EQ(Grey(*markersPicture, 10, 17), 200);
    EXPECT_EQ(Grey(*markersPicture, 10, 18), 255);
    EXPECT_EQ(Grey(*markersPicture, 0, 31), 255);
    EXPECT_EQ(ResultOneTitles().size(), 5u);

    // No output checked: no window, and the report still follows.
    dlg->OutputPage()->segmentedBox->click();
    dlg->ClickApply();
    EXPECT_EQ(ResultOneTitles().size(), 5u);
    EXPECT_TRUE(messages.Empty());
}

TEST_F(SegmentDialog, ClicksToggleMarkerBlocks) {
    CSegmentDlg* dlg = Launch();
    ASSERT_NE(dlg, nullptr);
    // Not watersheds and not manual: clicks do nothing.
    Click(12, 7);
    EXPECT_EQ(MarkerCount(dlg), 0);

    dlg->ActionPage()->actions->Button(3)->click();
    dlg->MarkersPage()->modes->Button(1)->click();
    ASSERT_NE(doc_->ResultFrame(2), nullptr);
    const CDib& result2 = doc_->ResultImage(2);
    EXPECT_EQ(result2.GetBitCount(), 24);
    const QString markersTitle = "Segmentation (pic): Markers";
    EXPECT_EQ(doc_->ResultFrame(2)->windowTitle(), markersTitle);

    // Column 12, row 7: the block of columns 10..14, rows 5..9.
    Click(12, 7);
    EXPECT_EQ(MarkerCount(dlg), 25);
    for (int row = 4; row <= 10; ++row)
        for (int column = 9; column <= 15; ++column) {
            const bool inside = row >= 5 && row <= 9 && column >= 10 && column <= 14;
            EXPECT_EQ(dlg->Markers().Marker(row, column), inside ? 0 : 255) << row << "," << column;
            EXPECT_EQ(Grey(result2, row, column), inside ? 255 : 10) << row << "," << column;
            EXPECT_EQ(Grey(*doc_->ResultFrame(2)->View()->Picture(), row, column), inside ? 255 : 10);
        }
    // A second click anywhere in the block removes it, grey back.
    Click(14, 9);
    EXPECT_EQ(MarkerCount(dlg), 0);
    EXPECT_EQ(Grey(result2, 7, 12), 10);

    // A view shown at twice the size maps to the same block.
    Click(25, 15, 2 * kWidth, 2 * kHeight);
    EXPECT_EQ(MarkerCount(dlg), 25);
    EXPECT_EQ(dlg->Markers().Marker(5, 10), 0);
    Click(12, 7);

    // At the corner the block is cut: columns 30..31, rows 20..23.
    Click(kWidth - 1, kHeight - 1);
    EXPECT_EQ(MarkerCount(dlg), 8);
    EXPECT_EQ(dlg->Markers().Marker(20, 30), 0);
    EXPECT_EQ(dlg->Markers().Marker(23, 31), 0);

    // Clicks outside the view or into a view of no size change nothing.
    for (const auto& c : std::vector<std::vector<int>>{{-1, 5, kWidth, kHeight},
                                                       {kWidth, 5, kWidth, kHeight},
                                                       {5, kHeight, kWidth, kHeight},
                                                       {5, -3, kWidth, kHeight},
                                                       {5, 5, 0, kHeight},
                                                       {5, 5, kWidth, 0},
                                                       {5, 5, -kWidth, -kHeight}}) {
        Click(c[0], c[1], c[2], c[3]);
        EXPECT_EQ(MarkerCount(dlg), 8) << c[0] << "," << c[1] << " in " << c[2] << "x" << c[3];
    }

    // Markers in both flats: Apply floods two segments.
    Click(3, 3);
    dlg->ClickApply();
    EXPECT_TRUE(dlg->Report().endsWith("Markers: Manual\r\nNumber of Segments: 2\r\n"));
    // Window 2 keeps the clicked picture, and its title.
    EXPECT_EQ(Grey(*doc_->ResultFrame(2)->View()->Picture(), 3, 3), 255);
    EXPECT_EQ(doc_->ResultFrame(2)->windowTitle(), markersTitle);

    // Back to None: the markers are cleared.
    dlg->MarkersPage()->modes->Button(0)->click();
    EXPECT_EQ(MarkerCount(dlg), 0);

    // With Watersheds a click toggles in any mode (here into the automatic
    // markers picture); back in Manual, window 2 shows that marker white.
    dlg->MarkersPage()->modes->Button(2)->click();
    dlg->ClickApply();
    Click(22, 12);
    EXPECT_EQ(MarkerCount(dlg), 25);
    dlg->MarkersPage()->modes->Button(1)->click();
    EXPECT_EQ(MarkerCount(dlg), 25);
    EXPECT_EQ(Grey(*doc_->ResultFrame(2)->View()->Picture(), 12, 22), 255);
    EXPECT_EQ(Grey(*doc_->ResultFrame(2)->View()->Picture(), 12, 25), 200);
    EXPECT_EQ(doc_->ResultFrame(2)->windowTitle(), markersTitle);
}

TEST_F(SegmentDialog, AMouseClickInWindowTwoReachesTheDialog) {
    CSegmentDlg* dlg = Launch();
    ASSERT_NE(dlg, nullptr);
    dlg->ActionPage()->actions->Button(3)->click();
    dlg->MarkersPage()->modes->Button(1)->click();
    CDibFrame* frame = doc_->ResultFrame(2);
    ASSERT_NE(frame, nullptr);
    frame->View()->grab();  // draws the view once, at its picture's size
    QTest::mouseClick(frame->View(), Qt::LeftButton, {}, QPoint(12, 7));
    EXPECT_EQ(MarkerCount(dlg), 25);
    EXPECT_EQ(dlg->Markers().Marker(5, 10), 0);
}

TEST_F(SegmentDialog, ANewStartImageSizeRemakesTheMaps) {
    ostrel::platform::MessageRecorder messages;
    CSegmentDlg* dlg = Launch();
    ASSERT_NE(dlg, nullptr);
    dlg->ActionPage()->actions->Button(3)->click();
    dlg->MarkersPage()->modes->Button(1)->click();
    Click(12, 7);
    ASSERT_EQ(MarkerCount(dlg), 25);

    // Another module puts a larger picture into the start image.
    CDib larger;
    ASSERT_EQ(larger.PrepareDib("larger", 30, 40), 1);
    std::fill(larger.GetBits(), larger.GetBits() + larger.GetBitsSize(), uint8_t{90});
    larger.SetValid(true);
    doc_->StartImage()->Copy(larger);

    // A click near the new corner: the maps are made again, markers cleared.
    Click(39, 29, 40, 30);
    EXPECT_EQ(dlg->Markers().Width(), 40);
    EXPECT_EQ(dlg->Markers().Height(), 30);
    EXPECT_EQ(MarkerCount(dlg), 25);
    EXPECT_EQ(dlg->Markers().Marker(29, 39), 0);
    EXPECT_EQ(doc_->ResultImage(2).GetWidth(), 40);

    // Apply works on the new size too; so does shrinking the start image.
    dlg->ClickApply();
    EXPECT_TRUE(dlg->Report().endsWith("Number of Segments: 1\r\n"));
    CDib smaller;
    ASSERT_EQ(smaller.PrepareDib("smaller", 8, 12), 1);
    smaller.SetValid(true);
    doc_->StartImage()->Copy(smaller);
    dlg->ClickApply();
    EXPECT_EQ(dlg->Markers().Width(), 12);
    EXPECT_EQ(MarkerCount(dlg), 0);
    EXPECT_EQ(NewestResultOne()->View()->Picture()->GetWidth(), 12);
    EXPECT_TRUE(messages.Empty());
}

}  // namespace
