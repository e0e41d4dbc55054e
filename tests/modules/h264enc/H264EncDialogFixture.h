#pragma once
// The H.264 encoder dialog of a raw YUV document on the offscreen platform,
// with lencod84 from the build's program folder and the user output folder
// in a fresh temporary folder.
#include <gtest/gtest.h>

#include <QPushButton>
#include <string>

#include "doc/DibDoc.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264enc/dialog/H264EncDlg.h"
#include "modules/video/h264enc/dialog/H264EncPages.h"
#include "modules/video/h264enc/dialog/H264EncRegistration.h"
#include "platform/Settings.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"

class H264EncDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterH264EncModule();
        saved_ = ostrel::Settings();
        ostrel::Settings().h264EncExePath.clear();
        ostrel::Settings().h264EncCftPath.clear();
        ostrel::Settings().userDir = dir_.Path();
        ostrel::h264::SetProgramDirForTesting(OSTREL_H264_PROGRAM_DIR);
    }
    void TearDown() override {
        if (doc_) ostrel::test::CloseDocument(doc_);
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        ostrel::h264::SetProgramDirForTesting("");
        ostrel::Settings() = saved_;
    }
    // Opens the sequence and the encoder dialog on it.
    void OpenSequence(const std::string& path) {
        doc_ = new CDibDoc;
        ASSERT_TRUE(doc_->OnOpenDocument(path));
        doc_->LaunchModule(ModuleSlot::H264Encoder);
        dlg_ = static_cast<CH264EncDlg*>(doc_->ModuleDialog(ModuleSlot::H264Encoder));
        ASSERT_TRUE(dlg_);
    }
    void ChooseOutput(const std::string& path) {
        ostrel::ui::SetFileHandlerForTesting([path](const ostrel::ui::FileRequest& r) {
            return r.title == "Save the H.264 Video Stream As ..." ? QString::fromStdString(path) : QString();
        });
        dlg_->SavePage()->SaveButton()->click();
    }

    ostrel::test::DocHostWindow host_;
    ostrel::test::TempDir dir_;
    ostrel::UserSettings saved_;
    CDibDoc* doc_ = nullptr;
    CH264EncDlg* dlg_ = nullptr;
};
