#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "effects/processors/time/DelayLine.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>
#include <atomic>
#include <memory>

/** The two-line tempo-synced stereo delay.

    Each line keeps ten seconds of the input, taps it once per block at "Time <n>" (in measures
    at the shared transport's tempo) plus "Offset <n>", feeds the tap back by "Feedback <n>",
    filters it through its own flow filter (band-pass, its cutoff "Sweep <n>" swept by an LFO)
    and adds it, summed to mono and placed by a balance "Pan <n>", to the dry signal. "Dry" and
    "Wet" are gains in dB; the frame's "Mix" stays fully wet. The echoes are wiped when the
    transport stops or jumps (never by wall-clock gaps, so slow offline renders keep them).

    Threads: processInternal and prepareToProcess on the audio thread, allocation-free after
    prepare. loadExtraState and saveExtraState on the load/save thread: a load asks for the line
    reset through an atomic flag that the next block carries out. changeListenerCallback and the
    knob refresh on the message thread.
*/
class DelayProcessor final : public InternalPlugin
{
public:
    DelayProcessor();
    ~DelayProcessor() override;

    static constexpr int typeId = 4;
    static constexpr int numLines = 2;
    static constexpr int paramsPerLine = 9;

    enum ParameterIndex { enableIndex, wetIndex, dryIndex, firstLineIndex };

    /** Offsets of a line's parameters from firstLineIndex + paramsPerLine * line. */
    enum LineParameter { gainParam, feedbackParam, timeParam, offsetParam, panParam,
                         sweepParam, resParam, filterGainParam, filterShapeParam };

    static int indexOf (int line, LineParameter p) noexcept  { return firstLineIndex + paramsPerLine * line + p; }

    //==============================================================================
    const juce::String getName() const override              { return "Delay"; }
    double getTailLengthSeconds() const override             { return 10.0; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::Component* createProcessorUI() override            { return createDelayPanel (*this); }

    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    /** The line gains of a balance pan at the normalised position (0 left, 0.5 centre, 1 right). */
    static std::array<float, 2> panGains (float position) noexcept;

    /** Delay samples for a parameter value in its units at the tempo (a tempo of 0 counts as
        120, a numerator of 0 as 4).
    */
    static double toSamples (float value, const juce::String& units, double sampleRate, double bpm, int numerator) noexcept;

    /** Asks the next block to clear both lines. Any thread. */
    void requestReset() noexcept                             { resetRequested.store (true, std::memory_order_release); }

    MidiParam& lineParam (int line, LineParameter p) const   { return *params[indexOf (line, p)]; }

    //==============================================================================
    float lastDryGain = 0.0f;
    std::array<std::unique_ptr<DelayLine>, numLines> lines;

protected:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void createLineParameters (int line);
    void setUpWetAndDry();
    void refreshFilterKnobs();
    void updateDelayTimes (const juce::AudioPlayHead::PositionInfo& position) noexcept;
    bool transportStoppedOrJumped (const juce::AudioPlayHead::PositionInfo& position, int n) noexcept;
    void applyDryGain (juce::AudioBuffer<float>& buffer) noexcept;
    void processLine (DelayLine& line, int index, int writeStart, float wetGain,
                      juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    static float decibelsToGain (float decibels) noexcept;

    double sampleRate = 44100.0;
    std::atomic<bool> resetRequested { false };
    bool wasPlaying = false;
    juce::int64 lastTransportTime = 0;
    bool hasTransportTime = false;
    juce::MidiBuffer lineMidi;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this };

    JUCE_DECLARE_NON_COPYABLE (DelayProcessor)
};
