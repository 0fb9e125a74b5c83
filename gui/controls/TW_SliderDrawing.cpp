/*
 * Paints a slider from its live parameter and keeps the rendered knob art. Each paint takes the
 * parameter, derives the colours main, mid and dark from it, then picks one drawing: switch,
 * linear, bar or knob; the link mode overlay goes on top. The knob is stacked from four layers,
 * track, body, bezel and glow, each re-rendered only when its dirty flag or remembered key says
 * so. Body frames come from a cache shared between sliders and are tinted in a private copy.
 * Colours must be derived before a layer is rendered, because the tint is baked into its pixels.
 */
#include "gui/controls/TW_Slider.h"

#include "framework/state/MySharedData.h"
#include "gui/look/ParameterColour.h"
#include "gui/look/StyleSheet.h"
#include "resources/KnobArt.h"

#include <cmath>

namespace
{
    constexpr int maxLayerSize = 120;
    // Inner radius of the track arcs as a share of the outer one: 0.8 leaves a ring a fifth of the
    // radius thick.
    constexpr float innerArc = 0.8f;


    // Gives null when the text does not parse as XML or yields no drawable; loadKnobGraphics then
    // keeps whatever source the layer already had.
    std::unique_ptr<juce::Drawable> parseArt (const char* svg)
    {
        if (auto xml = juce::XmlDocument::parse (juce::String (juce::CharPointer_UTF8 (svg))))
            return juce::Drawable::createFromSVG (*xml);

        return {};
    }

    // Gathers the elements without children, depth first. A drawable that has no children is its
    // own single leaf, so plain art needs no special case.
    void collectLeaves (juce::Component& c, juce::Array<juce::Component*>& leaves)
    {
        if (c.getNumChildComponents() == 0)
            leaves.add (&c);

        for (auto* child : c.getChildren())
            collectLeaves (*child, leaves);
    }

    /** Draws a drawable into an image: its plain elements normally, then the light of each element
        marked additive added on top, channel by channel.
    */
    void drawWithAdditiveLight (juce::Drawable& d, juce::Image& target, const juce::AffineTransform& transform)
    {
        juce::Array<juce::Component*> leaves, additive;
        collectLeaves (d, leaves);

        for (auto* leaf : leaves)
            if (leaf->getComponentID() == KnobArt::additiveId)
                additive.add (leaf);

        // A hidden child is skipped when its parent draws, so visibility is the switch that
        // selects what each pass renders. The drawable is altered while this runs and cannot be
        // shared with another drawing at the same time.
        for (auto* leaf : additive)
            leaf->setVisible (false);

        {
            juce::Graphics g (target);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            d.draw (g, 1.0f, transform);
        }

        if (! additive.isEmpty())
        {
            // From here one additive leaf at a time is shown, so that the scratch image holds that
            // element's light alone when it is added to the target.
            for (auto* leaf : leaves)
                leaf->setVisible (false);

            juce::Image light (juce::Image::ARGB, target.getWidth(), target.getHeight(), true);

            for (auto* leaf : additive)
            {
                leaf->setVisible (true);
                light.clear (light.getBounds());
                {
                    // The inner scope ends the graphics context before addInto reads the pixels,
                    // so that the drawing has reached the image by then.
                    juce::Graphics g (light);
                    d.draw (g, 1.0f, transform);
                }
                KnobPixels::addInto (target, light);
                leaf->setVisible (false);
            }
        }

        // Leaves every leaf visible, whatever it was on entry, ready for the next render of the
        // same drawable.
        for (auto* leaf : leaves)
            leaf->setVisible (true);
    }

    // The two angles may come in either order, which lets callers pass value and modulated value
    // without knowing which is larger: from 1.0 to 0.4 gives the segment 0.4 to 1.0.
    juce::Path pieSegment (juce::Rectangle<float> box, float from, float to, float inner)
    {
        juce::Path p;
        p.addPieSegment (box, juce::jmin (from, to), juce::jmax (from, to), inner);
        return p;
    }
}

//==============================================================================
juce::Rectangle<float> TW_Slider::knobBoxFor (int width, int height)
{
    // The side is what remains after 18 px of height and 8 px of width. A 60 x 70 slider gives min
    // (52, 52) = 52, so the box is at (4, 4) and ends at y = 56, above the label strip that
    // labelBoundsFor puts at y = 58.
    const auto g = juce::jmin (height - 18, width - 8);

    if (g < 10)
        return {};

    return { (float) width * 0.5f - (float) g * 0.5f, 4.0f, (float) g, (float) g };
}

