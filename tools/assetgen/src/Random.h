// Small seeded pseudo-random generator (SplitMix64 seeding + xorshift64*).
// Its output is fixed by this code alone, never by a library version.
#pragma once

#include <cstdint>

namespace brakvel
{
class Random
{
public:
    explicit Random (std::uint64_t seed) noexcept
    {
        // SplitMix64 scrambles the seed so that neighbouring seeds give unrelated streams.
        std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        state = z != 0 ? z : 0x2545F4914F6CDD1Dull;
    }

    std::uint64_t next() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }

    /** Uniform in [0, 1). */
    double uniform() noexcept { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

    /** Uniform in [lo, hi). */
    double range (double lo, double hi) noexcept { return lo + (hi - lo) * uniform(); }

    /** Zero-mean, unit-variance, roughly Gaussian (sum of four uniforms). */
    double gauss() noexcept
    {
        const double s = uniform() + uniform() + uniform() + uniform() - 2.0;
        return s * 1.7320508075688772;
    }

    static std::uint64_t mix (std::uint64_t a, std::uint64_t b) noexcept
    {
        return (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    }

private:
    std::uint64_t state;
};
} // namespace brakvel
