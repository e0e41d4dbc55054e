/*
 * Registers a factory under ModuleSlot::Noise that makes a new CNoiseDlg for the given parent.
 */
#include "modules/analysis/noise/dialog/NoiseRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/analysis/noise/dialog/NoiseDlg.h"

void RegisterNoiseModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Noise, [](QWidget* parent) { return new CNoiseDlg(parent); });
}
