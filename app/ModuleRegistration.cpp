#include "app/ModuleRegistration.h"

#include "doc/DocRegistry.h"

// Each module adds one line here when it lands; a slot without a factory
// keeps its command greyed.
void RegisterModules() {}