juce::Rectangle<int> TW_Slider::labelBoundsFor (int width, int height, bool keepKnobShape, bool textOnly)
{
    const auto aspect = (float) width / (float) height;
    const auto strip = keepKnobShape || (height > 34 && aspect > 0.5f && aspect < 2.0f);

    if (textOnly || ! strip)
        return { 0, 0, width, height };

    // The strip sits at the bottom unless the slider is taller than its width by more than 12 px;
    // then it moves up to stay close under the knob. 60 x 70 gives y = min (60, 58) = 58, while 60
    // x 80 gives y = 60 rather than 68.
    return { 0, juce::jmin (width, height - 12), width, 12 };
}

TW_Slider::Shape TW_Slider::shapeFor (int width, int height, bool keepKnobShape) noexcept
{
    if (keepKnobShape)
        return Shape::knob;

    // The limits are not symmetrical: 100 x 50 is already a horizontal bar, but 50 x 100 is still
    // a knob and only a height above 100 makes it a vertical bar.
    if (width >= 2 * height)
        return Shape::horizontalBar;

    return height > 2 * width ? Shape::verticalBar : Shape::knob;
}

// Needs a live parameter, since the value object is used unchecked. The stages build on each
// other: base colour, then the three shades, then the hover gain, then the learning tint.
void TW_Slider::deriveColours (MidiParam& p, bool hover)
{
    auto* vo = p.getValueObject();
    auto base = vo->colour.getAlpha() > 0 ? vo->colour : StyleSheet::findColourOr (*this, StyleSheet::strokeColourId, juce::Colours::grey);
    base = base.withBrightness (0.75f);

    if (! isEnabled())
        base = base.withMultipliedSaturation (0.5f);

    // The comparison uses the colour before hover and learning are mixed in, so moving the mouse
    // over the slider does not reload the art. A real change goes through loadKnobGraphics because
    // that marks the layers dirty, which is what makes the track take its new tint.
    if (base != baseColour || ! knobCache->isFilled() || layers[1].source == nullptr)
    {
        baseColour = base;
        main = base;
        loadKnobGraphics (false);
    }

    main = base;
    mid = main.withMultipliedBrightness (0.5f);
    dark = main.withMultipliedBrightness (0.25f);

    // The base brightness of 0.75 leaves room for this gain: main rises to about 0.975, still
    // under 1, so the ratios 1 : 0.5 : 0.25 between the shades survive.
    if (hover)
    {
        main = main.withMultipliedBrightness (1.3f);
        mid = mid.withMultipliedBrightness (1.3f);
        dark = dark.withMultipliedBrightness (1.3f);
    }

    // A mapped parameter and one still waiting for a mapping get different tints, each mixed in at
    // 30 percent so the slider's own colour stays recognisable.
    if (p.getLearningFlag())
    {
        const auto f = StyleSheet::fixedColour (*this, p.hasMappings() ? StyleSheet::midiMappedColourId : StyleSheet::midiLearnColourId);
        main = main.interpolatedWith (f, 0.3f);
        mid = mid.interpolatedWith (f, 0.3f);
        dark = dark.interpolatedWith (f, 0.3f);
    }
}

void TW_Slider::paint (juce::Graphics& g)
{
    auto* p = getLiveParam();

    if (p == nullptr)
    {
        g.fillAll (StyleSheet::findColourOr (*this, StyleSheet::trackBackgroundColourId, juce::Colours::grey).withAlpha (0.75f));
        return;
    }

    // The parent's colour shift comes first, because both the label's copy and the look-ups in
    // deriveColours read the colours it leaves behind. A text-only slider still needs these two
    // calls although it draws nothing itself below.
    shiftColoursFromParent();
    copyColoursToLabel();

    const auto w = getWidth(), h = getHeight();

    if (w < 5 || h < 5 || textOnly)
        return;

    // Child components count as part of the slider here, so the highlight stays while the pointer
    // is over the label.
    const auto hover = isMouseOver (true) && isEnabled();
    deriveColours (*p, hover);

    // The order decides: a 0..1 stepped parameter is drawn as a switch whatever its style or
    // aspect, and the shape is only asked for in the automatic style.
    if (isSwitch())
        drawSwitch (g);
    else if (style != SliderStyle::automatic)
        drawLinear (g);
    else if (const auto shape = shapeFor (w, h, keepsKnobShape()); shape == Shape::horizontalBar)
        drawBar (g, (float) w, (float) h);
    else if (shape == Shape::verticalBar)
    {
        juce::Graphics::ScopedSaveState state (g);
        // Maps a bar point (x, y) to (y, h - x), so the bar's start lies at the bottom and it
        // fills upwards. On a 20 x 100 slider (0, 0) goes to (0, 100) and (100, 20) to (20, 0).
        // The saved state ends with this block, so the link overlay is drawn unturned.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (0.0f, (float) h));
        drawBar (g, (float) h, (float) w);
    }
    else
        drawKnob (g);

    if (sharedData->linkModeActive)
        drawLinkOverlay (g, *p, hover);
}

