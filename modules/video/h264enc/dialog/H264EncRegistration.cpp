/*
 * Hooks the H.264 encoder dialog into the module registry through a factory lambda.
 */
#include "modules/video/h264enc/dialog/H264EncRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/video/h264enc/dialog/H264EncDlg.h"

void RegisterH264EncModule() {
    ostrel::doc::RegisterModule(ModuleSlot::H264Encoder, [](QWidget* parent) { return new CH264EncDlg(parent); });
}
