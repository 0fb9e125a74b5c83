/*
 * Shows a compressor in one of three views, history, input or response, chosen by two mutually
 * exclusive toggles with history meaning neither is on. Controls write to the processor, and
 * refreshControls() then brings the panel back in line with it, so the processor's state, not the
 * buttons, decides what is lit. applyControls() sets visibility and toggle states and then calls
 * resized(), because the layout depends on the view as well as the size. A refresh requested while
 * the panel cannot be painted is only noted in refreshPending and retried when visibility, parent
 * or painting changes that. Below the natural size, a small layout of just the history graph and
 * transfer curve replaces the full one.
 */
#include "gui/effect_editors/dynamics/CompressorUI.h"

#include "effects/processors/dynamics/CompressorProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/effect_editors/common/TitledPanel.h"
#include "gui/look/StyleSheet.h"

namespace
{
    constexpr int inputViewIconSlot = 89;      // audio io
    constexpr int responseViewIconSlot = 27;   // curve

    // Keys in the processor's settingsTree. The destructor writes them and setUpViewToggles()
    // reads them, so after renaming one, a value stored under the old name is no longer found and
    // the default of false applies.
    const juce::Identifier viewRespKey { "viewRespOpts" }, viewInKey { "viewInOpts" }, viewHistFullKey { "viewHistFull" };

    // Gives null for an index past the end, which setInGesture() accepts and ignores.
    MidiParam* paramAt (CompressorProcessor& p, int index)
    {
        return index < p.params.size() ? p.params[index] : nullptr;
    }

    /** Sets a parameter inside a host gesture of its own (unless one is already open), so the
        host records the change and never drops it.
    */
    void setInGesture (MidiParam* param, float normalised)
    {
        if (param == nullptr)
            return;

        // Only a gesture opened here is closed here. If the parameter is already being dragged,
        // ending its gesture would cut that drag short for the host.
        const auto opened = ! param->isInGesture();

        if (opened)
            param->beginGesture();

        param->setNormalisedValue (normalised, true, 0.0f);

        if (opened)
            param->endGesture();
    }

    // Builds an icon as a stroked and filled path. Without a default style sheet the path stays
    // empty, but the drawable returned is still valid.
    std::unique_ptr<juce::Drawable> iconImage (int slot, juce::Colour stroke, juce::Colour fill)
    {
        auto d = std::make_unique<juce::DrawablePath>();

        if (auto* sheet = StyleSheet::getDefault())
            d->setPath (sheet->getIconPath (slot));

        d->setStrokeFill (stroke);
        d->setStrokeType (juce::PathStrokeType (1.0f));
        d->setFill (fill);
        return d;
    }

    void setButtonColours (juce::TextButton& b, juce::Colour on)
    {
        b.getProperties().set (StyleSheet::squareProperty, true);
        b.setColour (juce::TextButton::buttonOnColourId, on);
    }
}

//==============================================================================
CompressorUI::CompressorUI (CompressorProcessor& p)
    : historyGraph (p),
      inputMeter (&p.inNode, "In"),
      outputMeter (&p.outNode, "Out"),
      autoReleaseButton (paramAt (p, CompressorProcessor::autoReleaseIndex)),
      eqEnableButton (paramAt (p, CompressorProcessor::enableEQIndex)),
      autoMakeupButton (paramAt (p, CompressorProcessor::autoMakeupIndex)),
      eqGraph (&p.detectorEq),
      bandControls (&p.detectorEq),
      processor (p)
{
    // Fills knobs, so it has to come before the sliderAt() lookups below.
    addParameterSliders (*this, processor, knobs);
    getProperties().set ("miniview", true);

    // Mix, Attack and Release keep their knob, named underneath, however their slots are shaped.
    for (auto index : { CompressorProcessor::mixIndex, CompressorProcessor::attackIndex, CompressorProcessor::releaseIndex })
        if (auto* knob = sliderAt (knobs, index))
            knob->labelBelow = true;

    // The meters double as the faders for the input and output gain.
    inputMeter.setParameter (paramAt (p, CompressorProcessor::preGainIndex), false);
    outputMeter.setParameter (paramAt (p, CompressorProcessor::postGainIndex), false);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    setUpViewToggles();
    setUpButtons();

    // Has to exist before refreshControls() and setSize() below: applyControls() hides or shows
    // the curve, and both layouts dereference it when resized() runs.
    transferCurve = std::make_unique<TransferCurve> (processor);
    addAndMakeVisible (historyGraph);
    addAndMakeVisible (*transferCurve);
    addAndMakeVisible (auditionButton);

    // The threshold is listened to on its own so that changeListenerCallback() can recognise it as
    // the source and redraw the whole history.
    processor.params[CompressorProcessor::thresholdIndex]->addChangeListener (this);
    processor.addChangeListener (this);

    refreshControls();
    setSize (naturalWidth, naturalHeight);
}

