#pragma once
// The real program with every module registered, its profile's folders in a
// scratch folder, and nothing modal waiting for a person: the base of the
// tests that open module dialogs in the main window.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>

#include <vector>

#include "app/ModuleRegistration.h"
#include "app/OstrelApp.h"
#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "imaging/StreamOpeners.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"
#include "ui/Dialogs.h"

namespace ostrel::test {

class ModuleAppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QtApp();
        QFile::remove(ProfileFile());
        WriteProfileFolders(QString::fromStdString(dir_.Path() + "/"));
        ostrel::ui::SetModalHandlerForTesting([](QDialog&) { return int(QDialog::Rejected); });
        RegisterModules();
        ASSERT_TRUE(app_.InitInstance());
    }
    void TearDown() override {
        app_.ExitInstance();
        AfterExit();
        ostrel::ui::SetModalHandlerForTesting(nullptr);
        for (int i = 0; i < kModuleSlotCount; ++i) ostrel::doc::RegisterModule(static_cast<ModuleSlot>(i), nullptr);
    }
    // What a test must undo after the program's exit, while the modules are
    // still registered.
    virtual void AfterExit() {}

    // A still picture whose sides are powers of two, a raw sequence, an
    // MPEG and an H.264 stream, written and opened into docs_: every module
    // is offered by one of them. A test that calls it calls CloseStreams in
    // AfterExit.
    void OpenOneOfEveryKind() {
        BmpSpec spec;
        spec.width = spec.height = 64;
        spec.pixels.resize(64 * 64);
        for (size_t i = 0; i < spec.pixels.size(); ++i) spec.pixels[i] = (i * 7 % 256) * 0x010101;
        WriteBytes(dir_.File("still.bmp"), MakeBmp(spec));
        WriteText(dir_.File("clip.hdr"), YuvHeaderText(32, 32, 1, 2, 2));
        WriteBytes(dir_.File("clip.yuv"), std::vector<uint8_t>(32 * 32 * 3, 100));
        WriteBytes(dir_.File("clip.m1v"), mpegdec::TinyMpeg1Stream({{'I', 2}, {'P'}}));
        // An H.264 stream opens through the codec program built beside the program.
        ostrel::h264::SetProgramDirForTesting(OSTREL_H264_PROGRAM_DIR);
        WriteBytes(dir_.File("clip.264"), ReadBytes(SourceDir() + "/data/samples/testsrc.264"));
        for (const char* file : {"still.bmp", "clip.yuv", "clip.m1v", "clip.264"}) {
            CDibDoc* doc = app_.OpenDocumentFile(QString::fromStdString(dir_.File(file)));
            EXPECT_NE(doc, nullptr) << file << ": " << messages_.Last();
            if (doc) docs_.push_back(doc);
        }
    }
    // The first open document that offers the module.
    CDibDoc* Offering(ModuleSlot slot) const {
        for (CDibDoc* doc : docs_)
            if (doc && doc->IsModuleEnabled(slot)) return doc;
        return nullptr;
    }
    void CloseStreams() {
        app_.CloseAllDocuments();
        SetMpegFirstPictureLoader(nullptr);
        ostrel::h264::SetProgramDirForTesting("");
    }

    ostrel::platform::MessageRecorder messages_;
    TempDir dir_;
    COstrelApp app_;
    std::vector<CDibDoc*> docs_;
};

}  // namespace ostrel::test
