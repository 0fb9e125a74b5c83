// The compressor's control path: level detection, envelope and the static gain computer.

#include "effects/processors/dynamics/CompressorProcessor.h"

#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    // Equals -100 dB. Envelopes at or below it are taken as silenceDb, which also keeps zero out
    // of the logarithm.
    constexpr float envelopeFloor = 0.00001f;
    constexpr float dbToExp2 = 0.1660964f;   // 10^(-d/20) == 2^(-d * 0.1660964)

    // Returns dB to take away, so a negative result raises the gain. r is the share of the
    // distance from T that is removed, not an n:1 ratio: compressing down with T = -20, x = -10
    // and r = 0.75 gives 7.5 dB, so the level comes out at -17.5 dB.
    float hardReduction (int mode, float x, float T, float r) noexcept
    {
        switch (mode)
        {
            case CompressorProcessor::compressDown:  return x > T ? (x - T) * r : 0.0f;
            case CompressorProcessor::compressUp:    return x < T ? -(T - x) * r : 0.0f;
            case CompressorProcessor::expandDown:    return x < T ? (T - x) * r : 0.0f;
            case CompressorProcessor::expandUp:      return x > T ? -(x - T) * r : 0.0f;
            default:                                 return 0.0f;
        }
    }
}

//==============================================================================
float CompressorProcessor::computeGainReduction (float x, float T, float r, float W, float lo, float hi) const noexcept
{
    if (W > 0.0f && W - 0.1f > std::abs (x - T))
    {
        // Quadratic Bezier from the hard curve at T - W to the hard curve at T + W, through (T, T).
        const auto h = juce::jlimit (0.0f, 1.0f, (x - (T - W)) / (2.0f * W));
        // lo and hi are levels plus their reduction, so subtracting x leaves the reduction. With T
        // = -20, W = 6 and r = 0.75 when compressing down, lo is -26 and hi is -9.5; at x = -20, h
        // is 0.5 and the curve gives -18.875, a reduction of 1.125 dB.
        return (1.0f - h) * (1.0f - h) * lo + 2.0f * h * (1.0f - h) * T + h * h * hi - x;
    }

    return hardReduction (compressorMode.load (std::memory_order_relaxed), x, T, r);
}

CompressorProcessor::Knee CompressorProcessor::kneeSetUp (float T, float r) const noexcept
{
    const auto knee = params[kneeIndex]->getPlainValue();

    if (knee == 0.0f)
        return {};

    const auto W = kneeWidthDb * knee;
    // A width of 0 makes computeGainReduction take the hard curve, which is what the knee has to
    // meet at both ends.
    return { W, (T - W) + computeGainReduction (T - W, T, r, 0.0f, 0.0f, 0.0f),
                (T + W) + computeGainReduction (T + W, T, r, 0.0f, 0.0f, 0.0f) };
}

float CompressorProcessor::getGainReductionDb (float inputGain) const noexcept
{
    // Zero and negative gains are mapped to silenceDb, and so is whatever falls below it. An input
    // gain of 0.1 is -20 dB.
    const auto x = inputGain > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (inputGain)) : silenceDb;
    const auto T = params[thresholdIndex]->getPlainValue();
    const auto r = params[ratioIndex]->getPlainValue();
    const auto knee = kneeSetUp (T, r);
    return computeGainReduction (x, T, r, knee.width, knee.lo, knee.hi);
}

