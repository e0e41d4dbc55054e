/*
 * Registers a factory for the MpegEncoder slot that creates a new CMpgencDlg per call.
 */
#include "modules/video/mpegenc/dialog/MpegencRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/video/mpegenc/dialog/MpgencDlg.h"

void RegisterMpegencModule() {
    ostrel::doc::RegisterModule(ModuleSlot::MpegEncoder, [](QWidget* parent) { return new CMpgencDlg(parent); });
}
