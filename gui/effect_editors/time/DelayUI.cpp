/*
 * Builds the delay panel from the processor's parameters and keeps its filter knobs labelled after
 * the current filter circuits. Change messages from the processor or a line filter are gathered
 * into one asynchronous update, which renames knobs and repaints graphs. The processor is held by
 * reference and must outlive the panel, since the destructor unregisters from it.
 */
#include "gui/effect_editors/time/DelayUI.h"

#include "effects/processors/time/DelayLine.h"
#include "effects/processors/time/DelayProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"

DelayUI::DelayUI (DelayProcessor& p)
    : processor (p)
{
    addParameterSliders (*this, processor, sliders);

    // Long names are shortened here; sliders without a parameter keep their own name.
    for (auto* s : sliders)
        if (auto* param = s->getParameter())
            s->rename (knobName (param->getName (100)));

    for (int line = 0; line < DelayProcessor::numLines; ++line)
    {
        auto* graph = graphs.add (new FilterGraph (&processor.lines[(size_t) line]->filter));
        graph->setParameters (&processor.lineParam (line, DelayProcessor::sweepParam),
                              &processor.lineParam (line, DelayProcessor::resParam));
        addAndMakeVisible (graph);

        // The line filters' own change messages rename their knobs too.
        processor.lines[(size_t) line]->filter.addChangeListener (this);
    }

    processor.addChangeListener (this);
    // Comes last because it runs resized(), which uses the graph of each line.
    setSize (880, 400);
}

DelayUI::~DelayUI()
{
    processor.removeChangeListener (this);

    for (auto& line : processor.lines)
        line->filter.removeChangeListener (this);
}

juce::String DelayUI::knobName (juce::String name)
{
    // The number goes first, then the prefix: "LFO Rate 2" becomes "LFO Rate", then "Rate". Other
    // names pass unchanged.
    if (name.endsWith (" 1") || name.endsWith (" 2"))
        name = name.dropLastCharacters (2);

    if (name.startsWith ("LFO "))
        name = name.substring (4);

    return name;
}

void DelayUI::handleAsyncUpdate()
{
    for (int line = 0; line < DelayProcessor::numLines; ++line)
    {
        auto& filter = processor.lines[(size_t) line]->filter.filter;

        for (int k = 0; k < 4; ++k)
        {
            const auto info = filter.getParameterInfo (k);
            // Adding k relies on the line's four filter parameters having consecutive indices from
            // sweepParam, in the circuit's own order.
            auto* s = sliderAt (sliders, DelayProcessor::indexOf (line, DelayProcessor::sweepParam) + k);

            if (s == nullptr)
                continue;

            // An empty help text or label leaves the knob's present one in place.
            if (info.getHelp().isNotEmpty())
                s->setTooltip (info.getHelp());

            if (info.getLabel().isNotEmpty())
                s->rename (info.getLabel());
        }

        graphs[line]->repaint();
    }
}

void DelayUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    // Too small a panel keeps its previous layout.
    if (w < 100 || h < 200)
        return;

    const auto colW = (w - 50) / 4;
    const auto rowH = juce::jmin (20, h / 12);
    const auto timeBottom = 2 * rowH;

    for (int j = 0; j < DelayProcessor::numLines; ++j)
    {
        // At width 880, colW is 207 and the second column starts at 419, five pixels after the
        // first ends at 414.
        const auto x = (int) (((double) (w - 50) - 8.0) * 0.5 + 8.0) * j;
        const auto at = [j] (DelayProcessor::LineParameter p) { return DelayProcessor::indexOf (j, p); };

        placeSlider (sliders, at (DelayProcessor::gainParam), { x, 0, colW, rowH });
        placeSlider (sliders, at (DelayProcessor::feedbackParam), { x + colW, 0, colW, rowH });
        placeSlider (sliders, at (DelayProcessor::panParam), { x, rowH, colW, rowH });
        placeSlider (sliders, at (DelayProcessor::timeParam), { x + colW, rowH, colW, rowH });

        auto* graph = graphs[j];
        // Leaves two knob rows below: at height 400 the graph runs from 40 to 360.
        graph->setBounds (x, timeBottom, 2 * colW, h - 2 * rowH - timeBottom);

        const auto gx = graph->getX(), gw = graph->getWidth(), gb = graph->getBottom();
        placeSlider (sliders, at (DelayProcessor::sweepParam), { gx, gb, gw / 2, rowH });
        placeSlider (sliders, at (DelayProcessor::resParam), { gx + gw / 2, gb, gw / 2, rowH });
        placeSlider (sliders, at (DelayProcessor::filterGainParam), { gx, gb + rowH, gw / 2, rowH });
        placeSlider (sliders, at (DelayProcessor::filterShapeParam), { gx + gw / 2, gb + rowH, gw / 2, rowH });
    }

    const auto* first = graphs[0];
    // The last 50 pixels are kept out of the columns for these two strips.
    placeSlider (sliders, DelayProcessor::dryIndex, { w - 42, first->getY(), 20, first->getHeight() });
    placeSlider (sliders, DelayProcessor::wetIndex, { w - 22, first->getY(), 20, first->getHeight() });
}

juce::Component* createDelayPanel (DelayProcessor& processor)
{
    return new DelayUI (processor);
}
