#pragma once
// The user's folders and the external codec paths: one process-wide object
// that the modules read and the application loads from and saves to the
// profile. Folders end with '/' (or are empty); files join to them with
// JoinPath.
#include <string>

namespace ostrel {

struct UserSettings {
    std::string imageDir;
    std::string tableDir;
    std::string codebookDir;
    std::string userDir;
    std::string h264EncExePath;
    std::string h264EncCftPath;
    std::string h264DecExePath;
    std::string h264DecCftPath;

    bool AllFoldersSet() const {
        return !imageDir.empty() && !tableDir.empty() && !codebookDir.empty() && !userDir.empty();
    }
};

UserSettings& Settings();

// Shown by the modules that write into the user output folder when none is set.
inline constexpr const char* kNoUserFolderMessage =
    "Sorry: No User Output Directory Selected.\r\nPlease set the User Output Directory path!";
// Shown by the modules that read quantizer or filter tables when no tables folder is set.
inline constexpr const char* kNoTablesFolderMessage =
    "Sorry: No Tables Directory Selected.\r\nPlease set the Tables Directory path!";

}  // namespace ostrel
