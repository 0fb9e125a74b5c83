/*
 * Builds and lays out one oscillator's controls and keeps the wave picker in step with the
 * processor. A choice in the picker goes straight to the processor, while parameter changes come
 * back as change messages that trigger an async update, so a burst of them ends in one syncPicker
 * call. The constructor registers with a list of parameters and the destructor rebuilds the same
 * list to unregister, so the processor and its parameters must outlive the editor. With a null
 * processor the parameter look-ups give null and the picker is left unsynced.
 */
#include "gui/synth/OscillatorEditor.h"

#include "gui/controls/PanelNames.h"
#include "gui/controls/SliderDragStep.h"
#include "gui/look/StyleSheet.h"
#include "synth/MorvelAP.h"

namespace
{
    const char* const tearHelp = "Tear : Hard Sync Ratio\nDrives the internal oscillator synchronization. "
                                 "Turn up to add \"tearing\" harmonic grit and sharp, biting sync sweeps.";
    const char* const bodyHelp = "Body : Waveform Symmetry\nControls the duty cycle and symmetry of the waveform. "
                                 "Adjust to move from classic shapes to complex, nasal, or aggressive textures.";
    const char* const toneHelp = "Tone : Harmonic Bandwidth\nFilters the overtone content of the oscillator. "
                                 "High values provide a bright, full-spectrum sound; lower values focus the sound "
                                 "into a warmer, clearer tone.";
}

OscillatorEditor::OscillatorEditor (MorvelAP* p, int index)
    : octaveSlider (nullptr), semisSlider (nullptr), fineSlider (nullptr),
      tearSlider (nullptr), volumeSlider (nullptr), bodySlider (nullptr), toneSlider (nullptr),
      processor (p), oscIndex (index)
{
    // The faders show short names (a whole name does not fit a fader's width); lists, tooltips
    // and the link viewer show the whole ones.
    const auto bind = [this] (TW_Slider& s, int parameterIndex, const char* label, const char* help, bool knob,
                              const char* shownName = nullptr)
    {
        // Parameters of one kind lie side by side, one per oscillator, so the oscillator's index
        // is the offset from the first. If the octaves start at 35, oscillator index 2 binds 37.
        auto* parameter = parameterAt (parameterIndex + oscIndex);

        // The whole name goes to the parameter and counts from one, so index 1 gives "Osc 2 Tear";
        // the short name further down goes to the slider alone.
        if (parameter != nullptr)
            PanelNames::set (*parameter, "Osc " + juce::String (oscIndex + 1) + " " + label);

        s.setParam (parameter);
        s.rename (shownName != nullptr ? shownName : label);
        s.forceKnob = knob;

        if (help != nullptr)
            s.setTooltip (juce::CharPointer_UTF8 (help));

        addAndMakeVisible (s);
    };

    bind (octaveSlider, MorvelAP::firstOctaveIndex, "Octave", nullptr, false, "Oct");
    bind (semisSlider, MorvelAP::firstSemiIndex, "Semis", nullptr, false, "Semi");
    bind (fineSlider, MorvelAP::firstFineIndex, "Fine", nullptr, false);

    addAndMakeVisible (wavePicker);
    wavePicker.onChange = [this]
    {
        if (processor != nullptr)
            processor->setWaveTypeForAllVoices (oscIndex, wavePicker.getSelectedIndex());
    };

    // The index names and the labels cross over here: the "tone" parameters drive the Tear knob,
    // and the "overtones" parameters drive the Tone knob.
    bind (tearSlider, MorvelAP::firstToneIndex, "Tear", tearHelp, true);
    bind (volumeSlider, MorvelAP::firstOscVolumeIndex, "Volume", nullptr, false, "Vol");
    bind (bodySlider, MorvelAP::firstSkewIndex, "Body", bodyHelp, true);
    bind (toneSlider, MorvelAP::firstOvertonesIndex, "Tone", toneHelp, true);

    // The oscillator's pan and phase have no control here; elsewhere they read as this oscillator's.
    for (const auto& [first, label] : { std::pair<int, const char*> { MorvelAP::firstOscPanIndex, "Pan" },
                                        { MorvelAP::firstPhaseIndex, "Phase" } })
        if (auto* parameter = parameterAt (first + oscIndex))
            PanelNames::set (*parameter, "Osc " + juce::String (oscIndex + 1) + " " + label);

    for (auto* s : { &octaveSlider, &semisSlider, &fineSlider, &volumeSlider })
        s->style = SliderStyle::fader;

    // Dragged, the octave rests on whole octaves (a stored or typed 1.6 stays 1.6).
    SliderDragStep::set (octaveSlider, 1.0f);

    for (auto* param : listenedParameters())
        param->addChangeListener (this);

    // The picker shows the oscillator from the start, also before the editor can paint.
    if (processor != nullptr)
    {
        wavePicker.setWaveGenerator (processor->getOscillator (oscIndex));
        wavePicker.setSelectedWaveType (processor->getWaveType (oscIndex));
    }
}

