#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/editor/WaveformComboBox.h"
#include "gui/look/ColorShiftingComponent.h"

class MorvelAP;

/** The panel of one of the synthesiser's three oscillators: faders "Octave", "Semis", "Fine"
    and "Volume" (shown as "Oct", "Semi", "Fine" and "Vol"), knobs "Body" (skew), "Tear" (sync ratio) and "Tone" (overtones), and the wave
    picker, which sets the oscillator's wave type in every voice and shows voice 0's oscillator.

    It listens to the pitch and shape parameters of all three oscillators (35..49, 53..55): after
    any change, the picker follows voice 0's oscillator again and shows its wave type.

    Threads: message thread.
*/
class OscillatorEditor : public ColorShiftingComponent,
                         private juce::ChangeListener,
                         private juce::AsyncUpdater
{
public:
    OscillatorEditor (MorvelAP* processor, int oscillatorIndex);
    ~OscillatorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Re-points the picker at voice 0's oscillator and shows its wave type (the update after a
        parameter change); only while the editor can paint.
    */
    void syncPicker();

    int getOscillatorIndex() const noexcept                   { return oscIndex; }
    WaveformComboBox& getPicker() noexcept                    { return wavePicker; }

    TW_Slider octaveSlider, semisSlider, fineSlider;
    WaveformComboBox wavePicker { "waveforms" };
    TW_Slider tearSlider, volumeSlider, bodySlider, toneSlider;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override   { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;

    MidiParam* parameterAt (int index) const;
    juce::Array<MidiParam*> listenedParameters() const;

    /** Wide enough for the faders' short names ("Semi" the widest) at their label's font. */
    static constexpr int faderWidth = 28;

    MorvelAP* processor;
    int oscIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscillatorEditor)
};
