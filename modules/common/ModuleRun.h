#pragma once
// The one record every module's Apply returns, and the steps most runs
// share. The core fills it without any window; the dialog shows it with
// ShowModuleRun (modules/common/dialog/ModuleRunDisplay.h).
//
//   ModuleRun<PcmFigures> run;
//   if (!RequireFolder(tablesDir, kNoTablesFolderMessage, &run)) return run;
//   CImageHolder picture;
//   if (!StartPictureToLum(start, "PCM", &picture)) return run;
//   ... code, measure ...
//   PublishResult(&run, 1, coded, result, name, title, information);
//   run.report = ...;
//   run.status = RunStatus::Done;
#include <array>
#include <optional>
#include <string>

class CDib;
class CImageHolder;

namespace ostrel {

enum class RunStatus {
    Done,         // the results are filled; the dialog shows them
    NeedsFolder,  // a folder setting is unset: its message was shown, the dialog opens the Preferences
    Failed,       // a message has said why; there is nothing to show
};

// One of the document's result pictures 1, 2 and 3 as the run left it.
struct ResultWindow {
    bool shown = false;       // the dialog opens or refreshes its window
    std::string name;         // the picture's name (file stem of a later save)
    std::string title;        // the window's caption
    std::string information;  // what Display Image Information shows
};

inline constexpr int kResultWindowCount = 3;

struct ModuleRunBase {
    RunStatus status = RunStatus::Failed;
    // The report box's new text; without one the box keeps what it shows.
    std::optional<std::string> report;
    std::array<ResultWindow, kResultWindowCount> results;
    // A sequence run that showed its windows frame by frame as it went: the
    // dialog leaves them as they are.
    bool shownDuringRun = false;

    ResultWindow& Result(int k) { return results.at(static_cast<size_t>(k - 1)); }
    const ResultWindow& Result(int k) const { return results.at(static_cast<size_t>(k - 1)); }
    bool Done() const { return status == RunStatus::Done; }
};

// For modules that have no figures of their own beside the report.
struct NoFigures {};

template <class Figures = NoFigures>
struct ModuleRun : ModuleRunBase {
    Figures figures{};
};

// An unset folder ends the run: shows `message` and marks the run
// NeedsFolder. True when the folder is set.
bool RequireFolder(const std::string& folder, const char* message, ModuleRunBase* run);

// The start picture as a grey float plane in `holder`. False (the run stays
// Failed) when the start image holds no picture or memory ran out; the
// message then names `module` ("<module>: the start image holds no
// picture"; without a module "The start image holds no picture") or comes
// from the allocator.
bool StartPictureToLum(const CDib& start, const char* module, CImageHolder* holder);

// A float plane of the size of `like`'s picture in `holder`, for the
// run's result. False after the allocator's message.
bool AllocPictureLike(const CImageHolder& like, CImageHolder* holder);

// Result picture k: `picture` is written into `target` as 24-bit grey, the
// target gets the name and title, and the record notes the window. Without
// a target (a test that wants the figures only) only the record is filled.
void PublishResult(ModuleRunBase* run, int k, const CImageHolder& picture, CDib* target, const std::string& name,
                   const std::string& title, const std::string& information);
// The same for a picture the run has already written into `target`.
void PublishResult(ModuleRunBase* run, int k, CDib* target, const std::string& name, const std::string& title,
                   const std::string& information);

}  // namespace ostrel
