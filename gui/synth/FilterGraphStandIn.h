#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <functional>

class FlowFilterProcessor;
class MidiParam;

/** Minimal stand-in for the filter-response graph the effect editors provide, with the interface
    the synthesiser's editor uses: the response curve of a flow filter, a topology selector
    ("topology", item id = circuit + 1) and a mode selector (one value per entry), each with a
    change callback, and the X and Y parameters (cutoff and resonance) it is pointed at.

    The curve is recomputed only when the filter reports a changed response (refresh), so an idle
    editor does not repaint it.

    Threads: message thread.
*/
class FilterGraphStandIn : public ColorShiftingComponent
{
public:
    explicit FilterGraphStandIn (FlowFilterProcessor* processor);
    ~FilterGraphStandIn() override;

    void setXYParameters (MidiParam* x, MidiParam* y)          { xParameter = x; yParameter = y; }
    MidiParam* getXParameter() const noexcept                  { return xParameter; }
    MidiParam* getYParameter() const noexcept                  { return yParameter; }

    /** The selected mode's value (0 when nothing is selected). */
    int getSelectedMode() const;

    /** Shows a circuit and mode in the selectors without calling back. */
    void showSelection (int topology, int mode);

    /** Repaints when the filter's response changed since the last picture. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onTopologyChange, onModeChange;
    juce::ComboBox topologyBox { "topology" }, modeBox { "mode" };

private:
    void fillModes (int topology);

    FlowFilterProcessor* processor;
    MidiParam* xParameter = nullptr;
    MidiParam* yParameter = nullptr;
    juce::Path curve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGraphStandIn)
};
