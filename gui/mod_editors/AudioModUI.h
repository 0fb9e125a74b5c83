#pragma once

#include "framework/modulation/AudioMod.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/PollTimer.h"
#include "gui/look/ShownReading.h"
#include "gui/mod_editors/AutoModUI.h"

/** The audio follower's editor: the source choice with the input meter under it, "Skew" and the
    transfer knob, the attack/release shape control with the smoothing time, "Depth" and the
    sample-and-hold, and at the right the output range with "Range" under it. Smaller than 60
    pixels either way nothing is placed (the children keep their bounds).

    The meters read the follower's display atomics on 50 ms timers and repaint only when what they
    show has changed.

    Threads: message thread only.
*/
class AudioModUI : public AutoModUI
{
public:
    explicit AudioModUI (AudioMod& follower);
    ~AudioModUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The combo item id of an audio source: its index in the follower's list. */
    int getSelectedSourceId() const;

    /** Rebuilds the source items from the follower's list (or "Input" and "Sidechain" when it is
        empty) and selects the follower's source.
    */
    void rebuildSourceItems();

    //==============================================================================
    /** The attack/release balance of "Shape": the label ("Punch", "Smooth" or "Bloom") steps
        through -100, 0 and 100 on a click; a drag below it moves the value, the whole width
        covering the whole range; the curve shows the attack's and the release's shares.
    */
    class ShapeControl : public juce::Component,
                         public juce::SettableTooltipClient
    {
    public:
        explicit ShapeControl (AudioMod& follower);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        /** Index (0..2) of the nearest of -100, 0 and 100; a tie goes to the lower. */
        static int nearestStop (float shape) noexcept;
        static juce::String labelFor (float shape);

    private:
        AudioMod& mod;
        bool dragging = false;
        float dragStartValue = -1.0f;
    };

    /** A level display on a 50 ms poll that repaints only when its reading changed since it last
        asked.
    */
    class Meter : public juce::Component,
                  public juce::SettableTooltipClient,
                  private PollTimer
    {
    public:
        explicit Meter (AudioMod& follower);
        ~Meter() override;

        /** What the meter shows now, as it compares frames. */
        virtual juce::Point<float> reading() const = 0;

        int getNumPaints() const noexcept                      { return numPaints; }

    protected:
        /** The paints: the reading drawn, now. */
        juce::Point<float> paintedReading();

        AudioMod& mod;
        int numPaints = 0;

    private:
        void timerCallback() override;

        ShownReading<juce::Point<float>> asked;
    };

    /** The selected source's level: dB scaled over -60..0 dB, or linear in log mode. */
    class InputLevelMeter : public Meter
    {
    public:
        using Meter::Meter;

        /** The bar's share of the height for an input level. */
        static float barFor (float level, bool logMode) noexcept;

        juce::Point<float> reading() const override;
        void paint (juce::Graphics&) override;
    };

    /** The last block's output range: from the bottom (unipolar) or around the middle (bipolar). */
    class OutputRangeIndicator : public Meter
    {
    public:
        using Meter::Meter;

        juce::Point<float> reading() const override;
        void paint (juce::Graphics&) override;
    };

    //==============================================================================
    AudioMod* follower = nullptr;
    TW_Slider depth, range, skew, speed, step, transfer;
    ShapeControl shapeControl;
    juce::ComboBox source { "Source" };
    InputLevelMeter inputMeter;
    OutputRangeIndicator outputRange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioModUI)
};
