// The profile: one that cannot be read or saved is said, with its path and
// the reason, once per run for each text; it never passes silently for an
// empty one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/MessageRecorder.h"
#include "platform/qt/Profile.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Profile, AProfileThatCannotBeReadOrSavedIsSaidOnceWithItsPathAndReason) {
    const std::string path = ostrel::test::ProfileFile().toStdString();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove_all(path);
    ostrel::UserSettings s;
    s.imageDir = "/pictures/";
    {  // Missing: empty, and nothing said.
        ostrel::platform::MessageRecorder messages;
        ostrel::UserSettings loaded;
        ostrel::platform::LoadSettings(loaded);
        ostrel::platform::SaveFolders(s);
        ostrel::platform::LoadSettings(loaded);
        EXPECT_EQ(loaded.imageDir, "/pictures/");
        EXPECT_TRUE(messages.Empty()) << messages.Last();
    }
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);  // a folder where the profile should be
    {
        ostrel::platform::MessageRecorder messages;
        ostrel::UserSettings loaded;
        ostrel::platform::LoadSettings(loaded);
        ostrel::platform::SaveFolders(s);
        ostrel::platform::SaveFolders(s);  // said once
        ostrel::platform::SaveCodecPaths(s);
        EXPECT_EQ(messages.Texts(), (std::vector<std::string>{
                                        "The profile " + path + " could not be read: Is a directory",
                                        "The profile " + path + " could not be saved: Is a directory"}));
    }
    std::filesystem::remove_all(path);
    // Not in the profile's format: said when read; the save then writes a
    // good one.
    ostrel::test::WriteText(path, "[Settings\nimageDir=/x/\n");
    {
        ostrel::platform::MessageRecorder messages;
        ostrel::UserSettings loaded;
        ostrel::platform::LoadSettings(loaded);
        ostrel::platform::SaveFolders(s);
        EXPECT_EQ(messages.Texts(), (std::vector<std::string>{
                                        "The profile " + path + " could not be read: it is not in the profile's format"}));
        EXPECT_NE(ostrel::test::ReadText(path).find("imageDir=/pictures/"), std::string::npos);
    }
    std::filesystem::remove_all(path);
}

}  // namespace
