#pragma once

#include "gui/browser/ImageBox.h"
#include "gui/browser/SearchLayout.h"
#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/reverb/CaveglassThumbnails.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "gui/look/ColorShiftingComponent.h"

class CaveglassProcessor;

/** The convolution reverb's panel, 920 x 460: the picture of the space fills it; a toggle at the
    top left shows the column of controls (each knob named underneath) with the "Out" meter, whose
    knob "V" lies over it and which is captioned "Gain"; one at the top right shows the preset
    browser with the button that loads an own impulse file.

    Loading an impulse file turns the state into a new preset named after the file (no longer a
    store asset). The picture follows the loaded preset: a store asset's picture link is asked
    of the service once per asset without waiting (CaveglassThumbnails); other spaces show a
    picture from the cache folder by preset name. A processor that reports feedback shows an
    alert over the panel (a click clears it) and a glow on the meter.

    Uploads (the preset of a loaded impulse, a picture of the space) are offered only with the
    developer account; the service decides whether it takes them.

    Threads: message thread only.
*/
class CaveglassUI : public ColorShiftingComponent,
                    private juce::ChangeListener,
                    private juce::AsyncUpdater
{
public:
    explicit CaveglassUI (CaveglassProcessor& processor);
    ~CaveglassUI() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The extensions a file must have to be offered as an impulse or as a picture (any case). */
    static bool isImpulseFile (const juce::File& file);
    static bool isPictureFile (const juce::File& file);

    static constexpr const char* impulsePatterns = "*.wav;*.aif;*.aiff;*.mp3";
    static constexpr const char* picturePatterns = "*.png;*.jpeg;*.jpg";

    /** Loads a chosen impulse file as a new preset named after it; false (nothing changed) for
        no file, another extension or a file the processor cannot read.
    */
    bool impulseChosen (const juce::File& file);

    /** Shows a chosen picture (and, with developer rights, offers it as the asset's thumbnail);
        false for no file or another extension.
    */
    bool imageChosen (const juce::File& file);

    /** Looks the picture of the loaded preset up again; waits for nothing. */
    void refreshThumbnail();

    /** True while the processor names an impulse file that is not there. */
    bool isImpulseMissing() const noexcept                  { return impulseMissing; }

    /** Where the caption "Gain" of the meter goes while the meter shows: centred over the meter,
        in the strip just above it.
    */
    juce::Rectangle<int> getGainCaptionArea() const;
    static constexpr juce::Point<int> gainCaptionSize { 200, 20 };

    //==============================================================================
    /** The column of controls: one knob per parameter but the last (the meter's knob has it). */
    class ParamPanel : public ColorShiftingComponent
    {
    public:
        explicit ParamPanel (CaveglassProcessor& processor);

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::OwnedArray<TW_Slider> sliders;

    private:
        CaveglassProcessor& processor;
    };

    /** "-= Feedback Detected =-" over the panel while the processor reports feedback; a click
        clears the report. Polls the processor's flag every 333 ms.
    */
    class FeedbackAlert : public juce::Component,
                          private juce::Timer
    {
    public:
        explicit FeedbackAlert (CaveglassProcessor& processor);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        /** Brings the alert in step with the processor's flag now (the timer does it too). */
        void poll();

        /** Told whenever the alert shows or hides. */
        std::function<void()> onChange;

        static constexpr int pollIntervalMs = 333;

    private:
        void timerCallback() override                        { poll(); }

        CaveglassProcessor& processor;
    };

    //==============================================================================
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    juce::DrawableButton imageButton { "art", juce::DrawableButton::ImageFitted };
    AudioLevelIndicator volumeMeter;
    juce::DrawableButton controlsButton { "controls", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browserButton { "controls", juce::DrawableButton::ImageFitted };
    ImageBox imageBox;
    CaveglassThumbnails thumbnails;
    SearchLayout browser;
    std::unique_ptr<juce::Component> transferCurve, eqEditor;
    FeedbackAlert feedbackAlert;
    ParamPanel paramPanel;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override                        { refreshThumbnail(); }
    void setUpButton (juce::DrawableButton& button, int iconSlot, const juce::String& tooltip);
    void openImpulseChooser();
    void openImageChooser();
    void showAnswer (const juce::String& link, const juce::String& presetName);
    void updateFeedbackGlow();
    void drawGainCaption (juce::Graphics&);
    bool hasDeveloperRights() const;
    bool showsDebugViews() const;

    CaveglassProcessor& processor;
    juce::GlowEffect glow;
    std::unique_ptr<juce::FileChooser> chooser;
    bool refreshWhenShown = false, impulseMissing = false, glowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaveglassUI)
};
