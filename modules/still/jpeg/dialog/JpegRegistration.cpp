/*
 * Registers a factory that makes a new CJpegDlg for the document's JPEG slot.
 */
#include "modules/still/jpeg/dialog/JpegRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/jpeg/dialog/JpegDlg.h"

void RegisterJpegModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Jpeg,
                                [](QWidget* parent) -> CModuleDialog* { return new CJpegDlg(parent); });
}
