/*
 * Registers a factory for the WaveletWatermark slot, which creates a new CWaveletWatermarkDlg
 * under the parent widget it is given.
 */
#include "modules/analysis/watermark/dialog/WaveletWatermarkRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/analysis/watermark/dialog/WaveletWatermarkDlg.h"

void RegisterWaveletWatermarkModule() {
    ostrel::doc::RegisterModule(ModuleSlot::WaveletWatermark,
                                [](QWidget* parent) { return new CWaveletWatermarkDlg(parent); });
}
