#pragma once

#include "dsp/WaveGenerator.h"
#include "gui/look/ColorShiftingComponent.h"

#include <functional>
#include <memory>

/** The wave-type picker of an oscillator or LFO: item i stands for wave type i. Selecting a type
    runs onChange and sends a change message. Shows the followed generator's wave.

    So far the picker offers what the wave generator graph uses: the selection, its change
    message and the followed generator.

    Threads: message thread only.
*/
class WaveformComboBox : public ColorShiftingComponent,
                         public juce::ChangeBroadcaster
{
public:
    explicit WaveformComboBox (const juce::String& name);
    ~WaveformComboBox() override;

    void setWaveGenerator (std::shared_ptr<WaveGenerator> generator);

    /** Selects a wave type: when it changes, onChange runs, a change message goes out and the
        picker repaints.
    */
    void setSelectedWaveType (int index);
    int getSelectedIndex() const noexcept                      { return selectedIndex; }

    void paint (juce::Graphics&) override;

    std::function<void()> onChange;

private:
    std::shared_ptr<WaveGenerator> generator;
    int selectedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComboBox)
};
