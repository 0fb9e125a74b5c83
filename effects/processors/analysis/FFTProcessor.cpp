/*
 * Carries audio from the owner's audio thread to a display reader and turns it into band values.
 * Blocks go through pushMono into a lock-free queue; on the reader's side QueueReader::fill
 * rebuilds the newest frame, performForwardFFT transforms it and mapSpectrumToBands folds the bins
 * into bands. The two sides share only the queues and a few atomics, while readerLock keeps a size
 * change from replacing the transform, window and buffers under a reader. prepareToProcess has to
 * run before the first block, because it sizes the mono scratch and, when enabled, the stereo
 * history ring that writeHistory fills.
 */
#include "effects/processors/analysis/FFTProcessor.h"

#include "core/dsp/CircularRampCopy.h"
#include "framework/parameters/SharedValueRanges.h"
#include "framework/state/MySharedData.h"

#include <cmath>
#include <cstring>

namespace
{
    /** Every queue holds two frames of the largest size, so it never needs resizing. */
    constexpr int queueSlots = 2 * FFTProcessor::maxFFTSize;

    // Lower bound for the scratch that pushMono mixes into, so chunks stay reasonably long even
    // when the host announces a tiny block.
    constexpr int minimumMonoChunk = 1024;

    /** The RMS of n samples, summed in eight independent lanes so that the loop vectorises. */
    float rmsOf (const float* x, int n) noexcept
    {
        if (n <= 0)
            return 0.0f;

        float lanes[8] = {};
        int i = 0;

        // Takes whole groups of eight only; with n = 10 this covers samples 0 to 7 and the loop
        // below adds the last two.
        for (; i + 8 <= n; i += 8)
            for (int l = 0; l < 8; ++l)
                lanes[l] += x[i + l] * x[i + l];

        auto sum = 0.0f;

        for (; i < n; ++i)
            sum += x[i] * x[i];

        for (const auto lane : lanes)
            sum += lane;

        return std::sqrt (sum / (float) n);
    }

    float magnitudeOf (std::complex<float> c) noexcept
    {
        return std::sqrt (c.real() * c.real() + c.imag() * c.imag());
    }
}

//==============================================================================
FFTProcessor::FFTProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    loadDefaultPresetOnPrepare = false;

    // Sized here once and not again, so the audio thread can push while setFFTSize runs elsewhere.
    outputReader.queue->setSize (queueSlots);
    referenceReader.queue->setSize (queueSlots);
    monoBuffer.setSize (1, minimumMonoChunk);

    // fftSize starts at 0, so this call gets past the equality check and creates the transform,
    // window and buffers before a reader can ask for them.
    setFFTSize (2048);
}

FFTProcessor::~FFTProcessor() = default;

//==============================================================================
void FFTProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // Twice the announced block, so a normal block is mixed in one chunk; pushMono splits whatever
    // is longer.
    const auto monoLength = juce::jmax (minimumMonoChunk, 2 * maximumBlockSize);

    if (monoBuffer.getNumSamples() != monoLength)
        monoBuffer.setSize (1, monoLength);

    if (isHistoryEnabled())
    {
        // The worst case is allocated up front because writeHistory must not allocate: at 48 kHz
        // this is 480000 samples per channel, whatever the tempo later makes of the bar length.
        const auto capacity = (int) std::ceil (maxHistorySeconds * sampleRate);

        if (history.getNumChannels() != 2 || history.getNumSamples() != capacity)
            history.setSize (2, capacity);

        // Length and head go back to 0 with the samples, so a reader sees an unwritten ring until
        // writeHistory publishes a new length.
        history.clear();
        historyLength.store (0);
        historyWriteHead.store (0);
        historyIsClear = true;
    }

    // Asks for about 100 ms and gets the next power of two: 4800 samples at 48 kHz become 8192.
    setFFTSize ((int) (sampleRate * 0.1));
}