OscillatorEditor::~OscillatorEditor()
{
    // A pending update must not run on an editor that is being destroyed.
    cancelPendingUpdate();

    for (auto* param : listenedParameters())
        param->removeChangeListener (this);
}

// Gives null for a null processor, a negative index or one past the end, so callers must check
// before dereferencing.
MidiParam* OscillatorEditor::parameterAt (int index) const
{
    if (processor == nullptr || ! juce::isPositiveAndBelow (index, processor->params.size()))
        return nullptr;

    return processor->params[index];
}

juce::Array<MidiParam*> OscillatorEditor::listenedParameters() const
{
    // The constants must keep their order for this range to hold: unisonStackIndex is the
    // exclusive end, and the block from firstPhaseIndex up to firstOvertonesIndex is left out.
    juce::Array<MidiParam*> list;

    // Octave to overtones: every oscillator row this editor shows (the phases have no control here).
    for (int i = MorvelAP::firstOctaveIndex; i < MorvelAP::unisonStackIndex; ++i)
        if (i < MorvelAP::firstPhaseIndex || i >= MorvelAP::firstOvertonesIndex)
            if (auto* p = parameterAt (i))
                list.add (p);

    return list;
}

//==============================================================================
void OscillatorEditor::handleAsyncUpdate()
{
    // An update that arrives while the editor cannot paint is dropped here, not queued again.
    if (isReadyToPaint())
        syncPicker();
}

void OscillatorEditor::syncPicker()
{
    if (processor == nullptr)
        return;

    wavePicker.setWaveGenerator (processor->getOscillator (oscIndex));
    const auto type = processor->getWaveType (oscIndex);

    // The generator is handed over on every sync, but the selection is touched only when the type
    // differs.
    if (type != wavePicker.getSelectedIndex())
        wavePicker.setSelectedWaveType (type);
}

//==============================================================================
void OscillatorEditor::resized()
{
    const auto w = getWidth(), h = getHeight();

    octaveSlider.setBounds (4, 8, faderWidth, h - 16);
    semisSlider.setBounds (4 + faderWidth, 8, faderWidth, h - 16);
    fineSlider.setBounds (4 + 2 * faderWidth, 8, faderWidth, h - 16);
    volumeSlider.setBounds (w - 4 - faderWidth, 8, faderWidth, h - 16);

    // Three faders from x = 4 end at 88 and the picker starts at 92. In a width of 328 it is 200
    // wide and ends at 292, 4 pixels before the volume fader at 296.
    const auto pickerX = 8 + 3 * faderWidth;
    wavePicker.setBounds (pickerX, 8, w - pickerX - faderWidth - 8, (int) (0.4 * h));

    const auto picker = wavePicker.getBounds();
    const auto top = picker.getBottom() + 4;
    // In a very low panel the space left is negative (a height of 20 gives 20 - 8 - 20 = -8), so
    // it is held at zero.
    const auto knobHeight = juce::jmax (0, h - 8 - top);
    // Each knob takes a fifth of the picker's width, so the three fill its left three fifths: 120
    // of 200 pixels.
    const auto knobWidth = picker.getWidth() / 5;
    int x = picker.getX();

    for (auto* knob : { &bodySlider, &tearSlider, &toneSlider })
    {
        knob->setBounds (x, top, knobWidth, knobHeight);
        x += knobWidth;
    }
}

void OscillatorEditor::paint (juce::Graphics& g)
{
    // Comes before the colour look-up, so that colours changed by this call already count in the
    // same paint.
    shiftColoursFromParent();

    const auto k = findColour (StyleSheet::secondaryFillColourId).withAlpha (0.7f);
    const auto b = getLocalBounds().toFloat();
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setColour (k);
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f, 4.0f);

    // Local bounds start at zero, so the first colour keeps its hue and the second turns by width
    // / 15000, about 0.02 at 328 pixels.
    const auto a = k.withMultipliedBrightness (1.35f).withRotatedHue (x / 15000.0f);
    const auto c = k.withMultipliedBrightness (0.75f).withRotatedHue ((x + w) / 15000.0f);

    g.setGradientFill (juce::ColourGradient (a, 0.2f * w, 0.2f * h, c, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, w - 3.0f, h - 3.0f, 4.0f, 1.5f);
    // The second stroke swaps the two colours and lies further out (0 to 1.5 pixels from the edge,
    // against 0.75 to 2.25), covering half of the first, which gives the rim a bevelled look.
    g.setGradientFill (juce::ColourGradient (c, 0.2f * w, 0.2f * h, a, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle (x + 0.75f, y + 0.75f, w - 1.5f, h - 1.5f, 4.0f, 1.5f);
}
