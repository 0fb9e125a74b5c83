/*
 * Renders a low-frequency wave a block at a time into a two-channel buffer, reading one wavetable
 * at a phase in radians and scaling it per channel. With a sync ratio above 1.001 the wave is read
 * at a second, faster phase that restarts whenever the main one wraps, and each jump this makes is
 * queued as an event and played over the block. prepare() has to run first, since it sizes the
 * buffers and sets the ramps. After reset(), process() crossfades from the samples still in the
 * output buffer to the new wave.
 */
#include "dsp/LfoWave.h"

#include <cmath>

namespace
{
    constexpr double cycleLength = juce::MathConstants<double>::twoPi;

    double wrapToCycle (double v) noexcept
    {
        // fmod keeps the sign of its input, so a negative phase needs one cycle added: -0.5
        // becomes about 5.78.
        v = std::fmod (v, cycleLength);
        return v < 0.0 ? v + cycleLength : v;
    }

    /** 10^(dB/20), with -100 dB and below as silence. */
    float gainForDb (float dB) noexcept
    {
        if (dB == 0.0f)
            return 1.0f;

        return dB > -100.0f ? (float) std::pow (10.0, (double) dB / 20.0) : 0.0f;
    }
}

//==============================================================================
LfoWave::LfoWave()
    : generator (std::make_shared<WaveGenerator>()),
      displayQueue (new LockFreeQueue())
{
    displayQueue->setSize (displayQueueSize);
    generator->setWaveType (0);
    output.clear();
    fadeFrom.clear();
}

void LfoWave::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    maximumBlockSize = juce::jmax (1, (int) spec.maximumBlockSize);
    output.setSize (2, maximumBlockSize, false, false, false);
    output.clear();
    fadeFrom.setSize (2, maximumBlockSize, false, false, false);
    fadeFrom.clear();
    generator->setSampleRate ((float) sampleRate);

    // 50 ms cut down to whole samples: at 22050 Hz, 1102 samples rather than 1102.5.
    const auto rampLength = (double) std::floor (sampleRate * 0.05) / sampleRate;

    for (auto* s : { &rateIncrement, &phaseOffset, &channelGain[0], &channelGain[1] })
        s->reset (sampleRate, rampLength);

    fadeLevelDb.reset (sampleRate, 0.05);
    // Needs the new sample rate, and comes before reset(), which snaps the increment to the target
    // set here.
    applyRate();
    // About one display value per millisecond (44 samples at 44100 Hz). It is at least 1 because
    // render() steps its display loop by it.
    displayDecimation = juce::jmax (1, (int) (sampleRate * 0.001));
    reset();
}

void LfoWave::reset() noexcept
{
    rateIncrement.setCurrentAndTargetValue (rateIncrement.getTargetValue());
    phaseOffset.setCurrentAndTargetValue (phaseOffsetTarget);

    for (auto& g : channelGain)
        g.setCurrentAndTargetValue (level);

    phase = slavePhase = 0.0;
    lastLeft = 0.0f;
    syncEvents.clear();
    // Starting below 0 dB is what makes the next process() call fade in.
    fadeLevelDb.setCurrentAndTargetValue (-100.0f);
}

//==============================================================================
void LfoWave::setShape (float skew, float phaseDegrees, float syncSemitones, bool hardSync, float toneDepthPercent) noexcept
{
    generator->apply (generatorSettingsFor (skew, phaseDegrees, syncSemitones, hardSync, toneDepthPercent));
    generator->updateWavetable();
}

WaveGenerator::DrivenSettings LfoWave::generatorSettingsFor (float skew, float phaseDegrees, float syncSemitones,
                                                             bool hardSync, float toneDepthPercent) noexcept
{
    WaveGenerator::DrivenSettings settings;
    settings.skew = skew;
    settings.phaseAngleTarget = phaseDegrees / 180.0f * juce::MathConstants<float>::pi;
    settings.hardSync = hardSync;
    settings.toneOffset = syncSemitones;
    // The table parameter runs opposite to the depth: a depth of 30 gives 70.
    settings.tableParameter = 100.0f - toneDepthPercent;
    return settings;
}

void LfoWave::setRate (double hz) noexcept
{
    // NaN would pass through jlimit and stay in the phase for good, so the old rate is kept.
    if (! std::isfinite (hz))
        return;

    rateHz = juce::jlimit (0.001, 20000.0, hz);
    applyRate();
}

void LfoWave::applyRate() noexcept
{
    const auto increment = (float) (rateHz / sampleRate * cycleLength);
    rateIncrement.setTargetValue (increment);
    generator->setPhaseIncrement (increment);
}

void LfoWave::jumpToTime (double seconds) noexcept
{
    // Uses the increment reached so far, even in mid-ramp: 0.25 s at a steady 2 Hz gives pi. The
    // result may span many cycles, which render() reduces with fmod.
    phase = slavePhase = seconds * sampleRate * rateIncrement.getCurrentValue();
}

