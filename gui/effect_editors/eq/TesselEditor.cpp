/*
 * Edits a multi-band filter one band at a time, beside a response graph and a column with mix,
 * output and limiter controls. The processor's selectedBand is the shared state: a change message
 * makes the editor select that band in the graph and refresh the floating band panel, which binds
 * its controls to the band's filter and parameters. Edits there go to the filter, mark its
 * response as changed and recompute the curve. Refreshes do nothing until the component is ready
 * to paint, so paint schedules another attempt while the panel has not been shown.
 */
#include "gui/effect_editors/eq/TesselEditor.h"

#include "dsp/filters/FilterTopology.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/effect_editors/common/EnableIcons.h"

namespace
{
    struct ModeItem { const char* name; int id; };

    // The ids double as combo box item ids, where 0 means no selection, so each must be above 0.
    constexpr ModeItem singleModes[] = { { .name = "LP",    .id = FilterModes::lowPass },
                                         { .name = "HP",    .id = FilterModes::highPass },
                                         { .name = "BP",    .id = FilterModes::bandPass },
                                         { .name = "Notch", .id = FilterModes::notch },
                                         { .name = "Peak",  .id = FilterModes::peak },
                                         { .name = "LS",    .id = FilterModes::lowShelf },
                                         { .name = "HS",    .id = FilterModes::highShelf } };
    constexpr ModeItem combinedModes[] = { { .name = "LP-BP-HP",    .id = FilterModes::lpBpHp },
                                           { .name = "LP-Notch-HP", .id = FilterModes::lpNotchHp },
                                           { .name = "LS-Peak-HS",  .id = FilterModes::lsPeakHs } };

    // Returns null for a missing processor or a band out of range, including the -1 that stands
    // for no selection. The filter stays owned by the processor.
    CreativeFilter* filterOf (TesselEQAP* p, int band)
    {
        return p != nullptr && band >= 0 && band < TesselEQAP::numBands ? p->bands[(size_t) band].filter.get() : nullptr;
    }

    MidiParam* paramOf (TesselEQAP* p, int index)
    {
        return p != nullptr && index >= 0 && index < p->params.size() ? p->params[index] : nullptr;
    }
}

//==============================================================================
const std::vector<std::pair<const char*, int>>& TesselEditor::FilterBandControls::getTopologyItems()
{
    // Each id is the filter type plus 1, because a combo box reserves id 0 for no selection:
    // "Modern" has id 14 and stands for type 13. onTopology subtracts the 1 and refresh adds it.
    static const std::vector<std::pair<const char*, int>> items {
        { "Modern", 14 }, { "Analog", 2 }, { "Warm", 3 }, { "Dark", 8 }, { "Vintage Ladder", 12 },
        { "Modern Ladder", 13 }, { "Formant", 16 }, { "Comb", 10 }, { "Robot", 11 }, { "Chord", 9 },
        { "Metamorph", 15 }, { "Mirror", 17 } };
    return items;
}

