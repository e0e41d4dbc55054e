/*
 * Fills the Pcm slot with a factory that creates the dialog under its parent.
 */
#include "modules/still/pcm/dialog/PcmRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/pcm/dialog/PcmDlg.h"

void RegisterPcmModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Pcm, [](QWidget* parent) { return new CPcmDlg(parent); });
}
