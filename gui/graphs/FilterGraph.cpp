/*
 * Draws a filter's response curve and live spectrum into the base graph's back image and keeps two
 * selectors in step with the processor. A user's choice is written to the processor; a change
 * message brings its circuit and mode back to the selectors, or waits in refreshPending until the
 * graph can paint. needsRepaint decides whether a drawing is due, and drawGraph then reads the
 * curve, moves the dB scale one step and resets what asked for it. The conversions between height
 * and parameter value use the same minDb and maxDb as the curve, so handle and curve share one
 * scale.
 */
#include "gui/graphs/FilterGraph.h"

#include "core/dsp/MelScale.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "gui/editor/GraphPathPainter.h"
#include "gui/graphs/FrequencyGrid.h"
#include "gui/look/StyleSheet.h"

namespace
{
    struct ModeItem { const char* name; int id; };

    constexpr ModeItem singleModes[] = { { "LP", 1 }, { "HP", 2 }, { "BP", 3 }, { "Notch", 4 },
                                         { "Peak", 7 }, { "LS", 5 }, { "HS", 6 } };
    constexpr ModeItem combinedModes[] = { { "LP-BP-HP", 9 }, { "LP-Notch-HP", 10 }, { "LS-Peak-HS", 11 } };

    juce::ColourGradient rainbowOf (juce::Colour t)
    {
        // Both ends are transparent, so the colours fade out at the edges. The 0 to 100 span is
        // only nominal: setGradient spreads the stops over the view's own widths.
        juce::ColourGradient g (t.withAlpha (0.0f), 0.0f, 0.0f, t.withRotatedHue (0.95f).withAlpha (0.0f), 100.0f, 0.0f, false);

        for (auto stop : { 0.2f, 0.4f, 0.6f, 0.8f })
            g.addColour (stop, t.withRotatedHue (stop));

        return g;
    }

    juce::ColourGradient bandOf (juce::Colour t)
    {
        juce::ColourGradient g (t.withAlpha (0.0f), 0.0f, 0.0f, t.withAlpha (0.0f), 100.0f, 0.0f, false);
        g.addColour (0.5, t);
        return g;
    }
}

//==============================================================================
const std::vector<std::pair<const char*, int>>& FilterGraph::getTopologyItems()
{
    // Each id is the processor's topology number plus one, because a ComboBox reserves id 0 for
    // "nothing selected": "Clean" has id 14 and selects topology 13.
    static const std::vector<std::pair<const char*, int>> items {
        { "Clean", 14 }, { "Analog", 2 }, { "Morph", 19 }, { "Metamorph", 15 }, { "Warm", 3 }, { "Harsh", 8 },
        { "Vintage Ladder", 12 }, { "Fat Ladder", 13 }, { "Metallic", 11 }, { "Mirror", 17 },
        { "Harmonic", 9 }, { "Formant", 16 } };
    return items;
}

// The span starts at -24 to 24 dB and only widens. The curve arrives negated, so each value is
// flipped first. A handle at 24 dB lifts the top to 27, and a tenth of the 51 dB span then makes
// it 32.1.
FilterGraph::Range FilterGraph::rangeFor (const std::vector<double>& negatedGainsDb, float handleDb, bool hasHandle)
{
    auto top = 24.0f, bottom = -24.0f;

    for (auto negated : negatedGainsDb)
    {
        const auto gain = (float) -negated;
        top = juce::jmax (top, gain);
        bottom = juce::jmin (bottom, gain);
    }

    if (hasHandle)
    {
        top = juce::jmax (top, handleDb + 3.0f);
        bottom = juce::jmin (bottom, handleDb - 3.0f);
    }

    top += (top - bottom) * 0.1f;

    if (top - bottom < 24.0f)
    {
        const auto middle = (top + bottom) * 0.5f;
        top = middle + 12.0f;
        bottom = middle - 12.0f;
    }

    return { top, bottom };
}

// Called once per drawing. A settled scale or a pressed mouse rearms the hold at 10; after that,
// five drawings pass unchanged before the top starts to move, so the scale stays still under a
// drag and ignores brief changes.
void FilterGraph::stepScale (float& maxDb, int& holdCount, float minDb, Range target, bool mouseIsDown) noexcept
{
    if (mouseIsDown || (target.top == maxDb && target.bottom == minDb))
    {
        holdCount = 10;
        return;
    }

    if (holdCount > 5)
    {
        --holdCount;
        return;
    }

    // Each step covers a tenth of the remaining distance: from 24 towards 28.8 the first step
    // gives 24.48. Such steps would only creep up on the target, so the last 0.01 dB is snapped,
    // which lets drawGraph compare for equality.
    maxDb = 0.9f * maxDb + 0.1f * target.top;

    if (std::abs (maxDb - target.top) < 0.01f)
        maxDb = target.top;
}

