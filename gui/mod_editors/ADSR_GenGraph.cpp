/*
 * Turns the envelope's parameters into four quadratic curves, keeps them as geometry and as a
 * picture, and draws the moving spot and the hovered stage's column over them. Change messages and
 * resizes only mark the geometry dirty; the next paint or mouse press rebuilds it. A refresh goes
 * from hasNewFrame, which compares, to takeChangedArea, which fixes the frame and its area, to
 * paint, which draws that same frame. A drag edits one stage's parameter as a single gesture from
 * mouseDown to mouseUp.
 */
#include "gui/mod_editors/ADSR_GenGraph.h"

#include "gui/editor/GraphPathPainter.h"
#include "gui/look/KeptLayer.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    constexpr int stepsPerStage = 24;

    // The path must already stand at the segment's start: the loop begins at 1 and adds only the
    // points after it, so joined stages share their corner point.
    void appendCurve (juce::Path& path, const ADSR_GenGraph::Segment& s)
    {
        // Flattened here: the shared graph fill closes straight runs down to its baseline.
        for (int i = 1; i <= stepsPerStage; ++i)
        {
            const auto p = s.at ((float) i / (float) stepsPerStage);
            path.lineTo (p);
        }
    }
}

juce::Point<float> ADSR_GenGraph::Segment::at (float t) const noexcept
{
    // The three weights sum to 1: t = 0 gives the start, t = 1 the end, and t = 0.5 a quarter of
    // each plus half of the control point.
    const auto u = 1.0f - t;
    return start * (u * u) + control * (2.0f * t * u) + end * (t * t);
}

//==============================================================================
ADSR_GenGraph::ADSR_GenGraph (ADSRMod* env)
    : envelopeRef (env), envelope (env)
{
    setName ("Envelope");
    setRepaintsOnMouseActivity (true);
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    if (envelope != nullptr)
        envelope->addChangeListener (this);

    setSize (150, 200);
}

ADSR_GenGraph::~ADSR_GenGraph()
{
    // The weak reference turns null when the envelope is destroyed first; the raw pointer would
    // still hold the old address, so it must not be the one tested.
    if (envelopeRef != nullptr)
        envelope->removeChangeListener (this);
}

void ADSR_GenGraph::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Several messages before the next paint cost one rebuild.
    dirty = true;
    repaint();
}

void ADSR_GenGraph::resized()
{
    dirty = true;
}

//==============================================================================
void ADSR_GenGraph::rebuild()
{
    if (envelope == nullptr)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // Times as the envelope renders them (beat units already turned into milliseconds).
    attackTime = envelope->attackMs.load();
    decayTime = envelope->decayMs.load();
    releaseTime = envelope->releaseMs.load();
    withDecay = envelope->hasDecay.load();

    const auto slope1 = envelope->attackSlope->getNormalisedValue();
    const auto slope2 = envelope->decaySlope->getNormalisedValue();
    const auto slope3 = envelope->releaseSlope->getNormalisedValue();
    const auto s = envelope->sustain->getNormalisedValue();

    totalTime = attackTime + releaseTime;
    sustainY = (1.0f - s) * h;

    if (withDecay)
    {
        totalTime += decayTime;
        // The timed stages share 0.8 of the width: 100, 300 and 400 ms make a total of 800 and
        // fractions of 0.1, 0.3 and 0.4, which with the plateau's 0.2 fill the width. A total of
        // zero gives zero fractions instead of a division by zero.
        attackFraction = totalTime > 0.0f ? 0.8f * attackTime / totalTime : 0.0f;
        decayFraction = totalTime > 0.0f ? 0.8f * decayTime / totalTime : 0.0f;
        releaseFraction = totalTime > 0.0f ? 0.8f * releaseTime / totalTime : 0.0f;
        sustainFraction = 0.2f;
    }
    else
    {
        // Without decay the attack's peak leads straight into the release, so the sustain level
        // computed above is dropped and segments 1 and 2 shrink to the single point at the peak.
        sustainY = 0.0f;
        attackFraction = totalTime > 0.0f ? attackTime / totalTime : 0.0f;
        releaseFraction = totalTime > 0.0f ? releaseTime / totalTime : 0.0f;
        decayFraction = sustainFraction = 0.0f;
    }

    const auto a = attackFraction * w;
    const auto ad = (attackFraction + decayFraction) * w;
    const auto adp = (attackFraction + decayFraction + sustainFraction) * w;

    // A slope at 0.5 is a straight ramp; the control points match the envelope's level curves.
    segments[0] = { { 0.0f, h }, { a * 0.5f, slope1 * h }, { a, 0.0f } };
    segments[1] = { { a, 0.0f }, { (a + ad) * 0.5f, slope2 * sustainY }, { ad, sustainY } };
    segments[2] = { { ad, sustainY }, { (ad + adp) * 0.5f, sustainY }, { adp, sustainY } };
    // With h = 200, sustainY = 50 and a slope of 0.5 the control point's y is 125, midway between
    // the ends, hence a straight line. A larger slope moves it down.
    segments[3] = { { adp, sustainY }, { (adp + w) * 0.5f, sustainY + slope3 * (h - sustainY) }, { w, h } };

    shape.clear();
    shape.startNewSubPath (segments[0].start);
    appendCurve (shape, segments[0]);
    appendCurve (shape, segments[1]);
    shape.lineTo (segments[2].end);
    appendCurve (shape, segments[3]);

    // Each row maps a source corner to its target, leaving margins of 4 pixels at the sides and 8
    // at top and bottom. The lower limit of 1 keeps the three source points off one line, where no
    // such transform exists.
    fit = juce::AffineTransform::fromTargetPoints (0.0f, 0.0f, 4.0f, 8.0f,
                                                   juce::jmax (w, 1.0f), 0.0f, w - 4.0f, 8.0f,
                                                   0.0f, juce::jmax (h, 1.0f), 4.0f, h - 8.0f);
    display = shape;
    display.applyTransform (fit);
    dirty = false;
    // Set apart from dirty, which is cleared here before paintShape gets to compare its kept
    // picture.
    shapeDirty = true;
}

