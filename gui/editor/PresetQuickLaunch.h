#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InternalPlugin;

/** The favourites strip under the top bar: ten slots, each remembering one preset of the
    processor. A click on an empty slot stores the loaded preset; a click on a filled slot loads
    it; a click on its "x" (the last 25 pixels) empties it. Between 4 and 10 slots show, one per
    100 pixels of width. Every change goes to the processor's favourite names (and its settings)
    at once, so a host save or a crash while the editor is open keeps it.

    Threads: message thread only; processor notifications become posted repaints.
*/
class PresetQuickLaunch : public ColorShiftingComponent
{
public:
    static constexpr int numSlots = 10;

    class PresetButton : public ColorShiftingComponent,
                         public juce::AudioProcessorListener
    {
    public:
        PresetButton (PresetQuickLaunch& owner, int slotNumber);
        ~PresetButton() override;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        const int slot;
        juce::String presetName;
        int presetIndex;

    private:
        PresetQuickLaunch& owner;
    };

    explicit PresetQuickLaunch (InternalPlugin* processorToUse);
    ~PresetQuickLaunch() override;

    /** Hands a slot's name to the processor's favourites and its settings. */
    void storeSlot (int slot);

    /** How many slots a strip of a width shows: width / 100, within 4..10. */
    static int getNumVisibleSlots (int width) noexcept    { return juce::jlimit (4, numSlots, width / 100); }

    void resized() override;
    void paint (juce::Graphics&) override;

    InternalPlugin* const processor;
    juce::OwnedArray<PresetButton> slots;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetQuickLaunch)
};
