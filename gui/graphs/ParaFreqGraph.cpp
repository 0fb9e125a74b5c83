/*
 * Edits and draws the equaliser's bands on a plane of frequency against decibels. A press finds a
 * band through its handles, and selectBand hands that band's two parameters to XY_Graph, which
 * then takes the drag. needsRepaint watches for changes; drawGraph recomputes the curve, eases the
 * shown range with stepRange and paints bands, curve and spectra into the back image. Handles,
 * pointer conversion and grid share topDb and bottomDb, so they stay aligned while the range
 * moves. The processor is held by raw pointer and must outlive the graph, whose destructor still
 * writes its settings.
 */
#include "gui/graphs/ParaFreqGraph.h"

#include "core/dsp/MelScale.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/ParameterMenuActions.h"
#include "gui/graphs/FrequencyGrid.h"
#include "gui/look/StyleSheet.h"

namespace
{
    const float lengthsMs[] = { 50.0f, 100.0f, 250.0f };

    FFTProcessor* tapOf (TesselEQAP* eq, int which)
    {
        if (eq == nullptr)
            return nullptr;

        return which == 0 ? &eq->inputTap : which == 1 ? &eq->outputTap : &eq->compareTap;
    }
}

//==============================================================================
void ParaFreqGraph::stepRange (float& top, float& bottom, int& holdCount, float candidateTop, float candidateBottom) noexcept
{
    // One edge passing its limit moves both at once, so the opposite edge may jump inwards in the
    // same step. The hold restarts at 30 drawings.
    if (candidateTop > top || candidateBottom < bottom)
    {
        top = candidateTop;
        bottom = candidateBottom;
        holdCount = 30;
        return;
    }

    if (candidateTop == top && candidateBottom == bottom)
    {
        holdCount = 30;
        return;
    }

    // Shrinking starts only after 30 calls in a row that neither widened nor matched the range, so
    // a brief dip leaves the scale still.
    if (holdCount > 0)
    {
        --holdCount;
        return;
    }

    // From 40 towards 28.8 the first step gives 38.88. Steps of a tenth of the gap would creep on
    // for long, so the last 0.01 is snapped; the equality test above and rangeSettled in drawGraph
    // depend on it.
    auto approach = [] (float& edge, float target)
    {
        edge = 0.9f * edge + 0.1f * target;

        if (std::abs (edge - target) < 0.01f)
            edge = target;
    };

    approach (top, candidateTop);
    approach (bottom, candidateBottom);
}

//==============================================================================
ParaFreqGraph::ParaFreqGraph (TesselEQAP* p)
    : XY_Graph (p, -1, -1),
      options (tapOf (p, 1)),
      inputView (tapOf (p, 0)),
      outputView (tapOf (p, 1)),
      diffView (tapOf (p, 2)),
      eq (p)
{
    showHandles = false;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    diffView.setDiffMode (true);

    fftButton.setTooltip ("info");
    fftButton.setClickingTogglesState (true);
    fftButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::paleColourId));
    fftButton.onClick = [this]
    {
        options.setBounds (fftButton.getRight() + 4, fftButton.getY(), 166, 200);
        options.setVisible (fftButton.getToggleState());
        options.toFront (false);
    };
    addAndMakeVisible (fftButton);
    addChildComponent (options);

    if (eq != nullptr)
    {
        // Stored values are clamped because length indexes lengthsMs, which has three entries;
        // without a setting it is 1, so 100 ms.
        const auto& settings = eq->settingsTree;
        options.type = juce::jlimit (0, 2, (int) settings.getProperty ("fft_display", 1));
        options.colour = juce::jlimit (0, 2, (int) settings.getProperty ("fft_color", 2));
        options.length = juce::jlimit (0, 2, (int) settings.getProperty ("fft_length", 1));

        for (int i = 0; i < 3; ++i)
            tapOf (eq, i)->setFFTSizeMs (lengthsMs[options.length], 1);

        // Band 0 matches the initial grabbedBand. selectBand (0) would return at once here, so the
        // parameters are linked directly.
        setParameters (bandParam (0, 0), bandParam (0, 1));
    }

    options.refreshButtons();
    options.onChange = [this] (int type, int colour) { applySpectrumOptions (type, colour); };
    applySpectrumOptions (options.type, options.colour);
}