// The sliders start on parameters 2 to 5; refresh moves them to the selected band's four. The
// panel registers with the processor last, after its controls are set up.
TesselEditor::FilterBandControls::FilterBandControls (TesselEQAP* p)
    : freqSlider (paramOf (p, 2)), resSlider (paramOf (p, 3)), driveSlider (paramOf (p, 4)), slopeSlider (paramOf (p, 5)),
      processor (p), styleSheet (std::make_unique<StyleSheet>())
{
    setLookAndFeel (styleSheet.get());

    for (auto* s : { &freqSlider, &resSlider, &driveSlider, &slopeSlider })
    {
        s->showLabel = true;
        s->followParamName = true;
        s->labelBelow = true;
        addAndMakeVisible (s);
    }

    freqSlider.rename ("Freq");
    resSlider.rename ("Res");
    driveSlider.rename ("Drive");
    slopeSlider.rename ("Slope");

    enableButton.setClickingTogglesState (true);
    setEnableImages (enableButton, StyleSheet::fixedColour (*this, StyleSheet::eqEnableColourId));
    addAndMakeVisible (enableButton);
    addAndMakeVisible (closeButton);

    // Placeholder items with ids 1 to 7; rebuildModeList replaces them with the modes that suit
    // the band's filter type.
    for (int i = 0; i < 7; ++i)
        modeCombo.addItem (" ", i + 1);

    addAndMakeVisible (modeCombo);

    for (const auto& item : getTopologyItems())
        topologyCombo.addItem (item.first, item.second);

    topologyCombo.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (topologyCombo);
    addAndMakeVisible (channelButton);

    enableButton.onClick = [this] { onEnable(); };
    closeButton.onClick = [this] { onClose(); };
    modeCombo.onChange = [this] { onMode(); };
    topologyCombo.onChange = [this] { onTopology(); };
    channelButton.onClick = [this] { onChannel(); };

    refresh();

    if (processor != nullptr)
        processor->addChangeListener (this);
}

TesselEditor::FilterBandControls::~FilterBandControls()
{
    // The style sheet is a member, so the component must let go of it before it is destroyed.
    setLookAndFeel (nullptr);

    if (processor != nullptr)
        processor->removeChangeListener (this);
}

int TesselEditor::FilterBandControls::selectedBand() const
{
    return processor != nullptr ? processor->selectedBand.load() : -1;
}

void TesselEditor::FilterBandControls::recompute()
{
    // The curve is computed as far right as the present total path reaches, and at least over this
    // panel's own width.
    if (processor != nullptr)
        processor->computeResponseCurve (juce::jmax (getWidth(), (int) processor->totalPath.getBounds().getRight()));
}

void TesselEditor::FilterBandControls::onEnable()
{
    if (auto* f = filterOf (processor, selectedBand()))
    {
        f->bandEnabled = enableButton.getToggleState();
        // The handlers here set this flag before recompute, so it is already up when the curve is
        // computed.
        f->responseChanged = true;
        recompute();
    }
}

void TesselEditor::FilterBandControls::onClose()
{
    // The band is read once, so the filter, the links and the parameters below belong to the same
    // band even if the selection changes meanwhile.
    const auto b = selectedBand();

    if (auto* f = filterOf (processor, b))
    {
        f->bandSet = false;
        f->responseChanged = true;
        // Covers the band's four parameters: the ones refresh binds to the frequency, resonance,
        // drive and slope sliders.
        processor->removeModLinksInRange (TesselEQAP::parameterIndex (b, 0), 4);
        recompute();
        processor->sendChangeMessage();
    }
}

void TesselEditor::FilterBandControls::onMode()
{
    const auto b = selectedBand();

    // A selected id of 0 means that no item is selected, so there is no mode to set.
    if (auto* f = filterOf (processor, b); f != nullptr && modeCombo.getSelectedId() > 0)
    {
        processor->setBandFilterMode (b, modeCombo.getSelectedId());
        f->responseChanged = true;
        recompute();
    }
}

void TesselEditor::FilterBandControls::onTopology()
{
    const auto b = selectedBand();

    if (auto* f = filterOf (processor, b); f != nullptr && topologyCombo.getSelectedId() > 0)
    {
        processor->configureBandParameters (b, topologyCombo.getSelectedId() - 1, true);
        f->responseChanged = true;
        recompute();
        // The new type can need the other mode list, which refresh rebuilds when the type differs
        // from the one last shown.
        refresh();
    }
}

void TesselEditor::FilterBandControls::onChannel()
{
    // Cycles left only (0), right only (1), both (2) and back to 0. In mode 2 neither test below
    // excludes a side, so both flags are set.
    channelButton.channelMode = (channelButton.channelMode + 1) % 3;
    channelButton.repaint();

    if (auto* f = filterOf (processor, selectedBand()))
    {
        f->useLeft = channelButton.channelMode != 1;
        f->useRight = channelButton.channelMode != 0;
        f->responseChanged = true;
        recompute();
    }
}

