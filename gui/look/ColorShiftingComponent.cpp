/*
 * Gives a component its own colours by shifting those of its parent, and paints a faint spotlight
 * over panels. shiftColoursFromParent reads the parent's scheme and stores the shifted results on
 * the component, so later findColour calls find them there; it has to run before drawing that
 * depends on them. The spotlight is separate and static: its geometry is worked out from the
 * panel's place on screen at each call, while the rendered picture is kept per panel and redrawn
 * when one of its inputs differs.
 */
#include "gui/look/ColorShiftingComponent.h"

#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"

#include <algorithm>
#include <cmath>
#include <vector>

ColorShiftingComponent::ColorShiftingComponent()
    : sharedData (MySharedData::getInstance())
{
}

ColorShiftingComponent::~ColorShiftingComponent() = default;

void ColorShiftingComponent::setColourShift (float hue, float saturation) noexcept
{
    // Stores the values without recolouring anything. The hue waits until shiftColoursFromParent
    // copies it to appliedHueShift, whereas shiftColour uses the saturation factor from its next
    // call on.
    hueShift = hue;
    saturationFactor = saturation;
}

juce::Colour ColorShiftingComponent::shiftColour (juce::Colour c) const noexcept
{
    // Hue is added and wraps round the circle, so 0.9 turned by 0.2 becomes 0.1; saturation and
    // brightness are multiplied, so a factor of 1 leaves them as they are.
    return c.withRotatedHue (appliedHueShift)
            .withMultipliedSaturation (saturationFactor)
            .withMultipliedBrightness (brightnessFactor);
}

//==============================================================================
void ColorShiftingComponent::shiftColoursFromParent()
{
    appliedHueShift = hueShift;

    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // A look-and-feel without the product's scheme (a validator's host) leaves the colours alone.
    constexpr int seedId = StyleSheet::seedColourId;

    // Looking up a colour that nobody specified would give JUCE's fallback black, and that would
    // then spread to all the colours below.
    if (! parent->isColourSpecified (seedId) && ! parent->getLookAndFeel().isColourSpecified (seedId))
        return;

    // The seed colour stands for the whole set: if it already matches, the rest is taken as
    // current. The exit matters because this runs from paint(), and setColour reports changes
    // through colourChanged, which may ask for another repaint.
    if (isColourSpecified (seedId) && shiftColour (parent->findColour (seedId)) == findColour (seedId))
        return;

    for (auto id : { StyleSheet::seedColourId, StyleSheet::secondaryFillColourId, StyleSheet::strokeColourId,
                     StyleSheet::backgroundColourId, StyleSheet::surfaceColourId, StyleSheet::trackBackgroundColourId,
                     StyleSheet::panelFillColourId, StyleSheet::lightPanelColourId })
        shiftFromParent (id, id);

    shiftWidgetColoursFromParent();
}

void ColorShiftingComponent::shiftFromParent (int ownId, int parentId)
{
    // The parent's colour may already be shifted, in which case the shifts add up: a hue shift of
    // 0.1 on both levels gives 0.2 against the grandparent.
    if (auto* parent = getParentComponent())
        setColour (ownId, shiftColour (parent->findColour (parentId)));
}

