#include <gtest/gtest.h>

#include <unistd.h>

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

TEST(Paths, SameFileSeesThroughLinksAndSpellings) {
    ostrel::test::TempDir dir;
    const std::string a = dir.File("a.yuv"), b = dir.File("b.yuv");
    ostrel::test::WriteText(a, "a");
    ostrel::test::WriteText(b, "b");
    ASSERT_EQ(::link(a.c_str(), dir.File("hard").c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), dir.File("soft").c_str()), 0);
    EXPECT_TRUE(SameFile(a, a));
    EXPECT_TRUE(SameFile(a, dir.Path() + "/./a.yuv"));
    EXPECT_TRUE(SameFile(a, dir.File("hard")));
    EXPECT_TRUE(SameFile(dir.File("soft"), a));
    EXPECT_FALSE(SameFile(a, b));
    EXPECT_FALSE(SameFile(a, dir.File("new")));
    EXPECT_TRUE(SameFile(dir.File("new"), dir.File("new")));
}
