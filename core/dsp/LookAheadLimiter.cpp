#include "core/dsp/LookAheadLimiter.h"

#include "core/dsp/RenderCaches.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
    constexpr float minThresholdDb = -60.0f;
    constexpr float maxThresholdDb = 0.0f;

    // A released gain this close to unity is unity (0.00001 dB).
    constexpr float unitySnap = 1.0e-6f;

    /** Copies numSamples samples from source to dest and returns the largest magnitude among them
        and peak: one pass over the samples instead of a copy, a maximum and a minimum. A NaN
        sample is passed over (as the per-sample gain computer passes over it).
    */
    float copyTakingLimiterPeak (float* dest, const float* source, int numSamples, float peak) noexcept
    {
        auto i = 0;

       #if defined (__SSE2__) || defined (_M_X64)
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto a = _mm_set1_ps (peak), b = a;

        // The running maxima are the second operands: a NaN sample leaves them as they are.
        for (; i + 8 <= numSamples; i += 8)
        {
            const auto x0 = _mm_loadu_ps (source + i);
            const auto x1 = _mm_loadu_ps (source + i + 4);
            _mm_storeu_ps (dest + i, x0);
            _mm_storeu_ps (dest + i + 4, x1);
            a = _mm_max_ps (_mm_and_ps (x0, magnitudeBits), a);
            b = _mm_max_ps (_mm_and_ps (x1, magnitudeBits), b);
        }

        a = _mm_max_ps (a, b);
        a = _mm_max_ps (a, _mm_movehl_ps (a, a));
        a = _mm_max_ss (a, _mm_shuffle_ps (a, a, 1));
        peak = _mm_cvtss_f32 (a);
       #endif

        for (; i < numSamples; ++i)
        {
            dest[i] = source[i];
            peak = std::max (peak, std::abs (source[i]));
        }

        return peak;
    }
}

//==============================================================================
void LookAheadLimiter::prepare (double sampleRate, int maxChannels, int maxBlockSize, int lookAheadSamples,
                                double holdSeconds, double releaseSeconds)
{
    lookAhead = juce::jmax (0, lookAheadSamples);
    window = lookAhead + 1;
    holdWindow = window + juce::jmax (0, (int) (holdSeconds * sampleRate));
    maxBlock = juce::jmax (1, maxBlockSize);
    numPrepared = juce::jmax (1, maxChannels);

    const auto releaseLength = juce::jmax (1.0, releaseSeconds * juce::jmax (1.0, sampleRate));
    releaseCoefficient = (float) (1.0 - std::exp (-1.0 / releaseLength));

    history.setSize (numPrepared, lookAhead + maxBlock);
    gains.assign ((size_t) maxBlock, 1.0f);
    queueIndex.assign ((size_t) holdWindow, 0);
    queueValue.assign ((size_t) holdWindow, 1.0f);
    released.assign ((size_t) window, 1.0f);

    reset();
}

void LookAheadLimiter::reset() noexcept
{
    history.clear();
    std::fill (released.begin(), released.end(), 1.0f);
    queueHead = queueSize = 0;
    sampleIndex = 0;
    releasedPos = belowUnity = 0;
    releasedSum = (double) window;
    releasedGain = lastGain = 1.0f;
}

void LookAheadLimiter::setThreshold (float dB) noexcept
{
    thresholdDb.store (std::isfinite (dB) ? juce::jlimit (minThresholdDb, maxThresholdDb, dB) : maxThresholdDb,
                       std::memory_order_relaxed);
}

//==============================================================================
bool LookAheadLimiter::isAtRest() const noexcept
{
    return queueSize == 0 && belowUnity == 0 && releasedGain == 1.0f;
}

