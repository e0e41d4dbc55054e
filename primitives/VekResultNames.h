/* The name of a VekResult code, for messages ("vekErrBadSize"). Header
 * only: no export of the library. */
#ifndef OSTREL_PRIMITIVES_VEKRESULTNAMES_H
#define OSTREL_PRIMITIVES_VEKRESULTNAMES_H

#include "primitives/OstrelVek.h"

static inline const char* vekResultName(int status)
{
    switch (status) {
    case vekOk: return "vekOk";
    case vekErrBadSize: return "vekErrBadSize";
    case vekErrNullPointer: return "vekErrNullPointer";
    case vekErrNoMemory: return "vekErrNoMemory";
    case vekErrBadStep: return "vekErrBadStep";
    case vekErrBadContext: return "vekErrBadContext";
    case vekErrBadInterpolation: return "vekErrBadInterpolation";
    case vekErrBadFactor: return "vekErrBadFactor";
    case vekErrBadAnchor: return "vekErrBadAnchor";
    case vekWarnRoiOutside: return "vekWarnRoiOutside";
    default: return "an unknown status";
    }
}

#endif
