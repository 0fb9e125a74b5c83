#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** One rendered layer of a knob (track, body, bezel highlight or pointer glow): the parsed
    artwork, its working copy and the image it was last rendered into.
*/
struct KnobLayer
{
    KnobLayer();

    bool dirty = true;
    std::unique_ptr<juce::Drawable> source, drawable;
    juce::Image image;
    juce::Image frame;                  // body only: the recoloured frame for the current box
    float lastAngle = -1.0f;
    int lastFrameIndex = -1;
    juce::uint32 lastColour = 0xffffffffu;
    juce::Path outline;                 // track only: the outline fitted to the knob box
};

/** The knob bodies of the whole process: 128 pre-turned 80 x 80 frames, frame j turned to the
    pointer angle of position j / 127. Sliders draw a frame (rescaled and recoloured once per
    slider) instead of turning the body every paint.

    getInstance hands out the one live cache, making an empty one when none lives: the cache goes
    with its last slider. Threads: message thread (getInstance itself may be called anywhere).
*/
class SharedKnobCache
{
public:
    static constexpr int numFrames = 128;
    static constexpr int frameSize = 80;

    static std::shared_ptr<SharedKnobCache> getInstance();

    /** The pointer angle (radians clockwise from 12 o'clock) of a position 0..1. */
    static float angleFor (float proportion) noexcept;

    /** The frame index of a pointer angle: nearest of 128, clamped. */
    static int frameIndexFor (float angle) noexcept;

    /** Turns an 80 x 80 body picture into the 128 frames and marks the cache filled. */
    void fill (const juce::Image& body);

    bool isFilled() const noexcept                         { return filled; }
    const juce::Image& getFrame (int index) const noexcept { return frames[(size_t) juce::jlimit (0, numFrames - 1, index)]; }

private:
    std::array<juce::Image, numFrames> frames;
    bool filled = false;
};

/** Per-pixel colour operations on ARGB images, the knob artwork's blending and tinting. */
namespace KnobPixels
{
    /** Every pixel keeps its alpha and brightness and takes the hue and saturation of k. */
    void recolour (juce::Image& image, juce::Colour k);

    /** Adds `source` onto `target` channel by channel, saturating (additive blending). */
    void addInto (juce::Image& target, const juce::Image& source);
}
