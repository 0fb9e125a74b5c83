/*
 * Builds the envelope's editor from knobs bound to its parameters, the graph and a threshold
 * slider, and places them by proportion of the component's size. The threshold has no parameter
 * behind it: it loads and stores the envelope's triggerLevel as a linear gain and shows it as a
 * share of a 60 dB span. A 50 ms timer offers the current input level and threshold for
 * comparison, and paint reports which levels it drew.
 */
#include "gui/mod_editors/ADSRModUI.h"

#include "gui/mod_editors/ModEditorColour.h"

#include <cmath>

ADSRModUI::ADSRModUI (ADSRMod& env)
    : AutoModUI (env), envelope (&env), graph (&env),
      attack (env.attack), decay (env.decay), sustain (env.sustain), release (env.release), sync (env.syncParam),
      threshold (env)
{
    struct Knob { TW_Slider* knob; const char* name; const char* tip; };
    const Knob knobs[] { { &attack, "A", "Attack Time\nhow quickly the sound builds" },
                         { &decay, "D", "Decay Time\nhow quickly the sound falls back" },
                         { &sustain, "S", "Sustain Level\nhow loud this is when held" },
                         { &release, "R", "Release Time\nhow quickly the sound fades away" },
                         { &sync, nullptr, "Sync: Lock the envelope to the host tempo." } };

    for (const auto& k : knobs)
    {
        // Sync has no name in the table, so its knob keeps the one it already carries.
        if (k.name != nullptr)
            k.knob->rename (k.name);

        k.knob->setTooltip (k.tip);
        addAndMakeVisible (k.knob);
    }

    addAndMakeVisible (graph);
    addAndMakeVisible (threshold);
}

ADSRModUI::~ADSRModUI() = default;

void ADSRModUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.setColour (modEditorColour (*this, StyleSheet::textColourId));
    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.drawText ("Hit", juce::Rectangle<int> (threshold.getX() - 4, 0, threshold.getWidth() + 8, 20), juce::Justification::centred, false);
}

void ADSRModUI::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The strip is a tenth of the width, at most 20, less 8: a width of 300 gives 12, 150 gives 7,
    // and 80 or less gives 0 instead of a negative width.
    threshold.setBounds (juce::Rectangle<float> (2.0f, 22.0f, juce::jmax (0.0f, juce::jmin (0.1f * w, 20.0f) - 8.0f), juce::jmax (0.0f, h - 26.0f)).toNearestInt());

    const auto graphX = threshold.getRight() + 8;
    graph.setBounds (graphX, 0, juce::jmax (0, getWidth() - graphX), (int) (0.6f * h));

    // "A", "D", "S", "R" share the graph's width with "Sync", half a knob wide, at their right.
    const auto top = (float) graph.getBottom() + 4.0f;
    const auto rowHeight = juce::jmax (0.0f, h - top);
    // Four whole knobs and one half make 4.5: a graph 270 wide gives k = 60, with Sync 30 wide
    // starting 240 from the graph's left.
    const auto k = (float) graph.getWidth() / 4.5f;
    TW_Slider* row[] { &attack, &decay, &sustain, &release };

    for (int i = 0; i < 4; ++i)
        row[i]->setBounds (juce::Rectangle<float> ((float) graphX + (float) i * k, top, k, rowHeight).toNearestInt());

    sync.setBounds (juce::Rectangle<float> ((float) graphX + 4.0f * k, top, k / 2.0f, rowHeight / 2.0f).toNearestInt());
}

//==============================================================================
ADSRModUI::TriggerLevel::TriggerLevel (ADSRMod& envelope)
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox), env (envelope)
{
    setRange (0.0, 1.0);
    setValue (proportionFor (env.triggerLevel.load()), juce::dontSendNotification);
    setTooltip ("Input Trigger Threshold: Adjust the level required to trigger the envelope.");
    onValueChange = [this]
    {
        // A value set with no mouse button down moves the slider but leaves the envelope's level
        // as it was.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            storeLevel();
    };
    startTimer (50);
}

ADSRModUI::TriggerLevel::~TriggerLevel()
{
    stopTimer();
}

float ADSRModUI::TriggerLevel::proportionFor (float level) noexcept
{
    // The logarithm of zero is not finite, so silence takes the -100 dB floor. A level of 0.1 is
    // -20 dB and stands at (-20 + 60) / 60 = 0.667; -60 dB and below stand at 0.
    const auto dB = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}

void ADSRModUI::TriggerLevel::storeLevel()
{
    // The inverse of proportionFor: half height is -30 dB, stored as about 0.032. The bottom
    // stores 0.001, not zero.
    const auto dB = (float) valueToProportionOfLength (getValue()) * 60.0f - 60.0f;
    env.triggerLevel.store (std::pow (10.0f, dB / 20.0f));
    repaint();
}

juce::Point<float> ADSRModUI::TriggerLevel::reading() const noexcept
{
    return { proportionFor (env.lastInputLevel.load()), proportionFor (env.triggerLevel.load()) };
}

void ADSRModUI::TriggerLevel::timerCallback()
{
    shown.poll (*this, reading());
}

void ADSRModUI::TriggerLevel::paint (juce::Graphics& g)
{
    ++numPaints;
    const auto levels = reading();
    // The levels recorded are the very ones drawn below; a second reading could differ, as the
    // atomics may change in between.
    shown.painted (levels);
    const auto shownInput = levels.x, shownThreshold = levels.y;
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (modEditorColour (*this, StyleSheet::trackBackgroundColourId));
    g.setColour (modEditorColour (*this, StyleSheet::strokeColourId).withAlpha (0.66f));
    g.fillRect (juce::Rectangle<float> (0.0f, (1.0f - shownInput) * h, w, shownInput * h));

    const auto y = (1.0f - shownThreshold) * h;
    g.setColour (modEditorColour (*this, StyleSheet::textColourId));
    g.drawLine (2.0f, y, w - 2.0f, y, 4.5f);
    ColorShiftingComponent::paintSpotlight (g, *this);
}
