/*
 * Runs a background thread that cuts the current bar into numFrames slices and derives spectral
 * features for each from the tap's history ring. Each pass of processPendingFrames moves
 * currentFrame towards the transport's position in the bar, and computes a slice only once the
 * audio thread's write head has left its span. Results sit in frames, whose lock is shared by the
 * worker and readFrame. A size change in the tap only raises a flag; the worker itself reallocates
 * at its next pass, so its transform, window and work buffer stay on one thread.
 */
#include "effects/processors/analysis/FFT_History.h"

#include "core/threads/ThreadStopping.h"
#include "framework/state/MySharedData.h"

#include <cmath>
#include <cstring>

namespace
{
    template <typename Element>
    void resizeCleared (juce::Array<Element>& array, int size)
    {
        // Emptying first makes every element a fresh default, where a plain resize would keep old
        // values in the part that remains.
        array.clearQuick();
        array.insertMultiple (0, Element(), size);
    }

    int orderOf (int size) noexcept
    {
        return juce::roundToInt (std::log2 ((double) size));
    }
}

//==============================================================================
void SpectralFeatures::setSize (int length)
{
    // Old features are wiped along with the size, so after a change a frame is never compared with
    // data from another transform length.
    resizeCleared (spectrum, length);
    resizeCleared (bins, length);
    resizeCleared (melBands, numMelBands);
    resizeCleared (melChange, numMelBands);
    resizeCleared (mfcc, numCoefficients);
}

//==============================================================================
FFT_History::FFT_History (FFTProcessor& sourceTap)
    : juce::Thread ("Frame Allocator"),
      sharedData (MySharedData::getInstance()),
      source (sourceTap)
{
    // Twice the length, since the real-only transform writes its complex result over its input.
    resizeCleared (cepstrumInput, 2 * cepstrumSize);
    resizeCleared (cepstrumSpectrum, cepstrumSize);
    source.addChangeListener (this);
}

FFT_History::~FFT_History()
{
    // The worker uses the tap and the frames, so it has to end before either goes away.
    stop();
    source.removeChangeListener (this);
}

void FFT_History::start()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);
}

void FFT_History::stop()
{
    ThreadStopping::stopAndWait (*this);
}

void FFT_History::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Called on the message thread, so it does no work on the buffers the worker may be using.
    needsRealloc.store (true);
}

void FFT_History::run()
{
    while (! threadShouldExit())
    {
        processPendingFrames();
        // Unlike a plain sleep, this wait ends early when the thread is notified, so stopping
        // isn't held up.
        wait (2);
    }
}

bool FFT_History::readFrame (int index, const std::function<void (const SpectralFeatures&)>& reader) const
{
    // The lock is held while reader runs, which keeps the frame from being rewritten or resized
    // meanwhile. The callback should be brief, because computeFrame waits for the same lock, and
    // must not keep the reference.
    const juce::ScopedLock sl (frames.getLock());

    // Null for an index out of range, and for every index until the worker has allocated the
    // frames.
    if (auto* frame = frames[index])
    {
        reader (*frame);
        return true;
    }

    return false;
}

//==============================================================================
void FFT_History::allocateFrames()
{
    // Lowered before the size is read: a change that arrives after this raises the flag again and
    // leads to another pass, where the reverse order could lose it.
    needsRealloc.store (false);
    const auto n = source.getFFTSize();

    {
        const juce::ScopedLock sl (frames.getLock());

        for (int i = 0; i < numFrames; ++i)
        {
            if (auto* frame = frames[i])
                frame->setSize (n);
            else
                frames.add (new SpectralFeatures (n));
        }

        frames.removeRange (numFrames, frames.size() - numFrames);
    }

    fft = std::make_unique<juce::dsp::FFT> (orderOf (n));
    resizeCleared (workBuffer, 2 * n);
    window.resize (n);
    FFTProcessor::fillHannWindow (window.getRawDataPointer(), n);
    // Stored last; processPendingFrames compares it with the tap's size to decide whether the
    // buffers still fit.
    frameLength.store (n);
}

