/*
 * Registers a factory under ModuleSlot::Resize that makes a new CResizeDlg for the given parent.
 */
#include "modules/analysis/resize/dialog/ResizeRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/analysis/resize/dialog/ResizeDlg.h"

void RegisterResizeModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Resize, [](QWidget* parent) { return new CResizeDlg(parent); });
}
