#pragma once

#include "framework/modulation/VoiceBufferRecipes.h"

#include <array>
#include <bit>
#include <cstdint>

/** The writes of one voice's modulation pass into the per-sample buffers of its parameters, which
    every voice of the processor shares (each fills them right before it renders).

    A buffer that starts held (startHeld) is one value, 0 plus the values of the links that fill
    their block with one value, until the first link of varying samples writes it; one that only
    such links drive is filled once, by finish. Every sum is x + s * depth, the product rounded
    before the sum, in the order the links come.

    When it shares, the writes of the held buffers wait for finish, where each such buffer's
    recipe (VoiceBufferRecipes) is compared whole with the one kept for it: a buffer the voice
    before it in the block left as this voice would write it is not written again. Each buffer's
    writes still happen in the order they were added; a write into a buffer through a link
    resolved to another value makes every waiting write first. A voice that does not share (the
    plain render, or a voice rendered on its own) makes every write at once, and what is kept of
    the buffers it writes is forgotten.

    One voice's pass, on the audio thread; no allocation.
*/
class VoiceModWrites
{
public:
    static constexpr int maxBuffers = VoiceBufferRecipes::maxBuffers;
    static constexpr int maxDeferred = 8;       // buffers whose writes wait; others are written at once

    /** recipes: the processor's; shares: whether a buffer the voice before left as this voice
        would write it may be left (RenderCaches on, a voice of the processor's block).
    */
    VoiceModWrites (VoiceBufferRecipes& recipes, bool shares, std::uint64_t block, int numSamples) noexcept;

    /** Buffer p (samples) starts the block as 0 on every sample, written at the latest by finish. */
    void startHeld (int p, float* samples) noexcept;

    /** Buffer p was written outside these writes (cleared): nothing is known of it any longer. */
    void forget (int p) noexcept                               { recipes[p].block = 0; }

    /** One link's share of a buffer: buffer p's own samples (own) or, for a link resolved to
        another value than p's, that value's buffer (samples); either source * depth or, for a
        source that fills its block with one value (filled), value on every sample. output names
        the source's samples (AutoMod::ModState::outputName).
    */
    void add (int p, float* samples, bool own, bool filled, const float* source, float depth, float value,
              AutoMod::OutputName output) noexcept
    {
        if (own && (deferred & bitOf (p)) != 0)
        {
            auto& slot = slots[(size_t) slotOf[(size_t) p]];
            auto& recipe = slot.recipe;

            if (recipe.numTerms < VoiceBufferRecipes::maxTerms && (filled || output.isKnown()))
            {
                slot.waiting[(size_t) recipe.numTerms] = { source, depth, value, filled };
                recipe.terms[(size_t) recipe.numTerms++] = { filled ? AutoMod::OutputName {} : output,
                                                             std::bit_cast<std::uint32_t> (filled ? value : depth) };
                return;
            }

            stopWaiting (p);
        }

        addAtOnce (p, samples, own, filled, source, depth, value);
    }

    /** Makes the writes still waiting, but those of buffers that already hold what they would
        write, then fills the buffers still held.
    */
    void finish() noexcept;

private:
    struct Waiting
    {
        const float* source;
        float depth, value;
        bool filled;
    };

    struct Slot
    {
        VoiceBufferRecipes::Recipe recipe;
        std::array<Waiting, VoiceBufferRecipes::maxTerms> waiting;
    };

    static constexpr std::uint64_t bitOf (int p) noexcept      { return std::uint64_t (1) << p; }

    void addAtOnce (int p, float* samples, bool own, bool filled, const float* source, float depth, float value) noexcept;
    /** Makes buffer p's waiting writes; from here on its writes are made at once. */
    void stopWaiting (int p) noexcept;
    void makeWaitingWrites (int p, const Slot& slot) noexcept;

    VoiceBufferRecipes& recipes;
    const bool sharing;
    const std::uint64_t block;
    const int numSamples;

    std::uint64_t unwritten = 0;                    // bit p: buffer p is held[p] on every sample, not yet written
    std::array<float, maxBuffers> held;             // read only where unwritten
    std::array<float*, maxBuffers> heldSamples;     // read only where unwritten

    std::uint64_t deferred = 0;                     // bit p: buffer p's writes wait in slot slotOf[p]
    std::array<std::int8_t, maxBuffers> slotOf;     // read only where deferred
    std::array<Slot, maxDeferred> slots;
    int numSlots = 0;
};