void TW_Slider::drawLinkOverlay (juce::Graphics& g, MidiParam& p, bool hover)
{
    auto* vo = p.getValueObject();

    // An audio-rate source cannot be linked to a parameter without sampleModEnabled; such a slider
    // is shaded and gets no hover frame.
    if (sharedData->linkSourceIsAudioRate && ! vo->sampleModEnabled)
    {
        g.fillAll (StyleSheet::fixedColour (*this, StyleSheet::shadeColourId).withAlpha (0.5f));
        return;
    }

    juce::Colour colour;
    float alpha;

    if (hover)
    {
        colour = sharedData->linkModeColour;
        alpha = 0.3f;
    }
    else if (vo->hasModSources())
    {
        colour = getParameterColour (p);

        // Yellow is treated as no colour of its own: the parameter colour is then used without the
        // 30 percent mix.
        if (vo->modColour != juce::Colours::yellow)
            colour = colour.interpolatedWith (vo->modColour, 0.3f);

        alpha = 0.3f;
    }
    else
    {
        colour = StyleSheet::fixedColour (*this, StyleSheet::whiteColourId);
        alpha = 0.125f;
    }

    g.fillAll (colour.withAlpha (alpha));

    if (hover)
    {
        g.setColour (colour.withAlpha (1.0f));
        g.drawRect (getLocalBounds(), 1);
    }
}

float TW_Slider::displayValue (const MidiParam& p) const
{
    return p.getValue();
}

// Calls draw for each recorded pair of extremes, oldest first, with its range clipped to 0..1. The
// pairs are offsets from d: with d = 0.9, lo = -0.1 and hi = 0.2 the range is 0.8 to 1.0. A trail
// with entries takes precedence over the running history and passes its fade on as the alpha
// scale.
void TW_Slider::drawModulationRing (juce::Graphics&, float d,
                                    const std::function<void (float, float, float, int, int)>& draw) const
{
    const auto useTrail = modTrail.count > 0;
    const auto& ring = useTrail ? modTrail : modHistory;
    const auto n = juce::jmin (ring.count, ModRing::size);
    // The history's count goes on growing past the ring size, so the oldest entry still held is
    // count - n. With count = 100, n is 48, first is 52 and reading starts at slot 52 % 48 = 4.
    // The trail is read from slot 0.
    const auto first = useTrail ? 0 : ring.count - n;

    for (int i = 0; i < n; ++i)
    {
        const auto slot = (size_t) ((first + i) % ModRing::size);
        const auto hi = ring.maxima[slot], lo = ring.minima[slot];

        // A pair of two zeros counts as no modulation at that tick and is left out, though it
        // still takes up an index i in the alpha ramp.
        if (hi == 0.0f && lo == 0.0f)
            continue;

        const auto from = juce::jmax (d + lo, 0.0f), to = juce::jmin (d + hi, 1.0f);

        if (from < to)
            draw (from, to, useTrail ? modTrail.fade : 1.0f, i, n);
    }
}

