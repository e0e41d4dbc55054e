#pragma once
// The user's profile: a settings file of organisation "Norvane",
// application "Ostrel", with the section "Settings" and the recently-used
// file list ("Recent File List", File1 ... File8) with the type each file
// was opened as ("Recent File Types").
#include <QList>
#include <QString>

#include "platform/Settings.h"

namespace ostrel::platform {

inline constexpr int kRecentFileCount = 8;

// Reads imageDir, tableDir, codebookDir, userDir (in that order) and the
// four H.264 paths; an absent value reads as empty.
void LoadSettings(UserSettings& settings);
// Writes the four folders, even when empty or unchanged.
void SaveFolders(const UserSettings& settings);
// Writes the four H.264 paths.
void SaveCodecPaths(const UserSettings& settings);

// A recently opened file and the document type it was opened as (0 when
// the profile keeps none: it is then opened by its name).
struct RecentFile {
    QString path;
    int type = 0;
};
// The paths come from "Recent File List" (File1 ... File8), the types from
// "Recent File Types" under the same value names.
QList<RecentFile> LoadRecentFiles();
void SaveRecentFiles(const QList<RecentFile>& files);

}  // namespace ostrel::platform
