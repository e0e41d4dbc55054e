/*
 * Ties the DPCM module slot to a factory that creates a new dialog for the given parent.
 */
#include "modules/still/dpcm/dialog/DpcmRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/dpcm/dialog/DpcmDlg.h"

void RegisterDpcmModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Dpcm, [](QWidget* parent) { return new CDpcmDlg(parent); });
}