// Gives the position in the bar as a fraction from 0 up to but not including 1. With 96000 samples
// per bar at 120 bpm and 48 kHz a bar has 4 quarters, so a ppq position of 6 gives 0.5.
double FFT_History::getBarPhase (const juce::AudioPlayHead::PositionInfo& position, int samplesPerBar, double sampleRate)
{
    const auto bpm = position.getBpm();

    if (bpm.hasValue() && *bpm == 0.0)
        return 0.0;

    const auto tempo = bpm.hasValue() && *bpm > 0.0 ? *bpm : 120.0;

    // The bar in quarter notes, taken from the same bar length the tap's ring uses.
    const auto quarters = (double) samplesPerBar / (60.0 / tempo * (sampleRate > 0.0 ? sampleRate : 44100.0));

    // Written as a negation so that NaN is caught along with zero and negative values.
    if (! (quarters > 0.0))
        return 0.0;

    const auto phase = std::fmod (position.getPpqPosition().orFallback (0.0), quarters) / quarters;
    // A negative ppq position, as in a count-in, has a negative remainder and counts as the bar's
    // start.
    return phase >= 0.0 && phase < 1.0 ? phase : 0.0;
}

bool FFT_History::isSpanReady (int writeHead, int start, int span, int length, int guard) noexcept
{
    if (length <= 0)
        return false;

    // How far the head has moved past the span's start in the current lap.
    const auto passed = ((writeHead - start) % length + length) % length;
    // The lower limit waits until the whole span is written; the upper one gives it up a block
    // before the head comes round again. With length 96000, span 8192 and guard 512, passed may be
    // 8192 to 95488.
    return passed >= span && passed <= length - guard;
}

void FFT_History::processPendingFrames()
{
    // Comparing the sizes too catches a change whose message has not been delivered yet.
    if (needsRealloc.load() || frameLength.load() != source.getFFTSize())
        allocateFrames();

    const auto position = sharedData->playHead.getPosition();

    if (! position.hasValue() || ! position->getIsPlaying())
    {
        // Playback then starts again from the first slice, with a ring that holds nothing of the
        // earlier run.
        currentFrame.store (0);
        source.requestHistoryClear();
        return;
    }

    const auto target = juce::jlimit (0, numFrames - 1,
                                      (int) (getBarPhase (*position, sharedData->getSamplesPerBar(), sharedData->getSampleRate()) * numFrames));
    const auto ringLength = source.getHistoryLength();
    const auto n = frameLength.load();
    const auto samplesPerFrame = ringLength / numFrames;
    const auto guard = juce::jmax (1, source.getBlockSize());

    // Catches up slice by slice, across the bar's end if need be: from the last index with a
    // target of 1, it handles the last slice and slice 0, then stops.
    while (currentFrame.load() != target && ringLength > 0 && ! threadShouldExit())
    {
        const auto index = currentFrame.load();

        // A bar shorter than one transform and a block has no span the audio thread leaves alone.
        if (n + guard < ringLength && samplesPerFrame > 0)
        {
            // Leaves currentFrame where it is, so the next pass tries the same slice again with a
            // newer head.
            if (! isSpanReady (source.getHistoryWriteHead(), samplesPerFrame * index, n, ringLength, guard))
                return;

            computeFrame (index, ringLength);
            source.markHistoryRead();
        }

        // Also reached when the bar is too short to analyse, so the index still follows the
        // transport and the loop ends.
        currentFrame.store ((index + 1) % numFrames);
    }
}