// Refills the mode list for the band's filter type and picks a mode that is in it. The filter is
// written only if that pick differs from its present mode; otherwise just the band's parameters
// are refreshed.
void TesselEditor::FilterBandControls::rebuildModeList()
{
    const auto b = selectedBand();
    auto* f = filterOf (processor, b);

    if (f == nullptr)
        return;

    // Must be read before the clear, which drops the selection.
    const auto remembered = modeCombo.getSelectedId();
    modeCombo.clear (juce::dontSendNotification);

    const auto t = f->getEffectiveType();
    // While a type change is pending the type number decides; otherwise the filter itself is
    // asked.
    const auto combined = f->isTypePending() ? (t == 14 || t == 18) : f->hasMorphModes();

    if (combined)
        for (const auto& m : combinedModes)
            modeCombo.addItem (m.name, m.id);
    else
        for (const auto& m : singleModes)
            modeCombo.addItem (m.name, m.id);

    auto has = [this] (int id)
    {
        for (int i = 0; i < modeCombo.getNumItems(); ++i)
            if (modeCombo.getItemId (i) == id)
                return true;

        return false;
    };

    // The mode selected before wins if the new list has it, then the filter's own mode, then a
    // fixed default. Going from the single to the combined list with a filter still in a single
    // mode, neither is listed and 9 is chosen.
    const auto chosen = has (remembered) ? remembered : has (f->getFilterMode()) ? f->getFilterMode() : (combined ? 9 : 1);
    modeCombo.setSelectedId (chosen, juce::dontSendNotification);

    if (chosen > 0 && chosen != f->getFilterMode())
        processor->setBandFilterMode (b, chosen);
    else
        processor->refreshBandParameters (b);
}

// Copies the selected band's state into the controls. Without a band they keep their last values
// and only the layout and painting are redone.
void TesselEditor::FilterBandControls::refresh()
{
    if (! isReadyToPaint())
        return;

    const auto b = selectedBand();

    if (auto* f = filterOf (processor, b))
    {
        const auto colour = juce::Colour (f->colour);
        // The colour scheme is set first, as the text colour looked up further down comes from
        // this panel's style sheet.
        styleSheet->setColourScheme (colour);
        enableButton.setColour (juce::TextButton::buttonColourId, colour.withMultipliedBrightness (0.5f));
        enableButton.setColour (juce::TextButton::buttonOnColourId, colour);
        enableButton.setColour (juce::TextButton::textColourOnId, colour.withMultipliedBrightness (2.5f));
        enableButton.setColour (juce::TextButton::textColourOffId, colour);
        enableButton.setToggleState (f->bandEnabled.load(), juce::dontSendNotification);

        channelButton.channelMode = channelModeFor (f->useLeft.load(), f->useRight.load());
        channelButton.repaint();

        const auto topology = f->getEffectiveType();

        // Rebuilding is limited to a changed type or mode, since it can write to the filter or
        // refresh the band's parameters.
        if (topology != shownTopology || modeCombo.getSelectedId() != f->getFilterMode())
        {
            shownTopology = topology;
            topologyCombo.setSelectedId (topology + 1, juce::dontSendNotification);
            // Selected before the rebuild so that the mode it remembers is this band's and not the
            // previous one's. If the old list lacks the id, the combo reports 0 and the filter's
            // own mode decides. Both combos change silently, as a notification would run
            // onTopology or onMode and write back to the filter.
            modeCombo.setSelectedId (f->getFilterMode(), juce::dontSendNotification);
            rebuildModeList();
        }

        freqSlider.setParam (paramOf (processor, TesselEQAP::parameterIndex (b, 0)));
        resSlider.setParam (paramOf (processor, TesselEQAP::parameterIndex (b, 1)));
        driveSlider.setParam (paramOf (processor, TesselEQAP::parameterIndex (b, 2)));
        slopeSlider.setParam (paramOf (processor, TesselEQAP::parameterIndex (b, 3)));

        topologyCombo.setColour (juce::ComboBox::textColourId, findColour (StyleSheet::textColourId));
        topologyCombo.repaint();
    }

    resized();
    repaint();
}

