/*
 * Carries out the link writes of one voice's pass, at once or later. Between startHeld and finish
 * two bit sets track the buffers: `unwritten` while one held number stands for all of a buffer's
 * samples, `deferred` while its writes are queued in a slot. finish settles both, the queued
 * writes first and the plain fills after, so it must run before the buffers are read.
 */
#include "synth/VoiceModWrites.h"


namespace
{
    // A block's modulation sums, a few dozen to a few hundred samples: plain loops, which the
    // compiler vectorises without the set-up of the library's calls.
    void fillSamples (float* samples, float value, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] = value;
    }

    void addToSamples (float* samples, float amount, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] += amount;
    }

    void addScaledToSamples (float* samples, const float* source, float depth, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] += source[i] * depth;
    }

    /** fillSamples (samples, base, n), then addScaledToSamples, in one pass. */
    void setScaledSamples (float* samples, float base, const float* source, float depth, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] = base + source[i] * depth;
    }
}

//==============================================================================
VoiceModWrites::VoiceModWrites (VoiceBufferRecipes& r, bool shares, std::uint64_t blockNumber, int n) noexcept
    : recipes (r), sharing (shares && blockNumber != 0), block (blockNumber), numSamples (n)
{
}

void VoiceModWrites::startHeld (int p, float* samples) noexcept
{
    unwritten |= bitOf (p);
    held[(size_t) p] = 0.0f;
    heldSamples[(size_t) p] = samples;

    // Once all 8 slots are taken, a ninth buffer is written at once. Its kept recipe is dropped,
    // since it would no longer describe the samples.
    if (! sharing || numSlots == maxDeferred)
    {
        forget (p);
        return;
    }

    deferred |= bitOf (p);
    slotOf[(size_t) p] = (std::int8_t) numSlots;

    auto& recipe = slots[(size_t) numSlots++].recipe;
    recipe.block = block;
    recipe.buffer = samples;
    recipe.numSamples = numSamples;
}

void VoiceModWrites::finish() noexcept
{
    std::uint64_t left = 0;

    for (auto bits = deferred; bits != 0; bits &= bits - 1)
    {
        const auto p = std::countr_zero (bits);
        const auto& slot = slots[(size_t) slotOf[(size_t) p]];

        // The recipe includes the block number, so a match can only come from this block. The
        // buffer is then neither written nor filled below.
        if (slot.recipe == recipes[p])
        {
            left |= bitOf (p);
        }
        else
        {
            makeWaitingWrites (p, slot);
            recipes[p] = slot.recipe;
        }
    }

    // The writes above may leave a buffer held: links worth 0.25 and 0.5 only bring held to 0.75,
    // and this loop fills it once.
    for (auto bits = unwritten & ~left; bits != 0; bits &= bits - 1)
    {
        const auto p = std::countr_zero (bits);
        fillSamples (heldSamples[(size_t) p], held[(size_t) p], numSamples);
    }
}

//==============================================================================
void VoiceModWrites::addAtOnce (int p, float* samples, bool own, bool filled, const float* source, float depth, float value) noexcept
{
    if (! own)
    {
        // Another value's link into this buffer: every buffer's waiting writes go first, and
        // nothing is known of any buffer after this pass.
        for (auto bits = deferred; bits != 0; bits &= bits - 1)
            stopWaiting (std::countr_zero (bits));

        recipes.forgetAll();
    }

    const auto bit = bitOf (p);
    const auto isUnwritten = own && (unwritten & bit) != 0;

    if (filled && isUnwritten)
    {
        held[(size_t) p] += value;
    }
    else if (filled)
    {
        addToSamples (samples, value, numSamples);
    }
    else if (isUnwritten)
    {
        // Takes in the held value and clears the bit; otherwise finish would fill over the
        // modulated samples.
        setScaledSamples (samples, held[(size_t) p], source, depth, numSamples);
        unwritten &= ~bit;
    }
    else
    {
        addScaledToSamples (samples, source, depth, numSamples);
    }
}

void VoiceModWrites::stopWaiting (int p) noexcept
{
    makeWaitingWrites (p, slots[(size_t) slotOf[(size_t) p]]);
    deferred &= ~bitOf (p);
    // The kept recipe goes too, because the writes that follow are not recorded in the slot.
    forget (p);
}

void VoiceModWrites::makeWaitingWrites (int p, const Slot& slot) noexcept
{
    for (int k = 0; k < slot.recipe.numTerms; ++k)
    {
        const auto& w = slot.waiting[(size_t) k];
        // Passing own as true keeps this call out of the branch that calls stopWaiting, so the two
        // cannot recurse.
        addAtOnce (p, heldSamples[(size_t) p], true, w.filled, w.source, w.depth, w.value);
    }
}
