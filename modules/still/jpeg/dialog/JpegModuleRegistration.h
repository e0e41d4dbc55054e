#pragma once
// Makes the JPEG module available to documents.
#include <functional>

// Registers CJpegDlg for the document's JPEG slot. `openPreferences` opens
// the Preferences dialog when Apply finds no user output folder.
void RegisterJpegModule(std::function<void()> openPreferences = {});
