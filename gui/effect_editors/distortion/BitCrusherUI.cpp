/*
 * Lays out the bit crusher's controls around a goniometer that doubles as an XY pad for bit depth
 * and rate reduction. Sliders are created in parameter order, so the processor's index constants
 * also find the sliders. handleAsyncUpdate() copies processor state into names, tooltips and the
 * noise button, then calls resized(), because the layout depends on that state as well as on the
 * size. Below the minimum size the goniometer alone fills the panel.
 */
#include "gui/effect_editors/distortion/BitCrusherUI.h"

#include "effects/processors/distortion/BitCrusherProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/look/StyleSheet.h"

namespace
{
    constexpr int noiseIcon = 49, tickIcon = 11;

    // The icon is an outline only, hence the transparent fill. Without a default style sheet the
    // path stays empty and nothing is drawn.
    std::unique_ptr<juce::Drawable> strokedIcon (int slot, juce::Colour colour)
    {
        auto d = std::make_unique<juce::DrawablePath>();

        if (auto* sheet = StyleSheet::getDefault())
            d->setPath (sheet->getIconPath (slot));

        d->setFill (juce::Colours::transparentBlack);
        d->setStrokeFill (colour);
        d->setStrokeThickness (2.0f);
        return d;
    }
}

BitCrusherUI::BitCrusherUI (BitCrusherProcessor& p)
    : goniometer (p.displayQueues[0], p.displayQueues[1]),
      processor (p)
{
    getProperties().set ("miniview", true);
    addParameterSliders (*this, processor, sliders);

    filterGraph = std::make_unique<FilterGraph> (&processor.filter);
    filterGraph->setParameters (processor.params[BitCrusherProcessor::filterFreqIndex],
                                processor.params[BitCrusherProcessor::filterFreqIndex + 1]);
    addAndMakeVisible (*filterGraph);

    // The wave graph exists only when the processor supplies an LFO, so later uses must check it
    // for null.
    if (auto lfo = processor.getLFO())
    {
        waveGraph = std::make_unique<WaveGeneratorGraph> (lfo->generator);
        waveGraph->setParameters (processor.params[BitCrusherProcessor::lfoFreqIndex],
                                  processor.params[BitCrusherProcessor::lfoAmpIndex]);
        addAndMakeVisible (*waveGraph);
        waveGraph->refreshIfWaveChanged();
    }

    addAndMakeVisible (goniometer);
    goniometer.setParameters (processor.params[BitCrusherProcessor::bitsIndex],
                              processor.params[BitCrusherProcessor::rateReductionIndex]);

    const auto off = strokedIcon (noiseIcon, StyleSheet::fixedColour (*this, StyleSheet::crushNoiseColourId).withSaturation (0.4f));
    const auto on = strokedIcon (tickIcon, StyleSheet::fixedColour (*this, StyleSheet::crushTickColourId));
    noiseButton.setImages (off.get(), nullptr, nullptr, nullptr, on.get());
    noiseButton.setWantsKeyboardFocus (false);
    noiseButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    noiseButton.setClickingTogglesState (true);
    noiseButton.onClick = [this] { noiseClicked(); };
    addAndMakeVisible (noiseButton);

    const std::pair<int, const char*> names[] { { 4, "Rate Redux" }, { 14, "Freq" }, { 15, "%" }, { 16, "Skew" }, { 17, "Phase" } };

    for (const auto& [index, name] : names)
        if (auto* s = sliderAt (sliders, index))
            s->rename (name);

    processor.addChangeListener (this);
    processor.filter.addChangeListener (this);
    processor.params[BitCrusherProcessor::noiseModeIndex]->addChangeListener (this);
    // Called directly so that the names and button state are right from the start. It ends in
    // resized(), so the filter graph must already exist.
    handleAsyncUpdate();
    setSize (620, 300);
}

BitCrusherUI::~BitCrusherUI()
{
    // Every registration made in the constructor is undone here, since the processor can outlive
    // the panel.
    processor.params[BitCrusherProcessor::noiseModeIndex]->removeChangeListener (this);
    processor.filter.removeChangeListener (this);
    processor.removeChangeListener (this);
}

//==============================================================================
void BitCrusherUI::noiseClicked()
{
    auto* mode = processor.params[BitCrusherProcessor::noiseModeIndex];
    mode->beginGesture();
    // The button toggles itself before onClick runs, so its state is already the new one.
    mode->setPlainValue (noiseButton.getToggleState() ? 1.0f : 0.0f);
    mode->endGesture();
}

void BitCrusherUI::handleAsyncUpdate()
{
    // The four filter knobs carry the circuit's knob names (shown only: the parameters keep theirs).
    for (int k = 0; k < 4; ++k)
    {
        const auto info = processor.filter.filter.getParameterInfo (k);

        if (auto* s = sliderAt (sliders, BitCrusherProcessor::filterFreqIndex + k))
        {
            // An empty label leaves the present name in place, and long ones are cut to ten
            // characters to fit the knob.
            if (info.getLabel().isNotEmpty())
                s->rename (info.getLabel().substring (0, 10));

            if (info.getHelp().isNotEmpty())
                s->setTooltip (info.getHelp());
        }
    }

    // Any value other than 0 shows as on. No notification is sent, so showing the state does not
    // write it back through noiseClicked().
    noiseButton.setToggleState (processor.params[BitCrusherProcessor::noiseModeIndex]->getPlainValue() != 0.0f,
                                juce::dontSendNotification);
    resized();
}

