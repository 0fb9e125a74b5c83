#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The numbers juce::Random draws from a seed, drawn inline: the same 48-bit linear congruential
    sequence, the same seed for the same numbers, bit for bit. For renders that draw once per unison
    voice and block, where a call per draw costs more than the draw.

    Seeded at random when made (as juce::Random is), and by setSeed() exactly as juce::Random's.

    One owner, one thread at a time; no allocation, no locks.
*/
class SeededRandom
{
public:
    SeededRandom() noexcept                               : seed ((std::uint64_t) juce::Random().getSeed()) {}
    explicit SeededRandom (juce::int64 newSeed) noexcept  : seed ((std::uint64_t) newSeed) {}

    void setSeed (juce::int64 newSeed) noexcept           { seed = (std::uint64_t) newSeed; }
    juce::int64 getSeed() const noexcept                  { return (juce::int64) seed; }

    /** juce::Random::nextInt(). */
    int nextInt() noexcept
    {
        seed = (seed * multiplier + addend) & 0xffffffffffffull;
        return (int) (std::uint32_t) (seed >> 16);
    }

    /** The 48-bit sequence's step, seed * multiplier + addend (for code that steps it in a form of
        its own and must keep to the same bits).
    */
    static constexpr std::uint64_t multiplier = 0x5deece66dull, addend = 11;

    /** juce::Random::nextDouble(): [0, 1). */
    double nextDouble() noexcept
    {
        return (double) (std::uint32_t) nextInt() / 4294967296.0;
    }

private:
    std::uint64_t seed;
};