ParaFreqGraph::~ParaFreqGraph()
{
    if (eq != nullptr)
    {
        eq->settingsTree.setProperty ("fft_display", options.type, nullptr);
        eq->settingsTree.setProperty ("fft_color", options.colour, nullptr);
        eq->settingsTree.setProperty ("fft_length", options.length, nullptr);
    }
}

//==============================================================================
MidiParam* ParaFreqGraph::bandParam (int band, int knob) const
{
    if (eq == nullptr || band < 0 || band >= TesselEQAP::numBands)
        return nullptr;

    const auto index = TesselEQAP::parameterIndex (band, knob);
    return index < eq->params.size() ? eq->params[index] : nullptr;
}

bool ParaFreqGraph::isBandInUse (int band) const
{
    return eq != nullptr && band >= 0 && band < TesselEQAP::numBands
        && eq->bands[(size_t) band].filter->bandSet.load();
}

juce::Colour ParaFreqGraph::bandColour (int band) const
{
    // Has no checks of its own: the caller must have a processor and a valid band.
    return juce::Colour (eq->bands[(size_t) band].filter->colour);
}

void ParaFreqGraph::selectBand (int band)
{
    // Selecting the grabbed band again notifies nobody. mouseDown therefore clears grabbedBand
    // first, so that a press on the same band still reports it.
    if (band == grabbedBand)
        return;

    grabbedBand = band;

    if (eq != nullptr)
        eq->setSelectedBand (band);

    if (onBandSelected)
        onBandSelected();

    if (band != -1)
        setParameters (bandParam (band, 0), bandParam (band, 1));

    redrawRequested = true;
    sendChangeMessage();
}

//==============================================================================
float ParaFreqGraph::yToNorm (float y) const
{
    // The second knob spans -24 to +24 dB whatever range is shown. With 24 and -24 shown and a
    // height of 200, y = 50 is 12 dB and gives 0.75. Levels shown beyond the knob's span are
    // clamped.
    auto range = topDb - bottomDb;

    if (range < 1.0f)
        range = 48.0f;

    const auto db = bottomDb + (1.0f - y / (float) juce::jmax (1, getHeight())) * range;
    return juce::jlimit (0.0f, 1.0f, (db + 24.0f) / 48.0f);
}

float ParaFreqGraph::normToY (float v) const
{
    return secondParamToY (v);
}

float ParaFreqGraph::secondParamToY (float n) const
{
    // Inverse of yToNorm with the same fallback range, but without a clamp: 0.75 goes back to y =
    // 50. Both must change together, or a dragged handle leaves the pointer.
    auto range = topDb - bottomDb;

    if (range < 1.0f)
        range = 48.0f;

    return (1.0f - (48.0f * n - 24.0f - bottomDb) / range) * (float) getHeight();
}

juce::Point<float> ParaFreqGraph::getBaseHandle (int band) const
{
    auto* f = bandParam (band, 0);
    auto* r = bandParam (band, 1);

    if (f == nullptr || r == nullptr)
        return {};

    return { normToX (f->getNormalisedValue()), secondParamToY (r->getNormalisedValue()) };
}

juce::Point<float> ParaFreqGraph::getLiveHandle (int band) const
{
    auto* f = bandParam (band, 0);
    auto* r = bandParam (band, 1);

    if (f == nullptr || r == nullptr)
        return {};

    return { normToX (juce::jlimit (0.0f, 1.0f, f->getNormalisedValue() + f->getModulatedValue())),
             secondParamToY (juce::jlimit (0.0f, 1.0f, r->getNormalisedValue() + r->getModulatedValue())) };
}

