/*
 * Registers a factory for the Dct slot that creates a CDctDlg under the given parent.
 */
#include "modules/still/dct/dialog/DctRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/dct/dialog/DctDlg.h"

void RegisterDctModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Dct, [](QWidget* parent) { return new CDctDlg(parent); });
}