//==============================================================================
FilterGraph::FilterGraph (FlowFilterProcessor* p)
    : XY_Graph (p, FlowFilterProcessor::freqIndex, FlowFilterProcessor::resIndex),
      spectrum (p != nullptr ? &p->fftTap : nullptr),
      filterProcessor (p)
{
    fftButton.setTooltip ("FFT options");
    fftButton.setClickingTogglesState (true);
    fftButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::paleColourId));
    fftButton.onClick = [this]
    {
        spectrum.options.setBounds (fftButton.getRight(), fftButton.getY(), 170, 200);
        spectrum.options.setVisible (fftButton.getToggleState());
        spectrum.options.toFront (false);
    };
    addAndMakeVisible (fftButton);

    addChildComponent (spectrum.options);
    spectrum.options.onChange = [this] (int type, int colour) { optionsChanged (type, colour); };

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    for (const auto& item : getTopologyItems())
        topologySelector.addItem (item.first, item.second);

    topologySelector.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (topologySelector);

    // The notification is asynchronous, so it arrives after the constructor has assigned onChange
    // below, and topologyChosen then runs for the initial circuit too.
    if (p != nullptr)
        topologySelector.setSelectedId (currentOrPendingTopology() + 1, juce::sendNotificationAsync);

    topologySelector.onChange = [this] { topologyChosen(); };

    for (const auto& m : singleModes)
        modeSelector.addItem (juce::String (m.id == 5 ? "LShelf" : m.id == 6 ? "HShelf" : m.name), m.id);

    addChildComponent (modeSelector);
    modeSelector.setVisible (false);
    modeSelector.onChange = [this] { modeChosen(); };

    if (p != nullptr && p->params.size() > FlowFilterProcessor::resIndex)
        setParameters (p->params[FlowFilterProcessor::freqIndex], p->params[FlowFilterProcessor::resIndex]);

    setWantsKeyboardFocus (false);

    if (p != nullptr)
        p->addChangeListener (this);

    changeListenerCallback (nullptr);
}

FilterGraph::~FilterGraph()
{
    // The processor is used here, and the spectrum reads its tap, so it must outlive this graph.
    // Without the removal it would go on notifying a deleted listener.
    if (filterProcessor != nullptr)
        filterProcessor->removeChangeListener (this);

    animator.cancelAllAnimations (false);
}

//==============================================================================
int FilterGraph::currentOrPendingTopology() const
{
    return filterProcessor != nullptr ? filterProcessor->getTopology() : 0;
}

bool FilterGraph::modeSelectorHas (int id) const
{
    for (int i = 0; i < modeSelector.getNumItems(); ++i)
        if (modeSelector.getItemId (i) == id)
            return true;

    return false;
}

void FilterGraph::topologyChosen()
{
    if (filterProcessor == nullptr || topologySelector.getSelectedId() <= 0)
        return;

    // Cached before the processor is told, so the refresh below finds no difference and doesn't
    // rebuild the mode items a second time.
    cachedTopology = topologySelector.getSelectedId() - 1;
    filterProcessor->setTopology (cachedTopology);
    refreshModeItems();
    changeListenerCallback (nullptr);
}

void FilterGraph::modeChosen()
{
    // When the processor has moved to another circuit and the selectors haven't followed yet, the
    // listed modes belong to the old one, so the choice is dropped.
    if (filterProcessor == nullptr || currentOrPendingTopology() != cachedTopology)
        return;

    filterProcessor->setFilterMode (juce::jmax (0, modeSelector.getSelectedId()));
    changeListenerCallback (nullptr);
}