void TesselEditor::FilterBandControls::resized()
{
    enableButton.setBounds (4, 6, 20, 20);
    // At the 220 width set by the editor this is 88 wide, so the row runs 4 to 24, 28 to 116, 120
    // to 150 and 154 to 174, clear of the close button at 200.
    topologyCombo.setBounds (enableButton.getRight() + 4, 6, (int) (0.4f * (float) getWidth()), 20);
    modeCombo.setBounds (topologyCombo.getRight() + 4, 6, 30, 20);
    channelButton.setBounds (modeCombo.getRight() + 4, 6, 20, 20);
    closeButton.setBounds (getWidth() - 20, 3, 17, 17);

    auto x = 4;

    for (auto* s : { &freqSlider, &resSlider, &driveSlider, &slopeSlider })
    {
        s->setBounds (x, 28, 44, 44);
        x = s->getRight() + 4;
    }
}

void TesselEditor::FilterBandControls::paint (juce::Graphics& g)
{
    const auto* f = filterOf (processor, selectedBand());
    const auto base = juce::Colour (f != nullptr ? f->colour : 0xff555555).withMultipliedSaturation (0.5f);
    const auto bounds = getLocalBounds().toFloat();

    juce::ColourGradient fill (base.withMultipliedBrightness (0.5f), 0.0f, 0.0f,
                               base.withMultipliedBrightness (0.5f).withMultipliedAlpha (0.5f), 0.0f, bounds.getHeight(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (bounds, 8.0f);

    // Reuses the fill's gradient with a brighter top for the outline, which is inset by half its
    // stroke so that it stays inside the panel.
    fill.setColour (0, base);
    g.setGradientFill (fill);
    g.drawRoundedRectangle (bounds.reduced (0.75f), 8.0f, 1.5f);
}

void TesselEditor::FilterBandControls::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
    moved = true;
}

void TesselEditor::FilterBandControls::mouseDrag (const juce::MouseEvent& e)
{
    // At least 20 pixels stay visible past the top, left or bottom edge and 50 past the right, so
    // the panel can always be grabbed again.
    constrainer.setMinimumOnscreenAmounts (20, 20, 20, 50);
    dragger.dragComponent (this, e, &constrainer);
}

void TesselEditor::FilterBandControls::ChannelModeButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    if (getWidth() < 6 || getHeight() < 6)
        return;

    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), over, down);

    // Two overlapping circles stand for left and right. In a 20 x 20 button h is 6, so they are 12
    // wide, start at x = 1 and x = 7, and overlap by 6.
    const auto h = 0.3f * (float) getHeight();
    const auto top = (float) getHeight() / 2.0f - h;
    const auto textColour = findColour (StyleSheet::textColourId, true);
    const float xs[] = { (float) getWidth() / 2.0f - 1.5f * h, (float) getWidth() / 2.0f - 0.5f * h };
    const bool active[] = { channelMode == 0 || channelMode == 2, channelMode == 1 || channelMode == 2 };

    for (int i = 0; i < 2; ++i)
    {
        // The side that is switched off is drawn faintly rather than left out.
        const auto a = active[i] ? 1.0f : 0.25f;
        const auto c = textColour.withAlpha (a).withMultipliedBrightness (1.1f);
        const juce::Rectangle<float> circle (xs[i], top, 2.0f * h, 2.0f * h);
        g.setColour (c.withAlpha (0.2f * a));
        g.fillEllipse (circle);
        g.setColour (c.brighter (0.5f).withAlpha (0.6f * a));
        g.drawEllipse (circle, 1.0f);
    }
}