//==============================================================================
void LfoWave::process (int numSamples) noexcept
{
    const auto n = juce::jlimit (0, maximumBlockSize, numSamples);

    if (n <= 0)
        return;

    generator->setStereo (false);

    // While fading in, the wave is blended from what the output held before this block.
    const auto fading = fadeLevelDb.isSmoothing() || fadeLevelDb.getCurrentValue() < 0.0f;

    if (fading)
        for (int c = 0; c < 2; ++c)
            fadeFrom.copyFrom (c, 0, output, c, 0, n);

    // Set after the fading test and the copy above; once the target is 0 dB, setting it again does
    // not restart the ramp.
    fadeLevelDb.setTargetValue (0.0f);
    render (n);
    fadeIn (n, fading);
}

void LfoWave::render (int n) noexcept
{
    for (auto& c : channelGain)
        c.setTargetValue (level);

    phaseOffset.setTargetValue (phaseOffsetTarget);

    const auto ratio = (double) syncRatio;
    const auto sync = ratio > 1.001;
    // Falls from 6 at no tone depth through 3 at 50 to 0 at 100.
    const auto eventLevel = juce::jmin (6.0f - toneDepth / 100.0f * 6.0f, 9.0f);
    // Works out at a tenth of the current rate in Hz, fixed for the block: 5 Hz gives 0.5.
    eventSpeed = rateIncrement.getCurrentValue() * sampleRate / (20.0 * juce::MathConstants<double>::pi);

    const auto* table = generator->getWavetable();
    const auto& gen = *generator;
    auto wave = [&gen, table] (double at) { return gen.readWavetable (table, (float) wrapToCycle (at), 1.0f); };

    if (sync)
    {
        // A jump since the last block's end (the synced wave is read at the slave's phase).
        const auto v = wave (slavePhase + phaseOffset.getCurrentValue()) * channelGain[0].getCurrentValue();

        if (std::abs (lastLeft - v) > 0.01f)
            syncEvents.add (0.0, lastLeft - v, lastLeft - v, 0.0f, 0.0f, eventLevel);
    }

    auto* left = output.getWritePointer (0);
    auto* right = output.getWritePointer (1);

    for (int k = 0; k < n; ++k)
    {
        const auto o = (double) phaseOffset.getNextValue();
        const auto inc = (double) rateIncrement.getNextValue();
        const auto old = phase;
        const auto s = inc * ratio;
        const auto oldSlave = slavePhase;

        phase += inc;
        slavePhase += s;

        if (phase >= cycleLength)
        {
            phase = std::fmod (phase, cycleLength);

            if (sync && inc > 0.0)
            {
                // The slave restarts with the master: a step from where it was to its start.
                const auto q = (cycleLength - old) / inc;
                // q is the part of this sample before the master wraps: 0.01 short of the cycle at
                // an increment of 0.04 gives 0.25, so the slave is read a quarter step on and the
                // event lands at k + 0.25.
                const auto step = (float) ((wave (oldSlave + s * q + o) - wave (o)) * channelGain[0].getCurrentValue());
                syncEvents.add (k + q, step, step, 0.0f, 0.0f, eventLevel);
                // The slave has already run for the master's overshoot: 0.03 past the wrap at
                // ratio 1.5 puts it at 0.045.
                slavePhase = phase * ratio;
            }
        }

        if (slavePhase >= cycleLength)
        {
            const auto reduced = std::fmod (slavePhase, cycleLength);

            if (sync && s > 0.0)
            {
                const auto step = (float) ((wave (oldSlave + o) - wave (reduced + o)) * channelGain[0].getCurrentValue());
                // Placed back from the end of the step by the overshoot: 0.01 over at a step of
                // 0.04 gives k + 0.75.
                syncEvents.add (k + 1.0 - reduced / s, step, step, 0.0f, 0.0f, eventLevel);
            }

            slavePhase = reduced;
        }

        const auto x = wave ((sync ? slavePhase : phase) + o);
        left[k] = channelGain[0].getNextValue() * x;
        right[k] = channelGain[1].getNextValue() * x;
    }

    if (sync)
        syncEvents.play (left, right, n, eventSpeed);

    // Taken before fadeIn() scales the block, so the next block's jump test compares unfaded
    // levels.
    lastLeft = left[n - 1];

    for (int k = 0; k < n; k += displayDecimation)
        displayQueue->pushValue (-left[k]);

    generator->setDisplayPhase ((float) phase);
}

void LfoWave::fadeIn (int n, bool fromLastOutput) noexcept
{
    // Read before skip() moves the ramp on by the block, giving the gains at its two ends.
    const auto g0 = gainForDb (fadeLevelDb.getCurrentValue());
    const auto g1 = gainForDb (fadeLevelDb.skip (n));

    if (g0 == 1.0f && g1 == 1.0f)
        return;

    for (int c = 0; c < 2; ++c)
    {
        output.applyGainRamp (c, 0, n, g0, g1);

        // The old output gets the complement of the new wave's gain, so the two always sum to 1:
        // 0.25 of the new goes with 0.75 of the old.
        if (fromLastOutput)
            output.addFromWithRamp (c, 0, fadeFrom.getReadPointer (c), n, 1.0f - g0, 1.0f - g1);
    }
}