std::optional<juce::Point<float>> ADSR_GenGraph::getMarkerPosition (int stage, float timeInStage) const
{
    const auto length = stage == ADSRMod::attackStage ? attackTime
                      : stage == ADSRMod::decayStage ? decayTime
                      : stage == ADSRMod::releaseStage ? releaseTime : 0.0f;

    // Idle and sustain have length 0 here and leave with no position, as does a timed stage of
    // zero length; this also protects the division below.
    if (length <= 0.0f || totalTime <= 0.0f || ! std::isfinite (timeInStage))
        return std::nullopt;

    if (stage == ADSRMod::decayStage && ! withDecay)
        return std::nullopt;

    const auto t = juce::jlimit (0.0f, 1.0f, timeInStage / length);
    // Stages count from 1 and segments from 0, so the release, stage 4, reads segments[3].
    return segments[(size_t) (stage - 1)].at (t).transformedBy (fit);
}

int ADSR_GenGraph::stageAt (float x) const noexcept
{
    const auto w = (float) getWidth();
    // The limits are tested from left to right, so a stage without width is never returned once
    // the one before it was ruled out: without decay, ad and adp both equal a.
    const auto a = attackFraction, ad = a + decayFraction, adp = ad + sustainFraction;

    if (x <= a * w)                         return 1;
    if (x <= ad * w)                        return 2;
    if (x <= adp * w)                       return 3;
    if (x <= (adp + releaseFraction) * w)   return 4;
    return 0;
}

//==============================================================================
ADSR_GenGraph::FrameKey ADSR_GenGraph::currentFrame() const
{
    FrameKey key;
    key.hover = hoverStage;
    key.over = isMouseOverOrDragging();

    if (envelope != nullptr)
    {
        key.stage = envelope->displayStage.load (std::memory_order_relaxed);

        // The sustain stage shows its plateau lit, wherever its clock and level stand: a held
        // note's graph is not painted again for a clock nobody sees.
        if (key.stage != ADSRMod::idle && key.stage != ADSRMod::sustainStage)
        {
            key.time = envelope->displayTime.load (std::memory_order_relaxed);
            key.value = envelope->getLastValue();
        }
    }

    return key;
}

bool ADSR_GenGraph::hasNewFrame()
{
    return dirty || ! (currentFrame() == painted);
}