//==============================================================================
void TW_Slider::drawKnob (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    auto* p = getLiveParam();

    // This test alone does not guarantee room for a knob: at heights of 26 and 27 px knobBoxFor
    // finds a side of 8 or 9, under its minimum of 10, and the empty box ends the paint further
    // down.
    if (textOnly || h <= 25 || w <= 25 || p == nullptr)
        return;

    auto* vo = p->getValueObject();
    const auto v = displayValue (*p);
    const auto m = p->getModulatedValue();

    if (! std::isfinite (v))
        return;

    const auto a = SharedKnobCache::angleFor (v);
    // The sum is clipped here so that later angles stay on the track; v and m themselves remain
    // unclipped.
    const auto d = juce::jlimit (0.0f, 1.0f, v + m);
    const auto valueColour = main.withBrightness (0.35f + 0.65f * v);
    const auto box = knobBoxFor (w, h);

    if (box.isEmpty())
        return;

    if (layers[0].drawable != nullptr)
    {
        // Size is not compared here, so a new slider size shows in the track only once the layer
        // has been marked dirty. The layer images use the slider's own coordinates, hence the
        // drawing at (0, 0).
        if (layers[0].dirty)
            renderKnobLayer (0, box, a);

        g.drawImageAt (layers[0].image, 0, 0);

        // The path is rebuilt only when the angle or the box changes. Height is not in the key
        // because the box is square.
        if (const std::array<float, 4> key { a, box.getX(), box.getY(), box.getWidth() }; key != valueArcKey)
        {
            valueArcKey = key;
            valueArc = pieSegment (box, SharedKnobCache::angleFor (0.0f), a, innerArc);
        }

        g.setColour (vo->recording ? StyleSheet::fixedColour (*this, StyleSheet::recordingColourId).withAlpha (0.5f) : valueColour);
        g.fillPath (valueArc);

        const auto& maxRange = p->getMaxRange();
        const auto& range = p->getCurrentRange();

        // Marks the part of the current range that the maximum range covers. With a linear current
        // range of 0..100 and a maximum range of 20..60 the arc runs from 0.2 to 0.6; limiting the
        // ends first keeps the conversion inside the range it is defined for.
        if (maxRange.start != range.start || maxRange.end != range.end)
        {
            const auto p0 = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, maxRange.start)));
            const auto p1 = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, maxRange.end)));
            g.setColour (StyleSheet::fixedColour (*this, StyleSheet::limitRangeColourId).withAlpha (0.3f));
            g.fillPath (pieSegment (box, SharedKnobCache::angleFor (p0), SharedKnobCache::angleFor (p1), innerArc));
        }

        drawModulationRing (g, d, [&] (float lo, float hi, float fade, int i, int n)
        {
            // The alpha climbs from 0.005 for the oldest entry to about 0.054 for the newest of
            // 48. The segments overlap, so places the modulation visits often build up a stronger
            // colour.
            g.setColour (vo->modColour.withAlpha (((float) i / (float) n * 0.05f + 0.005f) * fade));
            g.fillPath (pieSegment (box, SharedKnobCache::angleFor (lo), SharedKnobCache::angleFor (hi), 0.7f));
        });

        // Compares the clipped value, so upward modulation of a parameter already at 1 draws no
        // segment.
        if (d != v)
        {
            const auto colour = getParameterColour (*p);
            g.setColour (colour.withAlpha (0.5f));
            g.fillPath (pieSegment (box, a, SharedKnobCache::angleFor (d), 0.45f));
            g.setColour (colour.withAlpha (1.0f));
            g.strokePath (pieSegment (box, a, SharedKnobCache::angleFor (d), innerArc), juce::PathStrokeType (1.0f));
        }
    }

    // An eighth of the box on each side is left free for the arcs: a box of 52 at (4, 4) has an
    // inset of 7 and a body of 38 at (11, 11).
    const auto inset = (int) std::lround (box.getWidth() / 8.0f);
    const auto bodyBox = box.toNearestInt().reduced (inset);
    const auto o = SharedKnobCache::frameIndexFor (a);

    // Images are drawn with the context's current opacity, which the translucent arc colours above
    // have lowered. Without this reset the body, bezel and glow would come out faint.
    g.setOpacity (1.0f);

    if (knobCache->isFilled())
        g.drawImageAt (getKnobFrame (o, bodyBox), bodyBox.getX(), bodyBox.getY());

    if (layers[2].drawable != nullptr)
    {
        // The bezel is lit for its place on the display: a move of the slider or of any parent
        // shows at the next paint (looked at here rather than at every poll of every slider).
        if (const auto pos = getScreenPosition(); pos.x != lastScreenX || pos.y != lastScreenY)
        {
            lastScreenX = pos.x;
            lastScreenY = pos.y;
            layers[2].dirty = true;
        }

        if (layers[2].dirty)
        {
            renderKnobLayer (2, bodyBox.toFloat(), 0.0f);
            layers[2].dirty = false;
        }

        g.drawImageAt (layers[2].image, 0, 0);
    }

    if (layers[3].drawable != nullptr)
    {
        // The glow is turned by rendering it again, but only when the body moves to another frame
        // or the tint changes; smaller movements of the value reuse the image.
        if (layers[3].dirty || o != layers[3].lastFrameIndex || main.getARGB() != layers[3].lastColour)
        {
            layers[3].lastFrameIndex = o;
            layers[3].lastColour = main.getARGB();
            renderKnobLayer (3, bodyBox.toFloat(), a);
        }

        g.drawImageAt (layers[3].image, 0, 0);
    }
}

