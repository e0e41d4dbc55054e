#include <gtest/gtest.h>

#include <sys/stat.h>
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

// Two outputs, or an output and an input, land in one file under any
// spelling, whether the file is there yet or not.
TEST(Paths, SameDestinationComparesFoldersAndNamesOfFilesNotThereYet) {
    ostrel::test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(dir.File("sub").c_str(), dir.File("linked").c_str()), 0);
    ostrel::test::WriteText(dir.File("in.yuv"), "in");
    ASSERT_EQ(::symlink(dir.File("in.yuv").c_str(), dir.File("in.lnk").c_str()), 0);
    ASSERT_EQ(::symlink("sub/new.264", dir.File("new.lnk").c_str()), 0);
    ASSERT_EQ(::link(dir.File("in.yuv").c_str(), dir.File("sub/hard.yuv").c_str()), 0);
    const std::string base = dir.Path();
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {base + "/out.264", base + "/./out.264", true},
        {base + "/out.264", base + "//out.264", true},
        {base + "/out.264", base + "/sub/../out.264", true},
        {base + "/sub/out.264", base + "/linked/out.264", true},
        {base + "/sub/new.264", base + "/new.lnk", true},    // a link to a file not there yet
        {base + "/in.yuv", base + "/in.lnk", true},          // a link to an existing file
        {base + "/in.yuv", base + "/sub/hard.yuv", true},    // a hard link
        {base + "/out.264", base + "/sub/out.264", false},
        {base + "/out.264", base + "/out.264 ", false},
        {base + "/out.264", base + "/OUT.264", false},
        {base + "/none/out.264", base + "/none/./out.264", false},  // no such folder: only equal texts
        {base + "/none/out.264", base + "/none/out.264", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameDestination(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(SameDestination(c.b, c.a), c.same) << c.b << " " << c.a;
    }
    // In the current folder, relative and absolute.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    EXPECT_TRUE(SameDestination("out.264", "./out.264"));
    EXPECT_TRUE(SameDestination("out.264", base + "/out.264"));
    EXPECT_TRUE(SameDestination("out.264", "sub/../out.264"));
    ASSERT_EQ(::chdir(cwd), 0);
}

// Names that differ only by case are one destination where the folder
// does not tell them apart, and two where it does (the folder's answer
// given here; CaseFoldingFolderTest asks a real one).
TEST(Paths, NamesDifferingOnlyByCaseAreOneWhereTheFolderFoldsCase) {
    ostrel::test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    ostrel::test::WriteText(dir.File("in.yuv"), "in");
    struct Case {
        std::string a, b;
        bool folds, same;
    };
    const Case cases[] = {
        {"s.264", "S.264", true, true},
        {"s.264", "S.264", false, false},
        {"Out.M2V", "oUT.m2v", true, true},
        {"in.yuv", "IN.YUV", true, true},  // one there already
        {"s.264", "s.265", true, false},
        {"s.264", "S.264 ", true, false},
        {"sub/s.264", "S.264", true, false},  // other folders
        {"sub/../s.264", "./S.264", true, true},
    };
    for (const Case& c : cases) {
        SetFoldsCaseAnswer(c.folds ? +[](const std::string&) { return true; }
                                   : +[](const std::string&) { return false; });
        EXPECT_EQ(SameDestination(dir.File(c.a), dir.File(c.b)), c.same) << c.a << " " << c.b << " " << c.folds;
        EXPECT_EQ(SameDestination(dir.File(c.b), dir.File(c.a)), c.same) << c.b << " " << c.a << " " << c.folds;
    }
    SetFoldsCaseAnswer(nullptr);
}

// An ordinary folder tells case apart, empty or not, and asking it leaves
// nothing behind.
TEST(Paths, AnOrdinaryFolderTellsCaseApart) {
    ostrel::test::TempDir dir;
    EXPECT_FALSE(FolderFoldsCase(dir.Path()));
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), std::vector<std::string>{});
    ostrel::test::WriteText(dir.File("in.yuv"), "in");
    EXPECT_FALSE(FolderFoldsCase(dir.Path() + "/"));
    EXPECT_FALSE(SameDestination(dir.File("s.264"), dir.File("S.264")));
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), std::vector<std::string>{"in.yuv"});
}

// A folder that holds two entries named alike but for case tells case
// apart: the twins are two destinations, asked through the folder's own
// entries or, for an empty folder, through its name and its twin's in the
// parent. Nothing is left behind.
TEST(Paths, TwinsNamedAlikeButForCaseShowAFolderThatTellsCaseApart) {
    ostrel::test::TempDir dir;
    ostrel::test::WriteText(dir.File("in.m2v"), "stream");
    ostrel::test::WriteText(dir.File("IN.M2V"), "another stream");
    ASSERT_EQ(::mkdir(dir.File("Sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("sUB").c_str(), 0755), 0);
    const std::vector<std::string> entries = ostrel::test::FolderEntries(dir.Path());
    for (const std::string& folder : {dir.Path(), dir.File("Sub"), dir.File("sUB/")}) {
        EXPECT_FALSE(FolderFoldsCase(folder)) << folder;
        EXPECT_FALSE(SameDestination(folder + "/s.264", folder + "/S.264")) << folder;
    }
    EXPECT_FALSE(SameDestination(dir.File("in.m2v"), dir.File("IN.M2V")));
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), entries);
    EXPECT_EQ(ostrel::test::FolderEntries(dir.File("Sub")), std::vector<std::string>{});
}

// Twins named alike but for case that are hard links to one file are two
// entries all the same: a folder that lists both does not fold case,
// whichever entry it lists first, and two spellings of a new name there
// are two outputs.
TEST(Paths, HardLinkedTwinsNamedAlikeButForCaseShowAFolderThatTellsCaseApart) {
    ostrel::test::TempDir dir;
    ostrel::test::WriteText(dir.File("note"), "x");
    ASSERT_EQ(::link(dir.File("note").c_str(), dir.File("NOTE").c_str()), 0);
    EXPECT_FALSE(FolderFoldsCase(dir.Path()));
    EXPECT_FALSE(SameDestination(dir.File("clip.m2v"), dir.File("CLIP.M2V")));
    EXPECT_TRUE(SameDestination(dir.File("note"), dir.File("NOTE"))) << "one file still";
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), (std::vector<std::string>{"NOTE", "note"}));
}
