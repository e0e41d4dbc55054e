// The SPIHT, EZW and JPEG2000 parameter front ends: what each click leaves
// checked, greyed and kept, and that no run ever codes or reports anything.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>

#include "doc/DibDoc.h"
#include "modules/still/ezw/EzwParameters.h"
#include "modules/still/ezw/dialog/EzwDlg.h"
#include "modules/still/ezw/dialog/EzwRegistration.h"
#include "modules/still/jpeg2000/dialog/Jpeg2000Dlg.h"
#include "modules/still/jpeg2000/dialog/Jpeg2000Pages.h"
#include "modules/still/jpeg2000/dialog/Jpeg2000Registration.h"
#include "modules/still/spiht/dialog/SpihtDlg.h"
#include "modules/still/spiht/dialog/SpihtRegistration.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/ChoiceStates.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

// Index of each rate button: 0.05 0.1 0.2 0.3 0.4 0.5 0.75 1.0 1.5 3.0.
enum { r005, r01, r02, r03, r04, r05, r075, r10, r15, r30 };

// A grey picture of the given size opened as a document.
class OpenPicture {
public:
    // Writes a uniform grey bitmap into the object's own folder and opens it. The file's base name
    // is what the window titles in the tests end with.
    OpenPicture(int width, int height) {
        BmpSpec spec;
        spec.width = width;
        spec.height = height;
        spec.pixels.assign(static_cast<size_t>(width) * height, 0x808080);
        WriteBytes(dir_.File("pic.bmp"), MakeBmp(spec));
        doc = new CDibDoc;
        // The outcome is stored for the test to check, because GoogleTest's fatal assertions
        // cannot be used in a constructor.
        ok = doc->OnOpenDocument(dir_.File("pic.bmp"));
    }
    // The document is closed in the destructor's body, before the member `dir_` is destroyed, so
    // its file's folder still exists while it closes.
    ~OpenPicture() { CloseDocument(doc); }
    template <typename Dialog>
    Dialog* Launch(ModuleSlot slot) {
        // The dialog is fetched from the document after the launch. The cast gives null if there
        // is none or if it is of another type, so callers assert on the pointer before using it.
        doc->LaunchModule(slot);
        return qobject_cast<Dialog*>(doc->ModuleDialog(slot));
    }
    CDibDoc* doc;
    bool ok;

private:
    TempDir dir_;
};

// Goes through Qt's click(), so the button's handlers run as for a user's click. Qt ignores the
// call on a disabled button.
void Click(CChoiceGroup* group, int index) { group->Button(index)->click(); }

// What no run of a front end may do.
void ExpectNothingCoded(CModuleDialog* dialog, CDibDoc* doc) {
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
    // Apply is clicked although it is disabled. The checks after it make sure that this neither
    // enables the button nor leaves a report or a result window.
    dialog->ClickApply();
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
    EXPECT_TRUE(dialog->ReportBoxText().isEmpty());
    EXPECT_EQ(doc->ResultFrame(1), nullptr);
}

}  // namespace