float LookAheadLimiter::nextGain (float required) noexcept
{
    // The sliding minimum: entries that left the window go first (so the ring never holds more
    // than it has room for), and later, lower gains make earlier, higher ones irrelevant.
    while (queueSize > 0 && queueIndex[(size_t) queueHead] <= sampleIndex - holdWindow)
    {
        queueHead = (queueHead + 1) % holdWindow;
        --queueSize;
    }

    if (required < 1.0f)
    {
        while (queueSize > 0 && queueValue[(size_t) ((queueHead + queueSize - 1) % holdWindow)] >= required)
            --queueSize;

        const auto slot = (size_t) ((queueHead + queueSize) % holdWindow);
        queueIndex[slot] = sampleIndex;
        queueValue[slot] = required;
        ++queueSize;
    }

    const auto held = queueSize > 0 ? queueValue[(size_t) queueHead] : 1.0f;
    ++sampleIndex;

    // Release towards unity, never above what the window holds.
    auto next = releasedGain + (1.0f - releasedGain) * releaseCoefficient;

    if (next > 1.0f - unitySnap)
        next = 1.0f;

    releasedGain = juce::jmin (held, next);

    // The running average over the window; exact again whenever the whole window is at unity.
    auto& oldest = released[(size_t) releasedPos];
    belowUnity += (releasedGain < 1.0f ? 1 : 0) - (oldest < 1.0f ? 1 : 0);
    releasedSum += (double) releasedGain - (double) oldest;
    oldest = releasedGain;
    releasedPos = (releasedPos + 1) % window;

    if (belowUnity == 0)
    {
        releasedSum = (double) window;
        return 1.0f;
    }

    return (float) (releasedSum / (double) window);
}

void LookAheadLimiter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (history.getNumSamples() == 0)
        return;

    // The ceiling is converted again only when the threshold moved (a pow every block otherwise).
    if (! RenderCaches::areEnabled())
        ceilingForThreshold.forget();

    const auto ceiling = ceilingForThreshold.get (thresholdDb.load (std::memory_order_relaxed), [] (float dB)
    {
        return juce::Decibels::decibelsToGain (dB);
    });

    const auto numChannels = juce::jmin (buffer.getNumChannels(), numPrepared);
    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += maxBlock)
    {
        float* pieceChannels[64];       // only the first count are set and read
        const auto count = juce::jmin (numChannels, 64);

        for (int c = 0; c < count; ++c)
            pieceChannels[c] = channels[c] + start;

        processPiece (pieceChannels, count, juce::jmin (maxBlock, numSamples - start), ceiling);
    }
}

void LookAheadLimiter::processPiece (float* const* channels, int numChannels, int numSamples, float ceiling) noexcept
{
    // The piece goes in behind the history (what leaves is the oldest numSamples samples), its
    // peak taken on the way.
    auto peak = 0.0f;

    for (int c = 0; c < numChannels; ++c)
        peak = copyTakingLimiterPeak (history.getWritePointer (c, lookAhead), channels[c], numSamples, peak);

    auto allUnity = true;

    if (peak <= ceiling && isAtRest())
    {
        // Nothing to limit, now or in the window: the released ring stays at unity.
        sampleIndex += numSamples;
        releasedPos = (int) (((juce::int64) releasedPos + numSamples) % window);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto samplePeak = 0.0f;

            for (int c = 0; c < numChannels; ++c)
                samplePeak = juce::jmax (samplePeak, std::abs (channels[c][i]));

            const auto required = samplePeak > ceiling ? ceiling / samplePeak : 1.0f;
            gains[(size_t) i] = nextGain (required);
            allUnity = allUnity && gains[(size_t) i] == 1.0f;
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto* line = history.getWritePointer (c);

        if (allUnity)
            std::memcpy (channels[c], line, sizeof (float) * (size_t) numSamples);
        else
            juce::FloatVectorOperations::multiply (channels[c], line, gains.data(), numSamples);

        // The newest lookAhead samples become the history of the next piece.
        std::memmove (line, line + numSamples, sizeof (float) * (size_t) lookAhead);
    }

    lastGain = allUnity ? 1.0f : gains[(size_t) numSamples - 1];
}
