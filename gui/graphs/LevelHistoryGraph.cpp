/*
 * Keeps input, output and gain in three rings of dB values, one slot per pixel column, and draws
 * them into an image that scrolls left. paint() first calls updateHistory(), which passes to
 * scrollHistory(); that reads the feed into the rings, advances writePos and has drawColumns()
 * fill the right edge. A pending full redraw gets through even while the graph is frozen, but then
 * reads nothing new. The ring length has to match the component's width for columns and slots to
 * correspond, so resized() sets both up together.
 */
#include "gui/graphs/LevelHistoryGraph.h"

#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"
#include "gui/look/UnbackedNativeImage.h"

#include <cmath>

namespace
{
    constexpr int zoomIconSlot = 79;
    constexpr int scratchCapacity = 4096;   // the display feed's ring capacity

    const juce::Identifier infoEnabledKey { "infoEnabled" };
    const juce::Identifier separatorKey { "graph_separator_prop" };

    juce::Colour bright (juce::Colour c, float factor)   { return c.withMultipliedBrightness (factor); }

    // Works on a copy, so the caller can still stroke the open line after filling the area beneath
    // it.
    juce::Path closedDown (const juce::Path& line, float left, float right, float bottom)
    {
        auto area = line;
        area.lineTo (right, bottom);
        area.lineTo (left, bottom);
        area.closeSubPath();
        return area;
    }
}

