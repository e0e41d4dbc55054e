// The program's registrations are generated from modules/ModuleList.cmake:
// every entry registers its module's dialog for one document slot.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "app/ModuleRegistration.h"
#include "doc/DocRegistry.h"
#include "tests/support/TestSupport.h"

namespace {

// Counts the entries in the module list so that the test can compare them with the slots
// RegisterModules fills. Only lines of the form folder/name:Name count, such as "still/jpeg:Jpeg"
// with optional surrounding spaces.
int ListedModules() {
    std::ifstream list(ostrel::test::SourceDir() + "/modules/ModuleList.cmake");
    const std::regex entry(R"(^\s*[a-z]+/[a-z0-9_]+:[A-Za-z0-9]+\s*$)");
    int count = 0;
    for (std::string line; std::getline(list, line);)
        if (std::regex_match(line, entry)) ++count;
    return count;
}

}  // namespace

TEST(ModuleRegistration, EveryListedModuleRegistersItsSlot) {
    // Slots are global, so they are emptied first and the count below comes from RegisterModules
    // alone.
    for (int s = 0; s < kModuleSlotCount; ++s) ostrel::doc::RegisterModule(static_cast<ModuleSlot>(s), nullptr);
    RegisterModules();
    int registered = 0;
    for (int s = 0; s < kModuleSlotCount; ++s) registered += ostrel::doc::HasModule(static_cast<ModuleSlot>(s));
    EXPECT_EQ(registered, ListedModules());
    for (ModuleSlot slot : {ModuleSlot::Template, ModuleSlot::Pcm, ModuleSlot::Jpeg})
        EXPECT_TRUE(ostrel::doc::HasModule(slot)) << Module(slot).caption;
}