void FilterGraph::refreshModeItems()
{
    if (filterProcessor == nullptr)
        return;

    // Taken before clear, which drops the selection. The list is rebuilt without notifications so
    // that modeChosen doesn't run on a half-filled selector.
    const auto previous = modeSelector.getSelectedId();
    modeSelector.clear (juce::dontSendNotification);

    auto& filter = filterProcessor->filter;
    const auto t = filter.getEffectiveType();
    // While a type change is pending, the type number decides which list is shown, and
    // hasMorphModes is asked only once nothing is pending.
    const auto combined = filter.isTypePending() ? (t == 14 || t == 18) : filter.hasMorphModes();

    if (combined)
        for (const auto& m : combinedModes)
            modeSelector.addItem (m.name, m.id);
    else
        for (const auto& m : singleModes)
            modeSelector.addItem (m.name, m.id);

    const auto defaultId = combined ? 9 : 1;
    const auto current = filter.getFilterMode();
    // The filter's own mode wins, then the previous selection, then the default. Going from Notch
    // (4) to a circuit with combined modes, neither of the first two is in the list, so 9 is
    // selected and written back to the processor below.
    const auto chosen = modeSelectorHas (current) ? current
                      : (previous > 0 && modeSelectorHas (previous)) ? previous
                      : defaultId;

    modeSelector.setSelectedId (chosen, juce::dontSendNotification);

    if (chosen >= 1 && chosen != current)
        filterProcessor->setFilterMode (chosen);
}

void FilterGraph::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Not ready yet: the request is kept, needsRepaint reports it for an enabled filter, and
    // drawGraph repeats this call.
    if (! isReadyToPaint())
    {
        refreshPending = true;
        return;
    }

    refreshPending = false;

    if (filterProcessor == nullptr)
        return;

    const auto t = currentOrPendingTopology();

    if (t != cachedTopology)
    {
        cachedTopology = t;
        topologySelector.setSelectedId (t + 1, juce::dontSendNotification);
        refreshModeItems();
    }

    const auto mode = filterProcessor->filter.getFilterMode();

    // A mode that the current list lacks leaves the selection as it is instead of blanking the
    // selector.
    if (modeSelector.getSelectedId() != mode && modeSelectorHas (mode))
        modeSelector.setSelectedId (mode, juce::dontSendNotification);

    if (filterProcessor->enabledParam.getPlainValue() != 0.0f)
        repaint();
}

//==============================================================================
float FilterGraph::yToNorm (float y) const
{
    // The pixel becomes a dB value on the displayed scale, then a position in the fixed -24 to 24
    // dB parameter range. With a scale of -24 to 28.8 and a height of 200, y = 100 is 2.4 dB, or
    // 0.55; y = 0 would give 1.1 and is limited to 1.
    const auto h = (float) juce::jmax (1, getHeight());
    auto range = maxDb - minDb;

    if (range < 1.0f)
        range = 48.0f;

    return juce::jlimit (0.0f, 1.0f, ((1.0f - y / h) * range + minDb + 24.0f) / 48.0f);
}

// The inverse of yToNorm, without its limit: on that same scale 0.55 comes back as y = 100. Both
// must use the same fallback range, or the handle would leave the pointer.
float FilterGraph::normToY (float v) const
{
    auto range = maxDb - minDb;

    if (range < 1.0f)
        range = 48.0f;

    return (1.0f - (48.0f * v - 24.0f - minDb) / range) * (float) getHeight();
}

bool FilterGraph::needsRepaint()
{
    const auto base = XY_Graph::needsRepaint();

    if (! isEnabled() || filterProcessor == nullptr || filterProcessor->enabledParam.getPlainValue() == 0.0f)
        return false;

    // Asked outside the || chain, which could skip it: the call also wakes a resting render
    // thread. A disabled graph or filter returns earlier and doesn't wake it from here.
    const auto spectrumMoved = spectrum.getPublishCount() != seenSpectrum;
    return base || spectrumMoved || ! scaleSettled || redrawRequested || refreshPending
        || filterProcessor->filter.responseChanged.load()
        || juce::Desktop::getInstance().getMainMouseSource().isDragging();
}