CompressorUI::~CompressorUI()
{
    // The view choice lives in the toggles while the panel is open and is written back only here,
    // so that the next panel on this processor opens in the same view. The null undo manager keeps
    // these writes out of any undo history.
    auto& settings = processor.settingsTree;
    settings.setProperty (viewRespKey, responseToggle.getToggleState(), nullptr);
    settings.setProperty (viewInKey, inputToggle.getToggleState(), nullptr);
    settings.setProperty (viewHistFullKey, viewHistFull, nullptr);

    // Both registrations made in the constructor are undone, and a queued update is dropped, so
    // that no callback reaches a panel that is being destroyed.
    processor.removeChangeListener (this);
    processor.params[CompressorProcessor::thresholdIndex]->removeChangeListener (this);
    cancelPendingUpdate();
}

void CompressorUI::setUpViewToggles()
{
    // DrawableButton copies the images it is given, so the temporaries may die at the end of the
    // statement. The first image is the off state, dimmed to 60 % opacity, and the fifth the on
    // state; the null ones between are the optional over, down and disabled images.
    inputToggle.setImages (iconImage (inputViewIconSlot, StyleSheet::fixedColour (*this, StyleSheet::rmsColourId).withAlpha (0.6f), juce::Colours::transparentBlack).get(),
                           nullptr, nullptr, nullptr,
                           iconImage (inputViewIconSlot, StyleSheet::fixedColour (*this, StyleSheet::rmsColourId), juce::Colours::transparentBlack).get());
    inputToggle.getProperties().set (StyleSheet::squareProperty, true);
    inputToggle.setColour (juce::DrawableButton::backgroundColourId, StyleSheet::fixedColour (*this, StyleSheet::inputViewColourId).withMultipliedBrightness (0.1f));
    inputToggle.setColour (juce::DrawableButton::backgroundOnColourId, StyleSheet::fixedColour (*this, StyleSheet::inputViewColourId));
    inputToggle.setClickingTogglesState (true);

    responseToggle.setImages (iconImage (responseViewIconSlot, StyleSheet::fixedColour (*this, StyleSheet::responseIconColourId).withAlpha (0.6f), StyleSheet::fixedColour (*this, StyleSheet::shadeColourId)).get(),
                              nullptr, nullptr, nullptr,
                              iconImage (responseViewIconSlot, StyleSheet::fixedColour (*this, StyleSheet::responseIconColourId), StyleSheet::fixedColour (*this, StyleSheet::midSideColourId)).get());
    responseToggle.getProperties().set (StyleSheet::squareProperty, true);
    responseToggle.setColour (juce::DrawableButton::backgroundColourId, StyleSheet::fixedColour (*this, StyleSheet::responseViewColourId).withMultipliedBrightness (0.1f));
    responseToggle.setColour (juce::DrawableButton::backgroundOnColourId, StyleSheet::fixedColour (*this, StyleSheet::responseViewColourId));
    responseToggle.setClickingTogglesState (true);

    // On a processor with no stored choice, each property falls back to false, which gives the
    // history view. No notification is sent, since the click handlers are not set yet and the
    // constructor refreshes later.
    const auto& settings = processor.settingsTree;
    responseToggle.setToggleState ((bool) settings.getProperty (viewRespKey, false), juce::dontSendNotification);
    inputToggle.setToggleState ((bool) settings.getProperty (viewInKey, false), juce::dontSendNotification);
    viewHistFull = (bool) settings.getProperty (viewHistFullKey, false);

    // The views exclude each other. If the settings hold true for both, the response view wins.
    if (responseToggle.getToggleState() && inputToggle.getToggleState())
        inputToggle.setToggleState (false, juce::dontSendNotification);

    // Switching this on switches the other off silently, so its handler does not run a second
    // refresh. Switching it off leaves both off, which returns the panel to the history view.
    inputToggle.onClick = [this]
    {
        if (inputToggle.getToggleState())
            responseToggle.setToggleState (false, juce::dontSendNotification);
        refreshControls();
    };

    responseToggle.onClick = [this]
    {
        if (responseToggle.getToggleState())
            inputToggle.setToggleState (false, juce::dontSendNotification);
        refreshControls();
    };

    addAndMakeVisible (inputToggle);
    addAndMakeVisible (responseToggle);
}

