/*
 * Registers a factory that builds the DCT watermarking dialog for whatever parent widget it is
 * given.
 */
#include "modules/analysis/watermark/dialog/DctWatermarkRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/analysis/watermark/dialog/DctWatermarkDlg.h"

void RegisterDctWatermarkModule() {
    ostrel::doc::RegisterModule(ModuleSlot::DctWatermark, [](QWidget* parent) { return new CDctWatermarkDlg(parent); });
}
