#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/FFTGraphView.h"
#include "gui/look/RepaintPacer.h"
#include "gui/look/TW_VBlankAttachment.h"

#include <vector>

class GraphicEQProcessor;

/** The graphic equaliser's panel, 450 x 150: one vertical bar per band side by side over the
    whole panel (an EQSlider on the band's gain), over the live spectrum of the processor's
    output (no trail). Scales name the axes over the bars: frequencies along the bottom edge
    (at their places between the bands' frequencies) and levels along the left edge.

    The panel takes every press itself: a press or drag paints values across the bars, band
    k = int ((x - 4) / (width - 8) x n) (clamped) taking 1 - y / height (clamped to 0..1). Each
    band a stroke touches is changed inside one host gesture, from the press to the release. A
    processor without bands gives no bars and presses do nothing.

    It repaints for the spectrum at the display's pace only when a new picture was published.

    Threads: message thread only; the parameter writes reach the audio thread through the
    parameters.
*/
class GraphicEQUI : public ColorShiftingComponent
{
public:
    explicit GraphicEQUI (GraphicEQProcessor& processor);
    ~GraphicEQUI() override;

    /** The number of bands (parameters beyond "Mix" and "Q"). */
    int getNumBands() const noexcept;

    /** The band a panel x lies over, or -1 without bands. */
    int bandAt (float x) const noexcept;

    /** The value a panel y gives. */
    float valueAt (float y) const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    EQSlider* getBar (int band) const noexcept              { return sliders[band + 2]; }

    GraphicEQProcessor& processor;
    FFTGraphView spectrumView;
    juce::OwnedArray<EQSlider> sliders;

    /** The scales' labels (they take no presses: the panel takes them all). */
    juce::OwnedArray<juce::Label> frequencyLabels, levelLabels;

private:
    void paintAt (juce::Point<float> position);
    void endStroke();
    void onRefresh (double nowSeconds);
    void addScaleLabel (juce::OwnedArray<juce::Label>& scale, const juce::String& text);
    void placeScaleLabels();

    /** The panel x of a frequency, between the centres of the bars of the bands around it. */
    float xOfFrequency (float hertz) const noexcept;

    std::vector<bool> touched;
    RepaintPacer pacer;
    int shownPublishCount = -1;
    TW_VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEQUI)
};
