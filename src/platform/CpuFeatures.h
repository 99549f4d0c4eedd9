#pragma once

// What the processor the program runs on offers beyond the x86-64 baseline
// the build targets, for the byte scans that gain from it. Asked once per
// process.

// Whether code built for AVX2 (target("avx2")) may run; false on other
// processors and architectures.
bool CpuHasAvx2();

// Compilers that build such code next to the baseline, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_HAS_AVX2_TARGET 1
#else
#define QV_HAS_AVX2_TARGET 0
#endif