int ParaFreqGraph::findBandAt (juce::Point<float> p) const
{
    // Where handles overlap, the lowest band number wins, not the nearest handle.
    for (int b = 0; b < TesselEQAP::numBands; ++b)
        if (isBandInUse (b) && (p.getDistanceFrom (getLiveHandle (b)) <= hitDistance
                                 || p.getDistanceFrom (getBaseHandle (b)) <= hitDistance))
            return b;

    return -1;
}

//==============================================================================
void ParaFreqGraph::mouseDown (const juce::MouseEvent& e)
{
    // A press closes the options panel; the button is reset without a notification, so the panel
    // is hidden explicitly. A press that misses leaves grabbedBand at -1, and mouseDrag then does
    // nothing.
    options.setVisible (false);
    fftButton.setToggleState (false, juce::dontSendNotification);
    grabbing = false;
    grabbedBand = -1;

    const auto hit = findBandAt (e.position);

    if (hit == -1)
        return;

    selectBand (hit);

    if (e.mods.isPopupMenu())
    {
        // A right-click selects the band and opens its menus; it never moves the band.
        buildBandMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
        sendChangeMessage();
        return;
    }

    // Set after the menu branch, so a drag that follows a right-click is ignored. selectBand has
    // to run before the base's mouseDown, which would otherwise work on the previous band's
    // parameters.
    grabbing = true;
    XY_Graph::mouseDown (e);
    redrawRequested = true;
    sendChangeMessage();
}

void ParaFreqGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (grabbedBand == -1 || ! grabbing)
        return;

    XY_Graph::mouseDrag (e);
    redrawRequested = true;
    sendChangeMessage();
}

void ParaFreqGraph::mouseUp (const juce::MouseEvent& e)
{
    grabbing = false;
    XY_Graph::mouseUp (e);
}

void ParaFreqGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (auto* parent = getParentComponent())
        parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
}

void ParaFreqGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (eq == nullptr)
        return;

    const auto nx = xToNorm (e.position.x), ny = yToNorm (e.position.y);

    // A band already standing within 0.05 of the knob's travel across and 10 px up or down is
    // selected, instead of a second one being added on top.
    for (int b = 0; b < TesselEQAP::numBands; ++b)
    {
        auto* f = bandParam (b, 0);
        auto* r = bandParam (b, 1);

        if (isBandInUse (b) && f != nullptr && r != nullptr
             && std::abs (f->getValue() - nx) < 0.05f
             && std::abs (secondParamToY (r->getNormalisedValue()) - e.position.y) <= 10.0f)
        {
            selectBand (b);
            sendChangeMessage();
            return;
        }
    }

    for (int b = 0; b < TesselEQAP::numBands; ++b)
    {
        if (isBandInUse (b))
            continue;

        // The flags go first, then the values, then the selection, so selectBand finds a band that
        // is in use and already in place.
        auto& filter = *eq->bands[(size_t) b].filter;
        filter.bandSet = true;
        filter.bandEnabled = true;
        filter.responseChanged = true;

        for (auto [param, value] : { std::pair { bandParam (b, 0), nx }, std::pair { bandParam (b, 1), ny } })
        {
            if (param != nullptr)
            {
                param->beginGesture();
                param->setNormalisedValue (value, true, 0.0f);
                param->endGesture();
            }
        }

        selectBand (b);
        redrawRequested = true;
        sendChangeMessage();
        return;
    }

    // No band is free: nothing is added and no band stays grabbed.
    grabbedBand = -1;
}

