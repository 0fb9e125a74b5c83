#pragma once

#include "gui/controls/TW_Button.h"
#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/common/LimiterControl.h"
#include "gui/effect_editors/vorlane/CurveGraph.h"
#include "gui/effect_editors/vorlane/HistoryGraph.h"
#include "gui/effect_editors/vorlane/VorlaneBandStrip.h"
#include "gui/effect_editors/vorlane/VorlaneControlPanel.h"
#include "gui/effect_editors/vorlane/VorlaneMorphPanel.h"
#include "gui/graphs/AudioLevelIndicator.h"

class VorlaneAP;

/** The curve dynamics' panel: the level history with the transfer-curve editor over its level
    area, the band strip above, the floating "Controls" and "Morph" panels, the input and output
    meters with PreGain and PostGain, auto make-up, Mix, the output limiter and the band-only
    switch. Full layout at 700 x 400 and above; below it only the history with the curve editor.

    Threads: message thread only; the band-only switch is the processor's atomic.
*/
class VorlaneUI : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  private juce::AsyncUpdater
{
public:
    explicit VorlaneUI (VorlaneAP& processor);
    ~VorlaneUI() override;

    static constexpr int naturalWidth = 700, naturalHeight = 450;

    /** Brings the controls up to the processor (when ready to paint, else once shown). */
    void update();

    /** The work of update, whether shown or not (measurements off screen). */
    void applyUpdate();

    bool isCompactLayout() const noexcept     { return getWidth() < 700 || getHeight() < 400; }

    void paint (juce::Graphics&) override;

    /** True while a refresh waits for the panel to be shown. */
    bool isUpdatePending() const noexcept               { return updatePending; }
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    juce::OwnedArray<TW_Slider> sliders;
    CurveGraph curveGraph;
    HistoryGraph historyGraph;
    AudioLevelIndicator inputMeter, outputMeter;
    TW_Button autoReleaseButton;
    juce::TextButton peakButton { "Peak" }, rmsButton { "Rms" };
    TW_Button autoMakeupButton;
    juce::DrawableButton bandOnlyButton { "audition", juce::DrawableButton::ImageFitted };
    LimiterControl limiterControl;
    VorlaneControlPanel controls;
    VorlaneMorphPanel morph;
    VorlaneBandStrip fftBand;

private:
    void handleAsyncUpdate() override;

    VorlaneAP& processor;
    bool curvesChanged = false, bankChanged = false, updatePending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneUI)
};
