#pragma once

#include "gui/look/SyncRepaintComponent.h"

#include <functional>

class SimpleLimiter;

/** The small panel of a processor's output limiter: an on switch, a vertical threshold bar
    (-12 .. -3 dB) that also shows the present gain reduction in gold, and attack (0.1 .. 20 ms)
    and release (5 .. 2500 ms) knobs, converted to samples at the owner's prepared rate.

    It writes the limiter only when the user edits a control; a refresh shows the limiter's
    settings without writing anything back (a threshold outside the bar's range shows clamped).

    Threads: message thread. The limiter's settings are atomics the audio thread reads.
*/
class LimiterControl : public SyncRepaintComponent,
                       public juce::ChangeListener
{
public:
    /** sampleRate gives the owner's prepared rate (the shared rate is used when it gives 0). */
    LimiterControl (SimpleLimiter& limiter, std::function<double()> sampleRate);
    ~LimiterControl() override;

    /** Shows the limiter's present settings (when ready to paint). */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;

    /** The bar's filled fraction for a linear gain: 0 at no reduction, 1 at 24 dB or more. */
    static float reductionFraction (float gain) noexcept;

    /** The bar's colour for a fraction. */
    static juce::Colour reductionColour (float fraction) noexcept;

    double getSampleRate() const;

    juce::DrawableButton enableButton { "enable", juce::DrawableButton::ImageFitted };
    juce::Slider thresholdSlider, attackSlider, releaseSlider;

private:
    SimpleLimiter& limiter;
    std::function<double()> sampleRateSource;
    float drawnFraction = -1.0f;
    bool drawnEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterControl)
};