void FFTProcessor::setHistoryEnabled (bool shouldKeepHistory)
{
    historyEnabled.store (shouldKeepHistory);
}

//==============================================================================
int FFTProcessor::nextPowerOfTwo (int size) noexcept
{
    auto n = 1;

    // The second condition stops the doubling at 2^30, since one more shift would overflow an int.
    // A size of 2049 gives 4096, while 2048 stays as it is.
    while (n < size && n < (1 << 30))
        n <<= 1;

    return n;
}

// Swaps everything that depends on the transform size in one locked step. The second argument is
// ignored, as the window is the same for every caller.
void FFTProcessor::setFFTSize (int size, int)
{
    const auto newSize = juce::jlimit (minFFTSize, maxFFTSize, nextPowerOfTwo (size));

    {
        const juce::ScopedLock sl (readerLock);

        // An unchanged size returns before the change message, so listeners don't reallocate for
        // nothing.
        if (newSize == fftSize.load())
            return;

        // The transform takes the exponent, not the length: 2048 gives 11. Rounding protects
        // against a logarithm that lands just below the whole number.
        fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 ((double) newSize)));

        // Two floats per sample, because the real-only transforms work in place and leave
        // interleaved complex values in the same memory.
        workBuffer.clearQuick();
        workBuffer.insertMultiple (0, 0.0f, 2 * newSize);
        spectrum.clearQuick();
        spectrum.insertMultiple (0, {}, newSize);
        frame.clearQuick();
        frame.insertMultiple (0, 0.0f, newSize);
        window.resize (newSize);
        fillHannWindow (window.getRawDataPointer(), newSize);

        // Stored last, once all the buffers have the new length. The audio thread reads this
        // atomic without the lock, but uses it only to limit how much it pushes.
        fftSize.store (newSize, std::memory_order_release);
    }

    // Sent after the lock is released, so it never holds up a reader.
    sendChangeMessage();
}

void FFTProcessor::setFFTSizeMs (float milliseconds, int windowType)
{
    // Before the first prepare this processor has no rate of its own, so the shared one stands in.
    // At 48 kHz, 50 ms is 2400 samples and ends up as a size of 4096.
    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : sharedData->getSampleRate();
    setFFTSize ((int) (milliseconds / 1000.0f * (float) rate), windowType);
}

void FFTProcessor::fillHannWindow (float* w, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n rather than n - 1 makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5,
        // and the next period would start at 0 again.
        const auto c = std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) n);
        w[i] = (float) (0.5 * (1.0 - (double) c));
    }
}

//==============================================================================
void FFTProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam.getPlainValue() == 0.0f)
        return;

    const auto n = buffer.getNumSamples();

    if (n == 0 || buffer.getNumChannels() == 0)
        return;

    const auto r0 = rmsOf (buffer.getReadPointer (0), n);
    // The mean of both channels' RMS values, not the RMS of the mono mix, so opposite-phase
    // channels that cancel in the mix still count as signal. The threshold of 0.00001 is -100 dB.
    const auto level = buffer.getNumChannels() > 1 ? std::abs (0.5f * rmsOf (buffer.getReadPointer (1), n)) + 0.5f * std::abs (r0)
                                                   : std::abs (r0);
    hasSignal.store (level >= 0.00001f, std::memory_order_relaxed);
    lastProcessTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    // Pushes only the tail of a block longer than the frame, as older samples would not fit the
    // frame anyway. With n = 4096 and a size of 2048, the newest 2047 samples go in, starting at
    // 2049.
    const auto count = juce::jmin (n, getFFTSize() - 1);
    pushMono (buffer, n - count, count, *outputReader.queue);

    if (isHistoryEnabled())
        writeHistory (buffer);
}

void FFTProcessor::pushInputOutput (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& signal) noexcept
{
    // Set without measuring: blocks pushed this way count as signal even when they are silent.
    hasSignal.store (true, std::memory_order_relaxed);
    pushMono (reference, 0, reference.getNumSamples(), *referenceReader.queue);
    pushMono (signal, 0, signal.getNumSamples(), *outputReader.queue);
    lastProcessTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
}