//==============================================================================
void BitCrusherUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto compact = w < minWidth || h < minHeight;

    // This shows every child again after a compact layout, so it must run before the drive
    // slider's own visibility is decided below.
    for (auto* c : getChildren())
        if (c != &goniometer)
            c->setVisible (! compact);

    if (compact)
    {
        goniometer.setBounds (getLocalBounds());
        // False means the goniometer comes to the front without taking keyboard focus.
        goniometer.toFront (false);
        return;
    }

    // In the full layout, 620 x 300 gives a = 285, so the goniometer spans x 15 to 300. The slider
    // on its left and the one beneath it take the remaining 15 pixel strips.
    const auto a = h - 15;
    goniometer.setBounds (15, 0, a, a);
    placeSlider (sliders, BitCrusherProcessor::rateReductionIndex, { 0, 0, 15, a });
    placeSlider (sliders, BitCrusherProcessor::bitsIndex, { 15, a, a, 15 });

    const auto e = h / 3;
    placeSlider (sliders, BitCrusherProcessor::noiseIndex, { goniometer.getRight() + 10, h / 12, e, e });
    placeSlider (sliders, BitCrusherProcessor::spreadIndex, { goniometer.getRight() + 10, h / 12 + h / 2, e, e });

    // Continuing with 620 x 300: e = 100, g = 300 + 10 + 100 + 25 = 435 and c = 620 - 435 - 24 =
    // 161. The 24 keeps the right-hand column clear of the mix slider at the edge.
    const auto g = goniometer.getRight() + 10 + e + 25;
    const auto c = w - g - 24;
    noiseButton.setBounds (w - 64, 0, 40, 25);
    filterGraph->setBounds (g, noiseButton.getBottom() + 2, c, h / 2 + 10);

    const auto fx = filterGraph->getX(), fy = filterGraph->getY(), fw = filterGraph->getWidth(), fh = filterGraph->getHeight();
    const auto freq = BitCrusherProcessor::filterFreqIndex;
    // The third filter parameter gets a slider only while it reports being touched. It then takes
    // the strip left of the graph, and the other two share the one below; otherwise the second
    // parameter has the left strip and the first the whole width below.
    const auto driveActive = processor.params[freq + 2]->isTouched();

    if (auto* drive = sliderAt (sliders, freq + 2))
        drive->setVisible (driveActive);

    if (driveActive)
    {
        placeSlider (sliders, freq + 2, { fx - 15, fy, 15, fh });
        placeSlider (sliders, freq, { fx, fy + fh, fw / 2, 15 });
        placeSlider (sliders, freq + 1, { fx + fw / 2, fy + fh, fw / 2, 15 });
    }
    else
    {
        placeSlider (sliders, freq + 1, { fx - 15, fy, 15, fh });
        placeSlider (sliders, freq, { fx, fy + fh, fw, 15 });
    }

    const auto below = fy + fh + 15;

    // Without a wave graph the LFO sliders are never given bounds, so they stay unseen.
    if (waveGraph != nullptr)
    {
        // The 19 is the 4 pixel gap above plus 15 for the sliders beneath: at a height of 300,
        // below is 202, so the graph runs from 206 to 285.
        waveGraph->setBounds (g, below + 4, c, h - below - 19);
        const auto wx = waveGraph->getX(), wy = waveGraph->getBottom(), ww = waveGraph->getWidth();
        placeSlider (sliders, BitCrusherProcessor::lfoAmpIndex, { wx - 15, waveGraph->getY(), 15, waveGraph->getHeight() });
        placeSlider (sliders, BitCrusherProcessor::lfoFreqIndex, { wx, wy, ww / 3, 15 });
        placeSlider (sliders, BitCrusherProcessor::lfoSkewIndex, { wx + ww / 3, wy, ww / 3, 15 });
        placeSlider (sliders, BitCrusherProcessor::lfoPhaseIndex, { wx + 2 * ww / 3, wy, ww / 3, 15 });
    }

    placeSlider (sliders, BitCrusherProcessor::mixIndex, { w - 20, 0, 20, h - 15 });
}

void BitCrusherUI::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    // In the compact layout the goniometer covers everything, so there is nothing to paint.
    if (w < 100 || h < 100 || w < minWidth || h < minHeight)
        return;

    shiftColoursFromParent();
    // The caption fills the space between the graph's left edge and the button, less a 2 pixel
    // gap: 161 - 40 - 2 = 119 at 620 x 300. Under 60 pixels it is left out.
    const auto b = filterGraph->getWidth() - noiseButton.getWidth() - 2;

    if (b < 60)
        return;

    const juce::Rectangle<int> area (filterGraph->getX(), noiseButton.getY(), b, noiseButton.getHeight());
    g.setColour (findColour (StyleSheet::secondaryFillColourId));
    g.fillRect (area);
    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText ("Noise Mode", area, juce::Justification::centred);
}

juce::Component* createBitCrusherPanel (BitCrusherProcessor& processor)
{
    return new BitCrusherUI (processor);
}
