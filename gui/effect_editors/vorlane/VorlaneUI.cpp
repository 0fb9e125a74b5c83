/*
 * Assembles the editor from its graphs, meters, buttons and floating panels, and keeps them in
 * step with the processor. Change messages from the processor and the morph panel only set flags;
 * handleAsyncUpdate then does the work, so several messages can share one pass. update postpones
 * itself while the editor is not ready to paint and leaves updatePending set, which the
 * visibility, hierarchy and paint callbacks use to try again. applyUpdate copies processor state
 * into the controls and ends with a new layout.
 */
#include "gui/effect_editors/vorlane/VorlaneUI.h"

#include "effects/processors/vorlane/VorlaneAP.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/effect_editors/common/TitledPanel.h"
#include "gui/look/StyleSheet.h"

namespace
{
    constexpr int bandOnlyIconSlot = 31;   // phones

    std::unique_ptr<juce::Drawable> bandOnlyImage (juce::Colour stroke, juce::Colour fill)
    {
        auto d = std::make_unique<juce::DrawablePath>();

        // Without a default style sheet the path stays empty and the button has no icon.
        if (auto* sheet = StyleSheet::getDefault())
            d->setPath (sheet->getIconPath (bandOnlyIconSlot));

        d->setStrokeFill (stroke);
        d->setStrokeType (juce::PathStrokeType (1.5f));
        d->setFill (fill);
        return d;
    }
}

VorlaneUI::VorlaneUI (VorlaneAP& p)
    : curveGraph (p), historyGraph (p),
      inputMeter (&p.inNode, "In"), outputMeter (&p.outNode, "Out"),
      autoReleaseButton (p.params[VorlaneAP::autoReleaseIndex]),
      autoMakeupButton (p.params[VorlaneAP::autoMakeupIndex]),
      limiterControl (p.limiter, [&p] { return p.getSampleRate(); }),
      controls (p), morph (p), fftBand (p),
      processor (p)
{
    // Fills the slider list first, since the lookups below and in applyUpdate search it; each
    // lookup allows for a missing slider.
    addParameterSliders (*this, processor, sliders);

    for (auto index : { VorlaneAP::mixIndex, VorlaneAP::attackIndex, VorlaneAP::releaseIndex })
        if (auto* knob = sliderAt (sliders, index))
            knob->forceKnob = true;

    inputMeter.setParameter (p.params[VorlaneAP::preGainIndex], false);
    outputMeter.setParameter (p.params[VorlaneAP::postGainIndex], false);

    autoReleaseButton.setTooltip ("Auto Release Mode\nAutomatically scale release time (avoids pumping)");
    autoMakeupButton.setTooltip ("Auto Makeup \nAutomatically adjust output gain");
    // The output meter's slider is disabled while auto makeup is on, so a click has to refresh
    // that state.
    autoMakeupButton.onClick = [this] { update(); };

    bandOnlyButton.setImages (bandOnlyImage (StyleSheet::fixedColour (*this, StyleSheet::greyColourId), juce::Colours::transparentBlack).get(), nullptr, nullptr, nullptr,
                              bandOnlyImage (StyleSheet::fixedColour (*this, StyleSheet::goldColourId), StyleSheet::fixedColour (*this, StyleSheet::goldenrodColourId)).get());
    bandOnlyButton.setClickingTogglesState (true);
    bandOnlyButton.setTooltip ("Mute unselected audio");
    bandOnlyButton.getProperties().set (StyleSheet::squareProperty, true);
    // This switch is a flag on the processor, not one of its indexed parameters, so applyUpdate
    // reads it back separately.
    bandOnlyButton.onClick = [this] { processor.bandOnly.store (bandOnlyButton.getToggleState()); };

    for (auto* c : std::initializer_list<juce::Component*> { &historyGraph, &curveGraph, &inputMeter, &outputMeter,
                                                              &autoReleaseButton, &autoMakeupButton, &bandOnlyButton,
                                                              &limiterControl, &fftBand, &controls, &morph })
        addAndMakeVisible (c);

    // Added without being made visible; applyUpdate keeps their toggles current but hides them
    // again.
    addChildComponent (peakButton);
    addChildComponent (rmsButton);
    getProperties().set ("miniview", true);

    processor.addChangeListener (this);
    morph.addChangeListener (this);

    update();
    // Both panels end at y = 446, with the morph panel's right edge at 346 and the controls
    // starting at 354, leaving 8 px between them. resized does not place them, so positions chosen
    // by dragging survive a new layout.
    morph.setTopLeftPosition (346 - morph.getWidth(), 446 - morph.getHeight());
    controls.setTopLeftPosition (354, 446 - controls.getHeight());
    // Comes last because setting the size calls resized, which places children and sliders that
    // must already exist.
    setSize (naturalWidth, naturalHeight);
}

VorlaneUI::~VorlaneUI()
{
    // Both sources are detached before the pending update is cancelled; the other way round, a
    // late message could queue another one while the editor is being destroyed.
    morph.removeChangeListener (this);
    processor.removeChangeListener (this);
    cancelPendingUpdate();
}

//==============================================================================
void VorlaneUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor)
        curvesChanged = true;
    else if (source == &morph)
        bankChanged = true;
    else
        return;

    triggerAsyncUpdate();
}

