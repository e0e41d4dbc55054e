/*
 * Ties the EZW module slot to a factory that creates a new dialog for the given parent.
 */
#include "modules/still/ezw/dialog/EzwRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/ezw/dialog/EzwDlg.h"

void RegisterEzwModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Ezw, [](QWidget* parent) { return new CEzwDlg(parent); });
}