void CompressorUI::setUpButtons()
{
    setButtonColours (compressButton, StyleSheet::fixedColour (*this, StyleSheet::compressColourId));
    setButtonColours (expandButton, StyleSheet::fixedColour (*this, StyleSheet::expandColourId));
    setButtonColours (upButton, StyleSheet::fixedColour (*this, StyleSheet::upwardColourId));
    setButtonColours (downButton, StyleSheet::fixedColour (*this, StyleSheet::downwardColourId));
    // Each button fixes one half of the mode and takes the other half from the lit state of the
    // other pair. With Expand and Up lit, pressing Compress calls setMode (true, false) and so
    // keeps the upward direction.
    compressButton.onClick = [this] { setMode (true, downButton.getToggleState()); };
    expandButton.onClick = [this] { setMode (false, downButton.getToggleState()); };
    upButton.onClick = [this] { setMode (compressButton.getToggleState(), false); };
    downButton.onClick = [this] { setMode (compressButton.getToggleState(), true); };

    struct Routing { juce::TextButton* button; bool mid; int routing; const char* tip; int edge; };

    for (const auto& r : { Routing { .button = &midByMidButton, .mid = true, .routing = CompressorProcessor::byMid,
                                     .tip = "Use Mid to compress Mid", .edge = juce::Button::ConnectedOnBottom },
                           Routing { .button = &midBySideButton, .mid = true, .routing = CompressorProcessor::bySide,
                                     .tip = "Use Mid to compress Side", .edge = juce::Button::ConnectedOnBottom },
                           Routing { .button = &sideByMidButton, .mid = false, .routing = CompressorProcessor::byMid,
                                     .tip = "Use Side to compress Mid", .edge = juce::Button::ConnectedOnTop },
                           Routing { .button = &sideBySideButton, .mid = false, .routing = CompressorProcessor::bySide,
                                     .tip = "Use Side to compress Side", .edge = juce::Button::ConnectedOnTop } })
    {
        // The handlers outlive this loop and its table, so they capture the button pointer and the
        // values by copy and not the entry r.
        auto* b = r.button;
        b->setClickingTogglesState (true);
        b->setConnectedEdges (r.edge);
        b->setTooltip (r.tip);
        // The click has already flipped the toggle state when this runs. The refresh then relights
        // the row from the stored value, so at most one of its two buttons stays lit.
        b->onClick = [this, b, mid = r.mid, routing = r.routing]
        {
            (mid ? processor.midCompBy : processor.sideCompBy).store (routingFor (routing, b->getToggleState()));
            refreshControls();
        };
    }

    stereoButton.setClickingTogglesState (true);
    setButtonColours (stereoButton, StyleSheet::fixedColour (*this, StyleSheet::midSideColourId));
    stereoButton.getProperties().set (StyleSheet::alwaysOnProperty, true);
    // Stored directly in the processor and not through a parameter, so no host gesture is
    // involved. The refresh swaps the stereo link knob for the four routing buttons, or back.
    stereoButton.onClick = [this]
    {
        processor.useMidSideMode.store (stereoButton.getToggleState());
        refreshControls();
    };

    // Item ids start at 1 because a ComboBox keeps 0 for "nothing selected". The handler works
    // with the zero-based index instead, so "Main" gives 0.0 and "Sidechain" 1.0.
    triggerSelector.addItem ("Main (1 & 2)", 1);
    triggerSelector.addItem ("Sidechain (3 & 4)", 2);
    triggerSelector.onChange = [this]
    {
        setInGesture (paramAt (processor, CompressorProcessor::sidechainIndex), triggerSelector.getSelectedItemIndex() != 0 ? 1.0f : 0.0f);
    };

    // Peak and RMS are two faces of one parameter: one writes 1, the other 0. Which of them is lit
    // is read back from the parameter in applyControls(), so pressing the lit one again leaves it
    // lit.
    for (auto* b : { &peakButton, &rmsButton })
    {
        b->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        b->getProperties().set (StyleSheet::squareProperty, true);
        b->setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::darkGreyColourId));
    }

    peakButton.setTooltip ("Peak Mode\nUse Peak as the trigger");
    peakButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::peakColourId));
    peakButton.onClick = [this]
    {
        setInGesture (paramAt (processor, CompressorProcessor::usePeakIndex), 1.0f);
        refreshControls();
    };

    rmsButton.setTooltip ("RMS Mode\nUse RMS as the trigger");
    rmsButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::rmsColourId));
    rmsButton.onClick = [this]
    {
        setInGesture (paramAt (processor, CompressorProcessor::usePeakIndex), 0.0f);
        refreshControls();
    };

    auditionButton.setClickingTogglesState (true);
    // The processor keeps the audition state, so a reopened panel starts from it.
    auditionButton.setToggleState (processor.audition.load(), juce::dontSendNotification);
    auditionButton.onClick = [this] { processor.audition.store (auditionButton.getToggleState()); };

    autoReleaseButton.setSquare (true);
    autoReleaseButton.setTooltip ("Auto Release Mode\nAutomatically scale release time (avoids pumping)");
    autoMakeupButton.setSquare (true);
    autoMakeupButton.setShownName ("Makeup");   // its own name, "AutoMakeup", is wider than the button
    autoMakeupButton.setTooltip ("Auto Makeup \nAutomatically adjust output gain");
    eqEnableButton.setColour (StyleSheet::strokeColourId, StyleSheet::fixedColour (*this, StyleSheet::detectorEqColourId));
    eqEnableButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    eqEnableButton.setTooltip ("Enable EQ in the detector");

    // The buttons' own parameters refresh the panel through the processor's change messages.
    autoReleaseButton.onClick = [this] { refreshControls(); };
    autoMakeupButton.onClick = [this] { refreshControls(); };

    // All are made visible here for a start; applyControls() then narrows them down to the current
    // view.
    for (auto* c : std::initializer_list<juce::Component*> { &compressButton, &expandButton, &upButton, &downButton,
                                                              &midByMidButton, &midBySideButton, &sideByMidButton, &sideBySideButton,
                                                              &stereoButton, &triggerSelector, &peakButton, &rmsButton,
                                                              &autoReleaseButton, &autoMakeupButton, &eqGraph, &bandControls,
                                                              &eqEnableButton })
        addAndMakeVisible (c);
}

