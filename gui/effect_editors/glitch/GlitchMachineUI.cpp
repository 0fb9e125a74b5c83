/*
 * Builds the glitch panel from views that work directly on parts of one processor: its recording,
 * chance sequence, dry and wet nodes, filter and envelope. The knobs come from the processor's
 * parameter list and are found by parameter index, so naming, placing and headings all go through
 * the same row tables. Filter changes arrive as change messages, are folded by the async updater
 * and end in handleAsyncUpdate, which renames four knobs and redraws the graph. The processor must
 * outlive the panel, whose destructor unregisters from it.
 */
#include "gui/effect_editors/glitch/GlitchMachineUI.h"

#include "effects/processors/glitch/GlitchProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/look/StyleSheet.h"

// The views are built from p because the processor member is declared after them and is not yet
// bound when they are initialised.
GlitchMachineUI::GlitchMachineUI (GlitchProcessor& p)
    : viewer (p),
      chance (p.sequence),
      thruMeter (&p.dryNode, "Volume"),
      glitchMeter (&p.wetNode, "Volume"),
      filterGraph (&p.filter),
      envelopeEditor (p.envelope.get()),
      processor (p)
{
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (viewer);
    addAndMakeVisible (chance);
    chance.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    // The levels are played through the meters' knobs, named for what they carry.
    thruMeter.setParameter (processor.params[GlitchProcessor::dryIndex], false);
    glitchMeter.setParameter (processor.params[GlitchProcessor::wetIndex], false);

    if (auto* s = thruMeter.getSlider())
        s->rename ("Thru");

    if (auto* s = glitchMeter.getSlider())
        s->rename ("Glitch");   // "Glitches" is wider than the meter

    addAndMakeVisible (thruMeter);
    addAndMakeVisible (glitchMeter);
    addAndMakeVisible (filterGraph);
    processor.filter.addChangeListener (this);

    addParameterSliders (*this, processor, sliders);

    const std::pair<int, const char*> labels[] { { GlitchProcessor::dryIndex, "Thru" },
                                                 { GlitchProcessor::wetIndex, "Wet" },
                                                 { GlitchProcessor::pitchChanceIndex, "Chance" },
                                                 { GlitchProcessor::pitchShiftIndex, "Amount" },
                                                 { GlitchProcessor::pitchRampIndex, "Ramp" },
                                                 { GlitchProcessor::reverseChanceIndex, "Reverse" },
                                                 { filterRow[0], "Mix" } };

    for (const auto& [index, name] : labels)
        if (auto* s = sliderAt (sliders, index))
            s->rename (name);

    // Both rows have exactly four entries, which the inner loop relies on; std::begin turns them
    // into plain pointers without a length. The filter row has five and gets its own loop.
    for (const auto* row : { std::begin (grainRow), std::begin (pitchRow) })
        for (int n = 0; n < 4; ++n)
            if (auto* s = sliderAt (sliders, row[n]))
                s->labelBelow = true;

    for (auto index : filterRow)
        if (auto* s = sliderAt (sliders, index))
            s->labelBelow = true;

    addAndMakeVisible (envelopeEditor);
    processor.envelope->addChangeListener (&envelopeEditor);
    // The envelope editor's handler is run once by hand, rather than waiting for the envelope's
    // first change message.
    envelopeEditor.changeListenerCallback (nullptr);
    // Called directly so that the filter knobs have their circuit's names from the start. It looks
    // the knobs up in sliders, so it must follow addParameterSliders.
    handleAsyncUpdate();
    // Setting the size calls resized, which places the knobs by index, so this comes after they
    // exist.
    setSize (720, 300);
}

GlitchMachineUI::~GlitchMachineUI()
{
    // Both broadcasters belong to the processor and live on after the panel, so they must forget
    // these listeners before the members are destroyed.
    processor.filter.removeChangeListener (this);
    processor.envelope->removeChangeListener (&envelopeEditor);
}

//==============================================================================
void GlitchMachineUI::handleAsyncUpdate()
{
    // Filter parameter k belongs to knob filterRow[k + 1], since entry 0 is the mix, which keeps
    // its fixed name. An empty label or help text leaves what the knob showed before.
    for (int k = 0; k < 4; ++k)
    {
        const auto info = processor.filter.filter.getParameterInfo (k);

        if (auto* s = sliderAt (sliders, filterRow[k + 1]))
        {
            if (info.getLabel().isNotEmpty())
                s->rename (info.getLabel());

            if (info.getHelp().isNotEmpty())
                s->setTooltip (info.getHelp());
        }
    }

    filterGraph.repaint();
}

