/*
 * Hands the document registry a factory that builds a new CSsDlg for the given parent.
 */
#include "modules/still/subsampling/dialog/SubsamplingRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/subsampling/dialog/SsDlg.h"

void RegisterSubsamplingModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Subsampling, [](QWidget* parent) { return new CSsDlg(parent); });
}
