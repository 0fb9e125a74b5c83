/*
 * Makes one shared tile of random bytes and repeats it over a context's clip, fainter from a pixel
 * scale of 2 and not at all above 2.5.
 */
#include "gui/look/NoiseTexture.h"

JUCE_IMPLEMENT_SINGLETON (NoiseTexture)

NoiseTexture::NoiseTexture()
    : image (juce::Image::SingleChannel, size, size, false)
{
    // The fixed seed gives the same grain each time the tile is made.
    juce::Random random (0x6e6f697365);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            *pixels.getPixelPointer (x, y) = (juce::uint8) random.nextInt (256);
}

NoiseTexture::~NoiseTexture()
{
    clearSingletonInstance();
}

float NoiseTexture::opacityFor (float pixelScale) noexcept
{
    if (pixelScale > 2.5f)
        return 0.0f;

    return pixelScale >= 2.0f ? 0.002f : 0.004f;
}

void NoiseTexture::fill (juce::Graphics& g, float pixelScale)
{
    const auto opacity = opacityFor (pixelScale);

    // Leaving here also avoids getInstance, which may have to create the texture.
    if (opacity <= 0.0f)
        return;

    g.saveState();
    g.setTiledImageFill (getInstance()->getImage(), 0, 0, opacity);
    g.fillAll();
    g.restoreState();
}
