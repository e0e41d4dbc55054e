/*
 * Stores the callback that opens Preferences, then registers a factory that makes a new CJpegDlg
 * for the JPEG slot.
 */
#include "modules/still/jpeg/dialog/JpegModuleRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/jpeg/dialog/JpegDlg.h"

void RegisterJpegModule(std::function<void()> openPreferences) {
    CJpegDlg::PreferencesOpener() = std::move(openPreferences);
    ostrel::doc::RegisterModule(ModuleSlot::Jpeg, [](QWidget* parent) -> CModuleDialog* { return new CJpegDlg(parent); });
}