//==============================================================================
TesselEditor::FilterSelectorCombo::FilterSelectorCombo (TesselEQAP* p) : juce::ComboBox ("Filter Select"), processor (p)
{
    setTextWhenNothingSelected ("filter");
}

// Draws a ring in the band's colour with its number counted from 1, or a grey "filter" when no
// band is selected.
void TesselEditor::FilterSelectorCombo::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ComboBox::backgroundColourId));
    const auto b = processor != nullptr ? processor->selectedBand.load() : -1;
    auto* f = filterOf (processor, b);

    if (f == nullptr)
    {
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::greyColourId));
        g.drawText ("filter", getLocalBounds(), juce::Justification::centred);
        return;
    }

    const auto colour = juce::Colour (f->colour);
    const auto area = juce::Rectangle<float> (2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f);
    g.setColour (colour);
    g.drawEllipse (area, 1.5f);
    g.setColour (colour.withAlpha (0.3f));
    g.fillEllipse (area);
    g.setColour (colour);
    g.drawText (juce::String (b + 1), area, juce::Justification::centred);
}

void TesselEditor::FilterSelectorCombo::showPopup()
{
    if (processor == nullptr)
        return;

    juce::PopupMenu menu;

    for (int i = 0; i < TesselEQAP::numBands; ++i)
    {
        auto& f = *processor->bands[(size_t) i].filter;
        auto colour = juce::Colour (f.colour);

        // Disabled bands appear almost grey but can still be chosen.
        if (! f.bandEnabled.load())
            colour = colour.withMultipliedSaturation (0.05f);

        // Item ids are the band plus 1, because the menu returns 0 when it is dismissed; the
        // callback subtracts the 1 again.
        menu.addColouredItem (i + 1, juce::String (i + 1), colour, true, processor->selectedBand.load() == i);
    }

    // The menu answers later, by which time the combo may be gone, so the callback checks a safe
    // pointer first.
    juce::Component::SafePointer<FilterSelectorCombo> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safe] (int r)
    {
        if (safe == nullptr || r <= 0)
            return;

        safe->processor->setSelectedBand (r - 1);
        safe->hidePopup();
        safe->repaint();
    });
}

//==============================================================================
bool TesselEditor::stepSide (float& width, float target) noexcept
{
    // Snaps to the target once within half a pixel. Steps of a fifth of the rest would otherwise
    // keep shrinking without arriving, and the timer would run on.
    if (std::abs (target - width) < 0.5f)
    {
        width = target;
        return true;
    }

    // From 24 towards 70 the first step adds 9.2 and gives 33.2, the next adds 7.36.
    width += (target - width) * 0.2f;
    return false;
}

// The children and the limiter's sample rate callback refer to the processor, and the destructor
// unregisters from it, so it must outlive the editor.
TesselEditor::TesselEditor (TesselEQAP& p)
    : processor (p),
      graph (&p),
      mixSlider (paramOf (&p, TesselEQAP::mixIndex)),
      bandSelector (&p),
      limiterControl (p.limiter, [&p] { return p.getSampleRate(); }),
      bandControls (&p),
      outputMeter (&p.outNode, "Out")   // the output gain ("Volume" is wider than the side column)
{
    setName ("Para EQ UI");
    getProperties().set ("miniview", true);
    processor.addChangeListener (this);

    addAndMakeVisible (mixSlider);
    bandControls.setSize (220, 80);
    bandControls.setAlwaysOnTop (true);
    // An x of -1 marks the band panel as not yet placed; refreshBandPanel tests for it.
    bandControls.setTopLeftPosition (-1, -1);
    addChildComponent (bandControls);
    addAndMakeVisible (graph);

    sideButton.setClickingTogglesState (true);
    sideButton.onClick = [this]
    {
        const auto on = sideButton.getToggleState();
        // Only the target changes here, and timerCallback moves the width. A click during the
        // animation therefore turns it round from the width reached so far.
        sideTarget = on ? 70.0f : 24.0f;
        sideButton.setButtonText (on ? ">>" : "<<");
        startTimerHz (60);
    };
    addAndMakeVisible (sideButton);
    addChildComponent (bandSelector);

    outputMeter.setParameter (paramOf (&p, TesselEQAP::postGainIndex), true);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (limiterControl);

    graph.addChangeListener (this);
    // Runs resized, so the children are set up before it.
    setSize (800, 400);
    refreshBandPanel();
}