//==============================================================================
void FFT_History::computeFrame (int index, int ringLength)
{
    const auto n = frameLength.load();
    const auto samplesPerFrame = ringLength / numFrames;
    const auto rate = (float) sharedData->getSampleRate();

    const juce::ScopedLock sl (frames.getLock());

    auto* cur = frames[index];
    // Slice 0 is compared with the last slice, which comes from the end of the preceding bar.
    auto* prev = frames[(index - 1 + numFrames) % numFrames];

    if (cur == nullptr || prev == nullptr || cur->spectrum.size() != n)
        return;

    // The mono mix of the frame's span, which may wrap at the ring's end.
    const auto& ring = source.getHistory();
    auto* work = workBuffer.getRawDataPointer();
    const auto start = (samplesPerFrame * index) % ringLength;
    // Samples up to the ring's end; the rest comes from its beginning. With a ring of 96000, start
    // 92000 and n = 8192 the two parts are 4000 and 4192 long.
    const auto first = juce::jmin (n, ringLength - start);

    juce::FloatVectorOperations::add (work, ring.getReadPointer (0, start), ring.getReadPointer (1, start), first);
    juce::FloatVectorOperations::add (work + first, ring.getReadPointer (0), ring.getReadPointer (1), n - first);
    juce::FloatVectorOperations::multiply (work, 0.5f, n);
    juce::FloatVectorOperations::multiply (work, window.getRawDataPointer(), n);
    juce::FloatVectorOperations::clear (work + n, n);

    fft->performRealOnlyForwardTransform (work, false);
    std::memcpy (static_cast<void*> (cur->spectrum.getRawDataPointer()), work, sizeof (float) * 2 * (size_t) n);

    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    constexpr auto pi = juce::MathConstants<float>::pi;
    const auto hasPrevious = prev->bins.size() == n;

    for (int k = 0; k < n / 2; ++k)
    {
        const auto x = cur->spectrum.getUnchecked (k);
        auto& bin = cur->bins.getReference (k);
        const auto before = hasPrevious ? prev->bins.getUnchecked (k) : SpectralBin();

        bin.magnitude = std::sqrt (x.real() * x.real() + x.imag() * x.imag());
        bin.phase = std::atan2 (x.imag(), x.real());
        bin.magnitudeChange = bin.magnitude - before.magnitude;
        // Two angles between -pi and pi differ by as much as 2 pi either way; adding a turn before
        // the modulo makes the advance non-negative. From 3 to -3 it is about 0.28, not -6.
        bin.phaseAdvance = std::fmod (bin.phase - before.phase + twoPi, twoPi);
        // The advance a steady tone at bin k would show between two slices, less the measured one,
        // in units of pi. For k = 1, n = 8192 and 2048 samples per frame a quarter turn is
        // expected, so a measured advance of 0 gives 0.5.
        bin.phaseDeviation = (std::fmod ((float) k / (float) n * twoPi * (float) samplesPerFrame, twoPi) - bin.phaseAdvance) / pi;
    }

    juce::FloatVectorOperations::clear (cur->melBands.getRawDataPointer(), cur->melBands.size());
    FFTProcessor::mapSpectrumToBands (cur->spectrum, cur->melBands.getRawDataPointer(), SpectralFeatures::numMelBands, rate, true);

    if (cur->melBands.size() == prev->melBands.size())
        for (int j = 0; j < cur->melBands.size(); ++j)
            cur->melChange.set (j, cur->melBands.getUnchecked (j) - prev->melBands.getUnchecked (j));

    computeCepstrum (*cur);
}

void FFT_History::computeCepstrum (SpectralFeatures& frame)
{
    // The mel bands mirrored into 256 points: the transform of the even extension gives the DCT-II.
    auto* y = cepstrumInput.getRawDataPointer();
    juce::FloatVectorOperations::clear (y, cepstrumInput.size());

    for (int m = 0; m < cepstrumSize / 2; ++m)
    {
        // Points beyond the available mel bands are filled with 0.
        const auto band = m < frame.melBands.size() ? frame.melBands.getUnchecked (m) : 0.0f;
        y[m] = band;
        y[cepstrumSize - 1 - m] = band;
    }

    cepstrumFFT->performRealOnlyForwardTransform (y, true);
    std::memcpy (static_cast<void*> (cepstrumSpectrum.getRawDataPointer()), y, sizeof (float) * 2 * (size_t) cepstrumSize);

    juce::FloatVectorOperations::clear (frame.mfcc.getRawDataPointer(), frame.mfcc.size());

    // Starts at 1, so coefficient 0, which would carry just the sum of the bands, stays 0.
    for (int k = 1; k < juce::jmin (SpectralFeatures::numCoefficients, frame.mfcc.size()); ++k)
    {
        const auto yk = cepstrumSpectrum.getUnchecked (k);
        const auto theta = juce::MathConstants<float>::pi * (float) k / (float) cepstrumSize;
        // The mirror axis lies half a sample before point 0; turning each bin by theta makes up
        // for that, and its real part is twice the plain cosine sum over the first half.
        frame.mfcc.set (k, yk.real() * std::cos (theta) + yk.imag() * std::sin (theta));
    }
}
