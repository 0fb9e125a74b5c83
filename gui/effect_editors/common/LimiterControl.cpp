/*
 * Connects a limiter to a few controls and a gain reduction meter. User edits go straight from the
 * controls to the limiter, and its change messages come back through refresh(), which sets the
 * controls silently so that the two directions never form a loop. The meter takes a separate path:
 * hasNewFrame() compares the present gain with the values paint() last recorded, and paint() draws
 * the bar beneath the threshold slider.
 */
#include "gui/effect_editors/common/LimiterControl.h"

#include "core/dsp/SimpleLimiter.h"
#include "framework/state/MySharedData.h"
#include "gui/effect_editors/common/EnableIcons.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    void makeKnob (juce::Slider& s, double low, double high)
    {
        s.setRange (low, high);
        s.setTextValueSuffix ("ms");
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        s.setNumDecimalPlacesToDisplay (0);
    }
}

//==============================================================================
float LimiterControl::reductionFraction (float gain) noexcept
{
    // The logarithm needs a positive gain, so zero and below count as -100 dB, which fills the
    // bar.
    const auto r = gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    // A gain of 0.5 is about -6 dB, giving 1 - 18 / 24 = 0.25. Gains above 1 would come out
    // negative and are clamped to 0.
    return juce::jlimit (0.0f, 1.0f, 1.0f - (r + 24.0f) / 24.0f);
}

juce::Colour LimiterControl::reductionColour (float d) noexcept
{
    // Brightness runs from 0.3 at no reduction to 0.9 at full, with a slight turn of the hue.
    return StyleSheet::fixedColour (StyleSheet::goldColourId).withBrightness (0.3f + 0.6f * d).withRotatedHue (0.07f * d);
}

//==============================================================================
LimiterControl::LimiterControl (SimpleLimiter& l, std::function<double()> sampleRate)
    : limiter (l), sampleRateSource (std::move (sampleRate))
{
    setEnableImages (enableButton, StyleSheet::fixedColour (*this, StyleSheet::goldColourId));
    enableButton.setClickingTogglesState (true);
    enableButton.setToggleState (limiter.enabled.load(), juce::dontSendNotification);
    enableButton.onClick = [this] { limiter.enabled.store (enableButton.getToggleState()); };
    addAndMakeVisible (enableButton);

    thresholdSlider.setRange (-12.0, -3.0);
    thresholdSlider.setSliderStyle (juce::Slider::LinearBarVertical);
    thresholdSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The slider lies over the bar that paint() draws, so its own track must be transparent for
    // the bar to show through.
    thresholdSlider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (thresholdSlider);

    makeKnob (attackSlider, 0.1, 20.0);
    makeKnob (releaseSlider, 5.0, 2500.0);
    addAndMakeVisible (attackSlider);
    addAndMakeVisible (releaseSlider);

    // Only a user's edit writes the limiter: a refresh sets the controls without notification.
    thresholdSlider.onValueChange = [this] { limiter.setThreshold ((float) thresholdSlider.getValue()); };
    // Milliseconds become samples: 10 ms at 48000 Hz is 10 * 48000 / 1000 = 480. refresh() does
    // the reverse with the same rate source.
    attackSlider.onValueChange = [this] { limiter.setAttack ((float) (attackSlider.getValue() * getSampleRate() / 1000.0)); };
    releaseSlider.onValueChange = [this] { limiter.setRelease ((float) (releaseSlider.getValue() * getSampleRate() / 1000.0)); };

    limiter.addChangeListener (this);
}

LimiterControl::~LimiterControl()
{
    limiter.removeChangeListener (this);
}

double LimiterControl::getSampleRate() const
{
    // An empty function counts as a rate of 0 and so also leads to the shared rate.
    const auto rate = sampleRateSource != nullptr ? sampleRateSource() : 0.0;
    return rate > 0.0 ? rate : sharedData->getSampleRate();
}

