/*
 * Limits a buffer in place without delaying it: process follows the peak of the loudest channel,
 * turns it into a target gain, ramps one shared gain towards that target and multiplies the
 * channels by it, chunk by chunk. The setters and restoreState bring their input into range and
 * store it in atomics, which process loads once per block. A peak is held until a louder one
 * arrives or the hold runs out; the target is worked out again only then or when the threshold
 * moves. The attacking flag selects the attack or the release ramp length.
 */
#include "core/dsp/SimpleLimiter.h"

#include "core/realtime/SmoothedTarget.h"

#include <cmath>

namespace
{
    constexpr float defaultThresholdDb = -6.0f;
    constexpr float defaultAttack = 100.0f;
    constexpr float defaultRestoredAttack = 250.0f;
    constexpr float defaultRelease = 10000.0f;

    constexpr float lowestThresholdDb = -60.0f;
    constexpr float highestThresholdDb = 0.0f;

    // Keeps the ramp lengths representable as sample counts.
    constexpr float maxTimeSamples = 1.0e8f;

    // Peaks at or below this count as silence, which is measured as -100 dB.
    constexpr float silencePeak = 1.0e-7f;
    constexpr float silenceLevel = 1.0e-5f;

    // Bounds the gain array on process's stack, so a block of any length needs no allocation.
    constexpr int chunkLength = 256;

    float decibelsToGain (float dB) noexcept    { return std::pow (10.0f, dB / 20.0f); }

    float sanitisedThreshold (float dB, float fallback) noexcept
    {
        // A NaN would pass through jlimit unchanged, so non-finite values are replaced before the
        // clamp.
        return std::isfinite (dB) ? juce::jlimit (lowestThresholdDb, highestThresholdDb, dB) : fallback;
    }

    float sanitisedTime (float samples, float fallback) noexcept
    {
        return std::isfinite (samples) ? juce::jlimit (0.0f, maxTimeSamples, samples) : fallback;
    }

    float readFloat (const juce::ValueTree& tree, const juce::Identifier& name, float fallback)
    {
        const auto& value = tree.getProperty (name);

        // A missing property comes back void and would convert to 0, which is a valid threshold
        // and a valid time, so it has to be caught before the conversion.
        if (value.isVoid() || value.isUndefined())
            return fallback;

        return (float) (double) value;
    }
}

//==============================================================================
SimpleLimiter::SimpleLimiter()
    : heldPeak (silenceLevel)
{
    gainSmoother.reset (0);
    gainSmoother.setCurrentAndTargetValue (0.0f);
    cachedTargetThreshold = decibelsToGain (thresholdDb.load());
}

//==============================================================================
void SimpleLimiter::setThreshold (float dB) noexcept
{
    thresholdDb.store (sanitisedThreshold (dB, defaultThresholdDb), std::memory_order_relaxed);
}

void SimpleLimiter::setAttack (float samples) noexcept
{
    const auto attack = sanitisedTime (samples, defaultAttack);
    attackSamples.store (attack, std::memory_order_relaxed);
    // The hold is half the attack in whole samples: an attack of 100 holds a peak for 50.
    holdLength.store ((int) (attack * 0.5f), std::memory_order_relaxed);
}

void SimpleLimiter::setRelease (float samples) noexcept
{
    releaseSamples.store (sanitisedTime (samples, defaultRelease), std::memory_order_relaxed);
}

//==============================================================================
float SimpleLimiter::targetGainFor (float peak, float thresholdGain, float threshold) const noexcept
{
    // This branch also keeps a peak of 0 away from the logarithm. Above the threshold the gain is
    // the distance back down to it: at -6 dB a peak of 2.0 (about 6.02 dB) needs -12.02 dB, a gain
    // of about 0.25, which brings it to about 0.5.
    if (peak <= thresholdGain)
        return 1.0f;

    return decibelsToGain (threshold - 20.0f * std::log10 (peak));
}

bool SimpleLimiter::isAtRest (float thresholdGain) const noexcept
{
    // The exact comparison with 1 can succeed because a finished ramp lands on its target value
    // itself, not merely near it.
    return gain == 1.0f && ! attacking && ! gainSmoother.isSmoothing() && heldPeak <= thresholdGain;
}

float SimpleLimiter::peakOf (const float* const* channels, int numChannels, int start, int length) noexcept
{
    auto peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (channels[channel] + start, length);
        // The negated minimum is the magnitude of the lowest sample: a range of -0.8 to 0.3 gives
        // 0.8.
        peak = juce::jmax (peak, -range.getStart(), range.getEnd());
    }

    return peak;
}

