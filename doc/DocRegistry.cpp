/*
 * Keeps the module factories, the marker click handler and the host settings in function-local
 * statics, created on first use, so registration does not depend on the order in which source
 * files are initialised.
 */
#include "doc/DocRegistry.h"

#include <array>
#include <utility>

namespace ostrel::doc {
namespace {
std::array<ModuleFactory, kModuleSlotCount>& Factories() {
    static std::array<ModuleFactory, kModuleSlotCount> factories;
    return factories;
}
MarkerClickHandler& ClickHandler() {
    static MarkerClickHandler handler;
    return handler;
}
}  // namespace

Host& DocumentHost() {
    static Host host;
    return host;
}

// Registering a slot again replaces its factory. The slot is used as an unchecked index.
void RegisterModule(ModuleSlot slot, ModuleFactory factory) { Factories()[static_cast<int>(slot)] = std::move(factory); }
bool HasModule(ModuleSlot slot) { return static_cast<bool>(Factories()[static_cast<int>(slot)]); }
CModuleDialog* CreateModule(ModuleSlot slot, QWidget* parent) {
    const ModuleFactory& factory = Factories()[static_cast<int>(slot)];
    return factory ? factory(parent) : nullptr;
}

void SetMarkerClickHandler(MarkerClickHandler handler) { ClickHandler() = std::move(handler); }
const MarkerClickHandler& MarkerClick() { return ClickHandler(); }

}  // namespace ostrel::doc
