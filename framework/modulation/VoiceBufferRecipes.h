#pragma once

#include "framework/modulation/AutoMod.h"

#include <array>
#include <cstdint>

/** What the voices of a processor last wrote into each per-sample modulation buffer they share
    (one per voice parameter), kept as what the samples were worked out from: the voices' block,
    the buffer, the block's length and each link's term in the order they were written. Within a
    block nothing but the voices writes those buffers, so a voice whose recipe for a buffer equals
    the one kept there would write the samples the buffer already holds, and leaves it.

    A term is a source's output as the source named it (AutoMod::OutputName) times a depth, or one
    value on every sample (the empty name, the value bit for bit). A recipe is only kept when every
    term of it is known and it has at most maxTerms terms.

    Audio thread only: the voices of a processor render one after another. No allocation.
*/
class VoiceBufferRecipes
{
public:
    static constexpr int maxBuffers = 64;
    static constexpr int maxTerms = 4;

    struct Term
    {
        AutoMod::OutputName output;     // the empty name: one value on every sample
        std::uint32_t bits = 0;         // the depth of a named output, or the value, bit for bit

        bool operator== (const Term&) const = default;
    };

    struct Recipe
    {
        std::uint64_t block = 0;        // the voices' block (0: nothing known of the buffer)
        const float* buffer = nullptr;
        int numSamples = 0;
        int numTerms = 0;
        std::array<Term, maxTerms> terms {};

        bool operator== (const Recipe&) const = default;
    };

    /** The recipe kept for buffer index (0 <= index < maxBuffers). */
    Recipe& operator[] (int index) noexcept                   { return recipes[(size_t) index]; }

    /** Nothing is known of any buffer any longer. */
    void forgetAll() noexcept
    {
        for (auto& r : recipes)
            r.block = 0;
    }

private:
    std::array<Recipe, maxBuffers> recipes {};
};