juce::Rectangle<int> ADSR_GenGraph::takeChangedArea()
{
    const auto next = currentFrame();

    // The frame asked for last, which the window has not painted yet (it paints late while its
    // last picture is on its way to the display), is not asked for again at every refresh.
    if (! dirty && asked.has_value() && next == *asked)
        return {};

    ++numFramesAsked;
    // Repainting only the spot is right only while the rest of the picture stands. A changed
    // shape, a first paint or a change of hover needs the whole graph.
    const auto onlyTheSpotMoved = ! dirty && numPaints > 0 && next.hover == painted.hover && next.over == painted.over;
    const auto area = markerBounds (painted).getUnion (markerBounds (next)).getIntersection (getLocalBounds());
    asked = next;

    // An empty union means there is no spot to limit the repaint to, so the whole graph is asked
    // for.
    return onlyTheSpotMoved && ! area.isEmpty() ? area : getLocalBounds();
}

juce::Rectangle<int> ADSR_GenGraph::markerBounds (const FrameKey& key) const
{
    if (envelope == nullptr || totalTime <= 0.0f)
        return {};

    // A pixel and a half around what paintMarker covers, for the antialiased edges.
    if (key.stage == ADSRMod::sustainStage)
    {
        const auto& s = segments[2];
        // The plateau is level and its rectangle has no height; 2.5 is half of the 2-pixel line
        // plus the margin.
        return juce::Rectangle<float> (s.start.transformedBy (fit), s.end.transformedBy (fit)).expanded (2.5f).getSmallestIntegerContainer();
    }

    const auto centre = getMarkerPosition (key.stage, key.time);

    if (! centre.has_value())
        return {};

    // The radius must stay equal to the one in paintMarker, or a moving spot would leave traces
    // outside the repainted area. It runs from 4 at value 0 to 11 at value 1.
    const auto r = 7.0f * key.value + 4.0f;
    return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (*centre).expanded (1.5f).getSmallestIntegerContainer();
}

void ADSR_GenGraph::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    ++numPaints;
    // A paint that takeChangedArea did not ask for has no stored frame and takes the current one.
    // Clearing the stored frame afterwards lets the next refresh ask again.
    painted = asked.value_or (currentFrame());
    asked.reset();

    // Must come before the test below, since totalTime is a result of the rebuild.
    if (dirty)
        rebuild();

    if (envelope == nullptr || totalTime <= 0.0f)
        return;

    // The edge fade as a component effect would paint the whole graph into a new picture for
    // every paint; a refresh that moves the spot paints and fades only the spot's area.
    edgeFade.paintFaded (g, getLocalBounds(), [this] (juce::Graphics& inside) { paintFrame (inside); });
}

void ADSR_GenGraph::paintFrame (juce::Graphics& g)
{
    lastPaintedArea = g.getClipBounds();
    paintShape (g);
    paintMarker (g);

    if (painted.over)
        paintHoverColumn (g);

    paintSpotlight (g, *this);
}

