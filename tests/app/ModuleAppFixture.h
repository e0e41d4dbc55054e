#pragma once
// The real program with every module registered, its profile's folders in a
// scratch folder, and nothing modal waiting for a person: the base of the
// tests that open module dialogs in the main window.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>

#include "app/ModuleRegistration.h"
#include "app/OstrelApp.h"
#include "doc/DocRegistry.h"
#include "platform/MessageRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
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

    ostrel::platform::MessageRecorder messages_;
    TempDir dir_;
    COstrelApp app_;
};

}  // namespace ostrel::test