juce::PopupMenu ParaFreqGraph::buildBandMenu()
{
    juce::PopupMenu top;
    auto* x = getXParam();
    auto* y = getYParam();
    // The menu outlives this call, and the graph may be deleted while it is open; the action then
    // receives a null component. The parameter is captured as a plain pointer and must still exist
    // when an item is picked.
    juce::Component::SafePointer<ParaFreqGraph> safe (this);
    int submenuId = 1;

    for (auto* p : { x, y })
    {
        if (p == nullptr)
            continue;

        TW_Slider builder (nullptr);
        const auto menu = builder.showParameterMenu (p, false);

        // Every item, in submenus too, keeps its own id and reaches its own parameter.
        const auto routed = routeMenuItems (menu, [safe, p] (int id)
        {
            performParameterMenuAction (id, p, safe.getComponent());
        });

        top.addSubMenu (p->getName (10), routed, true, nullptr, false, submenuId++);
    }

    return top;
}

//==============================================================================
bool ParaFreqGraph::needsRepaint()
{
    // redrawRequested survives a false here, so a change made while disabled is drawn once the
    // graph is enabled again.
    if (! isEnabled() || eq == nullptr)
        return false;

    const std::array<int, 3> now { inputView.getPublishCount(), outputView.getPublishCount(), diffView.getPublishCount() };
    auto changed = redrawRequested || ! rangeSettled || now != seenSpectra || eq->isResponseOutOfDate();

    // A gap between the two handles means modulation is at work, which none of the flags above
    // reports, so the graph is redrawn for as long as it lasts.
    for (int b = 0; b < TesselEQAP::numBands && ! changed; ++b)
        if (isBandInUse (b))
            changed = getBaseHandle (b) != getLiveHandle (b);

    return changed || XY_Graph::needsRepaint();
}

void ParaFreqGraph::drawGraph()
{
    if (! isReadyToPaint() || eq == nullptr)
        return;

    auto& image = getBackImage();
    image.clear (image.getBounds(), findColour (StyleSheet::trackBackgroundColourId));

    // The curve has to be computed before any path is fetched; -1 gives the combined response, and
    // drawBands later asks for the single bands. The points have y in dB, not pixels.
    eq->computeResponseCurve (image.getWidth());
    curvePath = eq->getResponsePath (-1);

    // The dB range the curve and the bands need.
    auto candidateTop = 24.0f, candidateBottom = -24.0f;

    if (! curvePath.isEmpty())
        candidateTop = juce::jmax (candidateTop, curvePath.getBounds().getBottom());   // y is the level in dB

    for (int b = 0; b < TesselEQAP::numBands; ++b)
    {
        if (! isBandInUse (b))
            continue;

        if (auto* r = bandParam (b, 1))
        {
            const auto g = (r->getValue() * 48.0f - 24.0f) * 1.1f;
            candidateTop = juce::jmax (candidateTop, g);
            candidateBottom = juce::jmin (candidateBottom, g);
        }
    }

    // Headroom of a tenth of the span goes on top: 24 and -24, when nothing reaches further,
    // become 28.8 and -24.
    candidateTop += (candidateTop - candidateBottom) * 0.1f;
    // The range moves before anything is placed, since the handles and toGraph below read it.
    // rangeSettled stays false during the hold and the easing, so needsRepaint keeps asking for
    // drawings until the target is reached.
    stepRange (topDb, bottomDb, holdCount, candidateTop, candidateBottom);
    rangeSettled = topDb == candidateTop && bottomDb == candidateBottom;
    diffView.setDbRange (bottomDb, topDb);

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) image.getWidth() / (float) juce::jmax (1, getWidth()),
                                                  (float) image.getHeight() / (float) juce::jmax (1, getHeight())));

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto bounds = curvePath.getBounds();
    juce::AffineTransform toGraph;

    // An empty curve has no width to divide by, so the transform then stays the identity.
    if (bounds.getWidth() > 0.0f && topDb > bottomDb)
    {
        // Flips the level axis: with a height of 264 and 28.8 to -24 shown, sy is 5, so 28.8 dB
        // lands at 0, 0 dB at 144 and -24 dB at 264.
        const auto sx = w / bounds.getWidth(), sy = h / (topDb - bottomDb);
        toGraph = juce::AffineTransform (sx, 0.0f, -bounds.getX() * sx, 0.0f, -sy, topDb * sy);
    }

    drawBands (g, toGraph, juce::Point<float> (0.0f, 0.0f).transformedBy (toGraph).y);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.66f));
    g.strokePath (curvePath, juce::PathStrokeType (1.3f), toGraph);

    // The spectra, at the image's own size.
    juce::Graphics sg (image);

    if (options.type == 0)
        outputView.draw (sg);
    else if (options.type == 1)
    {
        inputView.draw (sg);
        outputView.draw (sg);
    }
    else
        diffView.draw (sg);

    seenSpectra = { inputView.getPublishCount(), outputView.getPublishCount(), diffView.getPublishCount() };
    redrawRequested = false;
}