// Renders the track (0), bezel (2) or glow (3) into the layer's image, in slider coordinates, then
// bakes in the tint. The body (1) does not come this way: loadKnobGraphics renders it and
// getKnobFrame sizes and tints it.
void TW_Slider::renderKnobLayer (int index, juce::Rectangle<float> box, float angle)
{
    auto& layer = layers[(size_t) index];

    if (layer.drawable == nullptr)
        return;

    const auto iw = juce::jmin (getWidth(), maxLayerSize), ih = juce::jmin (getHeight(), maxLayerSize);

    if (layer.image.getWidth() != iw || layer.image.getHeight() != ih)
        layer.image = juce::Image (juce::Image::ARGB, juce::jmax (1, iw), juce::jmax (1, ih), true);
    else
        layer.image.clear (layer.image.getBounds());

    auto& drawable = *layer.drawable;
    const auto bounds = drawable.getDrawableBounds();

    if (index == 0)
    {
        // Keeps the proportions of the art and aligns it with the top of the box. The same
        // transform is applied to the outline, so the background filled next lies exactly beneath
        // the art.
        const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop)
                             .getTransformToFit (bounds, box);
        layer.outline = drawable.getOutlineAsPath();
        layer.outline.applyTransform (fit);

        {
            juce::Graphics g (layer.image);
            g.setColour (StyleSheet::findColourOr (*this, StyleSheet::trackBackgroundColourId, juce::Colours::grey));
            g.fillPath (layer.outline);
        }

        drawWithAdditiveLight (drawable, layer.image, fit);
    }
    else if (index == 2)
    {
        const auto centre = getScreenBounds().getCentre().toFloat();
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre.toInt());
        const auto area = display != nullptr ? display->totalArea.toFloat() : juce::Rectangle<float> (0.0f, 0.0f, 1920.0f, 1080.0f);
        // The clockwise angle from straight up towards the middle of the display's top edge. On a
        // 1920 x 1080 display at the origin, a slider centred at (480, 480) gives atan2 (480,
        // 480), an eighth of a turn to the right; one on the vertical centre line gives 0.
        const auto lightAngle = std::atan2 (area.getCentreX() - centre.x, centre.y - area.getY());

        // The bezel is turned about its own centre at its natural size first and only then scaled
        // into the box, so the rotation needs no knowledge of the box.
        juce::Image turned (juce::Image::ARGB, juce::jmax (1, (int) bounds.getWidth()), juce::jmax (1, (int) bounds.getHeight()), true);
        drawWithAdditiveLight (drawable, turned, juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                                     .rotated (lightAngle, bounds.getWidth() * 0.5f, bounds.getHeight() * 0.5f));

        juce::Graphics g (layer.image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (turned, box, juce::RectanglePlacement::centred);
    }
    else
    {
        // The glow is placed by the body's bounds rather than its own, so both share one scale and
        // origin and stay aligned. A body 100 units wide in a 38 px box gives a scale of 0.38, and
        // glow reaching outside the body's art also reaches outside the box.
        const auto bodyBounds = layers[1].drawable != nullptr ? layers[1].drawable->getDrawableBounds() : bounds;
        const auto transform = juce::AffineTransform::translation (-bodyBounds.getX(), -bodyBounds.getY())
                                   .scaled (box.getWidth() / juce::jmax (1.0f, bodyBounds.getWidth()),
                                            box.getHeight() / juce::jmax (1.0f, bodyBounds.getHeight()))
                                   .translated (box.getX(), box.getY())
                                   .rotated (angle, box.getCentreX(), box.getCentreY());
        drawWithAdditiveLight (drawable, layer.image, transform);
    }

    KnobPixels::recolour (layer.image, index == 0 ? dark : main);
    layer.lastAngle = angle;
    layer.dirty = false;
}

