/*
 * Registers a factory for the VideoPlayer slot; each call builds a new CVplayDlg.
 */
#include "modules/video/vplay/dialog/VplayRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/video/vplay/dialog/VplayDlg.h"

void RegisterVplayModule() {
    ostrel::doc::RegisterModule(ModuleSlot::VideoPlayer, [](QWidget* parent) { return new CVplayDlg(parent); });
}
