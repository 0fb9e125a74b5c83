#pragma once

#include "framework/processor/AudioNode.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/SyncRepaintComponent.h"

#include <array>
#include <memory>

/** The stereo level meter of a channel strip: two RMS bars on a green-to-red gradient with
    falling peak markers and a red flash near full scale, under a vertical TW_Slider on the strip's
    "Volume" that makes the meter the channel's fader. The slider resets "Volume" to the default
    the strip gave it (0 dB); the meter never changes that default.

    Threads: message thread only; reads the strip's windowed levels (atomics the audio thread
    updates).
*/
class AudioLevelIndicator : public SyncRepaintComponent
{
public:
    AudioLevelIndicator (AudioNode* node, const juce::String& name);
    ~AudioLevelIndicator() override;

    void setProcessor (AudioNode* newNode);

    /** Replaces the fader with one bound to the parameter; with updateRange, the meter's scale
        becomes the parameter's range (in dB).
    */
    void setParameter (MidiParam* param, bool updateRange);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** False while the levels and peak markers are those of the last paint. */
    bool hasNewFrame() override;

    /** The proportion of the meter a linear level fills. */
    float levelToProportion (float level) const noexcept;

    /** The peak marker after one paint with peak proportion q. */
    static float nextHeldPeak (float held, float q) noexcept   { return q > held ? q : held * 0.95f + q * 0.05f; }

    /** The alpha of the red flash for peak proportion q (0 up to 0.975). */
    static float flashAlpha (float q) noexcept;

    TW_Slider* getSlider() const noexcept                     { return slider.get(); }
    bool isSliderShown() const noexcept                       { return slider != nullptr && slider->isVisible(); }
    float getHeldPeak (int channel) const noexcept            { return channel == 0 ? heldLeft : heldRight; }
    juce::Range<float> getDisplayRange() const noexcept       { return { rangeMin, rangeMax }; }

    /** Sets the level (dB) shown at the bottom of the meter, kept below the top. */
    void setLevelFloor (float dB) noexcept                    { rangeMin = juce::jmin (dB, rangeMax); painted.fill (-1.0f); }

    bool showSlider = true;

private:
    void paintChannel (juce::Graphics&, int channel, float centreX, float& held);

    /** Bar and peak proportions of both channels as the strip reports them now. */
    std::array<float, 4> readProportions() const;

    float rangeMin = -80.0f, rangeMax = 0.0f;
    AudioNode* node = nullptr;
    juce::ColourGradient gradient;
    std::unique_ptr<TW_Slider> slider;
    float heldLeft = 0.0f, heldRight = 0.0f;
    std::array<float, 4> painted { -1.0f, -1.0f, -1.0f, -1.0f };   // what the last paint showed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLevelIndicator)
};
