/*
 * Registers a factory that creates the watermarking workspace dialog under the parent widget it
 * receives.
 */
#include "modules/analysis/watermark/dialog/WatermarkRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/analysis/watermark/dialog/WatermarkDlg.h"

void RegisterWatermarkModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Watermark, [](QWidget* parent) { return new CWatermarkDlg(parent); });
}
