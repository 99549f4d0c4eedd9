#pragma once

// The random numbers of the benchmarks' generators.

#include <cmath>
#include <cstdint>

// splitmix64: tiny, and the same sequence on every compiler and library
// (the standard distributions are not), so a seed names one store.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : FState(seed) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 <= result < n
    int Below(int n) { return int(Next() % std::uint64_t(n)); }
    // lo <= result <= hi
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Percent(int p) { return Below(100) < p; }
    // Sizes spread evenly over orders of magnitude, as attachments are.
    int LogBetween(int lo, int hi)
    {
        const double u = double(Next() >> 11) / double(1ULL << 53);
        return int(std::exp(std::log(double(lo)) + u * (std::log(double(hi)) - std::log(double(lo)))));
    }

private:
    std::uint64_t FState;
};
