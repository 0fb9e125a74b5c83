#pragma once

#include "gui/graphs/FFTGraphView.h"
#include "gui/graphs/XY_Graph.h"

class FlowFilterProcessor;

/** The interactive response picture of a flow filter.

    It draws the filter's magnitude response on the shared mel-spaced frequency axis against a
    dB axis whose top follows the curve (shrinking only slowly), a frequency and dB grid, and the
    live spectrum of the filter's analysis tap. Dragging sets "Freq" from the pointer's x and
    "Res" from its height on the dB scale; two selectors in the top-right corner choose the
    circuit ("topology") and the filter mode.

    Threads: message thread only; the spectrum renders on its own thread.
*/
class FilterGraph : public XY_Graph,
                    public juce::ChangeListener
{
public:
    explicit FilterGraph (FlowFilterProcessor* processor);
    ~FilterGraph() override;

    //==============================================================================
    /** Follows the processor's circuit and mode; owners call it after re-filling the selectors. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Rebuilds the mode items for the circuit the user will hear. */
    void refreshModeItems();

    //==============================================================================
    void drawGraph() override;
    void drawOverlay (juce::Graphics&) override;
    bool needsRepaint() override;
    float yToNorm (float y) const override;
    float normToY (float v) const override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    //==============================================================================
    /** The dB span the curve and the handle need: top (with a tenth of headroom) and bottom. */
    struct Range { float top, bottom; };
    static Range rangeFor (const std::vector<double>& negatedGainsDb, float handleDb, bool hasHandle);

    /** One drawing's step of the displayed top towards a target (held while the mouse is down). */
    static void stepScale (float& maxDb, int& holdCount, float minDb, Range target, bool mouseIsDown) noexcept;

    /** The circuit ids offered, in the order of the menu; the combined mode ids. */
    static const std::vector<std::pair<const char*, int>>& getTopologyItems();

    float getMaxDb() const noexcept                              { return maxDb; }
    float getMinDb() const noexcept                              { return minDb; }
    bool isGridVisible() const noexcept                          { return gridVisible; }

    //==============================================================================
    FFTGraphView spectrum;
    juce::TextButton fftButton { "FFT" };
    juce::ComboBox modeSelector { "mode" };
    juce::ComboBox topologySelector { "topology" };

    bool fadeSelectors = true;
    bool showCornerButton = true;

private:
    void topologyChosen();
    void modeChosen();
    void optionsChanged (int type, int colour);
    int currentOrPendingTopology() const;
    bool modeSelectorHas (int id) const;

    FlowFilterProcessor* filterProcessor;
    juce::ComponentAnimator animator;
    int cachedTopology = -1;
    bool gridVisible = true;
    bool refreshPending = true;
    float maxDb = 24.0f, minDb = -24.0f;
    int holdCount = 10;
    int seenSpectrum = -1;
    bool scaleSettled = false, redrawRequested = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGraph)
};
