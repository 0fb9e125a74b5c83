#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySharedData;

/** Base component of the product's panels and widgets.

    It takes its colours from its parent with a small shift (hue +0.02 turn, saturation x1.01,
    brightness x0.95 by default), so nested panels step gently away from the panel that holds
    them: n levels deep, the hue is turned by n x 0.02. Subclasses call shiftColoursFromParent at
    the start of paint; it costs one colour comparison while the scheme is unchanged, and
    re-derives every colour when the look-and-feel was re-seeded (colour 10021 changed).

    It also knows whether display work may run now (isReadyToPaint) and paints the soft spotlight
    many panels finish with.

    Threads: message thread only.
*/
class ColorShiftingComponent : public juce::Component
{
public:
    ColorShiftingComponent();
    ~ColorShiftingComponent() override;

    /** The hue turn and saturation factor applied to the parent's colours (at the next
        derivation).
    */
    void setColourShift (float hue, float saturation) noexcept;

    /** Derives this component's palette and widget colours from its parent's, shifted. Does
        nothing when it already carries the parent's scheme with this shift.
    */
    void shiftColoursFromParent();

    /** The framework widget colours of the derivation (called by shiftColoursFromParent). */
    void shiftWidgetColoursFromParent();

    /** The shift applied to one parent colour: hue turned, then saturation and brightness
        multiplied (each capped at 1).
    */
    juce::Colour shiftColour (juce::Colour parentColour) const noexcept;

    float getAppliedHueShift() const noexcept                  { return appliedHueShift; }

    /** True when painting and other display work may run now: the component is on a native
        window, the process has run its first half second, an editor is on screen and the
        component has an area.
    */
    bool isReadyToPaint() const;

    /** Whether the millisecond counter is past the first half second. */
    static bool isPastStartUp (juce::uint32 millisecondCounter) noexcept   { return millisecondCounter > 500; }

    /** A faint glow on the side of a panel facing away from its monitor's centre line. */
    static void paintSpotlight (juce::Graphics& g, juce::Component& panel);

    /** The picture paintSpotlight blits: the panel's glow at the physical pixels it covers at a
        scale, kept (the same pixel data) while the panel's size, place on screen and colour and
        the scale stay as they are. Invalid for a panel without an area.
    */
    static juce::Image getSpotlightPicture (juce::Component& panel, float scale);

protected:
    std::shared_ptr<MySharedData> sharedData;

private:
    void shiftFromParent (int ownId, int parentId);

    float appliedHueShift = 0.01f;
    float saturationFactor = 1.01f;
    float brightnessFactor = 0.95f;
    float hueShift = 0.02f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShiftingComponent)
};
