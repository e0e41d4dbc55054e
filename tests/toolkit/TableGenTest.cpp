// The shipped tables are exactly what the generator makes.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

// Runs the table generator into a temporary folder and compares the outcome with the shipped
// folder, first by file names and then by content. The names come back as sets, so directory order
// does not matter, and the README is left out because the generator does not make it. A folder
// that cannot be opened yields an empty set.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name != "README.md") names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

TEST(TableGenerator, RegeneratesTheShippedTablesByteForByte) {
    ostrel::test::TempDir out;
    const std::string source = ostrel::test::SourceDir();
    const auto result = ostrel::test::RunCommand(std::string(ostrel::test::kDebianPython) + " " +
                                                 ostrel::test::Quote(source + "/tools/tablegen/tablegen.py") +
                                                 " " + ostrel::test::Quote(out.Path()));
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string shipped = source + "/data/tables";
    const auto names = FilesIn(shipped);
    EXPECT_EQ(FilesIn(out.Path()), names);
    // Without this, two empty folders would count as equal.
    EXPECT_GT(names.size(), 100u);
    for (const auto& name : names) {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both files.
        EXPECT_TRUE(ostrel::test::ReadBytes(out.File(name)) == ostrel::test::ReadBytes(shipped + "/" + name))
            << name << " differs from a fresh generation";
    }
}

}  // namespace