// Parses the art when forced or when no layer has a source yet, then gives each layer a fresh copy
// of its source and marks it dirty. Calling it without force is therefore the cheap way to have
// everything rendered again.
void TW_Slider::loadKnobGraphics (bool force)
{
    static const char* const art[] = { KnobArt::track, KnobArt::body, KnobArt::bezel, KnobArt::glow };

    if (force || std::all_of (layers.begin(), layers.end(), [] (const KnobLayer& l) { return l.source == nullptr; }))
    {
        for (size_t i = 0; i < layers.size(); ++i)
        {
            if (auto parsed = parseArt (art[i]))
            {
                layers[i].source = std::move (parsed);
                layers[i].dirty = true;
            }
        }
    }

    for (auto& layer : layers)
    {
        if (layer.source != nullptr)
        {
            layer.drawable = layer.source->createCopy();
            layer.dirty = true;
        }
    }

    auto& body = layers[1];

    if (body.drawable == nullptr)
        return;

    constexpr auto size = SharedKnobCache::frameSize;

    if (body.image.getWidth() != size || body.image.getHeight() != size)
        body.image = juce::Image (juce::Image::ARGB, size, size, true);
    else
        body.image.clear (body.image.getBounds());

    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit (body.drawable->getDrawableBounds(), { 0.0f, 0.0f, (float) size, (float) size });
    drawWithAdditiveLight (*body.drawable, body.image, fit);
    // Marks the kept frame as stale, so that getKnobFrame builds a new one.
    body.lastFrameIndex = -1;

    // The body goes into the shared cache untinted; each slider colours its own copy of a frame. A
    // cache that is already filled is left as it is, even when the art was reloaded by force.
    if (! knobCache->isFilled())
        knobCache->fill (body.image);
}

// Returns the body turned to a frame, at the box's size and in the main colour. The cache must be
// filled, which drawKnob checks. The reference points to the layer's own image, which a later call
// with another frame, colour or size replaces.
const juce::Image& TW_Slider::getKnobFrame (int frameIndex, juce::Rectangle<int> box)
{
    auto& body = layers[1];

    if (frameIndex == body.lastFrameIndex && main.getARGB() == body.lastColour
         && body.frame.getWidth() == box.getWidth() && body.frame.getHeight() == box.getHeight())
        return body.frame;

    body.lastFrameIndex = frameIndex;
    body.lastColour = main.getARGB();

    const auto& source = knobCache->getFrame (frameIndex);

    // An explicit copy is needed at equal size because juce::Image shares its pixels and rescaled
    // returns the same image when nothing changes; recolouring would then tint the cached frame
    // for every slider using it.
    if (box.getWidth() == source.getWidth() && box.getHeight() == source.getHeight())
        body.frame = source.createCopy();
    else
        body.frame = source.rescaled (juce::jmax (1, box.getWidth()), juce::jmax (1, box.getHeight()), juce::Graphics::highResamplingQuality);

    KnobPixels::recolour (body.frame, main);
    return body.frame;
}

