#include "modules/analysis/watermark/dialog/WatermarkRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/analysis/watermark/dialog/DctWatermarkDlg.h"
#include "modules/analysis/watermark/dialog/WatermarkDlg.h"
#include "modules/analysis/watermark/dialog/WaveletWatermarkDlg.h"

void RegisterWatermarkModule() {
    using ostrel::doc::RegisterModule;
    RegisterModule(ModuleSlot::Watermark, [](QWidget* parent) { return new CWatermarkDlg(parent); });
    RegisterModule(ModuleSlot::DctWatermark, [](QWidget* parent) { return new CDctWatermarkDlg(parent); });
    RegisterModule(ModuleSlot::WaveletWatermark, [](QWidget* parent) { return new CWaveletWatermarkDlg(parent); });
}
