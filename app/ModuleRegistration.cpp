#include "app/ModuleRegistration.h"

#include "doc/DocRegistry.h"

#ifdef OSTREL_HAVE_TEMPLATE_MODULE
#include "modules/still/template/TemplateDlg.h"
#endif

// Each module adds its registration here when it lands; a slot without a
// factory keeps its command greyed.
void RegisterModules() {
#ifdef OSTREL_HAVE_TEMPLATE_MODULE
    RegisterTemplateModule();
#endif
}