void VorlaneUI::handleAsyncUpdate()
{
    if (curvesChanged || updatePending)
    {
        // Cleared before the work, so a change flagged during the update is kept for another pass.
        curvesChanged = false;
        update();
    }

    // Only passes the bank on and does not call update. applyUpdate refreshes the morph panel,
    // which sends a message while morphing is off, so a full update here would keep triggering
    // itself.
    if (bankChanged)
    {
        bankChanged = false;
        curveGraph.setBank (morph.getBank());
    }
}

void VorlaneUI::visibilityChanged()
{
    if (updatePending)
        triggerAsyncUpdate();
}

void VorlaneUI::parentHierarchyChanged()
{
    if (updatePending)
        triggerAsyncUpdate();
}

void VorlaneUI::update()
{
    // Until the editor is ready, the request is remembered as one flag, however many times update
    // is called.
    if (! isReadyToPaint())
    {
        updatePending = true;
        return;
    }

    applyUpdate();
}

void VorlaneUI::applyUpdate()
{
    updatePending = false;

    // Release can be set by hand only while auto release is off; the output slider follows auto
    // makeup in the same way.
    if (auto* release = sliderAt (sliders, VorlaneAP::releaseIndex))
        release->setEnabledByOwner (processor.params[VorlaneAP::autoReleaseIndex]->getPlainValue() == 0.0f);

    if (auto* post = outputMeter.getSlider())
        post->setEnabledByOwner (processor.params[VorlaneAP::autoMakeupIndex]->getPlainValue() == 0.0f);

    historyGraph.setVisible (true);
    curveGraph.setVisible (true);
    bandOnlyButton.setToggleState (processor.bandOnly.load(), juce::dontSendNotification);

    const auto usePeak = processor.params[VorlaneAP::usePeakIndex]->getPlainValue() != 0.0f;
    peakButton.setToggleState (usePeak, juce::dontSendNotification);
    rmsButton.setToggleState (! usePeak, juce::dontSendNotification);
    peakButton.setVisible (false);
    rmsButton.setVisible (false);

    // Must precede getBank, because refresh moves the buttons to A when morphing is off.
    morph.refresh();
    curveGraph.setBank (morph.getBank());
    resized();
    repaint();
}

//==============================================================================
void VorlaneUI::resized()
{
    const auto W = getWidth(), H = getHeight();

    // Below this size the children keep their previous bounds.
    if (W < 150 || H < 100)
        return;

    if (isCompactLayout())
    {
        // Starts 17 px left of the editor and is 17 px wider, so its right edge still meets the
        // editor's.
        historyGraph.setBounds (-17, 0, W + 17, H);
        historyGraph.toFront (false);
        // Read after setBounds, since the level scale depends on the graph's new size. The curve
        // then covers everything from the 0 dB line down, and is raised last to lie over the
        // history.
        const auto y0 = (int) historyGraph.levelToY (0.0f);
        curveGraph.setBounds (0, y0, W, H - y0);
        curveGraph.setVisible (true);
        curveGraph.toFront (false);
        return;
    }

    const auto r = W - 60;
    fftBand.setBounds (0, 0, r - 4, 30);
    fftBand.toFront (false);
    bandOnlyButton.setBounds (r + 20, 5, 20, 20);
    historyGraph.setBounds (0, 38, r - 4, H - 34);
    historyGraph.toBack();
    inputMeter.setBounds (r, historyGraph.getY() + 4, 30, H / 2 - 20);
    outputMeter.setBounds (r + 30, historyGraph.getY() + 4, 30, H / 2 - 20);
    autoMakeupButton.setBounds (r + 30, outputMeter.getBottom() + 4, 30, 15);
    placeSlider (sliders, VorlaneAP::mixIndex, { r, autoMakeupButton.getBottom() + 4, 60, 50 });
    // The mix slider starts 4 px below the makeup button and is 50 px high, hence 54. For H = 450
    // the meters end at 247, the button at 266 and the slider at 320, leaving the limiter 126 px
    // from 324.
    const auto mixBottom = autoMakeupButton.getBottom() + 54;
    limiterControl.setBounds (r, mixBottom + 4, W - r, juce::jmax (0, H - mixBottom - 4));

    // levelToY counts from the top of the history graph, so the graph's own offset is added when
    // the curve is placed. The curve spans 0 to -60 dB, which keeps its level axis in line with
    // the history beside it.
    const auto y0 = (int) historyGraph.levelToY (0.0f);
    const auto y60 = (int) historyGraph.levelToY (-60.0f);
    curveGraph.setBounds (historyGraph.getX() + 20, historyGraph.getY() + y0,
                          2 * historyGraph.getWidth() / 3, juce::jmax (0, y60 - y0));
}

void VorlaneUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));

    if (updatePending)
        triggerAsyncUpdate();   // the first paint on screen: an update skipped before can run now

    // Small and compact layouts get the background only, without the divider or the title.
    if (getWidth() < 300 || getHeight() < 300 || isCompactLayout())
        return;

    g.setColour (findColour (StyleSheet::secondaryFillColourId));
    g.drawHorizontalLine (fftBand.getBottom() + 4, 0.0f, (float) getWidth());

    if (curveGraph.isVisible())
        drawTitledPanel (g, *this, "Response", (float) curveGraph.getX(), (float) curveGraph.getY() - 12.0f,
                         (float) curveGraph.getWidth(), 12.0f);
}

//==============================================================================
juce::Component* createVorlanePanel (VorlaneAP& processor)
{
    // No reference to the new editor is kept here, so the caller has to take ownership.
    return new VorlaneUI (processor);
}
