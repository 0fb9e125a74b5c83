#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "framework/processor/InternalPlugin.h"

#include <atomic>
#include <complex>
#include <memory>

/** The spectrum tap: a processor that leaves its audio untouched and publishes what passes through.

    On the owner's audio thread each block is mixed to mono ((L + R) / 2) and pushed into the signal
    queue (pushInputOutput also fills the reference queue); display threads pull the newest N samples
    out again, transform them and map the spectrum onto mel-spaced bands (getMagnitudes,
    getMagnitudePair). With the history switched on it also keeps a stereo ring of one bar of audio,
    placed by the transport's sample position, for FFT_History. Only the history reads a transport:
    its play head's when an owner gives it one, else the shared transport; an owner whose tap keeps
    no history gives it none.

    Owners embed it as a member and run it through processBlock or pushInputOutput. It also lends
    its transform engine and Hann window to processors that work in the frequency domain.

    Threads:
    - processInternal and pushInputOutput: the owner's audio thread. They touch only the producer
      side of the queues, the mono scratch and the history ring; they read the transform size
      from an atomic and never allocate or lock.
    - getNumReady, getMagnitudes, getMagnitudePair: one display thread at a time. They take the
      reader lock, which only readers and setFFTSize take.
    - setFFTSize / setFFTSizeMs: message thread or prepare. The queues never change (they are
      allocated once for the largest size), so a size change never races the audio thread.
    - performForwardFFT / performInverseFFT / getWindow: the owner's thread, for owners that size
      the tap only in their own prepare (no reader and no size change may overlap them).
    - The history ring: written by the audio thread only; its write head and length are atomics.
      A reader visits only the span the write head is not in, and calls markHistoryRead after
      each visit, which orders its reads before the ring's next lap of writes.
*/
class FFTProcessor : public InternalPlugin
{
public:
    FFTProcessor();
    ~FFTProcessor() override;

    static constexpr int typeId = 12;

    /** The largest transform size (a size request above it is clamped). */
    static constexpr int maxFFTSize = 32768;
    static constexpr int minFFTSize = 16;

    /** The history ring holds at most this much audio; longer bars wrap early. */
    static constexpr double maxHistorySeconds = 10.0;

