#pragma once

#include "effects/processors/analysis/FFTProcessor.h"

#include <atomic>
#include <complex>
#include <functional>
#include <memory>

class MySharedData;

/** One bin of an analysed frame, with its change since the frame before. */
struct SpectralBin
{
    float magnitude = 0.0f;        // |X[k]| of the unnormalised transform
    float phase = 0.0f;            // arg X[k], radians
    float magnitudeChange = 0.0f;  // this frame's magnitude minus the previous frame's
    float phaseAdvance = 0.0f;     // phase advance since the previous frame, 0 .. 2 pi
    float phaseDeviation = 0.0f;   // expected minus measured advance, in units of pi
};

/** One analysed frame of the spectrum history, sized for a transform size N. */
struct SpectralFeatures
{
    static constexpr int numMelBands = 128;
    static constexpr int numCoefficients = 64;

    explicit SpectralFeatures (int length)                  { setSize (length); }

    /** Re-sizes the per-bin arrays to N entries (new entries zero). */
    void setSize (int length);

    juce::Array<std::complex<float>> spectrum;   // N bins of the full transform
    juce::Array<SpectralBin> bins;               // N entries, 0 .. N/2 - 1 carry values
    juce::Array<float> melBands;                 // log10 band magnitudes
    juce::Array<float> melChange;                // melBands minus the previous frame's
    juce::Array<float> mfcc;                     // unscaled DCT-II of the mel bands; entry 0 stays 0
};

//==============================================================================
/** The spectrum history: 128 frames per bar, computed from a tap's one-bar history ring by the
    "Frame Allocator" thread.

    Frame i describes the audio from i/128 of a bar after the bar line. The thread walks the frames
    in order behind the tap's write head, computing each once the ring span it needs has been
    written, and catches up with the bar position (from the shared transport's quarter-note
    position). While the transport is stopped it stays at frame 0 and asks the tap to clear its
    ring. The frames are allocated by the first pass, and a change of the tap's transform size
    re-sizes them before the next pass.

    Threads: the owner starts the thread (start) from prepare or the message thread, never from the
    audio thread; stop and the destructor signal it and wait a bounded time (the loops check for
    exit between frames). The history has its own transform engine and scratch, so it never
    shares the tap's. Displays read a frame under the frames' lock (readFrame).
*/
class FFT_History : public juce::ChangeListener,
                    public juce::Thread
{
public:
    static constexpr int numFrames = 128;
    static constexpr int cepstrumSize = 256;

    explicit FFT_History (FFTProcessor& sourceTap);
    ~FFT_History() override;

    /** Starts the thread when it is not running. Message thread or prepare. */
    void start();

    /** Signals the thread and waits for it (bounded, then until it has left). */
    void stop();

    //==============================================================================
    /** The next frame the thread will compute (0 .. 127). */
    int getCurrentFrame() const noexcept                    { return currentFrame.load (std::memory_order_relaxed); }

    /** The transform size the frames are sized for (0 before the first pass). */
    int getFrameLength() const noexcept                     { return frameLength.load (std::memory_order_relaxed); }

    /** Calls reader with frame index under the frames' lock; false for a missing frame. Any thread
        but the audio thread.
    */
    bool readFrame (int index, const std::function<void (const SpectralFeatures&)>& reader) const;

    //==============================================================================
    /** The position in the bar (0 .. 1) of a transport position, for a bar of samplesPerBar
        samples at sampleRate: 0 for a tempo of 0 or a position outside the bar.
    */
    static double getBarPhase (const juce::AudioPlayHead::PositionInfo& position, int samplesPerBar, double sampleRate);

    /** Whether a frame of span samples from start (circularly, in a ring of length samples) may
        be read while the tap's write head is at writeHead: the head must have passed the span's
        end, and must stay more than guard samples (the longest block the tap writes at once) short
        of its start. A span ahead of the head holds the last lap's audio, which the next blocks
        overwrite.
    */
    static bool isSpanReady (int writeHead, int start, int span, int length, int guard) noexcept;

    /** One pass of the thread: re-sizes the frames when the tap's size changed, then computes the
        frames that are ready, up to the bar position. Runs on the thread; tests may call it
        directly while the thread is not running.
    */
    void processPendingFrames();

private:
    void run() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void allocateFrames();
    void computeFrame (int index, int ringLength);
    void computeCepstrum (SpectralFeatures& frame);

    std::shared_ptr<MySharedData> sharedData;
    FFTProcessor& source;

    juce::OwnedArray<SpectralFeatures, juce::CriticalSection> frames;
    std::atomic<int> frameLength { 0 }, currentFrame { 0 };
    std::atomic<bool> needsRealloc { true };

    // The thread's own transform engines and scratch.
    std::unique_ptr<juce::dsp::FFT> fft;
    std::unique_ptr<juce::dsp::FFT> cepstrumFFT { std::make_unique<juce::dsp::FFT> (8) };
    juce::Array<float> workBuffer, window, cepstrumInput;
    juce::Array<std::complex<float>> cepstrumSpectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFT_History)
};
