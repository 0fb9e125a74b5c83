/*
 * Stacks the graph over four knobs bound to the envelope's parameters and splits the height
 * between them; without an envelope there are no knobs. The order in which the constructor adds
 * the knobs matters, because the change callback finds decay and sustain by index.
 */
#include "gui/mod_editors/ADSR_ControlUI.h"

ADSR_ControlUI::ADSR_ControlUI (ADSRMod* env)
    : graph (env), envelope (env)
{
    setName ("Envelope");
    addAndMakeVisible (graph);
    setRepaintsOnMouseActivity (true);

    if (envelope != nullptr)
    {
        const std::pair<MidiParam*, const char*> controls[] { { envelope->attack, "A" }, { envelope->decay, "D" },
                                                              { envelope->sustain, "S" }, { envelope->release, "R" } };

        for (const auto& [param, knobName] : controls)
        {
            auto* knob = knobs.add (new TW_Slider (param));
            knob->rename (knobName);
            addAndMakeVisible (knob);
        }
    }

    setSize (150, 200);
}

ADSR_ControlUI::~ADSR_ControlUI() = default;

void ADSR_ControlUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto withDecay = envelope != nullptr && envelope->hasDecay.load();

    // Indices 1 and 2 are "D" and "S"; with no knobs the array returns null for both.
    for (int i : { 1, 2 })
        if (auto* knob = knobs[i])
            knob->setEnabledByOwner (withDecay);

    repaint();
}

void ADSR_ControlUI::paint (juce::Graphics&)
{
    shiftColoursFromParent();
}

void ADSR_ControlUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto tall = h > 110;
    const auto graphHeight = (int) ((float) h * (tall ? 0.6f : 0.8f));

    graph.setBounds (0, 0, w, graphHeight);

    // Leaves three gaps of 4 pixels: a width of 150 gives knobs of 34, starting at 0, 38, 76 and
    // 114.
    const auto knobWidth = (w - 12) / 4;

    for (int i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->forceKnob = tall;
        knobs[i]->setBounds (i * (knobWidth + 4), graphHeight, knobWidth, h - graphHeight);
    }
}
