#pragma once

#include "framework/modulation/AutoMod.h"
#include "framework/modulation/Curve.h"

/** A MIDI source (type 7): one per-note value of a voice (velocity, pressure, the MPE axes, the
    note, the release velocity) turned into modulation through a drawn transfer curve.

    It renders per voice only: each voice sets its MIDI state's input level from the note, and
    every sample of the block is the curve's value at that input.
*/
class MidiMod : public AutoMod,
                public juce::ChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiMod>;

    /** Which MIDI value a source stands for. */
    enum MidiType { velocity = 0, aftertouch = 1, mpeX = 2, mpeY = 3, note = 4, releaseVelocity = 5 };

    explicit MidiMod (int midiTypeToUse);
    ~MidiMod() override;

    void process (ModState& state) override;
    void loadState (juce::ValueTree tree) override;
    void saveState (juce::ValueTree tree) override;
    juce::Component* createEditor() override           { return nullptr; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    int getMidiType() const noexcept                    { return midiType.load (std::memory_order_relaxed); }

    /** The transfer curve from the input value (x) to the output (y). */
    Curve curve;

private:
    std::atomic<int> midiType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMod)
};
