#pragma once
// The folders a first start proposes: the sample pictures and tables of the
// installation, and an output and a codebook folder in the user's data
// folder (made when proposed, so that they can be used at once).
#include <QString>

#include "platform/Settings.h"

namespace ostrel::app {

// `programDir` is where the program lies; the installation's data folder is
// looked for beside it and up to two folders above, then in the source tree
// the program was built from. Folders that cannot be found or made stay empty.
UserSettings DefaultFolders(const QString& programDir);

// The user's data folder of the program: $XDG_DATA_HOME/Ostrel, or
// ~/.local/share/Ostrel.
QString UserDataFolder();

}  // namespace ostrel::app