//==============================================================================
void TW_Slider::drawBar (juce::Graphics& g, float length, float thickness)
{
    auto* p = getLiveParam();
    auto* vo = p->getValueObject();
    const auto L = length, T = thickness;

    juce::Graphics::ScopedSaveState state (g);

    // Half a turn about the centre makes the bar fill from its other end, and the modulation and
    // gradients follow without any sign changes below.
    if (reversed)
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, L * 0.5f, T * 0.5f));

    g.setColour (StyleSheet::findColourOr (*this, StyleSheet::trackBackgroundColourId, juce::Colours::grey));
    g.fillRect (0.0f, 0.0f, L, T);

    const auto v = displayValue (*p);
    const auto m = p->getModulatedValue();
    const auto d = juce::jlimit (0.0f, 1.0f, v + m);

    // The fill brightens with the value, from 0.5 of mid at 0 to 0.9 of mid at 1.
    g.setColour (mid.withMultipliedBrightness (0.4f * v + 0.5f));
    g.fillRect (1.5f, 1.5f, juce::jmax (v * L, 0.0f), juce::jmax (T - 3.0f, 0.0f));

    drawModulationRing (g, d, [&] (float lo, float hi, float fade, int i, int n)
    {
        g.setColour (vo->modColour.withAlpha (((float) i / (float) n * 0.025f + 0.005f) * fade));
        g.fillRect (lo * L, 0.0f, juce::jmin (hi * L, L) - lo * L, T);
    });

    if (vo->recording)
    {
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::recordingColourId).withAlpha (0.5f));
        g.fillRect (1.5f, 1.5f, juce::jmax ((L - 8.0f) * v, 0.0f), T - 3.0f);
    }
    else if (m != 0.0f)
    {
        const auto e = d * L;
        // Modulation may point either way, so the span starts at the smaller end: v = 0.5, m =
        // -0.2 and L = 100 give a start of 30 and a width of 20.
        const auto start = juce::jmin (v * L, e);
        const auto span = juce::Rectangle<float> (start, 1.5f, std::abs (e - v * L), T - 3.0f);
        const auto colour = getParameterColour (*p);

        // The gradient runs to the unclipped end, so clipped modulation looks cut off rather than
        // squeezed. With v = 0.8, m = 0.4 and L = 100 the span is 80 to 100 but the ramp goes to
        // 120, reaching only half its alpha at the edge.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.0f), v * L, 0.0f, colour.withAlpha (0.33f), (v + m) * L, 0.0f, false));
        g.fillRect (span);
        g.drawRect (span, 2.0f);
    }

    g.setGradientFill (juce::ColourGradient (StyleSheet::fixedColour (*this, StyleSheet::shadeColourId).withAlpha (0.2f), 0.0f, 0.0f,
                                             mid.withMultipliedBrightness (0.8f).withAlpha (0.2f), 0.0f, T, false));
    g.drawRect (juce::Rectangle<float> (-0.5f, -0.5f, L + 1.0f, T + 1.0f), 1.0f);
}

