/*
 * Mixes the tails of band-limited step and slope corrections into audio blocks from a fixed set of
 * slots. add() files an event under a delay; play() counts that delay down block by block, turns
 * the event from pending to playing once it falls inside the block, and hands it to playEvent(),
 * which reads the blended residual tables until they run out. The delay and position fields alone
 * encode whether a slot is free, pending or playing, and numActive must follow each change between
 * free and used.
 */
#include "dsp/StepEventPlayer.h"

#include "dsp/BandLimitedSteps.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Both residuals of an event's blended table pair at one index, with the closing fade. */
    struct ResidualPair
    {
        const BandLimitedStep& lower;
        const BandLimitedStep& upper;
        float blend;
        int length;
        // Fade starts at 90 % of the length: 900 for 1000 samples. Truncation keeps it below
        // length, so fade() never divides by zero.
        int fadeStart;

        static ResidualPair forLevel (float level) noexcept
        {
            // Level 2.25 blends tables 2 and 3 with weight 0.25. The shorter length applies
            // because both tables are read at the same index. Callers must have checked the level
            // with hasTablePair() or the maxLevel clamp.
            const auto& steps = getBandLimitedSteps();
            const auto k = (int) level;
            const auto& lo = steps[(size_t) k];
            const auto& hi = steps[(size_t) k + 1];
            const auto len = std::min (lo.length, hi.length);
            return { lo, hi, level - (float) k, len, (int) (0.9 * len) };
        }

        float fade (int i) const noexcept
        {
            return i < fadeStart ? 1.0f : 1.0f - (float) (i - fadeStart) / (float) (length - fadeStart);
        }

        float step (int i) const noexcept
        {
            const auto a = lower.stepResidual[(size_t) i];
            return (a + (upper.stepResidual[(size_t) i] - a) * blend) * fade (i);
        }

        // Unfaded, so that start() measures the peak of the blended table itself.
        float rawRamp (int i) const noexcept
        {
            const auto a = lower.rampResidual[(size_t) i];
            return a + (upper.rampResidual[(size_t) i] - a) * blend;
        }

        float ramp (int i) const noexcept     { return rawRamp (i) * fade (i); }
    };

    bool hasTablePair (float level) noexcept
    {
        // The range test comes first because it guards the indexing. Lengths above 1 are needed
        // since playback interpolates between two neighbouring entries.
        const auto k = (int) level;
        return k >= 0 && k < numBandLimitedSteps - 1
            && getBandLimitedSteps()[(size_t) k].length > 1
            && getBandLimitedSteps()[(size_t) k + 1].length > 1;
    }
}

//==============================================================================
StepEventPlayer::StepEventPlayer (int numSlots, int maxResidualLength)
    : events ((size_t) std::max (1, numSlots))
{
    // The loop stops one short of the last table, so floor(maxLevel) + 1 is still a valid table
    // number.
    const auto& steps = getBandLimitedSteps();

    // A level in [k, k + 1) plays min(length k, length k + 1) = length k samples.
    for (int k = 0; k < numBandLimitedSteps - 1; ++k)
        if (steps[(size_t) k].length <= maxResidualLength)
            maxLevel = (float) k;
}

void StepEventPlayer::clear() noexcept
{
    for (auto& e : events)
        e = {};

    numActive = 0;
}

//==============================================================================
void StepEventPlayer::add (double time, float stepLeft, float stepRight, float slopeLeft, float slopeRight, float level) noexcept
{
    if (! std::isfinite (time))
        return;

    // An event that is already late starts at the first sample of the next block.
    time = std::max (0.0, time);
    level = level >= 0.0f ? std::min (level, maxLevel) : 0.0f;   // also turns NaN into 0

    for (auto& e : events)
    {
        // Merging keeps the earlier event's time and level and leaves numActive alone, as no new
        // slot is used.
        if (e.isPending() && std::abs (e.delay - time) < 0.001)
        {
            e.stepLeft += stepLeft;
            e.stepRight += stepRight;
            e.slopeLeft += slopeLeft;
            e.slopeRight += slopeRight;
            return;
        }
    }

    auto slot = std::find_if (events.begin(), events.end(), [] (const Event& e) { return e.isFree(); });

    if (slot != events.end())
        ++numActive;
    else
        slot = std::max_element (events.begin(), events.end(),
                                 [] (const Event& a, const Event& b) { return a.delay < b.delay; });

    *slot = { time, -1.0, stepLeft, stepRight, slopeLeft, slopeRight, level, 1.0f };
}

//==============================================================================
void StepEventPlayer::start (Event& e) const noexcept
{
    const auto pair = ResidualPair::forLevel (e.level);
    float largest = 0.0f;

    for (int i = 0; i < pair.length; ++i)
        largest = std::max (largest, std::abs (pair.rawRamp (i)));

    // Scales the ramp to a peak of 1, making the slope amounts independent of the level. A
    // practically silent table keeps scale 1 instead of dividing by almost zero.
    e.rampScale = largest > 1.0e-8f ? 1.0f / largest : 1.0f;
}

void StepEventPlayer::play (float* left, float* right, int numSamples, double speed) noexcept
{
    if (numActive == 0)
        return;

    for (auto& e : events)
    {
        if (e.isFree())
            continue;

        // Releasing an event that has no usable tables keeps it from occupying its slot forever.
        if (! hasTablePair (e.level))
        {
            e.release();
            --numActive;
            continue;
        }

        auto startSample = 0;

        if (e.isPending())
        {
            if (e.delay >= (double) numSamples)
            {
                e.delay -= numSamples;
                continue;
            }

            // A delay of 2.25 starts at sample 3 with position 0.75, the time already elapsed
            // there. With 512 samples and a delay of 511.5, startSample is 512: nothing plays yet,
            // and the next block begins at position 0.5.
            startSample = (int) std::ceil (e.delay);
            e.position = startSample - e.delay;
            e.delay = -1.0;
            start (e);
        }

        if (! playEvent (e, left, right, startSample, numSamples, speed))
            --numActive;
    }
}

bool StepEventPlayer::playEvent (Event& e, float* left, float* right, int startSample, int numSamples, double speed) const noexcept
{
    const auto pair = ResidualPair::forLevel (e.level);
    const auto slopeScaleLeft = e.slopeLeft * e.rampScale;
    const auto slopeScaleRight = e.slopeRight * e.rampScale;
    auto v = e.position;

    for (int i = startSample; i < numSamples; ++i)
    {
        const auto index = (int) v;

        // The interpolation reads index + 1, so the last usable index is length - 2.
        if (index >= pair.length - 1)
        {
            e.release();
            return false;
        }

        const auto t = (float) (v - index);
        const auto s0 = pair.step (index), s1 = pair.step (index + 1);
        const auto r0 = pair.ramp (index), r1 = pair.ramp (index + 1);
        const auto step = s0 + (s1 - s0) * t;
        const auto ramp = r0 + (r1 - r0) * t;

        if (right != nullptr)
        {
            left[i] += e.stepLeft * step + slopeScaleLeft * ramp;
            right[i] += e.stepRight * step + slopeScaleRight * ramp;
        }
        else
        {
            left[i] += e.stepLeft * step + slopeScaleLeft * ramp
                     + e.stepRight * step + slopeScaleRight * ramp;
        }

        v += speed;
    }

    // Kept so that the next block, entered with startSample 0, continues where this one stopped.
    e.position = v;
    return true;
}