//==============================================================================
LevelHistoryGraph::LevelHistoryGraph (Setup s)
    : setup (std::move (s)),
      feed (DisplayFeed::forQueues (setup.queues))
{
    historyImage = makeUnbackedNativeImage (juce::Image::ARGB, 400, 400, true);
    // As large as the limit scrollHistory() passes to the feed, so a read never needs more room or
    // a new allocation.
    scratchIn.assign (scratchCapacity, 0.0f);
    scratchOut.assign (scratchCapacity, 0.0f);
    scratchGain.assign (scratchCapacity, 0.0f);

    addAndMakeVisible (zoomButton);
    addAndMakeVisible (infoButton);
    infoButton.setTooltip ("info");
    infoButton.setClickingTogglesState (true);
    infoButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::infoColourId));
    infoButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::infoColourId));
    infoButton.setColour (juce::TextButton::textColourOffId, StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
    infoButton.setColour (juce::TextButton::textColourOnId, StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
    // The info overlay starts switched on when the settings hold no value yet.
    infoButton.setToggleState ((bool) setup.settings.getProperty (infoEnabledKey, true), juce::dontSendNotification);
    infoButton.onClick = [this] { repaint(); };

    // The limits apply to the stored value as well, so an out-of-range setting cannot place the
    // separator outside 0.1 .. 0.7.
    separator = juce::jlimit (minSeparator, maxSeparator,
                              (float) (double) setup.settings.getProperty (separatorKey, setup.defaultSeparator));
    resetHistories();

    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

LevelHistoryGraph::~LevelHistoryGraph()
{
    // Both values are written back for the constructor to find next time; an invalid tree cannot
    // hold properties.
    if (setup.settings.isValid())
    {
        setup.settings.setProperty (infoEnabledKey, infoButton.getToggleState(), nullptr);
        setup.settings.setProperty (separatorKey, (double) separator, nullptr);
    }
}

// Fills the rings with silence: levels at the floor, gain at 0 dB. All three get exactly length
// slots, which every index taken modulo length relies on, so a change of length has to be followed
// by this call.
void LevelHistoryGraph::resetHistories()
{
    inputDb.assign ((size_t) length, floorDb);
    outputDb.assign ((size_t) length, floorDb);
    gainDb.assign ((size_t) length, 0.0f);
    writePos = 0;
}

//==============================================================================
void LevelHistoryGraph::setSeparator (float proportion)
{
    const auto s = juce::jlimit (minSeparator, maxSeparator, proportion);

    // A drag held beyond the limits keeps giving the same clamped value; returning here spares a
    // full redraw and a new parent layout each time.
    if (s == separator)
        return;

    separator = s;
    requestFullRedraw();
    repaint();

    // The parent lays out again, so whatever it places by the separator can follow.
    if (auto* parent = getParentComponent())
        parent->resized();
}

// The 2/3 power gives loud levels more room. With a span of 200 px, -7.5 dB is 0.125 of the floor,
// which becomes 0.25 and lies 50 px below the top; a linear scale would put it at 25 px. Levels
// above 0 dB stay at the top, those below -60 dB at the bottom.
float LevelHistoryGraph::levelToY (float db) const noexcept
{
    const auto top = getLevelTop();
    const auto span = getLevelBottom() - top;

    // With no height left, everything collapses onto the top edge.
    if (span <= 0.0f)
        return top;

    return top + span * std::pow (juce::jlimit (0.0f, 1.0f, db / floorDb), 2.0f / 3.0f);
}

// The inverse of levelToY(), with y cut to a whole pixel: 50 px into a span of 200 gives 0.25,
// then 0.125 and so -7.5 dB.
float LevelHistoryGraph::yToLevel (float y) const noexcept
{
    const auto top = getLevelTop();
    const auto bottom = getLevelBottom();

    // Also keeps the limits in the right order for the jlimit below.
    if (bottom - top <= 0.0f)
        return 0.0f;

    // The outer limit is needed because cutting a fractional top can fall above it: top = 100.5
    // becomes 100, which would make t negative and the power undefined.
    const auto t = juce::jlimit (0.0f, 1.0f, (std::trunc (juce::jlimit (top, bottom, y)) - top) / (bottom - top));
    return floorDb * std::pow (t, 1.5f);
}

// writePos is the slot after the newest value, so the right column maps to writePos - 1 and, when
// length equals the width, column 0 to the oldest value. With both at 400 and writePos = 10, x =
// 399 gives slot 9 and x = 0 gives slot 10. The second modulo keeps the result from going negative
// for an x far to the left.
int LevelHistoryGraph::indexForColumn (int x) const noexcept
{
    return ((writePos + length + x - getWidth()) % length + length) % length;
}

bool LevelHistoryGraph::isTransportPlaying (const MySharedData& shared)
{
    const auto position = shared.playHead.getPosition();
    return position.hasValue() && position->getIsPlaying();
}

// Under this default rule a host without a play position freezes the graph just as a stopped one
// does.
bool LevelHistoryGraph::isFrozen() const
{
    return isHovered() || ! isTransportPlaying (*sharedData);
}

bool LevelHistoryGraph::showsOverlay() const
{
    return infoButton.getToggleState() || isHovered();
}

bool LevelHistoryGraph::showsReadout() const
{
    return isHovered() || ! isTransportPlaying (*sharedData);
}

//==============================================================================
bool LevelHistoryGraph::hasNewFrame()
{
    // Comes before the freeze test, so a resize or separator drag shows even when the transport is
    // stopped.
    if (needsFullRedraw)
        return true;

    if (isFrozen() || feed == nullptr)
        return false;

    // Strictly more than the minimum: with the default of 4, the fifth waiting value triggers a
    // frame.
    return feed->getNumUnseen (cursor) > setup.minimumWaiting;
}

// When the component is not ready to paint, nothing is read and a pending full redraw stays
// pending.
int LevelHistoryGraph::updateHistory()
{
    return isReadyToPaint() ? scrollHistory() : 0;
}

int LevelHistoryGraph::scrollHistory()
{
    if (feed == nullptr)
        return 0;

    const auto frozen = isFrozen();

    // A frozen graph goes on only for a full redraw; count then stays 0 and the rings are redrawn
    // as they are.
    if (frozen && ! needsFullRedraw)
        return 0;

    const auto waiting = feed->getNumUnseen (cursor);

    if (waiting <= setup.minimumWaiting && ! needsFullRedraw)
        return 0;

    auto count = 0;

    if (! frozen)
    {
        count = feed->read (cursor, { scratchIn.data(), scratchOut.data(), scratchGain.data() }, scratchCapacity);

        // Only the newest `length` values can be seen.
        for (int i = juce::jmax (0, count - length); i < count; ++i)
        {
            // Each value goes where it would land had all been written. With length 400 and count
            // 1000, i runs from 600 to 999 and fills every slot once.
            const auto j = (size_t) ((writePos + i) % length);
            inputDb[j] = scratchIn[(size_t) i];
            outputDb[j] = scratchOut[(size_t) i];
            gainDb[j] = scratchGain[(size_t) i];
        }

        // Moves by the whole count, skipped values included, and only after the loop, which needs
        // the old position. drawColumns() then counts back from the new one.
        writePos = (writePos + count) % length;
    }

    auto columns = count;

    if (needsFullRedraw)
    {
        // Replaces the count: after a change of geometry or colours the old columns no longer fit
        // the new ones.
        columns = historyImage.getWidth();
        needsFullRedraw = false;
    }

    // Neither the image nor the ring holds more columns than this; values beyond that were
    // overwritten or would lie left of the image.
    columns = juce::jmin (columns, historyImage.getWidth(), length);

    if (columns > 0)
        drawColumns (columns, count);

    return columns;
}

// Draws the newest e values into the e columns at the right edge, after moving the rest of the
// picture left. The last y of each curve is kept between calls, so the next batch joins on without
// a gap. Expects writePos to be advanced already.
void LevelHistoryGraph::drawColumns (int e, int)
{
    const auto w = historyImage.getWidth();
    const auto h = (float) historyImage.getHeight();

    // Keeps the w - e newest old columns; when all columns are new there is nothing to keep.
    if (e < w)
        historyImage.moveImageSection (0, 0, e, 0, w - e, historyImage.getHeight());

    // The move leaves old pixels in the strip at the right, and the translucent fills below would
    // blend with them.
    historyImage.clear ({ w - e, 0, e, historyImage.getHeight() });

    if (e >= w)
    {
        // A full redraw starts from the first drawn column's own values.
        const auto first = (size_t) indexForColumn (0);
        // The y values kept from the last call may belong to a different height or separator
        // position.
        lastInputY = levelToY (inputDb[first]);
        lastOutputY = levelToY (outputDb[first]);
        lastGainY = gainToY (gainDb[first]);
    }

    // The column just left of the new ones, where the previous call ended its lines.
    const auto startX = (float) (w - e - 1);
    juce::Path input, output, gain;
    input.startNewSubPath (startX, lastInputY);
    output.startNewSubPath (startX, lastOutputY);
    gain.startNewSubPath (startX, lastGainY);

    for (int k = 0; k < e; ++k)
    {
        // Counts back from writePos. With length 400, e = 3 and writePos = 1, the slots are 398,
        // 399 and 0, oldest first, so k = e - 1 is the newest value in the last column.
        const auto index = (size_t) ((writePos + k + length - e) % length);
        const auto x = (float) (w - e + k);
        lastInputY = levelToY (inputDb[index]);
        lastOutputY = levelToY (outputDb[index]);
        lastGainY = gainToY (gainDb[index]);
        input.lineTo (x, lastInputY);
        output.lineTo (x, lastOutputY);
        gain.lineTo (x, lastGainY);
    }

    const auto right = (float) (w - 1);
    // The colours turn around s: for s = 0.5 the stops lie at 0, 0.47, 0.5, 0.53 and 1. The black
    // entries only reserve the positions.
    const auto s = juce::jlimit (0.01f, 0.99f, colourBandPosition());
    juce::ColourGradient bands (juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, h, false);
    bands.addColour (juce::jmax (0.0, (double) s - 0.03), juce::Colours::transparentBlack);
    bands.addColour ((double) s, juce::Colours::transparentBlack);
    bands.addColour (juce::jmin (1.0, (double) s + 0.03), juce::Colours::transparentBlack);

    // Exchanges the colours by index, top to bottom, so the fills and strokes below share one set
    // of positions. A gradient has to be set on g again after each change, as the calls below do.
    auto setStops = [&bands] (std::initializer_list<juce::Colour> colours)
    {
        auto i = 0;
        for (auto c : colours)
            bands.setColour (i++, c);
    };

    const auto track = findColour (StyleSheet::trackBackgroundColourId);
    const auto fill = findColour (StyleSheet::secondaryFillColourId);
    juce::Graphics g (historyImage);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Drawn as a full redraw would: the new segments start in the seam column (the last frame's
    // areas ended on its left edge and left it unfilled) and their strokes reach half their width
    // into the column before it. The columns further left stay as they are.
    const auto from = juce::jmax (0, w - e - 2);
    g.reduceClipRegion (from, 0, w - from, historyImage.getHeight());

    // Without a level area levelToY() gives the same y for every value, so just the gain line is
    // drawn.
    if (hasLevelArea())
    {
        const auto a = fill.withRotatedHue (-0.07f).withMultipliedSaturation (0.8f);
        setStops ({ bright (a, 0.4f), bright (a, 0.3f), bright (a, 0.1f), bright (a, 0.0f), track.withAlpha (0.0f) });
        g.setGradientFill (bands);
        // Input goes first, so the output area and its line lie over it.
        g.fillPath (closedDown (input, startX, right, h));

        setStops ({ bright (a, 0.5f), bright (a, 0.9f), bright (a, 1.2f), a, bright (a, 0.0f) });
        g.setGradientFill (bands);
        g.strokePath (input, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        const auto b = findColour (StyleSheet::strokeColourId).withRotatedHue (0.02f).withAlpha (1.0f);

        // A raised output gets a paler, translucent fill that lets the input area beneath show
        // through; otherwise the fill is opaque in its upper stops.
        if (outputIsRaised())
            setStops ({ b.interpolatedWith (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId), 0.75f).withAlpha (0.6f), bright (b, 1.1f).withAlpha (0.5f),
                        bright (b, 0.9f).withAlpha (0.3f), fill.withAlpha (0.4f), track.withAlpha (0.0f) });
        else
            setStops ({ b.withRotatedHue (-0.02f), bright (b.withRotatedHue (-0.02f), 1.2f), b,
                        bright (b.withRotatedHue (0.07f), 0.33f).withAlpha (0.5f), track.withAlpha (0.5f) });

        g.setGradientFill (bands);
        g.fillPath (closedDown (output, startX, right, h));

        setStops ({ b.withBrightness (0.8f).withRotatedHue (0.07f), b.withBrightness (0.8f).withRotatedHue (0.03f),
                    b.withBrightness (1.0f), b.withBrightness (0.5f).withRotatedHue (-0.1f), track.withAlpha (0.0f) });
        g.setGradientFill (bands);
        g.strokePath (output, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    const auto accent = findColour (StyleSheet::accentColourId);
    // The gradient runs from the top of the image down to the separator, the strip the gain line
    // uses. The lower limit of 1 px keeps its two ends apart when the separator is at 0.
    g.setGradientFill (juce::ColourGradient (accent, 0.0f, 0.0f,
                                             accent.withRotatedHue (0.1f).withMultipliedLightness (1.5f), 0.0f,
                                             juce::jmax (1.0f, getSeparatorY()), false));
    g.strokePath (gain, juce::PathStrokeType (0.7f));
}

//==============================================================================
void LevelHistoryGraph::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    // Has to run before the image is drawn below, so that new columns appear in this same paint.
    updateHistory();

    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));
    paintBackground (g);
    // Images are drawn with the current opacity, which paintBackground() may have left below 1.
    g.setOpacity (1.0f);
    g.drawImageAt (historyImage, 0, 0);

    if (showsOverlay())
        paintOverlay (g);

    paintSpotlight (g, *this);
}

// The painting order matters: readout and extras first, then the strip at the left that covers
// them, then the separator and the scales on top of that strip.
void LevelHistoryGraph::paintOverlay (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto mouse = getMouseXYRelative();

    // Tests the mouse against the width, so indexForColumn() is asked only about columns that are
    // on screen.
    if (showsReadout() && mouse.x >= 1 && mouse.x < getWidth())
    {
        const auto index = (size_t) indexForColumn (mouse.x);
        g.setFont (12.0f);

        struct Item { const char* name; float value; float y; juce::Colour colour; };
        const auto text = findColour (StyleSheet::textColourId);
        const auto accent = findColour (StyleSheet::accentColourId);

        // Each entry pairs a value with the y its curve has in that column, so the dot sits on the
        // curve and the box beside it.
        for (const auto& item : { Item { "IN ", inputDb[index], levelToY (inputDb[index]), text },
                                  Item { "OUT ", outputDb[index], levelToY (outputDb[index]), text },
                                  Item { "GR ", gainDb[index], gainToY (gainDb[index]), accent } })
        {
            const juce::Rectangle<float> box ((float) mouse.x + 3.0f, item.y, 80.0f, 20.0f);
            g.setColour (findColour (StyleSheet::backgroundColourId).withAlpha (0.6f));
            g.fillRoundedRectangle (box, 6.0f);
            const auto c = bright (item.colour, 1.2f);
            g.setColour (c);
            g.fillEllipse ((float) mouse.x - 2.0f, item.y - 2.0f, 4.0f, 4.0f);
            g.drawText (juce::String (item.name) + juce::String (item.value, 1) + " dB", box, juce::Justification::centred);
        }
    }

    paintOverlayExtras (g);

    g.setColour (findColour (StyleSheet::backgroundColourId).withAlpha (0.8f));
    // A darker backing, at most 22 px wide, that keeps the scale labels readable over the curves.
    g.fillRect (0.0f, 0.0f, juce::jmin (22.0f, w), (float) getHeight());
    g.setFont (10.0f);

    const auto sy = getSeparatorY();
    g.setColour (findColour (StyleSheet::trackBackgroundColourId));
    g.drawLine (0.0f, sy, w, sy, 6.0f);
    g.setColour (StyleSheet::fixedColour (*this, StyleSheet::infoColourId).withAlpha (0.7f));
    g.drawLine (2.0f, sy - 2.0f, 10.0f, sy - 3.0f, 1.0f);
    g.drawLine (2.0f, sy + 2.0f, 10.0f, sy + 3.0f, 1.0f);
    g.drawLine (2.0f, sy, 18.0f, sy, 1.0f);
    g.drawLine (10.0f, sy - 3.0f, 18.0f, sy - 2.0f, 1.0f);
    g.drawLine (10.0f, sy + 3.0f, 18.0f, sy + 2.0f, 1.0f);

    paintLevelGrid (g);
    paintGainGrid (g);
}

// Marks up to 3 are major, then each one that doubles the last major mark. For 0, 1, 3, 6, 9, 12,
// 18, 24, 36, 48, 60 this leaves 9, 18, 36 and 60 as minor. The marks have to come in rising
// order, with lastMajor starting at 0.
bool LevelHistoryGraph::isMajorMark (int mark, int& lastMajor) noexcept
{
    if (mark <= 3 || mark == 2 * lastMajor)
    {
        lastMajor = juce::jmax (lastMajor, mark);
        return true;
    }

    return false;
}

void LevelHistoryGraph::paintLevelGrid (juce::Graphics& g)
{
    if (! hasLevelArea())
        return;

    const auto w = (float) getWidth();
    const auto stroke = findColour (StyleSheet::strokeColourId);
    auto lastMajor = 0;

    for (auto mark : { 0, 1, 3, 6, 9, 12, 18, 24, 36, 48, 60 })
    {
        g.setColour (stroke.withAlpha (isMajorMark (mark, lastMajor) ? 0.2f : 0.1f));
        const auto y = levelToY ((float) -mark);
        g.drawLine (4.0f, y, w - 4.0f, y, 1.0f);
    }

    g.setColour (findColour (StyleSheet::textColourId));
    // Far above any real position, so the first label always passes the spacing test.
    auto lastLabel = -1.0e9f;

    for (auto mark : { 0, 1, 3, 6, 12, 24, 48, 60 })
    {
        const auto y = levelToY ((float) -mark) - 10.0f;

        // Labels need more than 10 px from the last one drawn, and skipped ones do not count. With
        // a span of 100 px, 1 lies about 6.5 px below 0 and is dropped, while 3 at about 13.6 px
        // is drawn.
        if (y > lastLabel + 10.0f)
        {
            g.drawText (juce::String (mark), juce::Rectangle<float> (0.0f, y, 20.0f, 20.0f), juce::Justification::centred);
            lastLabel = y;
        }
    }
}

//==============================================================================
void LevelHistoryGraph::resized()
{
    // Below 30 px in either direction the image, the rings and the buttons stay as they were.
    if (getWidth() < 30 || getHeight() < 30)
        return;

    if (historyImage.getBounds() != getLocalBounds())
        historyImage = historyImage.rescaled (getWidth(), getHeight(), juce::Graphics::lowResamplingQuality);

    // One slot per pixel column. It has to be set before resetHistories(), which sizes the rings
    // by it; the earlier history is dropped, so the graph starts again from silence.
    length = getWidth();
    resetHistories();
    requestFullRedraw();
    zoomButton.setBounds (getWidth() - 25, 3, 22, 22);
    infoButton.setBounds (getWidth() - 50, 4, 22, 22);
    repaint();
}

// The handle can be grabbed only while the info button is on, within 10 px of the line and in the
// left 30 px.
bool LevelHistoryGraph::isNearSeparator (juce::Point<float> p) const
{
    return infoButton.getToggleState() && std::abs (p.y - getSeparatorY()) < 10.0f && p.x < 30.0f;
}

void LevelHistoryGraph::mouseMove (const juce::MouseEvent& e)
{
    hovering = true;
    setMouseCursor (isNearSeparator (e.position) ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);

    // A move event can arrive without a change of position; the readout would be the same, so no
    // repaint is needed.
    if (e.getPosition() != lastMouse && showsOverlay())
        repaint();

    lastMouse = e.getPosition();
}

void LevelHistoryGraph::mouseDown (const juce::MouseEvent& e)
{
    // Decided once at the press, so a drag keeps hold of the separator after the pointer leaves
    // the handle's zone.
    draggingSeparator = isNearSeparator (e.position);
}

void LevelHistoryGraph::mouseDrag (const juce::MouseEvent& e)
{
    // The lower limit avoids a division by zero; setSeparator() clamps positions above or below
    // the graph.
    if (draggingSeparator)
        setSeparator (e.position.y / (float) juce::jmax (1, getHeight()));
    else if (showsOverlay())
        repaint();
}

void LevelHistoryGraph::mouseUp (const juce::MouseEvent&)
{
    draggingSeparator = false;
}

//==============================================================================
LevelHistoryGraph::ZoomButton::ZoomButton (LevelHistoryGraph& o) : owner (o)
{
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
}

// y grows downwards, so dy is subtracted to make an upward drag raise the rate. From 100 at 200
// per pixel, 3 px right and 2 px up give 100 + 200 * 5 = 1100; the result stays within 20 .. 2000.
float LevelHistoryGraph::ZoomButton::rateForDrag (float startRate, float perPixel, float dx, float dy) noexcept
{
    return juce::jlimit (minRate, maxRate, startRate + perPixel * (dx - dy));
}

void LevelHistoryGraph::ZoomButton::mouseDown (const juce::MouseEvent&)
{
    // Drag distances are measured from the press, so every drag event has to start from this rate;
    // adding them to the current rate would count the same pixels repeatedly.
    rateAtDown = owner.setup.rate != nullptr ? owner.setup.rate->load() : 0.0f;
}

void LevelHistoryGraph::ZoomButton::mouseDrag (const juce::MouseEvent& e)
{
    if (owner.setup.rate == nullptr)
        return;

    owner.setup.rate->store (rateForDrag (rateAtDown, owner.setup.zoomPerPixel,
                                          (float) e.getDistanceFromDragStartX(), (float) e.getDistanceFromDragStartY()));
    repaint();
}

void LevelHistoryGraph::ZoomButton::paint (juce::Graphics& g)
{
    const auto rate = owner.setup.rate != nullptr ? owner.setup.rate->load() : 100.0f;
    const auto w = (float) getWidth();
    // The icon's radius grows with the rate, from 0.25 w at 100 to about 0.47 w at 2000, and so
    // stays inside the button. Without a rate to read, 100 is assumed.
    const auto r = w * (0.25f + 0.23f * (rate - 100.0f) / 2000.0f);

    if (auto* sheet = StyleSheet::getDefault())
    {
        auto path = sheet->getIconPath (zoomIconSlot);
        const juce::Rectangle<float> box (w / 2.0f - r, w / 2.0f - r, 2.0f * r, 2.0f * r);
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::infoColourId));
        g.strokePath (path, juce::PathStrokeType (1.5f), path.getTransformToScaleToFit (box, true));
    }
}
