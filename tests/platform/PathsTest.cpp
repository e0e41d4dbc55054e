#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::platform;

TEST(Paths, JoinPutsExactlyOneSlash) {
    struct Case { const char* folder; const char* file; const char* joined; };
    const Case cases[] = {
        {"/data/tables/", "a.sqt", "/data/tables/a.sqt"},
        {"/data/tables", "a.sqt", "/data/tables/a.sqt"},
        {"", "a.sqt", "a.sqt"},
        {"/", "x", "/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.file), c.joined) << c.folder;
    EXPECT_EQ(AsFolder("/a/b"), "/a/b/");
    EXPECT_EQ(AsFolder("/a/b/"), "/a/b/");
    EXPECT_EQ(AsFolder(""), "");
}

TEST(Paths, FileTypeIsTheLastExtensionOfTheNameWithoutCase) {
    struct Case { const char* path; const char* type; const char* stem; const char* name; };
    const Case cases[] = {
        {"/x/Foo.TIF", "tif", "Foo", "Foo.TIF"},
        {"/x/lena.bmp", "bmp", "lena", "lena.bmp"},
        {"/x/a.b.Yuv", "yuv", "a.b", "a.b.Yuv"},
        {"/x.dir/noext", "", "noext", "noext"},
        {"/x/.hidden", "", ".hidden", ".hidden"},
        {"plain", "", "plain", "plain"},
        {"/x/trailing.", "", "trailing", "trailing."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileType(c.path), c.type) << c.path;
        EXPECT_EQ(FileStem(c.path), c.stem) << c.path;
        EXPECT_EQ(FileName(c.path), c.name) << c.path;
    }
    EXPECT_TRUE(HasFileType("/x/Foo.TIF", "tif"));
    EXPECT_TRUE(HasFileType("/x/Foo.tif", "TIF"));
    EXPECT_FALSE(HasFileType("/x/Foo.tiff", "tif"));
    EXPECT_EQ(FolderOf("/x/y/z.bmp"), "/x/y/");
    EXPECT_EQ(FolderOf("z.bmp"), "");
    EXPECT_EQ(ReplaceExtension("/x/Foo.YUV", "hdr"), "/x/Foo.hdr");
    EXPECT_EQ(ReplaceExtension("/x.d/Foo", "hdr"), "/x.d/Foo.hdr");
}

TEST(Paths, SameFileSeesThroughSpellingsAndLinks) {
    ostrel::test::TempDir dir;
    const std::string a = dir.File("a.bin");
    ostrel::test::WriteText(a, "a");
    ostrel::test::WriteText(dir.File("b.bin"), "a");
    ASSERT_EQ(::link(a.c_str(), dir.File("hard.bin").c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), dir.File("soft.bin").c_str()), 0);
    struct Case { std::string other; bool same; };
    const Case cases[] = {
        {a, true},
        {dir.Path() + "/./a.bin", true},
        {dir.File("hard.bin"), true},
        {dir.File("soft.bin"), true},
        {dir.File("b.bin"), false},  // equal bytes, another file
        {dir.File("missing.bin"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameFile(a, c.other), c.same) << c.other;
    EXPECT_FALSE(SameFile(dir.File("missing.bin"), dir.File("missing.bin")));
}
