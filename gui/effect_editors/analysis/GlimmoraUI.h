#pragma once

#include "gui/graphs/FFTGraphView.h"
#include "gui/graphs/OscScope.h"
#include "gui/graphs/Spectrogram.h"
#include "gui/look/RepaintPacer.h"
#include "gui/look/TW_VBlankAttachment.h"

class GlimmoraAP;

/** The analyser's panel, 600 x 300: one view of the processor's signal at a time, chosen with a
    small selector at the top centre: "Input" (1, an oscilloscope of the output), "FFT" (2, the
    live spectrum drawn in the panel's own paint) and "Histogram" (3, the spectrogram of the
    spectrum history). It supports the compact editor ("miniview").

    The selection is applied at construction, whenever the selector changes and whenever the
    panel is shown, so a new editor opens on the selected view only. A new panel starts on "Input".
    The spectrum view renders on its own thread for the panel's whole life; the panel repaints for
    it (at the display's pace) only while "FFT" is shown and a new picture was published. The
    scope and the spectrogram work only while visible.

    Threads: message thread only.
*/
class GlimmoraUI : public ColorShiftingComponent
{
public:
    explicit GlimmoraUI (GlimmoraAP& processor);
    ~GlimmoraUI() override;

    enum View { inputView = 1, fftView = 2, histogramView = 3 };

    /** Shows the child display of the selected view and hides the other. */
    void updateView();

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    GlimmoraAP& processor;
    FFTGraphView spectrum;
    OscScope scope;
    Spectrogram spectrogram;
    juce::ComboBox viewSelector;

private:
    void onRefresh (double nowSeconds);

    RepaintPacer pacer;
    int shownPublishCount = -1;
    TW_VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlimmoraUI)
};
