/*
 * Ties three section switches, their knobs and the graphs to the ring modulator's parameters. A
 * click goes from the button to the enable parameter and on to the section's knobs; a change
 * message takes the other way, through refresh, which reads the parameters again and sets buttons
 * and knobs without notifying. Both ways meet in enableSectionKnobs. The layout has a full and a
 * compact form, and resized switches between them by visibility and by the scope's place in the
 * stacking order.
 */
#include "gui/effect_editors/modulation/RingModUI.h"

#include "effects/processors/modulation/RingModProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/look/StyleSheet.h"

namespace
{
    using Ring = RingModProcessor;

    /** The enable parameter of each section (flanger, chorus, stereo). */
    constexpr int sectionEnable[3] { Ring::flangerEnableIndex, Ring::chorusEnableIndex, Ring::stereoEnableIndex };

    /** The knobs each section switch enables. */
    const std::vector<int>& sectionKnobs (int section)
    {
        // Built on the first call and kept, so the returned reference stays valid.
        static const std::vector<int> knobs[3] {
            { Ring::flangerMixIndex, Ring::flangerFreqIndex, Ring::flangerFeedbackIndex },
            { Ring::chorusMixIndex, Ring::chorusFreqIndex, Ring::chorusDepthIndex },
            { Ring::stereoMixIndex, Ring::stereoWidthIndex, Ring::stereoMinIndex, Ring::stereoMaxIndex } };
        // A section outside 0..2 is clamped to the nearest one: 5 gives the stereo knobs.
        return knobs[juce::jlimit (0, 2, section)];
    }
}

RingModUI::RingModUI (RingModProcessor& p)
    : waveGraph (p.carrier.generator),
      scope (p.outNode.getMeterQueue (0)),
      modGraph (&p, RingModProcessor::freqIndex, RingModProcessor::mixIndex),
      processor (p)
{
    getProperties().set ("miniview", true);

    addAndMakeVisible (waveGraph);
    waveGraph.setParameters (processor.params[RingModProcessor::freqIndex], processor.params[RingModProcessor::mixIndex]);
    addAndMakeVisible (scope);
    addAndMakeVisible (modGraph);

    const int bodyIds[] { StyleSheet::ringBody1ColourId, StyleSheet::ringBody2ColourId, StyleSheet::ringBody3ColourId };
    const int textIds[] { StyleSheet::ringText1ColourId, StyleSheet::ringText2ColourId, StyleSheet::ringText3ColourId };

    for (int s = 0; s < 3; ++s)
    {
        auto& b = *sectionButtons[(size_t) s];
        const auto body = StyleSheet::fixedColour (*this, bodyIds[s]);
        addAndMakeVisible (b);
        b.setClickingTogglesState (true);
        b.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        // The body has the same colour on and off; the on state gets its own text colour below.
        b.setColour (juce::TextButton::buttonColourId, body);
        b.setColour (juce::TextButton::buttonOnColourId, body);
        b.setColour (juce::TextButton::textColourOnId, StyleSheet::fixedColour (*this, textIds[s]).withMultipliedBrightness (1.0f).brighter (0.5f));
        // The section number is captured by value, as the loop variable is gone when a click
        // comes.
        b.onClick = [this, s] { sectionClicked (s); };
    }

    addParameterSliders (*this, processor, sliders);

    // Relies on the section parameters following the main ones in index order: the sliders from
    // the flanger mix to the end become knobs.
    for (int i = Ring::flangerMixIndex; i < sliders.size(); ++i)
        sliders[i]->forceKnob = true;

    const std::pair<int, const char*> names[] { { Ring::flangerMixIndex, "Mix" }, { Ring::flangerFreqIndex, "Freq" },
                                                { Ring::flangerFeedbackIndex, "Feedback" }, { Ring::chorusMixIndex, "Mix" },
                                                { Ring::chorusFreqIndex, "Freq" }, { Ring::chorusDepthIndex, "Depth" },
                                                { Ring::stereoMixIndex, "Mix" }, { Ring::stereoWidthIndex, "Width" },
                                                { Ring::stereoMinIndex, "Min" }, { Ring::stereoMaxIndex, "Max" } };

    // The short names repeat between sections, because the switch above each column tells which
    // one is meant. An index without a slider is skipped.
    for (const auto& [index, name] : names)
        if (auto* s = sliderAt (sliders, index))
            s->rename (name);

    // The stereo minimum and maximum stay hidden in both layouts: resized leaves them out when it
    // shows the other children.
    for (int i : { Ring::stereoMinIndex, Ring::stereoMaxIndex })
        if (auto* s = sliderAt (sliders, i))
            s->setVisible (false);

    // Registered once the sliders exist, since a callback leads to refresh, which works on them.
    // The destructor must undo each of these registrations, or a broadcaster would keep a pointer
    // to a deleted panel.
    processor.carrier.addChangeListener (this);
    processor.addChangeListener (this);

    for (auto index : sectionEnable)
        processor.params[index]->addChangeListener (this);

    // No message has come yet, so the switches and knobs take their first state here.
    refresh();
    setSize (620, 420);
}