void ParaFreqGraph::drawBands (juce::Graphics& g, const juce::AffineTransform& toGraph, float zeroDbY)
{
    for (int b = 0; b < TesselEQAP::numBands; ++b)
    {
        if (! isBandInUse (b))
            continue;

        auto& filter = *eq->bands[(size_t) b].filter;
        const auto enabled = filter.bandEnabled.load();
        auto k = bandColour (b);

        if (! enabled)
            k = k.withSaturation (0.0f).withAlpha (0.66f);

        const auto base = getBaseHandle (b), live = getLiveHandle (b);

        g.setColour (k.withMultipliedAlpha (0.5f));
        g.fillEllipse (base.x - 4.0f, base.y - 4.0f, 8.0f, 8.0f);
        g.setColour (k);
        g.drawEllipse (base.x - 4.0f, base.y - 4.0f, 8.0f, 8.0f, 1.2f);

        const auto k2 = k.withRotatedHue (0.07f).withMultipliedAlpha (0.5f);
        g.setColour (k2.withMultipliedAlpha (0.66f));
        g.fillEllipse (live.x - 6.0f, live.y - 6.0f, 12.0f, 12.0f);
        g.drawEllipse (live.x - 6.0f, live.y - 6.0f, 12.0f, 12.0f, 1.6f);

        const auto distance = base.getDistanceFrom (live);

        // The connecting line starts 6 px from the base and ends 14 px short of the live handle,
        // so it needs more than 20 px; at a distance of 30 it is 10 px long. The test also keeps a
        // zero distance out of the division.
        if (distance > 20.0f)
        {
            const auto dir = (live - base) / distance;
            g.drawLine ({ base + dir * 6.0f, live - dir * 14.0f }, 1.0f);
        }

        if (! enabled)
            continue;

        auto c3 = k2;

        if (b != grabbedBand)
            c3 = k2.withMultipliedAlpha (0.3f).withMultipliedBrightness (0.6f).withMultipliedSaturation (0.8f);

        auto path = eq->getResponsePath (b);
        path.applyTransform (toGraph);

        if (b == grabbedBand)
        {
            g.setColour (c3.withAlpha (0.5f));
            g.strokePath (path, juce::PathStrokeType (1.0f));

            // The highlight's centre is a fraction of the graph's width. Its width narrows as the
            // slope grows: 0.32 at slope 0, 0.28875 at 12.
            const auto centre = base.x / juce::jmax (1.0f, (float) getWidth());
            const auto slope = filter.getSlopeTarget();
            const auto width = (1.0f - slope / 12.0f * 0.125f) * 0.25f + 0.07f;

            // Only when something changed: the views stage the band for their next pass.
            if (c3 != lastHighlight || centre != lastHighlightCentre || width != lastHighlightWidth)
            {
                for (auto* view : { &inputView, &outputView, &diffView })
                    view->setHighlight (c3, centre, width);

                lastHighlight = c3;
                lastHighlightCentre = centre;
                lastHighlightWidth = width;
            }
        }

        const auto h = (float) getHeight();
        // The radial fill is centred on the top edge for a cut and above it for a boost: with 0 dB
        // at y = 144 and a band at y = 84, the centre lies at -60. Its radius reaches down to the
        // bottom edge.
        juce::ColourGradient fill (c3.withAlpha (0.4f), base.x, juce::jmin (base.y - zeroDbY, 0.0f),
                                   c3.withAlpha (0.0f), base.x, h, true);
        fill.addColour (0.33, c3.withAlpha (0.3f));
        fill.addColour (0.66, c3.withAlpha (0.075f));
        g.setGradientFill (fill);
        g.fillPath (path);
    }
}