// The history is redrawn in full after a mode change, as it is when the threshold moves, and the
// buttons are relit from the mode the processor now holds.
void CompressorUI::setMode (bool compress, bool down)
{
    processor.setCompressorMode (modeFor (compress, down));
    historyGraph.requestFullRedraw();
    refreshControls();
}

// Input is tested first, but the order does not matter while the click handlers keep the toggles
// exclusive.
CompressorUI::View CompressorUI::getView() const noexcept
{
    return inputToggle.getToggleState() ? View::input : responseToggle.getToggleState() ? View::response : View::history;
}

//==============================================================================
void CompressorUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Other sources need no full redraw of the history, only the refresh below.
    if (source == processor.params[CompressorProcessor::thresholdIndex])
        historyGraph.requestFullRedraw();

    refreshControls();
}

// Retries a refresh that was put off while the panel was hidden. Nothing is queued unless one is
// pending.
void CompressorUI::visibilityChanged()
{
    if (refreshPending)
        triggerAsyncUpdate();
}

// The same retry for a panel that was built without a parent and has now been added to one.
void CompressorUI::parentHierarchyChanged()
{
    if (refreshPending)
        triggerAsyncUpdate();
}

// The entry point for every handler that changes state. While the panel is not ready to paint, any
// number of calls collapse into one flag, and the one later refresh reads the state as it is by
// then.
void CompressorUI::refreshControls()
{
    if (! isReadyToPaint())
    {
        refreshPending = true;
        return;
    }

    applyControls();
}

