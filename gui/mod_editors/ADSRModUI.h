#pragma once

#include "framework/modulation/ADSRMod.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/PollTimer.h"
#include "gui/look/ShownReading.h"
#include "gui/mod_editors/ADSR_GenGraph.h"
#include "gui/mod_editors/AutoModUI.h"

/** The envelope's editor: the trigger threshold ("Hit") at the left, the envelope graph (its
    slopes and sustain dragged there), and under the graph the knobs "A", "D", "S", "R" with "Sync"
    at their right.

    Threads: message thread only.
*/
class ADSRModUI : public AutoModUI
{
public:
    explicit ADSRModUI (ADSRMod& envelope);
    ~ADSRModUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The input level that starts the envelope: a press or drag sets it from the mouse height,
        -60 dB at the bottom to 0 dB at the top; the input level shows behind it. Repaints on a
        50 ms poll only when the input level or the threshold moved since it last asked.
    */
    class TriggerLevel : public juce::Slider,
                         private PollTimer
    {
    public:
        explicit TriggerLevel (ADSRMod& envelope);
        ~TriggerLevel() override;

        void paint (juce::Graphics&) override;

        /** The share of the height a linear level stands at (-60..0 dB). */
        static float proportionFor (float level) noexcept;

        int getNumPaints() const noexcept                      { return numPaints; }

    private:
        void timerCallback() override;
        void storeLevel();

        /** The input level and the threshold as shares of the height. */
        juce::Point<float> reading() const noexcept;

        ADSRMod& env;
        ShownReading<juce::Point<float>> shown;
        int numPaints = 0;
    };

    //==============================================================================
    ADSRMod* envelope = nullptr;
    ADSR_GenGraph graph;
    TW_Slider attack, decay, sustain, release, sync;
    TriggerLevel threshold;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSRModUI)
};
