#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component's painting, children included, kept as a translucent picture of the physical
    pixels it covers, so that a repaint of what lies beneath it (an animated backdrop) blends the
    picture instead of painting the component and its children again.

    Installed with `component.setCachedComponentImage (new KeptLayer (component))`. The component
    and its children repaint as usual: JUCE tells the layer the area (a child's repaint reaches it
    through its parents), and the next paint paints only the areas told since, before the blend.
    A new size or physical pixel scale paints it whole. Unlike JUCE's own buffered image, the
    picture is made at the graphics' physical pixel scale and blended back without resampling,
    so under an editor's scale it looks as sharp as a direct paint.

    Threads: message thread only.
*/
class KeptLayer : public juce::CachedComponentImage
{
public:
    explicit KeptLayer (juce::Component& component) noexcept : owner (component) {}

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    /** How many times the component was painted into the picture (for its owner's checks). */
    int getNumPaintings() const noexcept                       { return numPaintings; }

    /** The kept layer of a component, or null when it has none. */
    static KeptLayer* of (juce::Component&) noexcept;

    /** Draws a picture of the physical pixels at the graphics' origin, made at this physical
        pixel scale: a plain blit at 1:1, else brought back through the inverse scale, where it
        lands on whole pixels.
    */
    static void drawPhysicalPicture (juce::Graphics&, const juce::Image& picture, float scale);

private:
    void paintInvalidAreas (float scale);

    juce::Component& owner;
    juce::Image picture;
    juce::RectangleList<int> validArea;   // the component's coordinates
    float keptScale = 0.0f;
    int numPaintings = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptLayer)
};