void CompressorUI::applyControls()
{
    // Cleared first, so that a paint caused by the changes below does not ask for another refresh.
    refreshPending = false;
    // The shared state is read once here, so all the controls below are set from the same values.
    const auto R = responseToggle.getToggleState();
    const auto I = inputToggle.getToggleState();
    const auto MS = processor.useMidSideMode.load();
    const auto mode = processor.compressorMode.load();
    const auto usePeak = processor.params[CompressorProcessor::usePeakIndex]->getPlainValue() != 0.0f;

    // With auto release on, the knob is disabled; the output fader is treated likewise under auto
    // makeup.
    if (auto* release = sliderAt (knobs, CompressorProcessor::releaseIndex))
        release->setEnabledByOwner (processor.params[CompressorProcessor::autoReleaseIndex]->getPlainValue() == 0.0f);

    if (auto* post = outputMeter.getSlider())
        post->setEnabledByOwner (processor.params[CompressorProcessor::autoMakeupIndex]->getPlainValue() == 0.0f);

    // Controls of the response view. The list can hold null, since a knob lookup may find nothing,
    // hence the test before use.
    for (auto* c : std::initializer_list<juce::Component*> { &compressButton, &expandButton, &upButton, &downButton,
                                                              transferCurve.get(), &peakButton, &rmsButton,
                                                              sliderAt (knobs, CompressorProcessor::kneeIndex),
                                                              sliderAt (knobs, CompressorProcessor::lookaheadIndex) })
        if (c != nullptr)
            c->setVisible (R);

    for (auto* c : std::initializer_list<juce::Component*> { &triggerSelector, &stereoButton, &eqGraph, &bandControls,
                                                              &eqEnableButton, &auditionButton })
        c->setVisible (I);

    // The history graph belongs to all three views; only its size differs.
    historyGraph.setVisible (true);

    // The mode number combines two choices: 0 is compress down, 1 compress up, 2 expand down and 3
    // expand up. Mode 3 therefore lights Expand and Up. No notification is sent here or below, so
    // showing the state cannot write it back to the processor.
    compressButton.setToggleState (mode == 0 || mode == 1, juce::dontSendNotification);
    expandButton.setToggleState (mode == 2 || mode == 3, juce::dontSendNotification);
    upButton.setToggleState (mode == 1 || mode == 3, juce::dontSendNotification);
    downButton.setToggleState (mode == 0 || mode == 2, juce::dontSendNotification);
    stereoButton.setToggleState (MS, juce::dontSendNotification);
    peakButton.setToggleState (usePeak, juce::dontSendNotification);
    rmsButton.setToggleState (! usePeak, juce::dontSendNotification);
    auditionButton.setToggleState (processor.audition.load(), juce::dontSendNotification);
    triggerSelector.setSelectedItemIndex (processor.params[CompressorProcessor::sidechainIndex]->getPlainValue() != 0.0f ? 1 : 0,
                                          juce::dontSendNotification);

    // In each row 0 lights the first button and 1 the second. Any other value lights neither.
    const auto midBy = processor.midCompBy.load(), sideBy = processor.sideCompBy.load();
    midByMidButton.setToggleState (midBy == 0, juce::dontSendNotification);
    midBySideButton.setToggleState (midBy == 1, juce::dontSendNotification);
    sideByMidButton.setToggleState (sideBy == 0, juce::dontSendNotification);
    sideBySideButton.setToggleState (sideBy == 1, juce::dontSendNotification);

    // The routing buttons and the stereo link knob share the same place in layOutFull(), so their
    // conditions must never hold together.
    for (auto* b : { &midByMidButton, &midBySideButton, &sideByMidButton, &sideBySideButton })
        b->setVisible (MS && I);

    if (auto* link = sliderAt (knobs, CompressorProcessor::stereoLinkIndex))
        link->setVisible (I && ! MS);

    // The bullet is not ASCII, so the text has to go through CharPointer_UTF8.
    stereoButton.setButtonText (MS ? juce::String (juce::CharPointer_UTF8 ("Mid \xe2\x80\xa2 Side"))
                                   : juce::String (juce::CharPointer_UTF8 ("Left \xe2\x80\xa2 Right")));

    // Called directly because a change of view moves controls without changing the panel's size.
    // It comes after the visibility changes since the small layout shows the transfer curve again
    // whatever the view.
    resized();
    repaint();
}

