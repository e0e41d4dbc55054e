/*
 * Registers a factory for the JPEG2000 slot that creates the dialog under the given parent.
 */
#include "modules/still/jpeg2000/dialog/Jpeg2000Registration.h"

#include "doc/DocRegistry.h"
#include "modules/still/jpeg2000/dialog/Jpeg2000Dlg.h"

void RegisterJpeg2000Module() {
    ostrel::doc::RegisterModule(ModuleSlot::Jpeg2000, [](QWidget* parent) { return new CJpeg2000Dlg(parent); });
}