void TW_Slider::drawLinear (juce::Graphics& g)
{
    auto* p = getLiveParam();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto v = displayValue (*p);

    const auto c10000 = StyleSheet::findColourOr (*this, StyleSheet::backgroundColourId, juce::Colours::grey);
    const auto c10001 = StyleSheet::findColourOr (*this, StyleSheet::secondaryFillColourId, juce::Colours::grey);
    const auto c10020 = StyleSheet::findColourOr (*this, StyleSheet::strokeColourId, juce::Colours::grey);
    const auto c10034 = StyleSheet::findColourOr (*this, StyleSheet::trackBackgroundColourId, juce::Colours::grey);

    if (w > h)
    {
        const auto track = juce::Rectangle<float> (2.0f, h * 0.5f - 5.0f, w - 4.0f, 10.0f);
        g.setColour (c10034.withAlpha (0.75f));
        g.fillRoundedRectangle (track, 5.0f);
        g.setGradientFill (juce::ColourGradient (c10000, 0.0f, track.getY(), c10001, 0.0f, track.getBottom(), false));
        g.drawRoundedRectangle (track, 5.0f, 1.0f);

        // Limits the thumb's centre to 6 px from either end, then steps back to its left edge.
        // With w = 200 the 12 px thumb runs from x = 0 at v = 0 to x = 188 at v = 1.
        const auto x = juce::jlimit (6.0f, w - 6.0f, w * v) - 6.0f;
        const auto thumb = juce::Rectangle<float> (x, 1.0f, 12.0f, h - 2.0f);
        g.setColour (c10000);
        g.fillRoundedRectangle (thumb, 5.0f);
        g.setGradientFill (juce::ColourGradient (c10020, 0.0f, 0.0f, c10034, 0.0f, h, false));
        g.drawRoundedRectangle (thumb, 5.0f, 1.0f);
        g.setGradientFill (juce::ColourGradient (c10034, 0.0f, 0.0f, c10020, 0.0f, h, false));
        g.drawRoundedRectangle ({ x + 1.0f, 2.0f, 10.0f, h - 4.0f }, 4.0f, 1.0f);
        return;
    }

    if (h - 4.0f < 24.0f)
        return;

    // A visible label takes its height off the top of the fader. With h = 200 and a 12 px label
    // the track starts at 14, is 184 long and ends at 198.
    const auto labelHeight = label.isVisible() ? (float) label.getHeight() : 0.0f;
    const auto t = labelHeight + 2.0f;
    const auto e = h - 4.0f - labelHeight;

    if (e < 20.0f)
        return;

    const auto k = juce::jmax (h / 20.0f, 10.0f);
    const auto track = juce::Rectangle<float> (w * 0.5f - 3.0f, t, 6.0f, e);
    const auto b = c10034.getBrightness();

    g.setColour (c10034.withAlpha (0.66f));
    g.fillRoundedRectangle (track, 3.0f);
    // The brightness wraps round at 1, so the outline stands out from light and dark tracks alike:
    // 0.2 gives 0.5 and 0.7, while 0.8 gives 0.1 and 0.3.
    g.setGradientFill (juce::ColourGradient (c10034.withBrightness (std::fmod (b + 0.3f, 1.0f)), 0.0f, t,
                                             c10034.withBrightness (std::fmod (b + 0.5f, 1.0f)), 0.0f, t + e, false));
    g.drawRoundedRectangle (track, 3.0f, 1.3f);

    // High values are at the top, and the limits keep the whole cap between label and lower edge.
    // With h = 200, a 12 px label and k = 10, v = 0.5 gives 106, while v = 1 gives 14 and is held
    // at 18.
    const auto centre = juce::jlimit (labelHeight + k * 0.5f + 1.0f, h - k * 0.5f - 1.0f, (1.0f - v) * e + t);
    const auto m = p->getModulatedValue();

    if (m != 0.0f)
    {
        const auto end = (1.0f - (v + m)) * e + t;
        const auto colour = getParameterColour (*p);
        const auto span = juce::Rectangle<float> (track.getX() + 1.0f, juce::jmin (centre, end), 4.0f, std::abs (end - centre));
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.0f), 0.0f, centre, colour.withAlpha (0.5f), 0.0f, end, false));
        g.fillRect (span);
        g.drawRect (span, 2.0f);
    }

    const auto cap = juce::Rectangle<float> (0.0f, centre - k * 0.5f, w - 2.0f, k);
    juce::ColourGradient fill (dark.withAlpha (0.9f), 0.0f, centre + 0.1f * k, c10000.withAlpha (0.6f), 0.0f, centre + 0.8f * k, false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (cap, h / 3.0f);

    // Reuses the cap's gradient for its outline; only the first colour stop is replaced, the end
    // points and the second stop stay.
    fill.setColour (0, c10020.withMultipliedBrightness (1.25f));
    g.setGradientFill (fill);
    g.drawRoundedRectangle (cap, h / 3.0f, 1.25f);
}

void TW_Slider::drawSwitch (juce::Graphics& g)
{
    auto* p = getLiveParam();
    auto* vo = p->getValueObject();

    // The name is painted below instead, so the label must not cover the icon. Under 25 px of
    // height the name is dropped and the icon gets the whole area.
    label.setVisible (false);

    auto area = getLocalBounds().toFloat();

    if (getHeight() >= 25)
    {
        g.setColour (StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white).withMultipliedAlpha (0.7f));
        g.setFont (StyleSheet::makeKernedFont (10.0f));
        g.drawText (getName(), area.withHeight (10.0f), juce::Justification::centred, true);
        area.removeFromTop ((float) juce::jmin (12, getHeight()));
    }

    area = area.reduced (2.0f);

    // Only exactly 1 counts as on; any other value shows the off icon.
    const auto on = p->getValue() == 1.0f;
    const auto& path = on ? vo->altIcon : vo->icon;

    if (path.isEmpty() || area.isEmpty())
        return;

    // The alternate drawing uses its own fills when it has them, else the icon's.
    const auto pick = [] (const juce::FillType& own, const juce::FillType& fallback)
    {
        return own.isInvisible() ? fallback : own;
    };

    juce::DrawablePath icon;
    icon.setPath (path);
    // Entries 0 and 2 are the alternate drawing's fill and stroke, 1 and 3 the icon's. The off
    // state uses 1 and 3 alone.
    icon.setFill (on ? pick (vo->fills[0], vo->fills[1]) : vo->fills[1]);
    icon.setStrokeFill (on ? pick (vo->fills[2], vo->fills[3]) : vo->fills[3]);
    icon.setStrokeType (juce::PathStrokeType (1.75f, juce::PathStrokeType::curved));
    // Large icons are shrunk to the area, but small ones keep their own size and are just centred.
    icon.drawWithin (g, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}