//==============================================================================
void CompressorUI::placeKnob (int index, juce::Rectangle<int> bounds)
{
    placeSlider (knobs, index, bounds);
}

void CompressorUI::resized()
{
    // Below this size the children keep their last bounds.
    if (getWidth() < 150 || getHeight() < 100)
        return;

    // Falling short in one dimension is enough for the small layout, since the full one needs
    // both.
    if (getWidth() < naturalWidth || getHeight() < naturalHeight)
        layOutSmall();
    else
        layOutFull();
}

void CompressorUI::layOutSmall()
{
    const auto W = getWidth(), H = getHeight();
    // The graph starts 17 pixels left of the panel and is widened by the same amount, so its right
    // edge still meets the panel's. Brought to the front, it covers the controls beneath it;
    // passing false leaves the keyboard focus alone.
    historyGraph.setBounds (-17, 0, W + 17, H);
    historyGraph.toFront (false);
    // The curve fills the area from level 0 down to the bottom edge. The graph's top is at 0 here,
    // so its y needs no conversion to the panel's coordinates.
    const auto y0 = (int) historyGraph.levelToY (0.0f);
    transferCurve->setBounds (0, y0, W, H - y0);
    transferCurve->setVisible (true);
    transferCurve->toFront (false);
}

void CompressorUI::layOutFull()
{
    const auto W = getWidth(), H = getHeight();
    // The panel is divided into twelve columns of width u. The outer ones hold the meters, e wide
    // with a margin f at each side: for a width of 720, u is 60, e 40 and f 10, so the input meter
    // spans 10 to 50 and the output meter 670 to 710.
    const auto u = (float) W / 12.0f;
    const auto e = u * 2.0f / 3.0f;
    const auto f = (u - e) / 2.0f;
    const auto I = inputToggle.getToggleState();
    const auto Rv = responseToggle.getToggleState();

    transferCurve->setVisible (Rv);
    inputMeter.setBounds ((int) f, 4, (int) e, H / 2);
    outputMeter.setBounds ((int) ((float) W - e - f), 4, (int) e, H / 2);
    autoMakeupButton.setBounds (outputMeter.getX(), outputMeter.getBottom() + 4, (int) e, 15);
    placeKnob (CompressorProcessor::mixIndex, { outputMeter.getX(), autoMakeupButton.getBottom() + 4, (int) e, 50 });
    // The two toggles are stacked at the bottom left, ending 4 pixels above the edge.
    // paintCaptions() places the "Views" box from the upper one's y.
    responseToggle.setBounds ((int) (u / 3.0f + 10.0f), H - 44, (int) (e - 15.0f), 20);
    inputToggle.setBounds ((int) (u / 3.0f + 10.0f), H - 24, (int) (e - 15.0f), 20);

    // The input view gives these knobs no place, so they are hidden with the release button.
    // Visibility is set here as well as in applyControls() because the small layout does not touch
    // them.
    for (auto index : { CompressorProcessor::thresholdIndex, CompressorProcessor::ratioIndex,
                        CompressorProcessor::attackIndex, CompressorProcessor::releaseIndex })
        if (auto* k = sliderAt (knobs, index))
            k->setVisible (! I);

    autoReleaseButton.setVisible (! I);

    if (I)
    {
        // The graph keeps the upper two thirds. For a height of 300 it ends at 200 and the
        // controls start at 218, which leaves room for the 12 pixel titles painted above them.
        historyGraph.setBounds ((int) u, 0, (int) ((float) W - 2.0f * u), 2 * H / 3);
        historyGraph.toBack();
        const auto v = 2 * H / 3 + 18;
        eqGraph.setBounds ((int) (3.0f * u + 4.0f), v, (int) (8.0f * u - 8.0f), H - v - 15);
        bandControls.setBounds ((int) (3.0f * u + 4.0f), H - 19, (int) (8.0f * u - 4.0f), 15);
        eqEnableButton.setBounds (eqGraph.getX() + 5, eqGraph.getY() + 5, 15, 15);
        // The button sits inside the equaliser graph's corner, so it must be in front of the
        // graph.
        eqEnableButton.toFront (false);
        const auto x = (int) (u + 4.0f), w = (int) (2.0f * u - 8.0f);
        triggerSelector.setBounds (x, eqGraph.getY(), w, 15);
        auditionButton.setBounds (x, triggerSelector.getBottom(), w, 15);
        stereoButton.setBounds (x, auditionButton.getBottom() + 23, w, 15);
        const auto t = stereoButton.getBottom();
        // The rows are split into thirds, and the first third stays free for the "M ->" and "S ->"
        // captions that paintCaptions() draws one button width to the left.
        const auto g = w / 3;
        placeKnob (CompressorProcessor::stereoLinkIndex, { x, t, w, 15 });
        midByMidButton.setBounds (x + g, t, g, 15);
        midBySideButton.setBounds (x + 2 * g, t, g, 15);
        sideByMidButton.setBounds (x + g, t + 15, g, 15);
        sideBySideButton.setBounds (x + 2 * g, t + 15, g, 15);
        // The auto release button is hidden in this view, so its placement at the end is skipped.
        return;
    }

    if (! Rv)
    {
        historyGraph.setBounds ((int) u, 0, (int) ((float) W - 2.0f * u), H);
        historyGraph.toBack();
        // Knob size follows the graph's size. For a panel of 720 x 300 the graph is 600 x 300, so
        // v is 75 and the knobs start at x 210, 285, 360 and 420. The last step is only 0.8 v, so
        // the release box overlaps the attack box by a fifth of its width.
        const auto v = (historyGraph.getWidth() + historyGraph.getHeight()) / 12;
        const auto y = historyGraph.getBottom() - v - 4;
        placeKnob (CompressorProcessor::thresholdIndex, { W / 2 - 2 * v, y, v, v });
        placeKnob (CompressorProcessor::ratioIndex, { W / 2 - v, y, v, v });
        placeKnob (CompressorProcessor::attackIndex, { W / 2, y, v, v - 10 });
        placeKnob (CompressorProcessor::releaseIndex, { W / 2 + (int) (0.8f * (float) v), y, v, v - 10 });
    }
    else
    {
        // The 84 pixels below the graph hold the row of knobs and buttons.
        historyGraph.setBounds ((int) u, 0, (int) ((float) W - 2.0f * u), H - 84);
        historyGraph.toBack();
        // The curve is stretched between the graph's own positions for levels 0 and -60, so it
        // stays aligned with the history's scale. Those positions are relative to the graph, hence
        // the added getY(). The floor of 0 prevents a negative height.
        const auto y0 = (int) historyGraph.levelToY (0.0f);
        const auto y60 = (int) historyGraph.levelToY (-60.0f);
        transferCurve->setBounds (historyGraph.getX() + 20, historyGraph.getY() + y0,
                                  (int) (0.66f * (float) historyGraph.getWidth()), juce::jmax (0, y60 - y0));
        // For a panel of 720 x 300 the graph is 600 x 216, so k is 54. The knobs then run from the
        // left at x 76, 119, 181, 229, 291 and 331, each placed from its neighbour, so moving one
        // shifts those after it.
        const auto k = (historyGraph.getWidth() + historyGraph.getHeight()) / 15;
        const auto b = transferCurve->getBottom();
        const auto x0 = (int) (u + 16.0f);
        placeKnob (CompressorProcessor::lookaheadIndex, { x0, b + 16, k, k - 10 });
        placeKnob (CompressorProcessor::kneeIndex, { x0 + (int) (0.8f * (float) k), b + 16, k, k - 10 });
        const auto kneeRight = x0 + (int) (0.8f * (float) k) + k;
        placeKnob (CompressorProcessor::thresholdIndex, { kneeRight + 8, b + 8, k, k });
        const auto ratioX = kneeRight + 8 + (int) (0.9f * (float) k);
        placeKnob (CompressorProcessor::ratioIndex, { ratioX, b + 8, k, k });
        placeKnob (CompressorProcessor::attackIndex, { ratioX + k + 8, b + 16, k, k - 10 });
        placeKnob (CompressorProcessor::releaseIndex, { ratioX + k + 8 + (int) (0.75f * (float) k), b + 16, k, k - 10 });
        // The buttons form pairs from three quarters of the width. Both buttons of a pair have
        // width w and touch, which is what lets their title span two widths in paintCaptions().
        const auto X = 3 * W / 4, w = (int) (u - 4.0f);
        compressButton.setBounds (X, b + 20, w, 15);
        expandButton.setBounds (X + w, b + 20, w, 15);
        downButton.setBounds (X, b + 35, w, 15);
        upButton.setBounds (X + w, b + 35, w, 15);
        peakButton.setBounds (X, downButton.getBottom() + 16, w, 15);
        rmsButton.setBounds (X + w, downButton.getBottom() + 16, w, 15);
        transferCurve->toFront (false);
    }

    if (auto* release = sliderAt (knobs, CompressorProcessor::releaseIndex))
    {
        // Centred on the knob at half its width: for a knob 75 wide it starts 18 pixels in and is
        // 37 wide. It overlaps the knob's lowest 3 pixels and so has to be in front.
        const auto r = release->getBounds();
        autoReleaseButton.setBounds (r.getX() + r.getWidth() / 4, r.getBottom() - 3, r.getWidth() / 2, 15);
        autoReleaseButton.toFront (false);
    }
}