TEST(SpihtFrontEnd, DecoderRateFollowsTheEncoderRate) {
    DocHostWindow host;
    // The module has to be registered before a document can launch its dialog.
    RegisterSpihtModule();
    OpenPicture picture(64, 64);
    ASSERT_TRUE(picture.ok);
    auto* dialog = picture.Launch<CSpihtDlg>(ModuleSlot::Spiht);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "SPIHT (DISABLED): pic");
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(0), "Bitrate");
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(1), "Smoothing");
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(2), "Decoder");

    // Opening: 0.5, smoothing 0, decoder 0.5 with the rates above it greyed.
    EXPECT_EQ(States(dialog->BitratePage()->Choices()), "EEEEE*EEEE");
    EXPECT_EQ(States(dialog->SmoothingPage()->Choices()), "*EEEEEEE");
    // One character stands for each button: "*" is checked, "E" enabled and "-" greyed. Here the
    // sixth, 0.5, is checked and the four higher rates cannot be chosen.
    EXPECT_EQ(States(dialog->DecoderPage()->Choices()), "EEEEE*----");
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());

    // Raising the encoder to 1.5 first makes room to choose a decoder rate below it, so that the
    // next encoder click can undercut that choice.
    Click(dialog->BitratePage()->Choices(), r15);
    Click(dialog->DecoderPage()->Choices(), r03);
    EXPECT_FLOAT_EQ(dialog->parameters.decoderRate, 0.3f);
    // The new encoder rate 0.2 lies below the decoder's 0.3, so the decoder is pulled down to 0.2
    // and everything above it is greyed.
    Click(dialog->BitratePage()->Choices(), r02);
    EXPECT_EQ(States(dialog->DecoderPage()->Choices()), "EE*-------");
    EXPECT_FLOAT_EQ(dialog->parameters.encoderRate, 0.2f);
    EXPECT_FLOAT_EQ(dialog->parameters.decoderRate, 0.2f);

    // A higher encoder rate does more than enable buttons: the decoder moves up with it, from 0.2
    // to 3.0.
    Click(dialog->BitratePage()->Choices(), r30);
    EXPECT_EQ(States(dialog->DecoderPage()->Choices()), "EEEEEEEEE*");
    EXPECT_FLOAT_EQ(dialog->parameters.decoderRate, 3.0f);

    // The checked encoder rate sends nothing: the decoder keeps 0.4.
    Click(dialog->DecoderPage()->Choices(), r04);
    Click(dialog->BitratePage()->Choices(), r30);
    // Had the second click on 3.0 been handled like the first, the decoder would have jumped back
    // to 3.0.
    EXPECT_FLOAT_EQ(dialog->parameters.decoderRate, 0.4f);

    Click(dialog->SmoothingPage()->Choices(), 7);
    EXPECT_EQ(dialog->parameters.smoothing, 7);
    // Checked last, after settings on all three pages were changed, since no choice may bring
    // Apply into use.
    ExpectNothingCoded(dialog, picture.doc);
}

TEST(EzwFrontEnd, LevelsTheSmallerSideAllowsAndTheDecoderRule) {
    DocHostWindow host;
    RegisterEzwModule();
    struct Case {
        int width, height;
        const char* levels;  // buttons "2" .. "9"
    };
    // The smaller side decides: 256 offers the buttons "2" to "7", 128 only "2" to "6" even with a
    // longer side of 512, and 1024 offers all eight.
    for (const Case& c : {Case{256, 256, "EE*EEE--"}, Case{128, 512, "EE*EE---"}, Case{1024, 1024, "EE*EEEEE"}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        OpenPicture picture(c.width, c.height);
        ASSERT_TRUE(picture.ok);
        auto* dialog = picture.Launch<CEzwDlg>(ModuleSlot::Ezw);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(States(dialog->LevelsPage()->Choices()), c.levels);
        // The checked button is the third, labelled "4", and the stored value is 3: the parameter
        // is one less than the label.
        EXPECT_EQ(dialog->parameters.levels, 3);
    }
    // These limits fit a rule where button n needs a smaller side above 2 to the power n. 129 is
    // above 128, so 7 is offered, while 512 is not above 512, so 9 is not.
    EXPECT_TRUE(EzwLevelOffered(7, 129, 1000));
    EXPECT_FALSE(EzwLevelOffered(9, 512, 512));

    OpenPicture picture(256, 256);
    auto* dialog = picture.Launch<CEzwDlg>(ModuleSlot::Ezw);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "EZW (DISABLED): pic");
    EXPECT_EQ(States(dialog->DecoderPage()->Choices()), "EEEEE*----");
    // The decoder follows upwards here too: it goes from 0.5 to 1.0, and only the two rates above
    // that stay greyed.
    Click(dialog->EncoderPage()->Choices(), r10);
    EXPECT_EQ(States(dialog->DecoderPage()->Choices()), "EEEEEEE*--");
    Click(dialog->DecoderPage()->Choices(), r01);
    EXPECT_FLOAT_EQ(dialog->parameters.decoderRate, 0.1f);
    // The lowest label shows the same offset as the opening state: "2" is stored as 1.
    Click(dialog->LevelsPage()->Choices(), 0);  // "2"
    EXPECT_EQ(dialog->parameters.levels, 1);
    ExpectNothingCoded(dialog, picture.doc);
}

