#pragma once

#include "gui/editor/MetronomeDisplay.h"
#include "gui/look/PollTimer.h"

#include <memory>
#include <optional>

class MySharedData;

/** The tempo control of the top bar: a "Tap" button (two taps within two seconds set the tempo
    from their distance), a tempo label edited with a single click, and the beat display. Tempi
    are clamped to 20..300 BPM; text that is not a number is refused and the label shows the
    tempo again. The label follows the play head's tempo (its whole part).

    Threads: message thread only.
*/
class MetronomeWidget : public juce::Component,
                        private PollTimer,
                        private juce::Button::Listener,
                        private juce::Label::Listener
{
public:
    MetronomeWidget();
    explicit MetronomeWidget (CustomPlayHead& playHeadToUse);
    ~MetronomeWidget() override;

    /** A tap at a millisecond time: the second tap within 2000 ms sets the tempo. */
    void tap (double nowMs);

    /** Follows the play head and drops a tap older than 2000 ms (every 50 ms by its timer). */
    void update (double nowMs);

    /** The tempo a typed text sets: the number clamped to 20..300, or nothing for text that is not
        a number.
    */
    static std::optional<double> parseTempo (const juce::String& text);

    /** The width that shows the tap button and the tempo; a narrower widget hides what does not fit. */
    static constexpr int minimumWidth = 75;

    bool isTapPending() const noexcept                     { return tapStart != 0.0; }

    void resized() override;
    void paint (juce::Graphics&) override;

    juce::Label bpmLabel;
    juce::TextButton tapButton { "Tap" };

private:
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void setTapLook (bool armed);
    bool showsCaption() const noexcept                     { return getWidth() >= fullWidth; }

    static constexpr int fullWidth = 130;

    std::shared_ptr<MySharedData> sharedData;
    CustomPlayHead& playHead;
    MetronomeDisplay display;
    double shownBpm = 120.0;
    double tapStart = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
