#pragma once

#include "gui/controls/TW_Button.h"
#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/eq/TesselEditor.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "gui/graphs/CompHistGraph.h"
#include "gui/graphs/ParaFreqGraph.h"
#include "gui/graphs/TransferCurve.h"

class CompressorProcessor;

/** The compressor's panel: the level history in the middle with the input and output meters at
    the sides, and three views chosen by two toggles at the bottom left:
    - history (neither toggle): the history over the full height, Threshold, Ratio, Attack and
      Release across its bottom;
    - response: a shorter history with the transfer curve over its level area, the Lookahead,
      Knee and timing knobs below, the mode and detector buttons at the right;
    - input: the history over two thirds and the detector's side-chain EQ below it with the
      trigger source, audition and the stereo options.
    The view is kept in the processor's settings ("viewRespOpts", "viewInOpts"). Below 715 x 520
    only the history shows, with the transfer curve over its level area.

    Mode, routing, mid/side and audition are the compressor's atomics; "Sidechain" and "Use Peak"
    are set inside a host gesture of their own (a host ignores setValue during one).

    Threads: message thread only.
*/
class CompressorUI : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     private juce::AsyncUpdater
{
public:
    explicit CompressorUI (CompressorProcessor& processor);
    ~CompressorUI() override;

    static constexpr int naturalWidth = 715, naturalHeight = 520;

    enum class View { history, response, input };
    View getView() const noexcept;

    /** The mode for the pair of choices (compress or expand, up or down). */
    static int modeFor (bool compress, bool down) noexcept    { return (compress ? 0 : 2) + (down ? 0 : 1); }

    /** The routing value a routing button sets when clicked to a state: its own or none. */
    static int routingFor (int buttonRouting, bool nowOn) noexcept    { return nowOn ? buttonRouting : 2; }

    /** Brings every control up to the processor (visibility by view, states), then lays out. Runs
        when the panel is ready to paint, else as soon as it is shown.
    */
    void refreshControls();

    /** The work of refreshControls, whether shown or not (measurements off screen). */
    void applyControls();

    void paint (juce::Graphics&) override;

    /** True while a refresh waits for the panel to be shown. */
    bool isRefreshPending() const noexcept               { return refreshPending; }
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    juce::OwnedArray<TW_Slider> knobs;
    std::unique_ptr<TransferCurve> transferCurve;
    CompHistGraph historyGraph;
    AudioLevelIndicator inputMeter, outputMeter;
    juce::DrawableButton responseToggle { "response", juce::DrawableButton::ImageFitted },
                         inputToggle { "input", juce::DrawableButton::ImageFitted };
    TW_Button autoReleaseButton, eqEnableButton, autoMakeupButton;
    juce::TextButton peakButton { "Peak" }, rmsButton { "Rms" };
    juce::TextButton compressButton { "Compress" }, expandButton { "Expand" }, upButton { "Up" }, downButton { "Down" };
    juce::TextButton midByMidButton { "M" }, midBySideButton { "S" }, sideByMidButton { "M" }, sideBySideButton { "S" };
    juce::TextButton stereoButton, auditionButton { "audition" };
    juce::ComboBox triggerSelector;
    ParaFreqGraph eqGraph;
    TesselEditor::FilterBandControls bandControls;

private:
    void handleAsyncUpdate() override                        { refreshControls(); }
    void setUpButtons();
    void setUpViewToggles();
    void setMode (bool compress, bool down);
    void layOutFull();
    void layOutSmall();
    void placeKnob (int index, juce::Rectangle<int> bounds);
    void paintCaptions (juce::Graphics&);

    CompressorProcessor& processor;
    bool viewHistFull = false;
    bool refreshPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorUI)
};
