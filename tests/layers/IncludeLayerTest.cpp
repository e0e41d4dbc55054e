// The layering, checked: every #include "<layer>/..." of the tree points to
// the includer's own layer or one below it, and nothing below the widgets
// includes Qt. Layers, bottom up:
//   platform, imaging, toolkit, module cores, ui, doc, module dialogs, app;
// primitives stand alone (they include only themselves; module cores and
// everything above may use them). platform/qt is the Qt side of the
// platform (message boxes, profile) and counts as a widget layer.
// tests/, bench/ and tools/ stand above everything and are not checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The order of the enumerators is the rule itself: MayInclude and MayIncludeQt compare them with
// <= and >=, so a new layer has to be inserted at its height in the stack. Primitives comes first
// but is not simply the lowest layer; MayInclude treats it apart.
enum class Layer { Primitives, Platform, Imaging, Toolkit, ModuleCore, PlatformQt, Ui, Doc, ModuleDialog, App };

const char* Name(Layer layer) {
    switch (layer) {
        case Layer::Primitives: return "primitives";
        case Layer::Platform: return "platform";
        case Layer::Imaging: return "imaging";
        case Layer::Toolkit: return "toolkit";
        case Layer::ModuleCore: return "module core";
        case Layer::PlatformQt: return "platform/qt";
        case Layer::Ui: return "ui";
        case Layer::Doc: return "doc";
        case Layer::ModuleDialog: return "module dialog";
        case Layer::App: return "app";
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a name; this
    // line only serves values outside the enum.
    return "?";
}

// The layer of a path relative to the source root ("imaging/Dib.h",
// "modules/still/pcm/dialog/PcmDlg.h"); none for tests, tools and the rest.
std::optional<Layer> LayerOf(const std::string& path) {
    // Searching backwards from position 0 can match only at the start, which makes rfind a prefix
    // test.
    auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
    if (starts("primitives/")) return Layer::Primitives;
    // Has to come before the "platform/" test, which matches these paths too. Otherwise
    // platform/qt/Profile.cpp would rank as Platform and its <QSettings> would be reported.
    if (starts("platform/qt/")) return Layer::PlatformQt;
    if (starts("platform/")) return Layer::Platform;
    if (starts("imaging/")) return Layer::Imaging;
    if (starts("toolkit/")) return Layer::Toolkit;
    // A module file counts as a dialog only if a whole directory on its path is called "dialog";
    // the file's own name does not matter.
    if (starts("modules/"))
        return path.find("/dialog/") != std::string::npos ? Layer::ModuleDialog : Layer::ModuleCore;
    if (starts("ui/")) return Layer::Ui;
    if (starts("doc/")) return Layer::Doc;
    if (starts("app/")) return Layer::App;
    return std::nullopt;
}

bool MayInclude(Layer from, Layer to) {
    // The order alone would let platform, imaging and toolkit include primitives, since 0 <= 1.
    // Here a pair with primitives on either side passes only within primitives or from ModuleCore
    // upwards.
    if (from == Layer::Primitives || to == Layer::Primitives)
        return to == from || (to == Layer::Primitives && from >= Layer::ModuleCore);
    // Equal layers pass, so one module core may include another's header.
    return to <= from;
}

bool MayIncludeQt(Layer layer) { return layer >= Layer::PlatformQt; }

struct Violation {
    std::string file;
    int line;
    std::string text;
};

// Works on the text line by line, without preprocessing: an include inside an inactive #if block
// counts as well, while one behind // does not match. A file without a layer gives an empty
// result.
std::vector<Violation> CheckFile(const std::string& relative, std::istream& in) {
    // The backslash before the last quote keeps the raw string from ending there, as a bare )"
    // would close it; the regex still reads it as a plain quote. Names without a directory, such
    // as "Dib.h", do not match.
    static const std::regex ours(R"(^\s*#\s*include\s*"([a-z]+/[^"]*)\")");
    // The first alternative takes <QString>, the second <QtCore/QString>.
    static const std::regex qt(R"(^\s*#\s*include\s*<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>)");
    std::vector<Violation> found;
    const std::optional<Layer> from = LayerOf(relative);
    if (!from) return found;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        std::smatch m;
        if (std::regex_search(text, m, ours)) {
            const std::optional<Layer> to = LayerOf(m[1].str());
            if (to && !MayInclude(*from, *to))
                found.push_back({relative, number, std::string(Name(*from)) + " includes " + Name(*to) + ": " + text});
        } else if (std::regex_search(text, m, qt) && !MayIncludeQt(*from)) {
            found.push_back({relative, number, std::string(Name(*from)) + " includes Qt: " + text});
        }
    }
    return found;
}

std::vector<Violation> CheckTree(const fs::path& root) {
    std::vector<Violation> found;
    for (const char* top : {"primitives", "platform", "imaging", "toolkit", "modules", "ui", "doc", "app"}) {
        // The directory iterator throws on a path that does not exist.
        if (!fs::exists(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() ||
                (extension != ".h" && extension != ".cpp" && extension != ".c" && extension != ".in"))
                continue;
            std::ifstream in(entry.path());
            // LayerOf compares prefixes with forward slashes, hence the path relative to the root
            // in generic form, whatever the platform's separator.
            for (Violation& v : CheckFile(fs::relative(entry.path(), root).generic_string(), in))
                found.push_back(std::move(v));
        }
    }
    return found;
}

// Feeds a single snippet through the same CheckFile as the tree walk, so the rules can be tried
// under invented paths with nothing on disk.
std::vector<Violation> Check(const std::string& relative, const std::string& text) {
    std::istringstream in(text);
    return CheckFile(relative, in);
}

}  // namespace

TEST(IncludeLayers, TheTreeIncludesOnlyDownwards) {
    const std::vector<Violation> found = CheckTree(ostrel::test::SourceDir());
    // ADD_FAILURE does not stop the test, so one run lists every violation.
    for (const Violation& v : found) ADD_FAILURE() << v.file << ":" << v.line << ": " << v.text;
    EXPECT_TRUE(found.empty());
}

// Guards the checker itself, which could otherwise pass the tree by finding nothing. For example,
// imaging/Dib.cpp (2) including toolkit/Quant.h (3) fails 3 <= 2, so Check returns one violation
// and empty() is false, as the row expects.
TEST(IncludeLayers, UpwardIncludesAndQtBelowTheWidgetsAreFound) {
    struct Case {
        const char* file;
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        {"imaging/Dib.cpp", "#include \"platform/Paths.h\"", true},
        {"imaging/Dib.cpp", "#include \"toolkit/Quant.h\"", false},
        {"toolkit/Quant.cpp", "  #  include \"modules/still/sbc/SbcQuantize.h\"", false},
        {"modules/still/pcm/PcmCoder.cpp", "#include \"modules/still/sbc/SbcQuantize.h\"", true},
        {"modules/still/pcm/PcmCoder.cpp", "#include \"primitives/OstrelVek.h\"", true},
        {"modules/still/pcm/PcmCoder.cpp", "#include \"ui/PageMessages.h\"", false},
        {"modules/still/pcm/PcmCoder.cpp", "#include <QString>", false},
        {"imaging/Dib.h", "#include <QtCore/QString>", false},
        {"ui/ModuleDialog.cpp", "#include \"doc/DibDoc.h\"", false},
        {"doc/DibDoc.cpp", "#include \"modules/still/pcm/dialog/PcmDlg.h\"", false},
        {"modules/still/pcm/dialog/PcmDlg.cpp", "#include \"doc/DibDoc.h\"", true},
        {"modules/still/pcm/dialog/PcmDlg.cpp", "#include \"app/MainFrame.h\"", false},
        {"app/MainFrame.cpp", "#include \"modules/still/pcm/dialog/PcmRegistration.h\"", true},
        {"primitives/Noise.c", "#include \"platform/Memory.h\"", false},
        {"platform/Paths.cpp", "#include \"primitives/OstrelVek.h\"", false},
        {"platform/qt/Profile.cpp", "#include <QSettings>", true},
        {"platform/MessageBox.cpp", "#include <QMessageBox>", false},
        {"tests/ui/XTabCtrlTest.cpp", "#include \"app/MainFrame.h\"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.file, c.text).empty(), c.allowed) << c.file << ": " << c.text;
}