TesselEditor::~TesselEditor()
{
    // The timer and both registrations end before the members they use are destroyed.
    stopTimer();
    graph.removeChangeListener (this);
    processor.removeChangeListener (this);
}

void TesselEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto band = processor.selectedBand.load();

    // Repeated messages for the band already shown end here, so the panel is not refreshed again.
    if (band == lastBand && bandPanelShown)
        return;

    graph.selectBand (band);
    processor.setSelectedBand (band);
    bandControls.refresh();
    refreshBandPanel();
}

// Shows the band panel at the first selection and brings it and the limiter control up to date
// when the band changes. bandPanelShown is set on the first pass that gets beyond the readiness
// check, even with no band selected.
void TesselEditor::refreshBandPanel()
{
    if (! isReadyToPaint())
        return;

    const auto band = processor.selectedBand.load();

    // The lower left corner is given only once; afterwards the panel stays where the user dragged
    // it.
    if (band != -1 && bandControls.getX() == -1)
    {
        bandControls.setTopLeftPosition (4, getHeight() - bandControls.getHeight() - 4);
        bandControls.setVisible (true);
    }

    if (band != lastBand || ! bandPanelShown)
    {
        lastBand = band;
        bandPanelShown = true;
        bandControls.refresh();
        limiterControl.refresh();
    }

    resized();
    repaint();
}

void TesselEditor::resized()
{
    const auto w = getWidth(), h = getHeight();

    // In a small editor the graph covers everything, with the band panel raised above it again.
    if (w < 790 || h < 390)
    {
        graph.setBounds (getLocalBounds());
        graph.toFront (false);
        bandControls.toFront (false);
        return;
    }

    bandSelector.setBounds (0, h - 24, 20, 20);
    bandSelector.setVisible (false);
    graph.setBounds (0, 0, w - (int) sideWidth - 4, h);

    // With a side width of 70 in an 800 wide editor, the graph is 726 wide and the column starts
    // at 730 and is 66 wide.
    const auto x = graph.getRight() + 4;
    const auto sw = w - x - 4;
    mixSlider.setBounds (x, graph.getY(), sw, graph.getHeight() / 5);
    outputMeter.setBounds (x, mixSlider.getBottom() + 4, sw, 2 * graph.getHeight() / 5);
    // The 28 makes room for the two gaps of 4 and the 20 high side button: at a height of 400 the
    // mix slider ends at 80, the meter at 244 and the limiter at 380, where the button starts.
    limiterControl.setBounds (x, outputMeter.getBottom() + 4, sw, 2 * graph.getHeight() / 5 - 28);
    sideButton.setBounds (graph.getRight() + 4, graph.getBottom() - 20, 20, 20);
}

void TesselEditor::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));

    // A panel first shown after its construction picks up the selection it could not show then.
    if (! bandPanelShown)
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TesselEditor> (this)]
        {
            if (safe != nullptr)
                safe->refreshBandPanel();
        });
}

void TesselEditor::timerCallback()
{
    // The layout below also runs after the last step, so the column ends exactly at its target
    // width.
    if (stepSide (sideWidth, sideTarget))
        stopTimer();

    resized();
}

juce::Component* createParametricEQPanel (TesselEQAP& processor)
{
    // Nothing here keeps the pointer, so the caller must take ownership of the new component.
    return new TesselEditor (processor);
}
