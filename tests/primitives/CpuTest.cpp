/*
 * Checks the path from raw CPUID registers to a bound table of routines: the registers give a type
 * code, the code gives a class, and the class's waterfall picks a variant. Made-up register sets
 * drive that whole path against the shipped tables, and a separate list pins the mapping from
 * codes to classes. The last test reads the processor it runs on and checks what was bound at
 * load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "primitives/VekCpu.h"
#include "primitives/VekDispatch.h"

namespace {

constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kHtt = 1u << 28;
constexpr uint32_t kSse3 = 1u << 0;  // ECX
constexpr uint32_t kLongMode = 1u << 29;  // EDX of 0x80000001

// The defaults describe a processor of the accepted vendor with CPUID but no features, so a case
// names only what differs. The last two fields are expected results, not inputs, and Registers
// ignores them.
struct Cpu {
    const char* label;
    bool cpuId = true;
    const char* vendor = VEK_CPU_VENDOR;
    uint32_t leaf1Eax = 0;  // family in bits 8..11
    uint32_t edx = 0;
    uint32_t ecx = 0;
    uint32_t logicalCount = 0;
    // High enough for leaf 0x80000001 to exist. The case that lowers it to 0x80000000 sets the
    // 64-bit flag all the same and still expects type 8, not 32, because that leaf may not be
    // consulted.
    uint32_t highestExtended = 0x80000008u;
    uint32_t extendedEdx = 0;
    int type = 0;
    int variant = 0;
};

uint32_t Family(int family)
{
    // Model and stepping bits around the family must not matter.
    return (uint32_t)family << 8 | 0x5Au;
}

VekCpuRegisters Registers(const Cpu& cpu)
{
    VekCpuRegisters r{};
    r.cpuIdAvailable = cpu.cpuId;
    // CPUID spreads the twelve vendor characters over EBX, EDX and ECX in that order, not
    // alphabetically.
    memcpy(&r.vendorEbx, cpu.vendor, 4);
    memcpy(&r.vendorEdx, cpu.vendor + 4, 4);
    memcpy(&r.vendorEcx, cpu.vendor + 8, 4);
    r.leaf1Eax = cpu.leaf1Eax;
    // The logical processor count sits in bits 16 to 23, so a count of 2 gives 0x20800. The 8 in
    // the byte below belongs to another field and must not be read as part of the count.
    r.leaf1Ebx = cpu.logicalCount << 16 | 0x0800u;
    r.leaf1Ecx = cpu.ecx;
    r.leaf1Edx = cpu.edx;
    r.highestExtendedLeaf = cpu.highestExtended;
    r.extended1Edx = cpu.extendedEdx;
    return r;
}

TEST(VekCpuIdentification, RegistersGiveTypeClassAndBoundVariant)
{
    const uint32_t all = kMmx | kSse | kSse2;
    // Type 7 needs both the HTT bit and a count above 1; with a count of 0 or 1 the processor
    // stays type 6. SSE3 lifts family 15 to variant 3 but leaves family 6 at variant 2. In
    // 0x00B40F00 the base family is 15 and the extended family 11; adding them up to 26 would miss
    // the family 15 rules.
    const Cpu cases[] = {
        {.label = "no CPUID", .cpuId = false, .leaf1Eax = Family(15), .edx = all, .ecx = kSse3,
         .type = 0, .variant = 0},
        {.label = "other maker", .vendor = "GenuineIntel", .leaf1Eax = Family(15), .edx = all,
         .ecx = kSse3, .extendedEdx = kLongMode, .type = 0, .variant = 0},
        {.label = "family 7 without features", .leaf1Eax = Family(7), .type = 16, .variant = 1},
        {.label = "family 15 without SSE2", .leaf1Eax = Family(15), .edx = kMmx | kSse,
         .ecx = kSse3, .type = 17, .variant = 1},
        {.label = "family 15 SSE3 64-bit", .leaf1Eax = Family(15), .edx = all, .ecx = kSse3,
         .extendedEdx = kLongMode, .type = 32, .variant = 3},
        {.label = "64-bit bit beyond the highest extended leaf", .leaf1Eax = Family(15),
         .edx = all, .ecx = kSse3, .highestExtended = 0x80000000u, .extendedEdx = kLongMode,
         .type = 8, .variant = 3},
        {.label = "family 15 SSE3", .leaf1Eax = Family(15), .edx = all, .ecx = kSse3, .type = 8,
         .variant = 3},
        {.label = "family 15 SSE2 hyper-threading", .leaf1Eax = Family(15), .edx = all | kHtt,
         .logicalCount = 2, .type = 7, .variant = 2},
        {.label = "HTT bit with one logical processor", .leaf1Eax = Family(15),
         .edx = all | kHtt, .logicalCount = 1, .type = 6, .variant = 2},
        {.label = "HTT bit with a count of 0", .leaf1Eax = Family(15), .edx = all | kHtt,
         .logicalCount = 0, .type = 6, .variant = 2},
        {.label = "family 15 SSE2", .leaf1Eax = Family(15), .edx = all, .type = 6, .variant = 2},
        {.label = "family 6 SSE2 and SSE3", .leaf1Eax = Family(6), .edx = all, .ecx = kSse3,
         .type = 9, .variant = 2},
        {.label = "family 6 SSE", .leaf1Eax = Family(6), .edx = kMmx | kSse, .type = 5,
         .variant = 1},
        {.label = "family 6 MMX", .leaf1Eax = Family(6), .edx = kMmx, .type = 4, .variant = 0},
        {.label = "family 6 bare", .leaf1Eax = Family(6), .type = 3, .variant = 0},
        {.label = "family 5 MMX", .leaf1Eax = Family(5), .edx = kMmx, .type = 2, .variant = 0},
        {.label = "family 5 bare", .leaf1Eax = Family(5), .type = 1, .variant = 0},
        {.label = "family 4", .leaf1Eax = Family(4), .edx = all, .ecx = kSse3, .type = 0,
         .variant = 0},
        // Extended family and model fields set, as on current processors:
        // only the base family field counts.
        {.label = "base family 15 with extended family", .leaf1Eax = 0x00B40F00u,
         .edx = all | kHtt, .ecx = kSse3, .logicalCount = 16, .extendedEdx = kLongMode,
         .type = 32, .variant = 3},
    };
    for (const Cpu& cpu : cases) {
        SCOPED_TRACE(cpu.label);
        VekCpuRegisters registers = Registers(cpu);
        int type = vekCpuTypeFromRegisters(&registers);
        EXPECT_EQ(type, cpu.type);
        const VekVariantTable* bound = nullptr;
        EXPECT_EQ(vekWaterfall(vekVariantTables, vekCpuClassFromType(type), &bound),
                  cpu.variant);
    }
}

TEST(VekCpuIdentification, TypeCodesMapToClasses)
{
    // Codes that identification does not give in the cases above, such as 10, 31 and -1, fall to
    // class 0 rather than failing, so the class can index the waterfall table.
    const struct {
        int type;
        int cpuClass;
    } cases[] = {{0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 1},  {16, 1}, {17, 1},
                 {6, 2},  {7, 2},  {9, 2},  {8, 3},  {32, 3}, {10, 0}, {31, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(vekCpuClassFromType(c.type), c.cpuClass) << "type " << c.type;
}

TEST(VekCpuIdentification, LoadBoundTheBestVariantOfThisProcessorsClass)
{
    VekCpuRegisters registers = vekReadCpuRegisters();
    // Twelve characters and a terminating zero, as printf's %s needs.
    char vendor[13] = {};
    memcpy(vendor, &registers.vendorEbx, 4);
    memcpy(vendor + 4, &registers.vendorEdx, 4);
    memcpy(vendor + 8, &registers.vendorEcx, 4);
    int cpuClass = vekGetCpuClass();
    int bound = vekBoundVariant();
    std::printf("vendor %s, type %d, class %d, bound variant %d\n", vendor, vekGetCpuType(),
                cpuClass, bound);
    // The first entry of a class's row is its preferred variant. Expecting exactly that one relies
    // on the shipped tables being complete; a missing entry would make the waterfall bind a later
    // choice.
    EXPECT_EQ(bound, vekWaterfallTable[cpuClass][0]);
    EXPECT_EQ(vekBoundTable, &vekVariantTables[bound]);
}

}  // namespace
