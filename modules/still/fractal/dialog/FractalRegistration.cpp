/*
 * Hands the Fractal module slot a factory that builds CFractalDlg under a given parent.
 */
#include "modules/still/fractal/dialog/FractalRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/fractal/dialog/FractalDlg.h"

void RegisterFractalModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Fractal, [](QWidget* parent) { return new CFractalDlg(parent); });
}