TEST(Jpeg2000FrontEnd, ParametersStayConsistent) {
    DocHostWindow host;
    RegisterJpeg2000Module();
    OpenPicture picture(64, 48);
    ASSERT_TRUE(picture.ok);
    auto* dialog = picture.Launch<CJpeg2000Dlg>(ModuleSlot::Jpeg2000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "JPEG2000 (DISABLED): pic");
    QStringList tabs;
    for (int i = 0; i < dialog->Tabs().GetItemCount(); ++i) tabs << dialog->Tabs().TabBar()->tabText(i);
    // Six pages have tabs. The Boost and Scalable pages exist as well but have none, which is why
    // they are tested through their own pointers.
    EXPECT_EQ(tabs, QStringList({"Encode", "Quant", "Levls", "Decode", "Vismask", "Tiling"}));

    // Opening.
    EXPECT_EQ(States(dialog->EncodePage()->Choices()), "EEEEE*EEEE");
    EXPECT_EQ(States(dialog->DecodePage()->Choices()), "EEEEE*----");
    EXPECT_EQ(States(dialog->LevelsPage()->Choices()), "EEE*EEEE");
    EXPECT_EQ(States(dialog->QuantPage()->Choices()), "EEE*E");
    // While tiling is off, its choices are greyed and none is checked. The same holds for the
    // Vismask page.
    EXPECT_EQ(States(dialog->TilingPage()->Choices()), "----");
    EXPECT_EQ(States(dialog->VismaskPage()->Choices()), "-----");
    EXPECT_FALSE(dialog->BoostPage()->isVisible());
    EXPECT_FALSE(dialog->ScalablePage()->isVisible());

    // The Decode page takes the largest rate not above the encoding rate.
    Click(dialog->EncodePage()->Choices(), r30);
    EXPECT_EQ(States(dialog->DecodePage()->Choices()), "EEEEEEEEE*");
    Click(dialog->EncodePage()->Choices(), r03);
    EXPECT_EQ(States(dialog->DecodePage()->Choices()), "EEE*------");
    // The decoding rate is mirrored in `rateByRate`, while `rateByParsing` holds -1. Under
    // lossless quantization below, `rateByRate` becomes -1 as well.
    EXPECT_FLOAT_EQ(dialog->parameters.decodingRate, 0.3f);
    EXPECT_FLOAT_EQ(dialog->parameters.rateByRate, 0.3f);
    EXPECT_FLOAT_EQ(dialog->parameters.rateByParsing, -1.0f);

    // Lossless quantization takes both rate pages out of use and back.
    dialog->QuantPage()->losslessBox->click();
    // 100 takes the place of the chosen rate while lossless is on. The 0.3 has to be remembered
    // elsewhere, since it is expected back after the second click.
    EXPECT_FLOAT_EQ(dialog->parameters.encodingRate, 100.0f);
    EXPECT_FLOAT_EQ(dialog->parameters.rateByRate, -1.0f);
    dialog->Tabs().SetCurSel(kTabEncode);
    dialog->Tabs().SetCurSel(kTabDecode);
    // Both selections were tried on disabled tabs. Index 0 shows that the later one, for Decode,
    // did not take effect.
    EXPECT_EQ(dialog->Tabs().GetCurSel(), 0);
    EXPECT_FALSE(dialog->Tabs().IsTabEnabled(kTabEncode));
    EXPECT_FALSE(dialog->Tabs().IsTabEnabled(kTabDecode));
    dialog->QuantPage()->losslessBox->click();
    EXPECT_TRUE(dialog->Tabs().IsTabEnabled(kTabEncode));
    EXPECT_TRUE(dialog->Tabs().IsTabEnabled(kTabDecode));
    // The rate is the 0.3 chosen before lossless was switched on, not the opening 0.5, and the
    // Decode page is limited by it again.
    EXPECT_FLOAT_EQ(dialog->parameters.encodingRate, 0.3f);
    EXPECT_EQ(States(dialog->DecodePage()->Choices()), "EEE*------");

    // Tiling switched on always starts at 64.
    dialog->TilingPage()->box->click();
    EXPECT_EQ(States(dialog->TilingPage()->Choices()), "EE*E");
    // Moves away from the starting size, so that the next switching off and on can show whether
    // 128 is remembered.
    Click(dialog->TilingPage()->Choices(), 3);
    EXPECT_EQ(dialog->parameters.tileSize, 128);
    dialog->TilingPage()->box->click();
    EXPECT_FALSE(dialog->parameters.tiling);
    dialog->TilingPage()->box->click();
    EXPECT_TRUE(dialog->parameters.tiling);
    // The 128 chosen before is dropped: switching on sets the size again and does not restore the
    // last one.
    EXPECT_EQ(dialog->parameters.tileSize, 64);

    dialog->VismaskPage()->box->click();
    EXPECT_TRUE(dialog->parameters.visualWeighting);
    EXPECT_FLOAT_EQ(dialog->parameters.exponent, 0.5f);
    // As in the EZW dialog, the stored level count is one less than the label, so "9" gives 8.
    Click(dialog->LevelsPage()->Choices(), 7);  // "9"
    dialog->LevelsPage()->filterBankBox->click();
    EXPECT_EQ(dialog->parameters.levels, 8);
    EXPECT_TRUE(dialog->parameters.filterBank);
    Click(dialog->QuantPage()->Choices(), 0);
    EXPECT_EQ(dialog->parameters.codeBlock, 4);

    // The checked Decode rate sends nothing: an unsent message would have
    // copied the page's rate, which is set aside here.
    dialog->DecodePage()->value = 0.05f;
    Click(dialog->DecodePage()->Choices(), r03);
    // If the click had sent its message, the rate would now be the 0.05 planted in the page.
    EXPECT_FLOAT_EQ(dialog->parameters.decodingRate, 0.3f);

    // The pages without a tab still report.
    dialog->BoostPage()->box->click();
    EXPECT_TRUE(dialog->parameters.boosting);
    EXPECT_FLOAT_EQ(dialog->parameters.boostRadius, 0.2f);
    EXPECT_EQ(dialog->parameters.boostFactor, 5);
    // Spatial scaling borrows the rate handling of lossless: the encoding rate goes to 100 and the
    // Decode tab is disabled.
    dialog->ScalablePage()->box->click();
    EXPECT_EQ(dialog->parameters.spatialScaling, 1);
    EXPECT_FLOAT_EQ(dialog->parameters.encodingRate, 100.0f);
    EXPECT_FALSE(dialog->Tabs().IsTabEnabled(kTabDecode));
    // Scaling greys the two lowest level choices. The "9" chosen earlier is still allowed and
    // stays checked.
    EXPECT_EQ(States(dialog->LevelsPage()->Choices()), "--EEEEE*");
    dialog->ScalablePage()->box->click();
    EXPECT_EQ(dialog->parameters.spatialScaling, 0);
    EXPECT_TRUE(dialog->Tabs().IsTabEnabled(kTabDecode));
    // The user's rate survives a second detour through 100, this time by way of the Scalable page.
    EXPECT_FLOAT_EQ(dialog->parameters.encodingRate, 0.3f);

    // Created only now, so it records just what the Apply attempt below brings up. An Apply that
    // is refused must do so without a message.
    ostrel::platform::MessageRecorder recorder;
    ExpectNothingCoded(dialog, picture.doc);
    EXPECT_TRUE(recorder.Texts().empty());
}