void ADSR_GenGraph::paintShape (juce::Graphics& g)
{
    // The shape changes only with the envelope's parameters, the size and the colours: while
    // the spot moves, the kept picture of it is laid down again instead of filling the path.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto colour = findColour (StyleSheet::trackBackgroundColourId);
    // Rounded up so that a partly covered last pixel still has a place in the picture: 150 at a
    // scale of 1.25 is 187.5, kept as 188.
    const auto pw = (int) std::ceil ((float) getWidth() * scale), ph = (int) std::ceil ((float) getHeight() * scale);

    if (pw <= 0 || ph <= 0)
        return;

    // The scale is compared as well as the size, because two close scales can round to the same
    // number of pixels.
    if (shapeDirty || shapeScale != scale || shapeColour != colour || shapePicture.getWidth() != pw || shapePicture.getHeight() != ph)
    {
        // A picture of the right size is reused, but has to be cleared first or the new shape
        // would be blended over the old one.
        if (shapePicture.getWidth() != pw || shapePicture.getHeight() != ph)
            shapePicture = juce::Image (juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
        else
            shapePicture.clear (shapePicture.getBounds());

        {
            juce::Graphics kept (shapePicture);
            kept.addTransform (juce::AffineTransform::scale (scale));
            fillGraphPath (*this, kept, display, (float) getHeight() * 0.9f);
        }

        shapeScale = scale;
        shapeColour = colour;
        shapeDirty = false;
        ++numShapePictures;
    }

    KeptLayer::drawPhysicalPicture (g, shapePicture, scale);
}

void ADSR_GenGraph::paintMarker (juce::Graphics& g)
{
    const auto accent = findColour (StyleSheet::accentColourId);

    if (painted.stage == ADSRMod::sustainStage)
    {
        const auto& s = segments[2];
        g.setColour (accent);
        g.drawLine (juce::Line<float> (s.start.transformedBy (fit), s.end.transformedBy (fit)), 2.0f);
        return;
    }

    const auto centre = getMarkerPosition (painted.stage, painted.time);

    if (! centre.has_value())
        return;

    const auto r = 7.0f * painted.value + 4.0f;
    // The gradient is radial and reaches full transparency at the radius, so the ellipse filled
    // with it shows no rim.
    g.setGradientFill (juce::ColourGradient (accent, *centre, accent.withAlpha (0.0f), centre->translated (r, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (*centre));
}

void ADSR_GenGraph::paintHoverColumn (juce::Graphics& g)
{
    // hoverStage can date from when the envelope still had its decay; without it, stages 2 and 3
    // have no column to show.
    if (hoverStage < 1 || hoverStage > 4 || (! withDecay && (hoverStage == 2 || hoverStage == 3)))
        return;

    // Repeats the horizontal mapping of fit, so the column lines up with the drawn shape: at a
    // width of 208, an edge at 0.5 lands on 0.5 * 200 + 4 = 104.
    const auto u = (float) getWidth() - 8.0f;
    const std::array<float, 5> edges { 0.0f, attackFraction, attackFraction + decayFraction,
                                       attackFraction + decayFraction + sustainFraction,
                                       attackFraction + decayFraction + sustainFraction + releaseFraction };
    const auto left = edges[(size_t) hoverStage - 1] * u + 4.0f;
    const auto right = edges[(size_t) hoverStage] * u + 4.0f;

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.13f));
    g.fillRect (juce::Rectangle<float> (left, 4.0f, right - left, (float) getHeight() - 8.0f));
}

//==============================================================================
void ADSR_GenGraph::mouseMove (const juce::MouseEvent& e)
{
    // Past the shape's end the last stage stays hovered.
    if (const auto stage = stageAt ((float) e.x); stage != 0)
        hoverStage = stage;

    if (hoverStage != paintedStage)
    {
        paintedStage = hoverStage;
        repaint();
    }
}

void ADSR_GenGraph::mouseExit (const juce::MouseEvent&)
{
    // hoverStage is kept; the column goes because paint draws it only while the mouse is over the
    // graph or dragging.
    repaint();
}

MidiParam* ADSR_GenGraph::paramForStage (int stage) const noexcept
{
    if (envelope == nullptr)
        return nullptr;

    switch (stage)
    {
        case 1:  return envelope->attackSlope;
        case 2:  return withDecay ? envelope->decaySlope : nullptr;
        case 3:  return withDecay ? envelope->sustain : nullptr;
        case 4:  return envelope->releaseSlope;
        default: return nullptr;
    }
}

void ADSR_GenGraph::mouseDown (const juce::MouseEvent& e)
{
    // stageAt reads the cached fractions, which are out of date if a change arrived after the last
    // paint.
    if (dirty)
        rebuild();

    mouseMove (e);
    // Fixed for the whole drag, so moving across into a neighbouring stage goes on editing the one
    // pressed.
    dragStage = hoverStage;

    if (auto* p = paramForStage (dragStage))
    {
        dragStartValue = p->getNormalisedValue();
        p->beginGesture();
    }
}

void ADSR_GenGraph::mouseDrag (const juce::MouseEvent& e)
{
    auto* p = paramForStage (dragStage);

    if (p == nullptr)
        return;

    // Down is positive: it bends a slope downwards and lowers the sustain.
    const auto dy = (float) e.getDistanceFromDragStartY() / 100.0f;
    // Counted from the value at the press, so steps do not accumulate: 25 pixels down from 0.6
    // gives 0.85 for a slope and 0.35 for the sustain.
    const auto target = dragStage == 3 ? dragStartValue - dy : dragStartValue + dy;
    p->setNormalisedValue (juce::jlimit (0.0f, 1.0f, target), true, 0.0f);
    repaint();
}

void ADSR_GenGraph::mouseUp (const juce::MouseEvent&)
{
    if (auto* p = paramForStage (dragStage))
        p->endGesture();

    dragStage = 0;
}