void SimpleLimiter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! enabled.load (std::memory_order_relaxed))
        return;

    const auto threshold = thresholdDb.load (std::memory_order_relaxed);
    const auto thresholdGain = decibelsToGain (threshold);
    const auto attackSteps = (int) attackSamples.load (std::memory_order_relaxed);
    const auto releaseSteps = (int) releaseSamples.load (std::memory_order_relaxed);
    const auto hold = holdLength.load (std::memory_order_relaxed);

    // Judges the held peak against the moved threshold at once; otherwise the old target would
    // stay in use until the next peak or the end of the hold.
    if (thresholdGain != cachedTargetThreshold)
    {
        cachedTargetThreshold = thresholdGain;
        cachedTarget = targetGainFor (heldPeak, thresholdGain, threshold);
    }

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();
    float gains[chunkLength];

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto length = juce::jmin (chunkLength, numSamples - start);

        // At rest (unity gain, no ramp, nothing held above the threshold) a chunk that stays below
        // the threshold passes untouched. The held value then only needs to stay below the
        // threshold: any later sample above it is a new peak whatever was held.
        if (isAtRest (thresholdGain))
        {
            const auto chunkPeak = peakOf (channels, numChannels, start, length);

            if (chunkPeak <= thresholdGain)
            {
                heldPeak = juce::jmax (heldPeak, chunkPeak > silencePeak ? chunkPeak : silenceLevel);
                holdCounter = 0;
                continue;
            }
        }

        auto allUnity = true;

        for (int i = 0; i < length; ++i)
        {
            auto peak = 0.0f;

            for (int channel = 0; channel < numChannels; ++channel)
                peak = juce::jmax (peak, std::abs (channels[channel][start + i]));

            const auto level = peak > silencePeak ? peak : silenceLevel;

            // When the hold runs out the present level replaces the held one, even if lower: 0.9
            // can drop to 0.2 in one step, and the release ramp does the smoothing. With a hold of
            // 0 the level is taken at every sample.
            if (++holdCounter >= hold || level > heldPeak)
            {
                heldPeak = level;
                holdCounter = 0;
                cachedTarget = targetGainFor (heldPeak, thresholdGain, threshold);
            }

            const auto target = cachedTarget;

            if (gain > target && ! attacking)
            {
                attacking = true;
                gainSmoother.reset (attackSteps);
                // reset moves the smoother to its old target, so the present gain has to be put
                // back after it; the ramp then starts where the gain stands, without a jump.
                gainSmoother.setCurrentAndTargetValue (gain);
            }
            else if (gain <= target && attacking)
            {
                // Reaching the target already ends the attack, so the next rise in the target uses
                // the release length.
                attacking = false;
                gainSmoother.reset (releaseSteps);
                gainSmoother.setCurrentAndTargetValue (gain);
            }

            setTargetUnlessNearlyEqual (gainSmoother, target);
            gain = gainSmoother.getNextValue();

            // A linear ramp summed in single precision can pass its target before its last step:
            // the release ends exactly at its target and never above it (never above unity).
            if (! attacking)
                gain = juce::jmin (gain, target);

            gains[i] = gain;
            allUnity = allUnity && gain == 1.0f;
        }

        // A chunk whose gains are all exactly 1 is left alone, so its samples stay bit-exact.
        if (! allUnity)
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::multiply (channels[channel] + start, gains, length);
    }

    displayGain.store (gain, std::memory_order_relaxed);
}

//==============================================================================
void SimpleLimiter::restoreState (const juce::ValueTree& tree)
{
    enabled.store ((bool) tree.getProperty ("useLimiter", true), std::memory_order_relaxed);

    thresholdDb.store (sanitisedThreshold (readFloat (tree, "limThreshold", defaultThresholdDb),
                                           defaultThresholdDb), std::memory_order_relaxed);
    // A state without an attack time restores 250 samples, not the 100 that setAttack falls back
    // to.
    attackSamples.store (sanitisedTime (readFloat (tree, "limAtt", defaultRestoredAttack),
                                        defaultRestoredAttack), std::memory_order_relaxed);
    releaseSamples.store (sanitisedTime (readFloat (tree, "limRel", defaultRelease), defaultRelease),
                          std::memory_order_relaxed);

    // The message is delivered asynchronously, so listeners hear of the change after all the
    // values above are stored.
    sendChangeMessage();
}

void SimpleLimiter::saveState (juce::ValueTree tree) const
{
    // The tree is taken by value but shares its data with the caller's, so these properties appear
    // there; the null undo manager keeps the writes out of any undo history.
    tree.setProperty ("useLimiter", enabled.load (std::memory_order_relaxed), nullptr);
    tree.setProperty ("limThreshold", (double) thresholdDb.load (std::memory_order_relaxed), nullptr);
    tree.setProperty ("limAtt", (double) attackSamples.load (std::memory_order_relaxed), nullptr);
    tree.setProperty ("limRel", (double) releaseSamples.load (std::memory_order_relaxed), nullptr);
}