void ColorShiftingComponent::shiftWidgetColoursFromParent()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    constexpr int text = StyleSheet::textColourId;

    // Pairs of own colour and parent colour. They differ where several widget colours derive from
    // one scheme colour, as with the many that follow the text colour.
    const std::pair<int, int> fromParent[] =
    {
        { text, text },
        { StyleSheet::text2ColourId, StyleSheet::text2ColourId },
        { juce::ComboBox::outlineColourId, juce::ComboBox::outlineColourId },
        { juce::ComboBox::textColourId, text },
        { juce::ListBox::backgroundColourId, juce::ListBox::backgroundColourId },
        { juce::ListBox::outlineColourId, juce::ListBox::outlineColourId },
        { juce::ListBox::textColourId, text },
        { juce::Slider::backgroundColourId, juce::Slider::backgroundColourId },
        { juce::Slider::thumbColourId, juce::Slider::thumbColourId },
        { juce::Slider::trackColourId, juce::Slider::trackColourId },
        { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderFillColourId },
        { juce::Slider::rotarySliderOutlineColourId, juce::Slider::rotarySliderOutlineColourId },
        { juce::Slider::textBoxTextColourId, text },
        { juce::Slider::textBoxBackgroundColourId, juce::Slider::textBoxBackgroundColourId },
        { juce::Slider::textBoxHighlightColourId, juce::Slider::textBoxHighlightColourId },
        { juce::Slider::textBoxOutlineColourId, juce::Slider::textBoxOutlineColourId },
        { juce::TextEditor::backgroundColourId, StyleSheet::backgroundColourId },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::highlightColourId, text },
        { juce::TextEditor::highlightedTextColourId, StyleSheet::text2ColourId },
        { juce::TextEditor::focusedOutlineColourId, StyleSheet::surfaceColourId },
        { juce::TextEditor::outlineColourId, StyleSheet::strokeColourId },
        { juce::Label::backgroundColourId, StyleSheet::backgroundColourId },
        { juce::Label::textColourId, text },
    };

    for (const auto& [ownId, parentId] : fromParent)
        shiftFromParent (ownId, parentId);

    // Must follow the loop, which has just set the highlight to the opaque-as-given text colour;
    // the lower alpha keeps selected text readable.
    setColour (juce::TextEditor::highlightColourId, findColour (juce::TextEditor::highlightColourId).withAlpha (0.4f));
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
}

//==============================================================================
bool ColorShiftingComponent::isReadyToPaint() const
{
    auto* peer = getPeer();

    // The order counts: the peer is null until the component is in a window, and its handle can be
    // asked for only after that test.
    return peer != nullptr
        && peer->getNativeHandle() != nullptr
        && isPastStartUp (juce::Time::getApproximateMillisecondCounter())
        && sharedData->editorOnScreen.load()
        && getWidth() > 0
        && getHeight() > 0;
}

namespace
{
    /** A panel's spotlight picture, kept while the panel lives (message thread only). */
    struct KeptSpotlight
    {
        // Turns null when the panel is deleted, so a new panel at the same address cannot pick up
        // the old picture.
        juce::WeakReference<juce::Component> panel;
        juce::Image image;
        juce::Point<float> light;
        juce::uint32 colour = 0;
        float scale = 0.0f;
    };

    KeptSpotlight& keptSpotlightOf (juce::Component& panel)
    {
        static std::vector<KeptSpotlight> kept;

        // Entries of deleted panels, with their images, are dropped on the next call for any
        // panel. Erasing and appending may move the others, so a returned reference must not be
        // kept across another call.
        kept.erase (std::remove_if (kept.begin(), kept.end(), [] (const KeptSpotlight& s) { return s.panel == nullptr; }), kept.end());

        for (auto& s : kept)
            if (s.panel.get() == &panel)
                return s;

        // The scale of 0 matches no request, since callers demand a scale above 0; the first use
        // therefore draws the picture.
        kept.push_back ({ &panel, {}, {}, 0, 0.0f });
        return kept.back();
    }
}

namespace
{
    /** Where a panel's glow comes from and its colour: the side facing away from its monitor's
        centre line.
    */
    struct Glow
    {
        explicit Glow (juce::Component& panel)
            : colour (panel.findColour (StyleSheet::strokeColourId).interpolatedWith (StyleSheet::fixedColour (panel, StyleSheet::whiteColourId), 0.33f)),
              w (panel.getWidth()), h (panel.getHeight())
        {
            const auto onScreen = panel.getScreenBounds();
            auto monitorCentreX = (float) onScreen.getCentreX();

            // If no display is found, the centre line stays at the panel's own centre and the
            // light comes from straight above.
            if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (onScreen))
                monitorCentreX = (float) display->totalArea.getCentreX();

            // Points from the panel's centre towards the spot at screen height 0 on the monitor's
            // centre line. A panel 500 right of that line and 500 down gets 7/4 pi, so its light
            // sits up and to the left.
            const auto angle = std::atan2 ((float) onScreen.getCentreX() - monitorCentreX, -(float) onScreen.getCentreY())
                             + juce::MathConstants<float>::pi;

