#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InternalPlugin;

/** Renders the instrument offline, as a host would play it, for tests, benchmarks and the
    `morvel_render` tool (not part of the product).

    The processor is created through the plug-in's entry function. A render prepares it at the
    options' rate and block size (which builds its wavetables), lets a pending load finish,
    plays MIDI (a MIDI file or a built-in pattern) block by block, and can write the output to a
    WAV file; it reports how fast the blocks rendered against real time.

    Threads: create and use it on the message thread (the processor's state and settings loads
    need the message loop, which it runs while it waits). The blocks render on
    the calling thread.
*/
class OfflineRenderer
{
public:
    /** What one render plays and where its output goes. */
    struct Options
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        double seconds = 2.0;
        juce::File outFile;         // no WAV written when empty
    };

    /** What one render did. */
    struct Result
    {
        juce::Result status = juce::Result::ok();
        juce::int64 numSamples = 0;
        int numBlocks = 0;
        int noteOnsSent = 0;
        double audioSeconds = 0.0;
        double renderSeconds = 0.0;         // processBlock time only
        float peak = 0.0f;

        /** Audio seconds rendered per second of processing: above 1 is faster than real time. */
        double realTimeFactor() const;

        /** Processing time over audio time: the share of one core the render needs. */
        double shareOfOneCore() const;
    };

    OfflineRenderer();
    ~OfflineRenderer();

    /** The built-in patterns: "none", "a440" (note 69 held for the first three quarters),
        "chord12" (twelve notes held for the first three quarters), "arpeggio" (eighth notes at
        120 bpm over two octaves of C major).
    */
    static juce::StringArray getPatternNames();

    /** The MIDI of a pattern for a render of the given length (timestamps in seconds). */
    static juce::Result makePattern (const juce::String& name, double seconds, juce::MidiMessageSequence& out);

    /** Reads every track of a MIDI file into one sequence, timestamps in seconds. */
    static juce::Result readMidiFile (const juce::File& file, juce::MidiMessageSequence& out);

    /** Loads a preset file (a state tree the product saved) and waits until it is applied. */
    juce::Result loadPreset (const juce::File& presetFile);

    /** Prepares the processor, renders `midi` (timestamps in seconds) for the options' length
        and releases it again. When `output` is given it receives the whole render.
    */
    Result render (const Options& options, const juce::MidiMessageSequence& midi,
                   juce::AudioBuffer<float>* output = nullptr);

    /** Prepares the processor for the options' rate and block size and waits for the work that
        follows (a settings or state load). Fails for options out of range.
    */
    juce::Result prepare (const Options& options);

    /** Renders on from where the last render of a prepared processor stopped (notes still held
        keep sounding); `midi`'s timestamps count from this render's start. For benchmarks.
    */
    Result renderPrepared (const Options& options, const juce::MidiMessageSequence& midi,
                           juce::AudioBuffer<float>* output = nullptr);

    juce::AudioProcessor& getProcessor() noexcept          { return *processor; }
    InternalPlugin* getInternalPlugin() const noexcept;

    /** Runs the message loop until no state or settings load is running and no effect of the
        chain sits out after its restore, or the time-out passes. Returns false on a time-out.
    */
    bool waitForBackgroundWork (int timeoutMs = 60000);

private:
    class WavSink;

    static juce::Result checkOptions (const Options& options);
    static void collectBlockMidi (const juce::MidiMessageSequence& midi, int& nextEvent, juce::int64 blockStart,
                                  int numSamples, double sampleRate, juce::MidiBuffer& out, int& noteOns);

    std::unique_ptr<juce::AudioProcessor> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRenderer)
};