void ParaFreqGraph::drawOverlay (juce::Graphics& g)
{
    const auto text = findColour (StyleSheet::textColourId);
    const auto w = (float) getWidth(), h = (float) getHeight();
    drawFrequencyGrid (g, w, h, [this] (float v) { return normToX (v); }, bottomDb, topDb, text);
}

//==============================================================================
void ParaFreqGraph::resized()
{
    // The base runs first because the views take the back image's size, not the component's;
    // drawGraph draws them without scaling.
    XY_Graph::resized();

    const auto& image = getBackImage();

    for (auto* view : { &inputView, &outputView, &diffView })
        view->setDisplaySize (image.getWidth(), image.getHeight());

    fftButton.setBounds (20, 0, 20, 20);
    fftButton.setVisible (getHeight() > 100);
    redrawRequested = true;
}

void ParaFreqGraph::applySpectrumOptions (int type, int colour)
{
    options.type = type;
    options.colour = colour;

    for (auto* view : { &inputView, &outputView, &diffView })
        view->options.colour = colour;

    if (type == 0)
        outputView.setFade (0.9f);
    else if (type == 1)
    {
        inputView.setFade (0.0f);
        outputView.setFade (0.5f);
    }
    else
        diffView.setFade (0.85f);

    if (colour == 0)
    {
        const auto base = StyleSheet::fixedColour (*this, StyleSheet::spectrumBaseColourId).withSaturation (0.7f).withBrightness (0.45f);
        juce::ColourGradient g (base.withAlpha (0.0f), 0.0f, 0.0f, base.withRotatedHue (0.95f), 10.0f, 0.0f, false);

        for (auto stop : { 0.2f, 0.4f, 0.6f, 0.8f })
            g.addColour (stop, base.withRotatedHue (stop));

        outputView.setGradient (g);
        diffView.setGradient (g);
    }
    else if (colour == 1)
    {
        const auto stroke = findColour (StyleSheet::strokeColourId);
        const auto base = stroke.withMultipliedSaturation (0.66f).withBrightness (0.6f);
        // Both gradients are transparent at the ends and solid from 0.05 to 0.95. The output gets
        // the brighter one, which tells it from the input when type 1 shows both.
        juce::ColourGradient dim (base.withAlpha (0.0f), 0.0f, 0.0f, base.withAlpha (0.0f), 0.0f, 10.0f, false);
        dim.addColour (0.05, base.withMultipliedBrightness (0.5f));
        dim.addColour (0.95, base.withMultipliedBrightness (0.5f));
        auto bright = juce::ColourGradient (base.withAlpha (0.0f), 0.0f, 0.0f, base.withAlpha (0.0f), 0.0f, 10.0f, false);
        bright.addColour (0.05, base);
        bright.addColour (0.95, base);
        inputView.setGradient (dim);
        diffView.setGradient (dim);
        outputView.setGradient (bright);
    }
    else if (grabbedBand != -1 && eq != nullptr)
    {
        juce::ColourGradient g (bandColour (grabbedBand), 0.0f, 0.0f, findColour (StyleSheet::secondaryFillColourId), 0.0f, 100.0f, false);

        for (auto* view : { &inputView, &outputView, &diffView })
            view->setGradient (g);

        // No handle inside the graph has a negative centre, so the next drawBands sees a change
        // and sends the grabbed band's highlight again, after the new gradient.
        lastHighlightCentre = -1.0f;
    }

    redrawRequested = true;
}
