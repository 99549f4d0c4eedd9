/*
 * Picks once which byte-scan path the program takes: the widest the processor runs, lowered by
 * QUORVANE_CPU when set.
 */
#include "platform/CpuFeatures.h"

#include <cstdlib>
#include <cstring>

namespace {

TCpuPath ProcessorPath()
{
#if QV_HAS_AVX2_TARGET
    if (__builtin_cpu_supports("avx2"))
        return TCpuPath::Avx2;
#endif
#if defined(__SSE2__)
    return TCpuPath::Sse2;
#else
    return TCpuPath::Baseline;
#endif
}

TCpuPath ChosenPath()
{
    const TCpuPath best = ProcessorPath();
    const char* asked = std::getenv("QUORVANE_CPU");
    if (asked == nullptr)
        return best;
    TCpuPath path = best;
    if (std::strcmp(asked, "baseline") == 0)
        path = TCpuPath::Baseline;
    else if (std::strcmp(asked, "sse2") == 0)
        path = TCpuPath::Sse2;
    else if (std::strcmp(asked, "avx2") == 0)
        path = TCpuPath::Avx2;
    // The enum's order (Baseline < Sse2 < Avx2) lets a request only lower the path, so "avx2" on
    // an SSE2-only processor still gives Sse2.
    return path < best ? path : best;
}

} // namespace

TCpuPath CpuPath()
{
    // A function-local static is set once, at the first call, so later changes to QUORVANE_CPU are
    // not seen.
    static const TCpuPath path = ChosenPath();
    return path;
}