//==============================================================================
void GlitchMachineUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w < 50 || h < 50)
        return;

    thruMeter.setBounds (0, 0, 40, (int) (h * 0.67));
    glitchMeter.setBounds (w - 40, 0, 40, (int) (h * 0.67));

    // At 720 x 300, e is 44 and f is 632 * 2 / 3 = 421, so the viewer and the chance steps span x
    // 44 to 465.
    const auto e = thruMeter.getWidth() + 4;
    const auto f = (w - 2 * e) * 2 / 3;
    viewer.setBounds (e, 0, f, (int) (h * 0.25));
    chance.setBounds (e, viewer.getBottom() + 4, f, (int) (h * 0.5));

    // The gap of 4 + 12 pixels leaves room for the headings, which paintHeading draws 11 pixels
    // above the knobs.
    const auto y = chance.getBottom() + 4 + 12;
    // Eight knobs share the width less a 4 pixel gap between the two rows: f = 421 gives 52.125
    // each. The position is truncated only after multiplying, so the fractions do not add up to a
    // drift.
    const auto k = (float) (f - 4) * 0.125f;

    for (int n = 0; n < 4; ++n)
        placeSlider (sliders, grainRow[n], { (int) ((float) e + (float) n * k), y, (int) k, h - y });

    const auto x0 = (float) e + 4.0f * k + 4.0f;

    for (int n = 0; n < 4; ++n)
        placeSlider (sliders, pitchRow[n], { (int) (x0 + (float) n * k), y, (int) k, h - y });

    const auto x1 = chance.getRight() + 4;
    // What remains right of the chance steps, less the meter and its gap: 720 - 469 - 44 = 207.
    const auto g = w - x1 - 40 - 4;
    envelopeEditor.setBounds (x1, 0, g, viewer.getHeight());
    filterGraph.setBounds (x1, chance.getY(), g, chance.getHeight());

    const auto y2 = filterGraph.getBottom() + 4 + 12;
    // Five knobs with four gaps of 4 pixels: g = 207 gives (207 - 16) / 5 = 38.2 each.
    const auto k2 = (float) (g - 16) / 5.0f;

    for (int n = 0; n < 5; ++n)
        placeSlider (sliders, filterRow[n], { (int) ((float) x1 + (float) n * (k2 + 4.0f)), y2, (int) k2, h - y2 });
}

//==============================================================================
void GlitchMachineUI::paintHeading (juce::Graphics& g, const juce::String& title, int firstSlider, int lastSlider)
{
    auto* first = sliderAt (sliders, firstSlider);
    auto* last = sliderAt (sliders, lastSlider);

    // A heading spans its row from the first knob to the last, so it is left out while either is
    // missing or the first has no width yet.
    if (first == nullptr || last == nullptr || first->getWidth() <= 0)
        return;

    const juce::Rectangle<float> area ((float) first->getX(), (float) first->getY() - 11.0f,
                                       (float) (last->getRight() - first->getX()), 10.0f);
    g.setColour (findColour (StyleSheet::panelFillColourId));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (StyleSheet::lightPanelColourId));
    g.setFont (juce::Font (10.0f, juce::Font::italic));
    g.drawText (title.toUpperCase(), area.reduced (10.0f, 0.0f).withWidth (juce::jmax (0.0f, area.getWidth() - 20.0f)),
                juce::Justification::centred, true);
}

void GlitchMachineUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    paintHeading (g, "Grain", grainRow[0], grainRow[3]);
    paintHeading (g, "Pitch Shift", pitchRow[0], pitchRow[3]);
    paintHeading (g, "Filter", filterRow[0], filterRow[4]);
}

// These captions lie on top of the chance steps and the envelope editor; drawn in paint, they
// would be covered by those children.
void GlitchMachineUI::paintOverChildren (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.6f));
    g.setFont (StyleSheet::makeKernedFont (12.0f).italicised());
    g.drawText ("Chance", chance.getBounds(), juce::Justification::centredTop);
    g.drawText ("ADSR", envelopeEditor.getBounds(), juce::Justification::centredTop);
}

juce::Component* createGlitchPanel (GlitchProcessor& processor)
{
    return new GlitchMachineUI (processor);
}
