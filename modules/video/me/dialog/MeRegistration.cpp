/*
 * Fills the MotionEstimation slot with a factory that builds a CMeDlg per call.
 */
#include "modules/video/me/dialog/MeRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/video/me/dialog/MeDlg.h"

void RegisterMeModule() {
    ostrel::doc::RegisterModule(ModuleSlot::MotionEstimation, [](QWidget* parent) { return new CMeDlg(parent); });
}
