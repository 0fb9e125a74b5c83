/*
 * Builds the reverb's editor from knobs, a filter graph and, when the processor has one, an LFO
 * graph. The knobs are found by parameter index, so renaming and layout do not depend on the order
 * of the calls that place them. The filter's switch parameter decides through
 * updateGraphsEnabled() whether both graphs are enabled. The editor listens to the processor and
 * to that parameter from construction until its destructor.
 */
#include "gui/effect_editors/reverb/ReverbEditor.h"

#include "effects/processors/reverb/ReverbProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/look/StyleSheet.h"

ReverbEditor::ReverbEditor (ReverbProcessor& p)
    : filterGraph (&p.filter),
      filterEnableButton (p.params[ReverbProcessor::firstFilterIndex]),
      processor (p)
{
    // Every parameter but the last (the LFO's phase) gets a knob.
    addParameterSliders (*this, processor, sliders, processor.params.size() - 1);

    filterGraph.setParameters (processor.params[ReverbProcessor::filterFreqIndex], processor.params[ReverbProcessor::filterResIndex]);

    // The filter's knobs sit under the "Filter" band: they drop the word from their names.
    for (const auto& [index, name] : { std::pair<int, const char*> { ReverbProcessor::filterFreqIndex, "Freq" },
                                       { ReverbProcessor::filterResIndex, "Res" },
                                       { ReverbProcessor::lfoFreqIndex, "LFO Freq" },
                                       { ReverbProcessor::lfoAmpIndex, "LFO Amp" } })
        if (auto* s = sliderAt (sliders, index))
            s->rename (name);

    filterEnableButton.showPowerIconWhenNone();

    // Without an LFO the graph pointer stays null, and the enabling and layout code test for that.
    if (auto lfo = processor.getLFO())
    {
        lfoGraph = std::make_unique<WaveGeneratorGraph> (lfo->generator);
        lfoGraph->setParameters (processor.params[ReverbProcessor::lfoFreqIndex], processor.params[ReverbProcessor::lfoAmpIndex]);
        addAndMakeVisible (*lfoGraph);
    }

    addAndMakeVisible (filterGraph);
    addAndMakeVisible (filterEnableButton);
    filterEnableButton.onClick = [this] { updateGraphsEnabled(); };

    processor.addChangeListener (this);
    processor.params[ReverbProcessor::firstFilterIndex]->addChangeListener (this);
    // Gives the graphs their starting state, as no click has happened yet.
    updateGraphsEnabled();
    setSize (400, 200);
}

ReverbEditor::~ReverbEditor()
{
    processor.params[ReverbProcessor::firstFilterIndex]->removeChangeListener (this);
    processor.removeChangeListener (this);
}

void ReverbEditor::updateGraphsEnabled()
{
    // Any value other than exactly zero counts as on.
    const auto on = processor.params[ReverbProcessor::firstFilterIndex]->getNormalisedValue() != 0.0f;
    filterGraph.setEnabled (on);

    if (lfoGraph != nullptr)
        lfoGraph->setEnabled (on);
}

void ReverbEditor::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The divisions are done on integers before the conversion: a height of 200 gives s = 66, not
    // 66.67, and q = 50.
    const auto s = (float) (h / 3), q = (float) (h / 4);
    const auto si = (int) s, qi = (int) q;

    // At 400 x 200 the upper two knobs start at x = 33 and 99, centred over the gaps of the three
    // below at 0, 66 and 132. The second row starts at y = 59, so the rows overlap by 7 pixels.
    placeSlider (sliders, ReverbProcessor::mixIndex, { (int) (s * 0.5f), 0, si, si });
    placeSlider (sliders, ReverbProcessor::sizeIndex, { (int) (s * 0.5f + s), 0, si, si });
    placeSlider (sliders, ReverbProcessor::widthIndex, { 0, (int) (s * 0.9f), si, si });
    placeSlider (sliders, ReverbProcessor::dampingIndex, { si, (int) (s * 0.9f), si, si });
    placeSlider (sliders, ReverbProcessor::preDelayIndex, { 2 * si, (int) (s * 0.9f), si, si });

    const int bottom[] { ReverbProcessor::filterFreqIndex, ReverbProcessor::filterResIndex,
                         ReverbProcessor::lfoFreqIndex, ReverbProcessor::lfoAmpIndex };

    // At that size the four knobs start at y = 150 and take x = 0 to 200, just short of the
    // graphs, which begin at 202.
    for (int k = 0; k < 4; ++k)
        placeSlider (sliders, bottom[k], { k * qi, (int) ((float) h - q), qi, qi });

    filterEnableButton.setBounds (0, 3 * h / 4 - 15, 15, 15);

    const auto x0 = (float) (3 * si) + 4.0f;
    const auto x = (int) x0;
    // Has to be placed before the LFO graph, which takes its top from this one's bottom edge. At
    // 400 x 200 they are 150 and 50 high.
    filterGraph.setBounds (x, 0, (int) ((float) w - x0), 3 * h / 4);

    if (lfoGraph != nullptr)
        lfoGraph->setBounds (x, filterGraph.getBottom(), (int) ((float) w - x0), h / 4);
}

void ReverbEditor::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    // The band runs from the switch to 2 pixels before the graph: 200 x 15 at y = 135 in the
    // default size, right above the filter's knobs. jmax() keeps the width from going negative
    // when the graph is not to the right of the switch.
    const auto band = juce::Rectangle<int> (filterEnableButton.getX(), filterEnableButton.getY(),
                                            juce::jmax (0, filterGraph.getX() - filterEnableButton.getX() - 2),
                                            filterEnableButton.getHeight());
    g.setColour (findColour (StyleSheet::strokeColourId).withAlpha (0.25f));
    g.fillRect (band);
    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.66f));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Filter", band, juce::Justification::centred, true);
}

juce::Component* createReverbPanel (ReverbProcessor& processor)
{
    // Ownership of the new editor passes to the caller.
    return new ReverbEditor (processor);
}
