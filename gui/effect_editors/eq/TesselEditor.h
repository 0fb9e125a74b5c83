#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/common/LimiterControl.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "gui/graphs/ParaFreqGraph.h"
#include "gui/look/StyleSheet.h"

class TesselEQAP;

/** The parametric equaliser's panel: the frequency graph on the left, a narrow side column
    (mix, output meter with the post gain, limiter) that slides between 24 and 70 px, and a
    floating panel that edits the selected band. The selection belongs to the processor; the
    panel follows its change messages. Below 790 x 390 only the graph shows.

    Threads: message thread only.
*/
class TesselEditor : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     public juce::Timer
{
public:
    //==============================================================================
    /** The floating editor of the selected band: enable, circuit, mode, channels, close and its
        four knobs, drawn in the band's colour scheme. Works on any parametric equaliser.
    */
    class FilterBandControls : public ColorShiftingComponent,
                               public juce::ChangeListener
    {
    public:
        explicit FilterBandControls (TesselEQAP* processor);
        ~FilterBandControls() override;

        void refresh();
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { refresh(); }
        void resized() override;
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

        /** The band's channels as the button shows them: 0 left, 1 right, 2 both. */
        static int channelModeFor (bool left, bool right) noexcept    { return left && right ? 2 : left ? 0 : 1; }

        /** The circuits offered, in menu order, with their ids (circuit index + 1). */
        static const std::vector<std::pair<const char*, int>>& getTopologyItems();

        /** Cycles left/right/both; clicks do not toggle the button. */
        class ChannelModeButton : public juce::TextButton
        {
        public:
            ChannelModeButton() : juce::TextButton ("channelMode") { setButtonText ({}); }   // it draws its channels, no text
            void paintButton (juce::Graphics&, bool over, bool down) override;
            int channelMode = 2;
        };

        TW_Slider freqSlider, resSlider, driveSlider, slopeSlider;
        juce::DrawableButton enableButton { "enable", juce::DrawableButton::ImageFitted };
        juce::ComboBox modeCombo;
        juce::ComboBox topologyCombo { "topology" };
        ChannelModeButton channelButton;
        juce::TextButton closeButton { "X" };
        bool moved = false;

    private:
        int selectedBand() const;
        void rebuildModeList();
        void recompute();
        void onEnable();
        void onClose();
        void onMode();
        void onTopology();
        void onChannel();

        TesselEQAP* processor;
        std::unique_ptr<StyleSheet> styleSheet;
        int shownTopology = -1;
        juce::ComponentDragger dragger;
        juce::ComponentBoundsConstrainer constrainer;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterBandControls)
    };

    //==============================================================================
    /** A round band picker: the selected band's number in its colour; a menu of all ten. */
    class FilterSelectorCombo : public juce::ComboBox
    {
    public:
        explicit FilterSelectorCombo (TesselEQAP* processor);
        void paint (juce::Graphics&) override;
        void showPopup() override;

    private:
        TesselEQAP* processor;
    };

    //==============================================================================
    explicit TesselEditor (TesselEQAP& processor);
    ~TesselEditor() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void refreshBandPanel();
    void resized() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    float getSideWidth() const noexcept                        { return sideWidth; }

    /** One step of the side column's slide towards its target; true when it arrived. */
    static bool stepSide (float& width, float target) noexcept;

    TesselEQAP& processor;
    ParaFreqGraph graph;
    TW_Slider mixSlider;
    FilterSelectorCombo bandSelector;
    LimiterControl limiterControl;
    FilterBandControls bandControls;
    AudioLevelIndicator outputMeter;
    juce::TextButton sideButton { "<<" };

private:
    int lastBand = -1;
    float sideWidth = 24.0f, sideTarget = 24.0f;
    bool bandPanelShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselEditor)
};
