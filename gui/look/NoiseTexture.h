#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The process's noise texture: 256 x 256 single-channel random values, made once, which editors
    tile over their backdrops at a very low opacity (a grain against banding in the gradients).

    Threads: message thread.
*/
class NoiseTexture : private juce::DeletedAtShutdown
{
public:
    NoiseTexture();
    ~NoiseTexture() override;

    static constexpr int size = 256;

    const juce::Image& getImage() const noexcept            { return image; }

    /** The opacity of the tiled fill for a physical pixel scale: 0.004 below 2, 0.002 from 2 to
        2.5, none above (the grain is finer than the eye there).
    */
    static float opacityFor (float pixelScale) noexcept;

    /** Tiles the texture over the graphics context's clip at the opacity for the pixel scale. */
    static void fill (juce::Graphics&, float pixelScale);

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (NoiseTexture)

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseTexture)
};
