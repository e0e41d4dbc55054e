/*
 * Gives the document's registry a factory that builds the template dialog under the parent it
 * receives.
 */
#include "modules/still/template/dialog/TemplateRegistration.h"

#include "doc/DocRegistry.h"
#include "modules/still/template/dialog/TpltDlg.h"

void RegisterTemplateModule() {
    ostrel::doc::RegisterModule(ModuleSlot::Template, [](QWidget* parent) { return new CtpltDlg(parent); });
}
