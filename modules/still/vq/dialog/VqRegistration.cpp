/*
 * Registers a factory that builds a CVqDlg for the vector quantization slot.
 */
#include "modules/still/vq/dialog/VqRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/vq/dialog/VqDlg.h"

void RegisterVqModule() {
    ostrel::doc::RegisterModule(ModuleSlot::VectorQuantization, [](QWidget* parent) { return new CVqDlg(parent); });
}
