#pragma once

// What the processor the program runs on offers beyond the x86-64 baseline
// the build targets, for the byte scans that gain from it.

// The widest path a byte scan takes: plain byte loops, SSE2 blocks of 16
// bytes, or AVX2 blocks of 32.
enum class TCpuPath { Baseline, Sse2, Avx2 };

// The processor's widest path, lowered (never raised past what the
// processor runs) by the environment variable QUORVANE_CPU set to
// "baseline", "sse2" or "avx2", so that the tests run every path on one
// machine. Read once, at the first call; any other value is ignored.
TCpuPath CpuPath();

// Compilers that build such code next to the baseline, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_HAS_AVX2_TARGET 1
#else
#define QV_HAS_AVX2_TARGET 0
#endif
