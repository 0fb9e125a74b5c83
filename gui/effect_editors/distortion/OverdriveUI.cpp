/*
 * Binds meters, scopes and the transfer curve to the processor's nodes and embedded effects, and
 * makes one slider per parameter. The constructor fills the slider array in parameter order, and
 * resized() relies on that when it addresses runs of sliders by a first index plus an offset.
 * Positions are chained: each display is placed from the right edge of the one before it, and each
 * knob row from its display. paint() then reads the displays' bounds to put the section titles
 * over them.
 */
#include "gui/effect_editors/distortion/OverdriveUI.h"

#include "effects/processors/distortion/OverdriveProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/look/StyleSheet.h"

namespace
{
    /** A section's title strip: a rounded fill in the container colour with the title upper-cased. */
    void paintSectionTitle (juce::Graphics& g, juce::Component& owner, const juce::String& title, juce::Rectangle<float> area)
    {
        g.setColour (owner.findColour (StyleSheet::panelFillColourId));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (owner.findColour (StyleSheet::lightPanelColourId));
        g.setFont (juce::Font (10.0f, juce::Font::italic));
        // The inset is capped at half the width, so a very narrow strip gives an empty text area
        // and not a negative one.
        g.drawText (title.toUpperCase(), area.reduced (juce::jmin (10.0f, area.getWidth() * 0.5f), 0.0f),
                    juce::Justification::centred, false);
    }
}

OverdriveUI::OverdriveUI (OverdriveProcessor& p)
    : processor (p),
      scope (p.outNode.getMeterQueue (0)),
      eqScope (&p.eq.fftTap),
      driveMeter (&p.inNode, "Drive"),
      postMeter (&p.outNode, "Post"),
      transferCurve (p.compressor)
{
    for (auto* param : p.params)
    {
        auto* slider = sliders.add (new TW_Slider (param));
        slider->style = SliderStyle::automatic;
        addAndMakeVisible (slider);
    }

    addAndMakeVisible (driveMeter);
    addAndMakeVisible (postMeter);
    // The meters act as faders on these two parameters, so resized() gives their sliders no place.
    driveMeter.setParameter (p.params[OverdriveProcessor::driveIndex], false);
    postMeter.setParameter (p.params[OverdriveProcessor::postGainIndex], false);

    // The strips' own ranges reach far below what is worth showing: both meters end at -80 dB.
    driveMeter.setLevelFloor (-80.0f);
    postMeter.setLevelFloor (-80.0f);

    for (auto index : { 1, 3, 4, 5, 6, 7 })
        sliders[index]->labelBelow = true;

    sliders[OverdriveProcessor::attackIndex]->rename ("A");
    sliders[OverdriveProcessor::releaseIndex]->rename ("R");
    sliders[OverdriveProcessor::thresholdIndex]->rename ("Level");

    addAndMakeVisible (scope);
    addAndMakeVisible (eqScope);
    addAndMakeVisible (transferCurve);
    setSize (600, 210);
}

OverdriveUI::~OverdriveUI() = default;

void OverdriveUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto a = (int) (0.6f * (float) h);

    driveMeter.setBounds (0, 0, 35, h);

    scope.setBounds (driveMeter.getRight() + 4, 12, (int) (0.4f * (float) w), a);
    const auto x0 = (float) scope.getX();
    // The last knob starts at 4.2 k and is k wide, so the row ends at 5.2 k, the scope's width.
    // The step of 1.2 after the first knob leaves a gap that sets Fatten apart. At a width of 600,
    // k is about 46.
    const auto k = 0.4f * (float) w / 5.2f;
    const auto y1 = scope.getBottom() + 4;
    const float offsets[] { 0.0f, 1.2f, 2.2f, 3.2f, 4.2f };

    // Needs the four harmonic parameters to follow Fatten directly in the parameter order; the two
    // loops below need the same of their groups.
    for (int i = 0; i < 5; ++i)
        sliders[OverdriveProcessor::fattenIndex + i]->setBounds ((int) (x0 + offsets[i] * k), y1, (int) k, h - y1);

    eqScope.setBounds (scope.getRight() + 4, 12, (int) (0.15f * (float) w), a);
    const auto eqKnobWidth = eqScope.getWidth() / 4;
    const auto eqY = eqScope.getBottom() + 4;

    for (int i = 0; i < 4; ++i)
        sliders[OverdriveProcessor::loIndex + i]->setBounds (eqScope.getX() + i * eqKnobWidth, eqY, eqKnobWidth, h - eqY - 4);

    // Takes the width left once the output meter's 35 pixels and a 4 pixel gap are set aside: at
    // 600 wide it starts at 377 and is 184 wide, which puts the meter at 565.
    transferCurve.setBounds (eqScope.getRight() + 4, 12, w - (eqScope.getRight() + 4) - 35 - 4, a);
    const auto compKnobWidth = transferCurve.getWidth() / 4;
    const auto compY = transferCurve.getBottom() + 4;

    for (int i = 0; i < 4; ++i)
        sliders[OverdriveProcessor::thresholdIndex + i]->setBounds (transferCurve.getX() + i * compKnobWidth, compY, compKnobWidth, h - compY);

    postMeter.setBounds (transferCurve.getRight() + 4, 0, 35, transferCurve.getBottom() + 4);
    sliders[OverdriveProcessor::mixIndex]->setBounds (postMeter.getX(), postMeter.getBottom() + 4, 35, h - postMeter.getBottom() - 8);
}

void OverdriveUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));

    // The 10 pixel strips end where the displays begin: with a display at y 12, its title covers 2
    // to 12.
    for (auto [title, display] : { std::pair<const char*, juce::Component*> { "Distortion", &scope },
                                   { "Equalizer", &eqScope }, { "Compressor", &transferCurve } })
        paintSectionTitle (g, *this, title, display->getBounds().toFloat().withY ((float) display->getY() - 10.0f).withHeight (10.0f));
}

juce::Component* createOverdrivePanel (OverdriveProcessor& processor)
{
    return new OverdriveUI (processor);
}
