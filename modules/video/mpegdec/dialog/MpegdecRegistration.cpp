/*
 * Registers a factory that makes a new decoder dialog under the given parent widget.
 */
#include "modules/video/mpegdec/dialog/MpegdecRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/video/mpegdec/dialog/MpgdecDlg.h"

void RegisterMpegdecModule() {
    ostrel::doc::RegisterModule(ModuleSlot::MpegDecoder, [](QWidget* parent) { return new CMpgdecDlg(parent); });
}
