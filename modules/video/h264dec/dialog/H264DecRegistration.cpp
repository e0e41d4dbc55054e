/*
 * Registers a factory for the decoder's module slot that creates a new dialog per call.
 */
#include "modules/video/h264dec/dialog/H264DecRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/video/h264dec/dialog/H264DecDlg.h"

void RegisterH264DecModule() {
    ostrel::doc::RegisterModule(ModuleSlot::H264Decoder, [](QWidget* parent) { return new CH264DecDlg(parent); });
}