    //==============================================================================
    const juce::String getName() const override              { return "FFT Processor"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createProcessorUI() override            { return nullptr; }

    //==============================================================================
    /** Sets the transform size to the next power of two >= size (clamped to 16 .. maxFFTSize) and
        sends a change message when it changed. The window is always a periodic Hann window.
        Message thread or prepare; allocates.
    */
    void setFFTSize (int size, int windowType = 1);

    /** setFFTSize for a length of audio at the prepared sample rate. */
    void setFFTSizeMs (float milliseconds, int windowType = 1);

    int getFFTSize() const noexcept                          { return fftSize.load (std::memory_order_acquire); }

    /** The smallest power of two >= size (1 for sizes below 2). */
    static int nextPowerOfTwo (int size) noexcept;

    //==============================================================================
    /** Pushes the mono mix of a reference block (the dry input) and of a signal block. Owner's
        audio thread.
    */
    void pushInputOutput (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& signal) noexcept;

    //==============================================================================
    /** Samples waiting in the signal queue. Reader thread. */
    int getNumReady() const noexcept;

    /** Band values of the newest N samples of the signal queue (log10 when toLog). When an eighth
        of a frame or less has arrived since the last call, the previous values come back. The
        result holds numBands values, valid until the next getter call. Reader thread.
    */
    const float* getMagnitudes (int numBands, bool toLog);

    /** Per band, 20 x (log10 signal - log10 reference): the signal's level relative to the
        reference in dB (or the signal's level in dB without reference data). Reader thread.
    */
    const float* getMagnitudePair (int numBands);

    //==============================================================================
    /** Transforms N samples of frame (windowed when applyWindow) into out, which must hold N
        values; only the non-negative frequencies (bins 0 .. N/2) are computed. Owner's thread.
    */
    void performForwardFFT (const float* frame, juce::Array<std::complex<float>>& out, bool applyWindow) noexcept;

    /** The inverse of a full N-bin spectrum (scaled by 1/N) into N real samples. Owner's thread. */
    void performInverseFFT (float* dest, const juce::Array<std::complex<float>>& in) noexcept;

    /** The N coefficients of the periodic Hann window. Owner's thread. */
    const juce::Array<float>& getWindow() const noexcept     { return window; }

    /** Fills w with the n coefficients of the periodic Hann window 0.5 (1 - cos (2 pi i / n)). */
    static void fillHannWindow (float* w, int n) noexcept;

    /** Maps a spectrum of S bins (bins 0 .. S/2 used) onto numBands triangular bands spaced on the
        shared mel range: each band sums its bins weighted by a triangle from the previous band's
        centre to the next one's. A band that covers no bin repeats the previous band. With toLog
        each value is log10 (max (sum, 1e-10)).
    */
    static void mapSpectrumToBands (const juce::Array<std::complex<float>>& spectrum, float* out,
                                    int numBands, float sampleRate, bool toLog) noexcept;

    //==============================================================================
    /** Switches the one-bar history ring on or off. Message thread, before prepare: the ring is
        allocated in prepare (for the longest bar) only when the history is on.
    */
    void setHistoryEnabled (bool shouldKeepHistory);
    bool isHistoryEnabled() const noexcept                   { return historyEnabled.load (std::memory_order_relaxed); }

    /** The ring (2 channels of its capacity); only its first getHistoryLength samples are used. */
    const juce::AudioBuffer<float>& getHistory() const noexcept { return history; }

    /** The ring's logical length: one bar, at most the capacity (0 before the first write). */
    int getHistoryLength() const noexcept                    { return historyLength.load (std::memory_order_acquire); }

    /** The ring position after the last block written. Acquires the writes before it. */
    int getHistoryWriteHead() const noexcept                 { return historyWriteHead.load (std::memory_order_acquire); }

    /** Asks the audio thread to clear the ring and move its write head to 0 at its next block.
        A reader calls it only after its last visit of the ring.
    */
    void requestHistoryClear() noexcept                      { historyClearRequested.store (true, std::memory_order_release); }

    /** Called by the ring's reader after each visit (see the class comment). */
    void markHistoryRead() noexcept                          { historyReads.fetch_add (1, std::memory_order_release); }

    /** The ring positions a block at a host sample position lands on: pos mod length, raised
        into 0 .. length - 1 for negative positions.
    */
    static int ringPosition (juce::int64 samplePosition, int length) noexcept;

    //==============================================================================
    /** The last block was not silent (level >= 1e-5). */
    std::atomic<bool> hasSignal { false };

    /** Time::getMillisecondCounter at the last push; a reader treats a tap without pushes for
        more than 100 ms as stalled.
    */
    std::atomic<juce::uint32> lastProcessTime { 0 };

private:
    /** The reader side of one queue: its newest samples in a ring of the frame's length. */
    struct QueueReader
    {
        LockFreeQueue::Ptr queue { new LockFreeQueue() };
        juce::Array<float> ring;
        int writeIndex = 0;

        /** dest receives the newest length samples, oldest first. */
        void fill (float* dest, int length);
    };

    void pushMono (const juce::AudioBuffer<float>& block, int start, int count, LockFreeQueue& queue) noexcept;
    void writeHistory (const juce::AudioBuffer<float>& buffer) noexcept;
    juce::Optional<juce::AudioPlayHead::PositionInfo> getTransportPosition() const;
    bool transformNewest (QueueReader& reader, float* bands, int numBands, bool toLog);

    //==============================================================================
    std::atomic<bool> historyEnabled { false };
    std::atomic<int> fftSize { 0 };

    // Reader side and transform engine, guarded by readerLock.
    juce::CriticalSection readerLock;
    std::unique_ptr<juce::dsp::FFT> fft;
    juce::Array<float> workBuffer, window, magnitudes, outputMagnitudes, frame;
    juce::Array<std::complex<float>> spectrum;
    QueueReader outputReader, referenceReader;

    // Audio side.
    juce::AudioBuffer<float> monoBuffer;
    juce::AudioBuffer<float> history, historyView;
    std::atomic<int> historyLength { 0 }, historyWriteHead { 0 }, historyReads { 0 };
    std::atomic<bool> historyClearRequested { false };
    bool historyIsClear = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTProcessor)
};
