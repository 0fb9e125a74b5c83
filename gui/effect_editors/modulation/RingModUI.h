#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/modulation/CircleScope.h"
#include "gui/effect_editors/modulation/ModGraph.h"
#include "gui/graphs/WaveGeneratorGraph.h"

class RingModProcessor;

/** The ring modulator's panel, 620 x 420: an XY pad (carrier rate across, mix up) over a circle
    scope, the carrier's wave with its picker, the carrier's knobs and the "Flanger", "Chorus" and
    "Stereo" sections, each under a switch that writes its enable parameter and greys its knobs.
    Below 620 x 420 (a compact editor) only the scope shows.

    Switches, knob states and the wave type follow the processor both ways: its and the carrier's
    change messages and the section switches' parameters refresh the panel.

    Threads: message thread only.
*/
class RingModUI : public ColorShiftingComponent,
                  private juce::ChangeListener
{
public:
    explicit RingModUI (RingModProcessor& processor);
    ~RingModUI() override;

    void resized() override;

    /** Shows the switches and the wave type as the processor has them. */
    void refresh();

    /** The switch of section s (0 flanger, 1 chorus, 2 stereo). */
    juce::TextButton& getSectionButton (int s) noexcept        { return *sectionButtons[(size_t) s]; }

    static constexpr int minWidth = 620, minHeight = 420;

    WaveGeneratorGraph waveGraph;
    CircleScope scope;
    ModGraph modGraph;
    juce::TextButton flangerButton { "Flanger" }, chorusButton { "Chorus" }, stereoButton { "Stereo" };
    juce::OwnedArray<TW_Slider> sliders;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void sectionClicked (int section);
    void enableSectionKnobs (int section, bool on);

    RingModProcessor& processor;
    std::array<juce::TextButton*, 3> sectionButtons { &flangerButton, &chorusButton, &stereoButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingModUI)
};
