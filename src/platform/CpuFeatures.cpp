#include "platform/CpuFeatures.h"

bool CpuHasAvx2()
{
#if QV_HAS_AVX2_TARGET
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}