void LimiterControl::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void LimiterControl::refresh()
{
    if (! isReadyToPaint())
        return;

    const auto rate = getSampleRate();
    enableButton.setToggleState (limiter.enabled.load(), juce::dontSendNotification);
    thresholdSlider.setValue (limiter.getThreshold(), juce::dontSendNotification);
    attackSlider.setValue (limiter.getAttack() * 1000.0 / rate, juce::dontSendNotification);
    releaseSlider.setValue (limiter.getRelease() * 1000.0 / rate, juce::dontSendNotification);
    repaint();
}

//==============================================================================
void LimiterControl::resized()
{
    enableButton.setBounds (0, 0, 20, 20);
    // The bar starts at 70 to leave room above it for the button and the rotated title.
    thresholdSlider.setBounds (0, 70, 20, juce::jmax (0, getHeight() - 74));

    // A panel 50 pixels wide or less has no room for the knobs, so they are hidden, and paint()
    // then leaves out their letters too.
    if (getWidth() > 50)
    {
        const auto h = (float) getHeight();
        attackSlider.setBounds (juce::Rectangle<float> ((float) getWidth() - 37.0f, h / 3.0f - 16.5f, 33.0f, 33.0f).toNearestInt());
        releaseSlider.setBounds (juce::Rectangle<float> ((float) getWidth() - 37.0f, 2.0f * h / 3.0f - 16.5f + 10.0f, 33.0f, 33.0f).toNearestInt());
    }

    attackSlider.setVisible (getWidth() > 50);
    releaseSlider.setVisible (getWidth() > 50);
}

bool LimiterControl::hasNewFrame()
{
    const auto on = limiter.enabled.load();
    const auto d = on ? reductionFraction (limiter.getDisplayGain()) : 0.0f;
    // A step of 0.002 is about 0.05 dB of the 24 dB range, so smaller movements cause no repaint.
    // drawnFraction starts at -1, which makes the first check report a new frame.
    return on != drawnEnabled || std::abs (d - drawnFraction) > 0.002f;
}

void LimiterControl::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::secondaryFillColourId).withAlpha (0.66f));

    // Must use the same calculation as hasNewFrame(), or the two would keep differing and repaint
    // without need.
    drawnEnabled = limiter.enabled.load();
    drawnFraction = drawnEnabled ? reductionFraction (limiter.getDisplayGain()) : 0.0f;

    if (drawnEnabled)
    {
        const auto d = drawnFraction;
        const auto& s = thresholdSlider;
        g.setColour (reductionColour (d));
        // The bar grows down from the top and stops short of the slider's edge: at a height of
        // 100, d = 0.25 fills 25 pixels and d = 1 fills 96.
        g.fillRect (s.getX() + 2, s.getY() + 2, juce::jmax (s.getWidth() - 4, 0),
                    juce::jmin (juce::jmax (s.getHeight() - 4, 0), (int) ((float) s.getHeight() * d)));
    }

    const auto text = findColour (StyleSheet::textColourId).withAlpha (0.66f);
    g.setColour (text);
    g.setFont (juce::Font (12.0f));

    if (attackSlider.isVisible())
    {
        g.drawText ("A", attackSlider.getX(), attackSlider.getY() - 20, attackSlider.getWidth(), 17, juce::Justification::centred);
        g.drawText ("R", releaseSlider.getX(), releaseSlider.getY() - 20, releaseSlider.getWidth(), 17, juce::Justification::centred);
    }

    juce::Graphics::ScopedSaveState state (g);
    // Turning a quarter anticlockwise about (10, 53) puts the 38 x 20 text box at x 0 to 20 and y
    // 25 to 63, between the button and the bar, reading upwards.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 10.0f, 53.0f));
    g.setFont (juce::Font (12.0f, juce::Font::italic).withExtraKerningFactor (0.075f));
    g.drawText (juce::String ("Limiter").toUpperCase(), 0, 43, 38, 20, juce::Justification::centredLeft);
}
