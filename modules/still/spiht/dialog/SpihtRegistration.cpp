/*
 * Gives the document registry a factory that creates a CSpihtDlg on the supplied parent.
 */
#include "modules/still/spiht/dialog/SpihtRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/spiht/dialog/SpihtDlg.h"

void RegisterSpihtModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Spiht, [](QWidget* parent) { return new CSpihtDlg(parent); });
}
