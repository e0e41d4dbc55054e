/* Internal: processor identification. The registers are read once; every
 * decision is a pure function of them, so tests can feed made-up values. */
#ifndef OSTREL_PRIMITIVES_VEKCPU_H
#define OSTREL_PRIMITIVES_VEKCPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The vendor the optimised variants were made for (CPUID leaf 0 gives it in
 * EBX, EDX, ECX order). */
#define VEK_CPU_VENDOR "AuthenticAMD"

typedef struct VekCpuRegisters {
    int cpuIdAvailable;
    uint32_t vendorEbx, vendorEdx, vendorEcx;  /* leaf 0 */
    uint32_t leaf1Eax, leaf1Ebx, leaf1Ecx, leaf1Edx;
    uint32_t highestExtendedLeaf;             /* EAX of leaf 0x80000000 */
    uint32_t extended1Edx;                    /* EDX of leaf 0x80000001 */
} VekCpuRegisters;

typedef struct VekCpuFeatures {
    int family;  /* base family field only, 0 ... 15 */
    int mmx;
    int sse;
    int sse2;
    int sse3;
    int hyperThreading;
    int extensions64;
} VekCpuFeatures;

/* Reads the registers of the running processor (cpuIdAvailable 0 where the
 * instruction is missing). */
VekCpuRegisters vekReadCpuRegisters(void);

int vekCpuVendorMatches(const VekCpuRegisters* registers);
VekCpuFeatures vekReadCpuFeatures(const VekCpuRegisters* registers);
int vekCpuTypeFromRegisters(const VekCpuRegisters* registers);
int vekCpuClassFromType(int cpuType);

/* The running processor's type code and class (0 ... 3). */
int vekGetCpuType(void);
int vekGetCpuClass(void);

#ifdef __cplusplus
}
#endif

#endif
