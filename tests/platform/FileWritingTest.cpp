/*
 * Checks saving through a FileWriter, a callable that writes to the path it is given and returns 0
 * or an error number. SaveFileReportingErrors runs it, keeps the old file when it fails and turns
 * the failure into a message, which the MessageRecorder alive in the test collects.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "platform/FileWriting.h"
#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::platform;
using ostrel::test::ReadBytes;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {
FileWriter WriteString(const std::string& text) {
    // The lambda captures its own copy of the text, so the writer outlives the temporary string it
    // was made from.
    return [text](const std::string& target) {
        std::FILE* f = std::fopen(target.c_str(), "wb");
        if (!f) return errno;
        if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
            // errno is saved before fclose, which may overwrite it.
            int err = errno;
            std::fclose(f);
            return err;
        }
        // A short text can sit in the stdio buffer until the close, so a full disk may show only
        // here.
        return CloseChecked(f);
    };
}
}  // namespace

TEST(FileWriting, ReplacesAFileOnlyWhenTheWriteSucceeds) {
    TempDir dir;
    std::string path = dir.File("picture.bmp");
    WriteText(path, "old");
    MessageRecorder recorder;
    EXPECT_TRUE(SaveFileReportingErrors(path, WriteString("new")));
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));

    EXPECT_FALSE(SaveFileReportingErrors(path, [](const std::string&) { return ENOSPC; }));
    // This code fails the save without a message, so the recorder ends up with the ENOSPC text
    // alone.
    EXPECT_FALSE(SaveFileReportingErrors(path, [](const std::string&) { return kFailureAlreadyReported; }));
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Sorry, Disk Full"});
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
    // No temporary file is left behind.
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), std::vector<std::string>{"picture.bmp"});
}

TEST(FileWriting, ErrorsAreReportedByCause) {
    EXPECT_STREQ(SaveErrorText(ClassifyFileError(EACCES)), "Sorry, Access Denied");
    EXPECT_STREQ(SaveErrorText(ClassifyFileError(ENOSPC)), "Sorry, Disk Full");
    EXPECT_STREQ(SaveErrorText(ClassifyFileError(EIO)), "Sorry, File could not be saved");
    MessageRecorder recorder;
    EXPECT_FALSE(SaveFileReportingErrors("/no/such/folder/x.bmp", WriteString("x")));
    // 100000 bytes outgrow the usual stdio buffer, so fwrite itself can meet the full device
    // before the close.
    EXPECT_FALSE(SaveFileReportingErrors("/dev/full", WriteString(std::string(100000, 'x'))));
    // A cause without a text of its own is said with the file and the reason.
    EXPECT_FALSE(SaveFileReportingErrors("/dev/null", [](const std::string&) { return EIO; }));
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{
                                    "Sorry, File could not be saved\r\n/no/such/folder/x.bmp: No such file or directory",
                                    "Sorry, Disk Full", "Sorry, File could not be saved\r\n/dev/null: Input/output error"}));
}
