/*
 * Registers a factory under ModuleSlot::GaussNoise that makes a new CGaussNoiseDlg for the given
 * parent.
 */
#include "modules/analysis/noise/dialog/GaussNoiseRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/analysis/noise/dialog/GaussNoiseDlg.h"

void RegisterGaussNoiseModule() {
    ostrel::doc::RegisterModule(ModuleSlot::GaussNoise, [](QWidget* parent) { return new CGaussNoiseDlg(parent); });
}
