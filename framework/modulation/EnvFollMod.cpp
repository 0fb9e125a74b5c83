/*
 * Follows the loudness of a state's input sample by sample. Each sample is rectified, converted to
 * decibels and mapped through the level range to a 0..1 target; the hold may delay a fall of that
 * target, and a one-pole filter then moves the output towards it. The filter and hold values are
 * loaded from the state before the loop and written back after it, so the envelope continues
 * across blocks and each state keeps its own. Editors receive the result of the current state
 * only.
 */
#include "framework/modulation/EnvFollMod.h"

#include <cmath>

namespace
{
    /** The one-pole coefficient of a time constant in ms (1: at once). */
    float coefficientFor (float ms, double rate) noexcept
    {
        // After the time constant the output has covered about 63 % of a step. For 10 ms at 48000
        // Hz that is 480 samples, so the coefficient is 1 - exp(-1 / 480), about 0.0021. The early
        // return also keeps a zero time out of the division.
        return ms <= 0.01f ? 1.0f : (float) (1.0 - std::exp (-1.0 / (ms * rate * 0.001)));
    }

    float finiteValueOr (double v, float fallback) noexcept
    {
        return std::isfinite (v) ? (float) v : fallback;
    }
}

//==============================================================================
EnvFollMod::EnvFollMod()
{
    setModType (envelopeFollowerType);

    auto makeParam = [this] (const char* paramName, juce::NormalisableRange<float> range, const char* units,
                             float defaultPosition)
    {
        auto* p = addParam (paramName, range);
        p->setUnits (units);
        p->setDefaultValue (defaultPosition, true);
        return p;
    };

    attack = makeParam ("Attack", { 0.1f, 6000.0f, 0.0f, 0.3f }, "ms", 0.05f);
    attack->setNormalisedValue (0.3f, false, 0.0f);

    release = makeParam ("Release", { 1.0f, 5000.0f, 0.0f, 0.3f }, "ms", 0.3f);
    release->setPlainValue (500.0f);

    attackSlope = makeParam ("Attack Slope", { -100.0f, 100.0f }, "%", 0.3f);
    attackSlope->setNormalisedValue (0.5f, false, 0.0f);

    releaseSlope = makeParam ("Release Slope", { -100.0f, 100.0f }, "%", 0.7f);
    releaseSlope->setNormalisedValue (0.5f, false, 0.0f);

    hold = makeParam ("Hold", { 0.1f, 100.0f, 0.0f, 0.3f }, "ms", 0.05f);
    hold->setNormalisedValue (0.3f, false, 0.0f);
}

//==============================================================================
void EnvFollMod::setRange (float minDb, float maxDb)
{
    minDb = finiteValueOr (minDb, -60.0f);
    maxDb = finiteValueOr (maxDb, 0.0f);

    // The maximum stays and the minimum gives way, which also settles reversed bounds: a minimum
    // of 0 with a maximum of -20 becomes -21 to -20.
    if (maxDb - minDb < minRangeDb)
        minDb = maxDb - minRangeDb;

    envRange.store ({ minDb, maxDb });
}

void EnvFollMod::process (ModState& state)
{
    if (! isEnabled() || getModType() == emptySlotType)
        return;

    const auto r = getSampleRate();

    if (r <= 0.0)
        return;

    auto a = state.phase;
    auto b = state.followerTarget;
    auto n = (int) state.followerHold;

    const auto ca = coefficientFor (attack->getPlainValue(), r);
    const auto cr = coefficientFor (release->getPlainValue(), r);
    // The hold in whole samples: 5 ms at 48000 Hz gives 240.
    const auto h = (int) (hold->getPlainValue() * r * 0.001);

    const auto range = envRange.load();
    const auto lo = range.minDb;
    const auto span = juce::jmax (minRangeDb, range.maxDb - lo);

    state.beginOwnBlock (state.blockSize);
    const auto numSamples = juce::jmin (state.blockSize, (int) state.output.size());
    // The input samples are used only if they cover the whole block; otherwise the state's single
    // input level stands in for every sample.
    const auto hasSamples = (int) state.inputSamples.size() >= numSamples;
    auto* out = state.output.data();

    auto lastInput = std::abs (state.inputLevel);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = std::abs (hasSamples ? state.inputSamples[(size_t) i] : state.inputLevel);
        lastInput = x;
        // Zero has no logarithm, so silence is set to the -100 dB floor. An input of 0.1 is -20
        // dB, which a range of -60 to 0 maps to 40 / 60, about 0.67.
        const auto level = x > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (x)) : -100.0f;
        auto t = juce::jlimit (0.0f, 1.0f, (level - lo) / span);

        if (! (t == t))     // a non-finite input counts as silence
            t = 0.0f;

        // A target at or above the last one reloads the hold. A lower one is replaced by the last
        // target while the countdown runs, so with a hold of 240 the fall is followed from the
        // 241st lower sample.
        if (t >= b)
        {
            n = h;
        }
        else if (n > 0)
        {
            --n;
            t = b;
        }

        // The direction is judged against the output, not the previous target: attack applies
        // while the output is below the target, release otherwise. From 0.2 towards 1 with a
        // coefficient of 0.5, the next output is 0.6.
        a = juce::jlimit (0.0f, 1.0f, a + (t - a) * (t > a ? ca : cr));
        out[i] = a;
        b = t;
    }

    state.phase = a;
    state.followerTarget = b;
    state.followerHold = (float) n;
    pushDisplayValue (&state);

    if (&state == getCurrentState())
    {
        displayInput.store (lastInput, std::memory_order_relaxed);
        displayLevel.store (b, std::memory_order_relaxed);
        displayOutput.store (a, std::memory_order_relaxed);
    }
}

//==============================================================================
void EnvFollMod::loadState (juce::ValueTree tree)
{
    AutoMod::loadState (tree);

    for (auto* p : { attack, release, attackSlope, releaseSlope, hold, rangeParam, syncParam })
        p->loadState (tree);

    // The stored maximum wins: a minimum above it falls to it, then the range is widened.
    const auto hi = finiteValueOr ((double) tree.getProperty ("envRange_max", 0.0), 0.0f);
    const auto lo = juce::jmin (hi, finiteValueOr ((double) tree.getProperty ("envRange_min", -60.0), -60.0f));
    // Going through setRange gives stored bounds the same minimum width as edited ones: a stored 5
    // to 0 arrives as 0 to 0 and becomes -1 to 0.
    setRange (lo, hi);
}

void EnvFollMod::saveState (juce::ValueTree tree)
{
    for (auto* p : { attack, release, attackSlope, releaseSlope, hold, rangeParam, syncParam })
        p->saveState (tree);

    // One load supplies both properties, so the saved bounds belong to the same range.
    const auto range = envRange.load();
    tree.setProperty ("envRange_min", (double) range.minDb, nullptr);
    tree.setProperty ("envRange_max", (double) range.maxDb, nullptr);
}
