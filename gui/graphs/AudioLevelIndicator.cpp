/*
 * Draws a two-channel meter from a node's RMS and peak levels, with a fader laid over it.
 * Attaching a node builds the fader on its volume and takes the meter's dB scale from that
 * parameter's range, so bars and fader share one scale. The peak markers move one step per paint,
 * and hasNewFrame keeps reporting work until they have come to rest on the current peaks.
 */
#include "gui/graphs/AudioLevelIndicator.h"

#include "gui/look/StyleSheet.h"

#include <cmath>

AudioLevelIndicator::AudioLevelIndicator (AudioNode* n, const juce::String& name)
{
    setName (name);
    setWantsKeyboardFocus (false);
    setProcessor (n);
}

AudioLevelIndicator::~AudioLevelIndicator() = default;

void AudioLevelIndicator::setProcessor (AudioNode* newNode)
{
    node = newNode;

    if (node != nullptr)
        setParameter (&node->volume, true);
}

void AudioLevelIndicator::setParameter (MidiParam* param, bool updateRange)
{
    if (param == nullptr)
        return;

    if (slider != nullptr)
        removeChildComponent (slider.get());

    slider = std::make_unique<TW_Slider> (param);
    addAndMakeVisible (*slider);

    // A meter without a name takes the parameter's; the slider label below then follows whichever
    // name the meter has.
    if (getName().isEmpty())
        setName (param->getName (10));

    if (slider->getName() != getName())
    {
        slider->setName (getName());
        slider->updateNameLabel();
    }

    slider->style = SliderStyle::fader;

    if (updateRange)
    {
        // Ordering the ends keeps the span in levelToProportion from going negative. Without
        // updateRange the previous scale stays.
        const auto range = param->getCurrentRange().getRange();
        rangeMin = juce::jmin (range.getStart(), range.getEnd());
        rangeMax = juce::jmax (range.getStart(), range.getEnd());
    }

    showSlider = true;
    // The meter's own size has not changed, so the new slider gets its bounds only through this
    // call.
    resized();
}

//==============================================================================
float AudioLevelIndicator::levelToProportion (float level) const noexcept
{
    // Silence has no logarithm and is set to -100 dB. On a scale of -80 to 0, a level of 0.1 is
    // -20 dB and fills 60 / 80 = 0.75.
    const auto dB = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
    const auto span = rangeMax - rangeMin;
    return span > 0.0f ? juce::jlimit (0.0f, 1.0f, (dB - rangeMin) / span) : 0.0f;
}

float AudioLevelIndicator::flashAlpha (float q) noexcept
{
    // Rises from 0 at 0.975 to 0.33 at full scale; 0.9875 gives 0.165.
    return q > 0.975f ? juce::jlimit (0.0f, 1.0f, (q - 0.975f) * 0.33f / 0.025f) : 0.0f;
}

std::array<float, 4> AudioLevelIndicator::readProportions() const
{
    if (node == nullptr)
        return { 0.0f, 0.0f, 0.0f, 0.0f };

    // hasNewFrame relies on this order: the peaks sit at indices 1 and 3.
    return { levelToProportion (node->getRms (0)), levelToProportion (node->getPeak (0)),
             levelToProportion (node->getRms (1)), levelToProportion (node->getPeak (1)) };
}

bool AudioLevelIndicator::hasNewFrame()
{
    const auto now = readProportions();
    // A falling marker closes only 5% of its gap per paint, so a small tolerance ends the
    // repainting.
    const auto settled = [] (float held, float q) { return std::abs (held - q) < 1.0e-4f; };
    return now != painted || ! settled (heldLeft, now[1]) || ! settled (heldRight, now[3]);
}

void AudioLevelIndicator::paint (juce::Graphics& g)
{
    if (! isShowing())
        return;

    // Recorded before the channels read the node again; a level that changes in between differs
    // from this record and brings another paint.
    painted = readProportions();

    setAlpha (0.75f);
    const auto w = (float) getWidth();
    paintChannel (g, 0, w / 4.0f, heldLeft);
    paintChannel (g, 1, w * 3.0f / 4.0f, heldRight);
}

void AudioLevelIndicator::paintChannel (juce::Graphics& g, int channel, float centreX, float& held)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto rms = node != nullptr ? node->getRms (channel) : 0.0f;
    const auto peak = node != nullptr ? node->getPeak (channel) : 0.0f;
    const auto p = levelToProportion (rms);
    const auto q = levelToProportion (peak);
    const juce::Line<float> bar (centreX, h, centreX, (1.0f - p) * h);

    g.setGradientFill (gradient);
    g.drawLine (bar, w / 2.0f - 1.0f);

    // A higher peak is taken at once, a lower one approached: held 0.8 with peak 0.4 gives 0.78.
    held = nextHeldPeak (held, q);
    const auto markerY = (1.0f - held) * h;
    const auto markerColour = gradient.getColourAtPosition (held);
    g.setColour (markerColour.withBrightness (juce::jmin (1.0f, markerColour.getBrightness() * 1.25f)));
    g.drawLine (centreX, markerY, centreX, markerY + 2.0f, w / 2.0f);

    if (const auto alpha = flashAlpha (q); alpha > 0.0f)
    {
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::meterClipColourId).withAlpha (alpha));
        g.drawLine (bar, w / 2.0f - 1.0f);
    }
}

void AudioLevelIndicator::resized()
{
    if (slider != nullptr)
    {
        slider->setBounds (getLocalBounds());
        slider->setVisible (showSlider && getWidth() >= 11 && getHeight() >= 31);
    }

    const auto h = (float) getHeight();
    const auto tone = [] (juce::Colour c) { return c.withBrightness (0.9f).withSaturation (0.9f); };
    // Runs from the bottom edge up, so a gradient position equals a meter proportion and
    // paintChannel can look up the marker's colour by it. It depends on the height, hence the
    // rebuild here.
    gradient = juce::ColourGradient (StyleSheet::fixedColour (*this, StyleSheet::meterFloorColourId).withAlpha (0.0f).withSaturation (0.9f), 0.0f, h,
                                     StyleSheet::fixedColour (*this, StyleSheet::meterClipColourId), 0.0f, 0.0f, false);
    gradient.addColour (0.45, tone (StyleSheet::fixedColour (*this, StyleSheet::meterLowColourId)));
    gradient.addColour (0.75, tone (StyleSheet::fixedColour (*this, StyleSheet::meterMidColourId)));
    gradient.addColour (0.95, tone (StyleSheet::fixedColour (*this, StyleSheet::meterHighColourId)));
}