RingModUI::~RingModUI()
{
    for (auto index : sectionEnable)
        processor.params[index]->removeChangeListener (this);

    processor.removeChangeListener (this);
    processor.carrier.removeChangeListener (this);
}

//==============================================================================
void RingModUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender is not looked at: any message reads the whole state again, which costs little and
    // cannot miss a change.
    refresh();
}

void RingModUI::sectionClicked (int section)
{
    auto* param = processor.params[sectionEnable[section]];
    // The button toggles itself before onClick runs, so this is already the new state.
    const auto on = sectionButtons[(size_t) section]->getToggleState();

    // The begin and end calls bracket the write, so one click makes one complete gesture.
    param->beginGesture();
    param->setPlainValue (on ? 1.0f : 0.0f);
    param->endGesture();
    // Done here as well as in refresh, so the knobs follow the click without waiting for a change
    // message.
    enableSectionKnobs (section, on);
}

void RingModUI::enableSectionKnobs (int section, bool on)
{
    for (auto index : sectionKnobs (section))
        if (auto* s = sliderAt (sliders, index))
            s->setEnabledByOwner (on);
}

void RingModUI::refresh()
{
    waveGraph.refreshIfWaveChanged();

    for (int s = 0; s < 3; ++s)
    {
        const auto on = processor.params[sectionEnable[s]]->getPlainValue() != 0.0f;
        // A notification would run onClick, and sectionClicked would write the value just read
        // back to the parameter as a new gesture.
        sectionButtons[(size_t) s]->setToggleState (on, juce::dontSendNotification);
        enableSectionKnobs (s, on);
    }
}

//==============================================================================
void RingModUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    scope.setBounds (getLocalBounds());

    // Either side being too short is enough: 700 x 400 is compact, 620 x 420 is not.
    const auto compact = w < minWidth || h < minHeight;

    // In the full layout this also shows the enable sliders, which is why they are hidden again
    // further down.
    for (auto* c : getChildren())
        if (c != &scope && ! (c == sliders[Ring::stereoMinIndex] || c == sliders[Ring::stereoMaxIndex]))
            c->setVisible (! compact);

    if (compact)
    {
        // Raised without taking keyboard focus. The other children keep their old bounds while
        // hidden; the next full layout places them anew.
        scope.toFront (false);
        return;
    }

    placeSlider (sliders, Ring::mixIndex, { 0, 0, 13, h - 13 });
    modGraph.setBounds (13, 0, 2 * w / 3, h - 13);
    placeSlider (sliders, Ring::freqIndex, { 13, h - 13, modGraph.getWidth(), 13 });

    // At 620 x 420 the pad ends at 426, so r is 430 and the right side is 190 wide.
    const auto right = (float) modGraph.getRight() + 4.0f;
    const auto r = (int) right;
    waveGraph.setBounds (r, 0, w - r, h / 4);
    waveGraph.setAlpha (0.66f);

    // The 8 pixels are the gap of 4 left of r and the same at the right edge: at width 620, two
    // sliders of 93 fill 430 to 616.
    const auto half = (w - modGraph.getRight() - 8) / 2;
    const auto top = waveGraph.getBottom();
    placeSlider (sliders, Ring::skewIndex, { r, top, half, 20 });
    placeSlider (sliders, Ring::phaseIndex, { r + half, top, half, 20 });
    placeSlider (sliders, Ring::tearIndex, { r, top + 22, half, 20 });
    placeSlider (sliders, Ring::toneIndex, { r + half, top + 22, half, 20 });

    // At 620 x 420 a column is 63 wide, the switches sit at 155, and the knobs start at 175 with
    // 81 pixels each.
    const auto column = (w - r) / 3;
    const auto rowY = top + 22 + 20 + 8;

    for (int s = 0; s < 3; ++s)
        sectionButtons[(size_t) s]->setBounds (r + s * column, rowY, column, 20);

    const auto knobTop = rowY + 20;
    const auto knobHeight = (h - knobTop) / 3;
    // The stereo section has two visible knobs, so -1 fills its third cell.
    const int columns[3][3] { { Ring::flangerMixIndex, Ring::flangerFreqIndex, Ring::flangerFeedbackIndex },
                              { Ring::chorusMixIndex, Ring::chorusFreqIndex, Ring::chorusDepthIndex },
                              { Ring::stereoMixIndex, Ring::stereoWidthIndex, -1 } };

    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k)
            placeSlider (sliders, columns[s][k], { r + s * column, knobTop + k * knobHeight, column, knobHeight });

    // The enable knobs get no place: the switches stand in for them.
    for (int i : { Ring::enableIndex, Ring::flangerEnableIndex, Ring::chorusEnableIndex, Ring::stereoEnableIndex })
        if (auto* s = sliderAt (sliders, i))
            s->setVisible (false);

    // Undoes the toFront of an earlier compact layout; otherwise the scope, which fills the panel,
    // would cover the controls.
    scope.toBack();
}

juce::Component* createRingModPanel (RingModProcessor& processor)
{
    return new RingModUI (processor);
}