void FilterGraph::drawGraph()
{
    if (refreshPending)
        changeListenerCallback (nullptr);

    if (! isReadyToPaint() || filterProcessor == nullptr)
        return;

    auto& image = getBackImage();
    image.clear (image.getBounds(), findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.33f));
    juce::Graphics g (image);
    const auto w = (float) image.getWidth(), h = (float) image.getHeight();
    // Lets the drawing below use component coordinates whatever the image's pixel size; an image
    // twice as wide as the component gets a horizontal scale of 2.
    g.addTransform (juce::AffineTransform::scale (w / (float) juce::jmax (1, getWidth()), h / (float) juce::jmax (1, getHeight())));

    filterProcessor->refreshResponseCurve (getWidth() / 2);
    const auto& curve = filterProcessor->filter.responseCurve;

    auto handleDb = 0.0f;
    const auto* y = getYParam();

    // The handle follows the modulated value, limited to the parameter range before conversion:
    // 0.75 gives 12 dB.
    if (y != nullptr)
        handleDb = juce::jlimit (0.0f, 1.0f, y->getNormalisedValue() + y->getModulatedValue()) * 48.0f - 24.0f;

    const auto target = rangeFor (curve, handleDb, y != nullptr);
    const auto mouseDown = isMouseButtonDown (true);
    stepScale (maxDb, holdCount, minDb, target, mouseDown);
    // Until the top has reached its target, needsRepaint keeps asking for drawings, which is what
    // carries the scale movement on.
    scaleSettled = maxDb == target.top;
    redrawRequested = false;

    const auto range = maxDb - minDb;
    const auto height = (float) getHeight();
    const auto n = (int) curve.size();

    if (n > 0 && range > 0.0f)
    {
        juce::Path path;

        for (int i = 0; i < n; ++i)
        {
            const auto gain = (float) -curve[(size_t) i];
            const auto px = normToX ((float) (i + 1) / (float) n);
            const auto py = (1.0f - (gain - minDb) / range) * height;

            if (i == 0)
                path.startNewSubPath (px, py);
            else
                path.lineTo (px, py);
        }

        // The last argument is the height of the 0 dB line: with a scale of -24 to 28.8 and a
        // height of 200 it is about 109.
        fillGraphPath (*this, g, path, (1.0f - (0.0f - minDb) / range) * height);
    }

    filterProcessor->filter.responseChanged = false;

    // The spectrum is drawn at the image's own size (no scaling transform), so it is never clipped.
    juce::Graphics sg (image);
    spectrum.draw (sg);
    seenSpectrum = spectrum.getPublishCount();
}

void FilterGraph::drawOverlay (juce::Graphics& g)
{
    if (! gridVisible)
        return;

    const auto text = findColour (StyleSheet::textColourId);
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The grid gets the curve's own x mapping and dB limits, so its lines stay aligned with the
    // curve while the scale moves.
    drawFrequencyGrid (g, w, h, [this] (float v) { return normToX (v); }, minDb, maxDb, text);

    g.setColour (findColour (StyleSheet::trackBackgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, 20.0f, 20.0f, 8.0f);
}

//==============================================================================
void FilterGraph::resized()
{
    // Evaluated only here, so a change to showCornerButton shows at the next resize.
    gridVisible = showCornerButton && getWidth() >= 150 && getHeight() >= 150 && showInfo;
    XY_Graph::resized();

    // Read after the base has resized. The spectrum is drawn in image pixels, so it needs the
    // image's size, not the component's.
    const auto& image = getBackImage();
    spectrum.setDisplaySize (image.getWidth(), image.getHeight());

    fftButton.setBounds (20, 0, 20, 20);
    fftButton.setVisible (false);
    modeSelector.setBounds (getWidth() - 35, 2, 35, 24);
    topologySelector.setBounds (modeSelector.getX() - 120, 2, 120, 24);
    redrawRequested = true;
}

void FilterGraph::mouseEnter (const juce::MouseEvent&)
{
    modeSelector.toFront (false);

    // fadeIn also makes a hidden component visible; this is how the mode selector, hidden by the
    // constructor, first appears.
    if (fadeSelectors)
    {
        animator.fadeIn (&modeSelector, 250);
        animator.fadeIn (&topologySelector, 250);
    }
}

void FilterGraph::mouseExit (const juce::MouseEvent&)
{
    // Moving onto a child also sends mouseExit; counting children as part of the graph keeps the
    // selectors from fading as the pointer reaches them.
    if (fadeSelectors && ! isMouseOver (true))
    {
        animator.fadeOut (&modeSelector, 1000);
        animator.fadeOut (&topologySelector, 1000);
    }
}

void FilterGraph::optionsChanged (int type, int colour)
{
    spectrum.setDiffMode (type == 2);
    const auto t = findColour (StyleSheet::textColourId);
    spectrum.setGradient (colour == 0 ? rainbowOf (t) : bandOf (t));
}
