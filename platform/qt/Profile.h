#pragma once
// The user's profile: a settings file of organisation "Norvane",
// application "Ostrel", with the section "Settings" and the recently-used
// file list ("Recent File List", File1 ... File8).
#include <QStringList>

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

QStringList LoadRecentFiles();
void SaveRecentFiles(const QStringList& files);

}  // namespace ostrel::platform