//==============================================================================
void CompressorProcessor::computeGainCurves (const juce::AudioBuffer<float>& detector) noexcept
{
    const auto fs = currentRate;
    // The length comes from curve 0 but bounds both channels, so curve 1 must not be shorter.
    const auto n = juce::jmin (detector.getNumSamples(), (int) gainCurves[0].size());

    if (detector.getNumChannels() == 0 || fs <= 0.0 || n <= 0)
        return;

    const auto windowLength = juce::jmax (1, (int) (fs / 1000.0));
    // One-pole coefficient for a time in milliseconds: 10 ms at 48000 Hz gives exp (-1 / 480),
    // about 0.9979, which shrinks the distance to the level to about 37 % in 10 ms.
    const auto attack = (float) std::exp ((1000.0 / (double) params[attackIndex]->getPlainValue()) * (-1.0 / fs));
    auto release = (float) std::exp ((1000.0 / (double) params[releaseIndex]->getPlainValue()) * (-1.0 / fs));

    // Starts from the coefficient the previous call left behind, until the first chunk with signal
    // works out a new one.
    if (params[autoReleaseIndex]->getPlainValue() != 0.0f && autoReleaseCoefficient > 0.0f)
        release = autoReleaseCoefficient;

    const auto T = params[thresholdIndex]->getPlainValue();
    const auto r = params[ratioIndex]->getPlainValue();
    const auto knee = kneeSetUp (T, r);
    const auto usePeak = params[usePeakIndex]->getPlainValue() != 0.0f;
    const auto autoRelease = params[autoReleaseIndex]->getPlainValue() != 0.0f;
    const auto link = params[stereoLinkIndex]->getNormalisedValue();
    const auto linked = link > 0.0f && detector.getNumChannels() >= 2 && ! useMidSideMode.load (std::memory_order_relaxed);
    const auto mode = compressorMode.load (std::memory_order_relaxed);
    const auto playing = isTransportPlaying();

    for (int c = 0; c < juce::jmin (2, detector.getNumChannels()); ++c)
    {
        auto& window = detectorWindows[(size_t) c];
        auto* curve = gainCurves[(size_t) c].data();
        const auto* x = detector.getReadPointer (c);
        auto env = envelope[(size_t) c];

        window.setLength (windowLength);

        // The level is measured once per chunk and held for it, while the envelope still moves
        // with every sample.
        for (int start = 0; start < n; start += chunkLength)
        {
            const auto count = juce::jmin (chunkLength, n - start);

            for (int i = start; i < start + count; ++i)
            {
                // The curve array first serves as scratch space for the detector signal. It has to
                // be pushed into the window before the second loop overwrites it with gains.
                curve[i] = x[i];

                if (linked)
                {
                    const auto loudest = juce::jmax (std::abs (detector.getSample (0, i)), std::abs (detector.getSample (1, i)));
                    // With a link of 0.5 and samples 0.8 and -0.2, channel 0 keeps 0.8 and channel
                    // 1 gets 0.4 - 0.1 = 0.3. At a link of 1 both channels follow the louder one.
                    curve[i] = link * loudest + (1.0f - link) * x[i];
                }
            }

            window.pushBlock (curve + start, count);
            const auto rms = window.getRms();
            const auto level = usePeak ? window.getPeak() : rms;

            if (autoRelease && rms > 0.0f)
            {
                // The peakier the signal, the slower the release: a sine with a peak to RMS ratio
                // of 1.41 gets about 28 ms, a ratio of 5 gets 100 ms.
                autoReleaseMs = juce::jlimit (0.005f, 5000.0f, 20.0f * window.getPeak() / rms);
                autoReleaseCoefficient = std::exp ((1000.0f / autoReleaseMs) * (-1.0f / (float) fs));
                release = autoReleaseCoefficient;
            }

            for (int i = start; i < start + count; ++i)
            {
                float k = 0.0f;

                // Attack applies while the level moves towards the side of the threshold where the
                // mode acts: upwards for these two modes, downwards for the next two. In another
                // mode k stays 0 and the envelope jumps to the level.
                if (mode == compressDown || mode == expandUp)
                    k = level > env ? attack : release;
                else if (mode == compressUp || mode == expandDown)
                    k = env > level ? attack : release;

                env = level + k * (env - level);

                const auto dB = env > envelopeFloor ? 20.0f * std::log10 (env) : silenceDb;
                const auto reduction = computeGainReduction (dB, T, r, knee.width, knee.lo, knee.hi);
                const auto gain = std::exp2 (-reduction * dbToExp2);
                curve[i] = gain;

                // Fed from channel 0 alone, so the history advances once per sample and not once
                // per channel.
                if (c == 0)
                    historyStep (gain, playing);
            }
        }

        envelope[(size_t) c] = env;
    }
}

void CompressorProcessor::historyStep (float gain, bool playing) noexcept
{
    const auto ticks = (float) (currentRate / (double) historyRate.load (std::memory_order_relaxed));
    detectorTickCounter = (detectorTickCounter + 1) % juce::jmax (1, (int) ticks);

    // Drops to a lower gain at once and recovers slowly, so a short dip between two history points
    // still shows. With 480 ticks, a display at 0.5 rises to about 0.501 after one sample at gain
    // 1.
    if (gainDisplay > gain)
        gainDisplay = gain;
    else
        gainDisplay = (gainDisplay * (ticks - 1.0f) + gain) / juce::jmax (1.0f, ticks);

    // Pushes one point in dB per tick period. The counter and the display value keep running while
    // the transport is stopped; just the push is held back.
    if (detectorTickCounter == 0 && playing)
        gainHistoryQueue->pushValue (gainDisplay > 0.0f ? juce::jlimit (-60.0f, 60.0f, 20.0f * std::log10 (gainDisplay)) : -60.0f);
}