            // A panel of 200 by 100 gives r = 62.5 and bigR = 90. Directly under the centre line
            // its light is then 12.5 pixels above the top edge, because half the height is 50.
            const auto r = 1.25f * (float) juce::jmin (h / 2, w / 2);
            bigR = 0.9f * (float) juce::jmax (h / 2, w / 2);
            light = { (float) (w / 2) + r * std::sin (angle), (float) (h / 2) - r * std::cos (angle) };
        }

        void fill (juce::Graphics& target, juce::Rectangle<int> area) const
        {
            // The radius is the distance between the two points, bigR times the square root of 2.
            // The tint fades out by 0.4, stays clear to 0.6, and then returns as black that
            // darkens the far side.
            juce::ColourGradient glow (colour.withAlpha (0.05f), light,
                                       colour.withAlpha (0.05f).withBrightness (0.0f).withRotatedHue (0.2f), light + juce::Point<float> (bigR, bigR),
                                       true);
            glow.addColour (0.4, colour.withAlpha (0.0f).withRotatedHue (0.1f));
            glow.addColour (0.6, colour.withAlpha (0.0f).withRotatedHue (0.15f));

            target.setGradientFill (glow);
            target.fillRect (area);
        }

        juce::Colour colour;
        int w, h;
        float bigR = 0.0f;
        juce::Point<float> light;
    };

    /** The panel's kept glow at a scale, brought up to date. */
    const juce::Image& keptGlowPicture (juce::Component& panel, const Glow& glow, float scale)
    {
        // The glow changes only with the panel's size, place on screen, colour and the display's
        // pixel scale, while a radial gradient costs a square root per pixel: it is kept as a
        // picture of the physical pixels the panel covers.
        auto& cache = keptSpotlightOf (panel);
        // Rounded up so that a partly covered last pixel is included: 101 at scale 1.5 is 151.5
        // and gives 152.
        const auto pw = (int) std::ceil ((float) glow.w * scale), ph = (int) std::ceil ((float) glow.h * scale);

        // Moving the window shows up here as a different light position. There is one picture per
        // panel, so asking for two scales in turn redraws it each time.
        if (cache.image.getWidth() != pw || cache.image.getHeight() != ph || cache.scale != scale
             || cache.light != glow.light || cache.colour != glow.colour.getARGB())
        {
            // Cleared on creation because the glow is translucent and blends with what is there.
            cache.image = juce::Image (juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
            cache.light = glow.light;
            cache.colour = glow.colour.getARGB();
            cache.scale = scale;
            juce::Graphics picture (cache.image);
            // Lets fill() work in panel units while the pixels are physical ones.
            picture.addTransform (juce::AffineTransform::scale (scale));
            glow.fill (picture, { glow.w, glow.h });
        }

        return cache.image;
    }
}

juce::Image ColorShiftingComponent::getSpotlightPicture (juce::Component& panel, float scale)
{
    // Written as a negation so that a scale that is not a number is refused too; the caller gets a
    // null image.
    if (panel.getWidth() <= 0 || panel.getHeight() <= 0 || ! (scale > 0.0f))
        return {};

    // The returned Image shares its pixels with the kept one, so drawing into it would alter the
    // cached glow.
    return keptGlowPicture (panel, Glow (panel), scale);
}

void ColorShiftingComponent::paintSpotlight (juce::Graphics& g, juce::Component& panel)
{
    const Glow glow (panel);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // No picture can be made for an empty size or unusable scale, so the gradient is filled
    // straight into the clip area.
    if (glow.w <= 0 || glow.h <= 0 || ! (scale > 0.0f))
    {
        glow.fill (g, g.getClipBounds());
        return;
    }

    // Blitted 1:1 from the kept picture.
    const auto& picture = keptGlowPicture (panel, glow, scale);

    if (scale == 1.0f)
    {
        g.drawImageAt (picture, 0, 0);
        return;
    }

    // Brought back through the inverse scale the picture lands on whole pixels (or a fraction off
    // them, where a nearest-pixel copy is what is wanted).
    const juce::Graphics::ScopedSaveState state (g);
    // The saved state gives the caller its own resampling quality back afterwards. At scale 2 the
    // context doubles and the transform halves, so picture pixels map one to one.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}