void FFTProcessor::pushMono (const juce::AudioBuffer<float>& block, int start, int count, LockFreeQueue& queue) noexcept
{
    if (block.getNumChannels() == 0)
        return;

    auto* mono = monoBuffer.getWritePointer (0);
    const auto chunk = monoBuffer.getNumSamples();

    // Works through the range in pieces that fit the scratch: 5000 samples with a scratch of 2048
    // go in as 2048, 2048 and 904.
    for (int done = 0; done < count;)
    {
        const auto k = juce::jmin (chunk, count - done);
        const auto* left = block.getReadPointer (0, start + done);

        if (block.getNumChannels() > 1)
        {
            // Halving the sum keeps the mix within the range of its inputs. The source block is
            // only read; the sum lives in the scratch.
            juce::FloatVectorOperations::add (mono, left, block.getReadPointer (1, start + done), k);
            juce::FloatVectorOperations::multiply (mono, 0.5f, k);
            queue.push (mono, k);
        }
        else
        {
            // A single channel is already mono and goes straight from the block to the queue.
            queue.push (left, k);
        }

        done += k;
    }
}

//==============================================================================
int FFTProcessor::ringPosition (juce::int64 samplePosition, int length) noexcept
{
    if (length < 1)
        return 0;

    // The remainder keeps the sign of the position, which is negative during a pre-roll: -100 with
    // a length of 48000 gives -100 and is raised to 47900.
    auto r = (int) (samplePosition % (juce::int64) length);
    return r < 0 ? r + length : r;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FFTProcessor::getTransportPosition() const
{
    if (auto* head = getPlayHead())
        return head->getPosition();

    return sharedData->playHead.getPosition();
}

void FFTProcessor::writeHistory (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto capacity = history.getNumSamples();

    if (capacity == 0)
        return;

    // The reader's visits so far happen before this block's writes.
    juce::ignoreUnused (historyReads.load (std::memory_order_acquire));

    // Handled before the transport check, so a clear is also carried out while playback is
    // stopped. The exchange takes the request and resets it in one step, so a request made
    // meanwhile stays pending for the next block.
    if (historyClearRequested.exchange (false, std::memory_order_acq_rel))
    {
        // The reader repeats its request on every pass while the transport is stopped; this flag
        // keeps the audio thread from zeroing up to ten seconds of audio each time.
        if (! historyIsClear)
            history.clear();

        historyIsClear = true;
        historyWriteHead.store (0, std::memory_order_release);
    }

    const auto position = getTransportPosition();

    if (! position.hasValue() || ! position->getIsPlaying())
        return;

    // At 120 bpm in 4/4 and 48 kHz a bar is 96000 samples. A bar longer than the capacity wraps at
    // the capacity instead.
    const auto length = juce::jmin (sharedData->getSamplesPerBar(), capacity);

    if (length < 1)
        return;

    const auto pos = ringPosition (position->getTimeInSamples().orFallback (0), length);

    // The view shares the ring's memory but reports the bar length as its size, so the write works
    // on the bar and not on the whole allocation.
    historyView.setDataToReferTo (history.getArrayOfWritePointers(), 2, length);
    writeCircularWithRamp (historyView, pos, buffer, 1.0f, 1.0f);
    historyIsClear = false;

    // Samples first, then length, then head: a reader that acquires the new head also sees the
    // audio and length behind it. A block of 512 at position 95800 in a bar of 96000 leaves the
    // head at 312.
    historyLength.store (length, std::memory_order_release);
    historyWriteHead.store ((int) (((juce::int64) pos + buffer.getNumSamples()) % length), std::memory_order_release);
}

//==============================================================================
void FFTProcessor::QueueReader::fill (float* dest, int length)
{
    // A new frame length restarts from silence, as the old ring's order means nothing at another
    // size.
    if (ring.size() != length)
    {
        ring.clearQuick();
        ring.insertMultiple (0, 0.0f, length);
        writeIndex = 0;
    }

    const auto k = queue->readLatest (ring, writeIndex);
    writeIndex = (writeIndex + k) % length;

    const auto* r = ring.getRawDataPointer();
    // After the advance writeIndex points at the oldest sample, so two copies put the ring in time
    // order: with length 8 and writeIndex 3, samples 3 to 7 come first, then 0 to 2.
    std::memcpy (dest, r + writeIndex, sizeof (float) * (size_t) (length - writeIndex));
    std::memcpy (dest + (length - writeIndex), r, sizeof (float) * (size_t) writeIndex);
}

int FFTProcessor::getNumReady() const noexcept
{
    return outputReader.queue->getNumReady();
}

// Returns false and leaves bands untouched when too little has arrived; each caller decides what
// that means. The caller must hold readerLock, since frame, spectrum and the work buffer are
// shared by both queues.
bool FFTProcessor::transformNewest (QueueReader& reader, float* bands, int numBands, bool toLog)
{
    const auto n = getFFTSize();

    // Limits how often a frame is transformed: at a size of 2048 at least 257 new samples are
    // needed, so successive frames may overlap heavily.
    if (reader.queue->getNumReady() <= n / 8)
        return false;

    reader.fill (frame.getRawDataPointer(), n);
    performForwardFFT (frame.getRawDataPointer(), spectrum, true);

    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : sharedData->getSampleRate();
    mapSpectrumToBands (spectrum, bands, numBands, (float) rate, toLog);
    return true;
}

const float* FFTProcessor::getMagnitudes (int numBands, bool toLog)
{
    const juce::ScopedLock sl (readerLock);

    // The array only grows, so asking for fewer bands keeps the storage. getMagnitudePair writes
    // its result to the same array.
    if (magnitudes.size() < numBands)
        magnitudes.resize (numBands);

    transformNewest (outputReader, magnitudes.getRawDataPointer(), numBands, toLog);
    return magnitudes.getRawDataPointer();
}

const float* FFTProcessor::getMagnitudePair (int numBands)
{
    const juce::ScopedLock sl (readerLock);

    if (magnitudes.size() < numBands)
        magnitudes.resize (numBands);

    if (outputMagnitudes.size() < numBands)
        outputMagnitudes.resize (numBands);

    auto* signal = outputMagnitudes.getRawDataPointer();
    auto* pair = magnitudes.getRawDataPointer();

    transformNewest (outputReader, signal, numBands, true);

    // Log values of 0 make the subtraction below leave the signal alone, so -2 comes out as -40
    // dB.
    if (! transformNewest (referenceReader, pair, numBands, true))
        juce::FloatVectorOperations::clear (pair, numBands);

    // Both sides are log10 magnitudes, so their difference times 20 is in dB: -1 against -1.5
    // gives 10.
    for (int j = 0; j < numBands; ++j)
        pair[j] = (signal[j] - pair[j]) * 20.0f;

    return pair;
}

//==============================================================================
void FFTProcessor::performForwardFFT (const float* input, juce::Array<std::complex<float>>& out, bool applyWindow) noexcept
{
    const auto n = getFFTSize();
    auto* work = workBuffer.getRawDataPointer();

    jassert (out.size() >= n && workBuffer.size() == 2 * n);

    // Works on a copy, so the caller's input survives the in-place transform.
    std::memcpy (work, input, sizeof (float) * (size_t) n);
    juce::FloatVectorOperations::clear (work + n, n);

    if (applyWindow)
        juce::FloatVectorOperations::multiply (work, window.getRawDataPointer(), n);

    fft->performRealOnlyForwardTransform (work, true);
    std::memcpy (static_cast<void*> (out.getRawDataPointer()), work, sizeof (float) * 2 * (size_t) juce::jmin (n, out.size()));
}

void FFTProcessor::performInverseFFT (float* dest, const juce::Array<std::complex<float>>& in) noexcept
{
    const auto n = getFFTSize();
    auto* work = workBuffer.getRawDataPointer();

    jassert (in.size() == n);

    // The copy below reads n complex values, so any other size is turned away and dest keeps what
    // it held.
    if (in.size() != n)
        return;

    std::memcpy (work, in.getRawDataPointer(), sizeof (float) * 2 * (size_t) n);
    fft->performRealOnlyInverseTransform (work);
    std::memcpy (dest, work, sizeof (float) * (size_t) n);
}

//==============================================================================
void FFTProcessor::mapSpectrumToBands (const juce::Array<std::complex<float>>& spectrumIn, float* out,
                                       int numBands, float sampleRate, bool toLog) noexcept
{
    if (numBands <= 0)
        return;

    // An empty band repeats the one below; below the first band lies silence.
    const auto silence = toLog ? std::log10 (1e-10f) : 0.0f;

    const auto half = sampleRate * 0.5f;
    const auto bins = spectrumIn.size() / 2;
    const auto* x = spectrumIn.getRawDataPointer();

    // Centre frequency of band j, in the same unit as half; the fraction j / numBands walks the
    // shared mel range.
    const auto centreOf = [numBands] (int j)
    {
        return convertSpectrumFullRange_Mel (0.0f, 0.0f, (float) j / (float) numBands);
    };

    auto below = 0.0f;
    auto centre = centreOf (0);

    for (int j = 0; j < numBands; ++j)
    {
        // The last band has no upper neighbour, so its triangle mirrors the distance to the band
        // below. The first band mirrors its upper side in the same way, which can put its lower
        // edge below zero.
        auto above = j < numBands - 1 ? centreOf (j + 1) : centre + (centre - below);

        if (j == 0)
        {
            if (numBands == 1)
                above = centreOf (1);

            below = centre - (above - centre);
        }

        // Rounding inwards keeps only bins inside the triangle. At 48 kHz with 1024 bins of about
        // 23.4 Hz, edges of 100 and 120 Hz give bin 5 for both ends, while 120 to 140 Hz gives 6
        // and 5, an empty band.
        const auto firstBin = (int) std::ceil (below / half * (float) bins);
        const auto lastBin = (int) std::floor (above / half * (float) bins);

        if (firstBin > lastBin || half <= 0.0f)
        {
            out[j] = j > 0 ? out[j - 1] : silence;
        }
        else
        {
            auto sum = 0.0f;

            // The limits matter for the mirrored outer edges, which may lie below bin 0 or past
            // the last bin.
            for (int k = juce::jmax (0, firstBin); k <= juce::jmin (lastBin, bins - 1); ++k)
            {
                const auto f = (float) k / (float) bins * half;
                auto weight = 0.0f;

                if (f <= centre)
                {
                    if (centre - below <= 0.0f)
                        continue;

                    // Rises from 0 at the lower edge to 1 at the centre and falls again above it:
                    // with a centre of 110 and an upper edge of 120 Hz, a bin at 117.2 Hz weighs
                    // about 0.28.
                    weight = 1.0f - (centre - f) / (centre - below);
                }
                else if (above - centre > 0.0f)
                {
                    weight = 1.0f - (f - centre) / (above - centre);
                }

                if (weight > 0.0f)
                    sum += weight * magnitudeOf (x[k]);
            }

            // Stops a NaN from the input at this band; otherwise the empty bands above would copy
            // it.
            if (std::isnan (sum))
                sum = 0.0f;

            out[j] = toLog ? std::log10 (juce::jmax (sum, 1e-10f)) : sum;
        }

        // Neighbouring triangles share their edges, so sliding the three points on by one needs
        // just one new centre per band.
        below = centre;
        centre = above;
    }
}
