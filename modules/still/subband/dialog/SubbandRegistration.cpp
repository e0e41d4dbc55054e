/*
 * Registers a factory for the Subband slot that creates a new CSbcDlg under the given parent.
 */
#include "modules/still/subband/dialog/SubbandRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/subband/dialog/SbcDlg.h"

void RegisterSubbandModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Subband, [](QWidget* parent) { return new CSbcDlg(parent); });
}
