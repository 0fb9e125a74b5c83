#pragma once

#include "gui/graphs/FFTGraphView.h"
#include "gui/graphs/XY_Graph.h"

class TesselEQAP;

/** The frequency-response display and band editor of the parametric equaliser.

    It draws the combined response, each band's own curve and two handles per band in use (where
    the knobs stand, and where modulation takes them), three live spectra (input, output and
    their difference) and a frequency and dB grid. A press within 16 px of a handle grabs the band
    and jumps it to the pointer (a right-click selects it and opens its two parameters' menus
    without moving it); a double-click on empty space adds the lowest band not in use.

    The X and Y parameters of the base graph are the grabbed band's "Freq" and second knob.

    Threads: message thread only; the spectra render on their own threads.
*/
class ParaFreqGraph : public XY_Graph,
                      public juce::ChangeBroadcaster
{
public:
    explicit ParaFreqGraph (TesselEQAP* processor);
    ~ParaFreqGraph() override;

    //==============================================================================
    /** Grabs a band (-1 for none), selects it in the processor and links the base's parameters. */
    void selectBand (int band);
    int getGrabbedBand() const noexcept                        { return grabbedBand; }

    std::function<void()> onBandSelected;

    //==============================================================================
    void drawGraph() override;
    void drawOverlay (juce::Graphics&) override;
    bool needsRepaint() override;
    float yToNorm (float y) const override;
    float normToY (float v) const override;
    void resized() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    //==============================================================================
    /** One drawing's update of the shown dB range towards the candidates: widening at once,
        shrinking after holdCount drawings by a tenth of the gap per drawing.
    */
    static void stepRange (float& top, float& bottom, int& holdCount, float candidateTop, float candidateBottom) noexcept;

    /** The band whose base or live handle lies within 16 px of a point, or -1. */
    int findBandAt (juce::Point<float> p) const;

    /** Where a band's handles are drawn (component coordinates). */
    juce::Point<float> getBaseHandle (int band) const;
    juce::Point<float> getLiveHandle (int band) const;

    /** The menu shown for a right-click on the grabbed band (also for tests). */
    juce::PopupMenu buildBandMenu();

    float getTopDb() const noexcept                            { return topDb; }
    float getBottomDb() const noexcept                         { return bottomDb; }

    /** The spectrum options (type, colour, length), read from and stored in the settings. */
    FFTGraphView::GraphOptions options;
    juce::TextButton fftButton { "fft" };
    FFTGraphView inputView, outputView, diffView;

    static constexpr float hitDistance = 16.0f;

private:
    void applySpectrumOptions (int type, int colour);
    void drawBands (juce::Graphics&, const juce::AffineTransform& toGraph, float zeroDbY);
    float secondParamToY (float normalised) const;
    MidiParam* bandParam (int band, int knob) const;
    bool isBandInUse (int band) const;
    juce::Colour bandColour (int band) const;

    TesselEQAP* eq;
    int grabbedBand = 0;
    bool grabbing = false;
    juce::Path curvePath;
    float topDb = 24.0f, bottomDb = -24.0f;
    int holdCount = 30;
    std::array<int, 3> seenSpectra { -1, -1, -1 };
    juce::Colour lastHighlight;
    float lastHighlightCentre = -1.0f, lastHighlightWidth = -1.0f;
    bool rangeSettled = false, redrawRequested = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParaFreqGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParaFreqGraph)
};