//==============================================================================
void CompressorUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));

    if (refreshPending)
        triggerAsyncUpdate();   // the first paint on screen: a refresh skipped before can run now

    // The captions are placed around controls of the full layout, so they are left out whenever
    // resized() would choose the small one.
    if (getWidth() < 300 || getHeight() < 300 || getWidth() < naturalWidth || getHeight() < naturalHeight)
        return;

    paintCaptions (g);
}

void CompressorUI::paintCaptions (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto u = W / 12.0f;
    // In the full layout this is the height less 44, so the box below, starting 24 pixels higher
    // and 68 high, ends at the panel's bottom edge.
    const auto ty = (float) responseToggle.getY();

    g.setColour (findColour (StyleSheet::secondaryFillColourId));
    g.fillRoundedRectangle (u / 3.0f, ty - 24.0f, 2.0f * u / 3.0f, 68.0f, 4.0f);
    drawTitledPanel (g, *this, "Views", u / 3.0f, ty - 20.0f, 2.0f * u / 3.0f, 15.0f);

    const auto name = inputToggle.getToggleState() ? "Input" : responseToggle.getToggleState() ? "Response" : "";
    {
        // Limits the rotation to the view's name. The quarter turn anticlockwise about a point
        // near the bottom left corner makes the text read upwards: the rectangle given lands at x
        // 4 to 19, from 14 to 82 pixels above the bottom edge. In the history view the name is
        // empty.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 11.5f, H - 11.5f));
        g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.5f));
        g.setFont (juce::Font (15.0f, juce::Font::italic));
        g.drawText (name, juce::Rectangle<float> (14.0f, H - 19.0f, 68.0f, 15.0f), juce::Justification::centredLeft);
    }

    // Titles follow their control's visibility, so the view need not be tested again here. A
    // factor of 2 stretches the title over a pair of adjoining buttons of equal width.
    auto titleOver = [&] (juce::Component& c, const char* title, int widthFactor)
    {
        if (c.isVisible())
            drawTitledPanel (g, *this, title, (float) c.getX(), (float) c.getY() - 12.0f, (float) (c.getWidth() * widthFactor), 12.0f);
    };

    titleOver (compressButton, "Mode", 2);
    titleOver (triggerSelector, "Trigger", 1);
    titleOver (eqGraph, "Input Filter", 1);
    titleOver (stereoButton, "Stereo", 1);
    titleOver (peakButton, "Detector", 2);

    // Visible only in the input view with mid/side on, when the captions name the two rows of
    // routing buttons.
    if (midByMidButton.isVisible())
    {
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (juce::Font (10.0f, juce::Font::italic));
        g.drawText ("M -> ", midByMidButton.getBounds().translated (-midByMidButton.getWidth(), 0), juce::Justification::centred);
        g.drawText ("S  -> ", sideByMidButton.getBounds().translated (-sideByMidButton.getWidth(), 0), juce::Justification::centred);
    }
}

//==============================================================================
juce::Component* createCompressorPanel (CompressorProcessor& processor)
{
    // Ownership passes to the caller, as no pointer is kept here. The processor must outlive the
    // panel, whose destructor still writes to its settings.
    return new CompressorUI (processor);
}
