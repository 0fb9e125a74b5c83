#pragma once

#include "framework/modulation/EnvFollMod.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/PollTimer.h"
#include "gui/look/ShownReading.h"
#include "gui/look/SyncRepaintComponent.h"
#include "gui/mod_editors/AutoModUI.h"

/** The envelope follower's editor: the level range control at the left (its input meter behind
    two thumbs, "Range" above it), the scrolling history of the input level and the follower's
    output, and the knobs "Attack", "Release" and "Hold" with the two small slope knobs under the
    first two. The "Sync" knob is laid out but stays hidden (the follower's timing is in ms).

    Threads: message thread only.
*/
class EnvFollModUI : public AutoModUI
{
public:
    explicit EnvFollModUI (EnvFollMod& follower);
    ~EnvFollModUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The follower's recent past: the range-mapped input level and the output, drawn into an
        image (at most 1280 x 720) that moves 2 pixels to the left per frame. Frames are painted
        while the values move and until the picture has settled, then no more.
    */
    class HistGraph : public SyncRepaintComponent
    {
    public:
        explicit HistGraph (EnvFollMod& follower);

        void paint (juce::Graphics&) override;
        void resized() override;
        bool hasNewFrame() override;

        /** Moves the picture on by one frame with these values (paint does it with the live ones). */
        void advance (float level, float output);

        const juce::Image& getHistory() const noexcept         { return history; }
        int getNumPaints() const noexcept                      { return numPaints; }

    private:
        float yFor (float v) const noexcept;
        /** The picture of values that have not moved for as long as it is wide. */
        void drawSettled();

        EnvFollMod& mod;
        juce::Image history;
        float lastOutput = 0.0f, lastLevel = 0.0f;
        int unchangedFrames = 0, numPaints = 0;
    };

    /** The level range: two thumbs over -60..0 dB with the input level behind them. Thumbs that
        meet or cross store a range 1 dB wide (the thumbs stay where they are).
    */
    class RangeTrigger : public juce::Slider,
                         private PollTimer
    {
    public:
        explicit RangeTrigger (EnvFollMod& follower);
        ~RangeTrigger() override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

        /** The range a pair of thumbs stores. */
        static EnvFollMod::LevelRange rangeFor (float lower, float upper) noexcept;

        /** Stores the thumbs' range in the follower (what a press or drag does; changes that are
            not the user's store nothing).
        */
        void storeRange();

        int getNumPaints() const noexcept                      { return numPaints; }

    private:
        void timerCallback() override;
        float meterBar() const noexcept;

        EnvFollMod& mod;
        ShownReading<float> shownBar;
        int numPaints = 0;
    };

    //==============================================================================
    EnvFollMod* follower = nullptr;
    TW_Slider attack, release, attackSlope, releaseSlope, sync, hold;
    HistGraph history;
    RangeTrigger rangeControl;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollModUI)
};
