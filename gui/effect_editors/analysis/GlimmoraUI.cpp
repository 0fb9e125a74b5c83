/*
 * Switches one panel between three displays of the analyser's signal. The scope and the
 * spectrogram are child components that are shown or hidden, while the spectrum is drawn by the
 * panel's own paint(). A display-synchronised callback compares publish counts to decide when that
 * drawing is out of date.
 */
#include "gui/effect_editors/analysis/GlimmoraUI.h"

#include "effects/processors/analysis/GlimmoraAP.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/look/ShowingCheck.h"
#include "gui/look/StyleSheet.h"

// vblank is declared last, so it is built after, and destroyed before, the members its callback
// reads.
GlimmoraUI::GlimmoraUI (GlimmoraAP& p)
    : processor (p),
      spectrum (&p.analyser),
      scope (p.outNode.getMeterQueue (0)),
      spectrogram (p.spectrumHistory, p.analyser),
      vblank (this, [this] (double now) { onRefresh (now); })
{
    addAndMakeVisible (scope);
    addAndMakeVisible (spectrogram);
    addAndMakeVisible (viewSelector);

    viewSelector.addItem ("Input", inputView);
    viewSelector.addItem ("FFT", fftView);
    viewSelector.addItem ("Histogram", histogramView);
    viewSelector.setSelectedId (inputView, juce::dontSendNotification);
    viewSelector.onChange = [this] { updateView(); };

    getProperties().set ("miniview", true);
    updateView();
    setSize (600, 300);
}

GlimmoraUI::~GlimmoraUI() = default;

void GlimmoraUI::updateView()
{
    const auto id = viewSelector.getSelectedId();
    scope.setVisible (id == inputView);
    spectrogram.setVisible (id == histogramView);
    // Needed because switching to or from "FFT" changes what the panel itself paints.
    repaint();
}

void GlimmoraUI::visibilityChanged()
{
    if (isVisible())
        updateView();
}

void GlimmoraUI::onRefresh (double nowSeconds)
{
    if (viewSelector.getSelectedId() != fftView || ! ShowingCheck::isShowing (*this))
        return;

    // The pacer is asked only when there is a new picture to show.
    if (spectrum.getPublishCount() != shownPublishCount && pacer.isDue (nowSeconds))
        repaint();
}

void GlimmoraUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));

    if (viewSelector.getSelectedId() == fftView)
    {
        // The count is read before drawing, so a picture published meanwhile still differs from it
        // and triggers another repaint.
        shownPublishCount = spectrum.getPublishCount();
        spectrum.draw (g);
    }
}

void GlimmoraUI::resized()
{
    viewSelector.setBounds (getWidth() / 2 - 30, 4, 60, 17);
    spectrum.setDisplaySize (getWidth(), getHeight());
    scope.setBounds (getLocalBounds());
    spectrogram.setBounds (getLocalBounds());
}

juce::Component* createAnalyserPanel (GlimmoraAP& processor)
{
    return new GlimmoraUI (processor);
}
