/*
 * Turns raw CPUID output into a type code and then a class from 0 to 3, which selects a row of the
 * dispatch waterfall. Data runs one way, from registers through the vendor check and feature bits
 * to type and class, with no state kept between calls. A missing CPUID, another vendor or an
 * unlisted family ends as type 0 and so class 0, which leaves just variant 0 to try.
 */
#include "primitives/VekCpu.h"

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VEK_HAVE_CPUID 1
#else
#define VEK_HAVE_CPUID 0
#endif

VekCpuRegisters vekReadCpuRegisters(void)
{
    VekCpuRegisters r;
    /* Leaves that are not read stay zero, so their feature bits later count as absent. */
    memset(&r, 0, sizeof r);
#if VEK_HAVE_CPUID
    unsigned eax, ebx, ecx, edx;
    /* __get_cpuid_max does the EFLAGS ID-bit test where it is needed and
     * returns 0 when the instruction is missing. */
    if (__get_cpuid_max(0, NULL) == 0)
        return r;
    r.cpuIdAvailable = 1;
    __cpuid(0, eax, ebx, ecx, edx);
    r.vendorEbx = ebx;
    r.vendorEdx = edx;
    r.vendorEcx = ecx;
    if (eax >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        r.leaf1Eax = eax;
        r.leaf1Ebx = ebx;
        r.leaf1Ecx = ecx;
        r.leaf1Edx = edx;
    }
    __cpuid(0x80000000u, eax, ebx, ecx, edx);
    r.highestExtendedLeaf = eax;
    if (eax >= 0x80000001u) {
        __cpuid(0x80000001u, eax, ebx, ecx, edx);
        r.extended1Edx = edx;
    }
#endif
    return r;
}

int vekCpuVendorMatches(const VekCpuRegisters* registers)
{
    uint32_t expected[3];
    /* Copies 12 characters without the terminator: "Auth" is compared with EBX, "enti" with EDX
       and "cAMD" with ECX. */
    memcpy(expected, VEK_CPU_VENDOR, sizeof expected);
    return registers->vendorEbx == expected[0] && registers->vendorEdx == expected[1] &&
           registers->vendorEcx == expected[2];
}

static int Bit(uint32_t value, int bit)
{
    return (int)((value >> bit) & 1u);
}

VekCpuFeatures vekReadCpuFeatures(const VekCpuRegisters* r)
{
    VekCpuFeatures f;
    /* A signature of 0x00A20F10 yields 0xF here, so processors with an extended family arrive at
       case 15 too. */
    f.family = (int)((r->leaf1Eax >> 8) & 0xFu);
    f.mmx = Bit(r->leaf1Edx, 23);
    f.sse = Bit(r->leaf1Edx, 25);
    f.sse2 = Bit(r->leaf1Edx, 26);
    f.sse3 = Bit(r->leaf1Ecx, 0);
    unsigned logicalCount = (r->leaf1Ebx >> 16) & 0xFFu;
    f.hyperThreading = Bit(r->leaf1Edx, 28) && logicalCount > 1;
    f.extensions64 = r->highestExtendedLeaf >= 0x80000001u ? Bit(r->extended1Edx, 29) : 0;
    return f;
}

int vekCpuTypeFromRegisters(const VekCpuRegisters* registers)
{
    if (!registers->cpuIdAvailable || !vekCpuVendorMatches(registers))
        return 0;
    VekCpuFeatures f = vekReadCpuFeatures(registers);
    switch (f.family) {
    case 7:
        return 16;
    case 15:
        if (!f.sse2)
            return 17;
        /* Must come before the test for SSE3 alone, or type 32 would never be returned. */
        if (f.sse3 && f.extensions64)
            return 32;
        if (f.sse3)
            return 8;
        return f.hyperThreading ? 7 : 6;
    case 6:
        if (f.sse2)
            return 9;
        if (f.sse)
            return 5;
        return f.mmx ? 4 : 3;
    case 5:
        return f.mmx ? 2 : 1;
    default:
        return 0;
    }
}

int vekCpuClassFromType(int cpuType)
{
    /* Type codes are labels, not a ranking: 9 falls in class 2, 8 in class 3 and 16 in class 1. */
    switch (cpuType) {
    case 5:
    case 16:
    case 17:
        return 1;
    case 6:
    case 7:
    case 9:
        return 2;
    case 8:
    case 32:
        return 3;
    default:
        return 0;
    }
}

int vekGetCpuType(void)
{
    VekCpuRegisters registers = vekReadCpuRegisters();
    return vekCpuTypeFromRegisters(&registers);
}

int vekGetCpuClass(void)
{
    return vekCpuClassFromType(vekGetCpuType());
}
