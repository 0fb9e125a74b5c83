/*
 * Turns pointer strokes into band gains and draws the bars over a live spectrum. Sliders follow
 * the processor's parameter order and the first two are not bands, so band k is at index k + 2
 * throughout. A press or drag goes through bandAt and valueAt into paintAt, which opens a host
 * gesture for a band on first touch; endStroke closes the open ones. Separately, the vblank
 * callback asks for a repaint when the spectrum's publish count differs from the one paint last
 * recorded.
 */
#include "gui/effect_editors/eq/GraphicEQUI.h"

#include "effects/processors/eq/GraphicEQProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/controls/PanelNames.h"
#include "gui/look/ShowingCheck.h"
#include "gui/look/StyleSheet.h"

namespace
{
    /** "21 Hz", "1.2 kHz", "20 kHz". */
    juce::String frequencyName (float hertz)
    {
        if (hertz < 1000.0f)
            return juce::String (juce::roundToInt (hertz)) + " Hz";

        // From 10 kHz up the decimal is dropped: 1234 Hz gives "1.2 kHz", 12600 Hz gives "13 kHz".
        const auto k = hertz / 1000.0f;
        return (k < 10.0f ? juce::String (k, 1) : juce::String (juce::roundToInt (k))) + " kHz";
    }

    /** The lit panel background: a rounded area in the colour, outlined twice with a diagonal
        glow from a brighter, hue-turned copy of the colour to a darker one (and back).
    */
    void drawLitBackground (juce::Graphics& g, float w, float h, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 4.0f);

        const auto c1 = colour.withMultipliedBrightness (1.35f);
        // The hue turn grows with the width: a 450 wide panel turns it by 0.03 of the colour
        // circle.
        const auto c2 = colour.withMultipliedBrightness (0.75f).withRotatedHue (w / 15000.0f);

        g.setGradientFill (juce::ColourGradient (c1, 0.2f * w, 0.2f * h, c2, 0.9f * w, 0.9f * h, false));
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 4.0f, 1.5f);
        // The second outline swaps the two colours and lies outside the first. Its 0.75 inset is
        // half the stroke width, so the stroke ends exactly at the panel's edge.
        g.setGradientFill (juce::ColourGradient (c2, 0.2f * w, 0.2f * h, c1, 0.9f * w, 0.9f * h, false));
        g.drawRoundedRectangle (0.75f, 0.75f, juce::jmax (w - 1.5f, 0.0f), juce::jmax (h - 1.5f, 0.0f), 4.0f, 1.5f);
    }
}

// The spectrum view holds the address of the processor's tap, so the processor must outlive the
// panel. The vblank attachment captures this and is the last member declared, so it is destroyed
// before the members its callback uses.
GraphicEQUI::GraphicEQUI (GraphicEQProcessor& p)
    : processor (p),
      spectrumView (&p.fftTap),
      vblank (this, [this] (double now) { onRefresh (now); })
{
    for (auto* param : p.params)
    {
        // One slider per parameter, in the same order, keeps the band + 2 indexing valid. The
        // first two never get bounds in resized, so they stay invisible.
        auto* bar = sliders.add (new EQSlider (param));
        bar->style = SliderStyle::automatic;
        bar->hideLabel();
        bar->setInterceptsMouseClicks (false, false);   // a bar only paints: the panel takes its presses
        addAndMakeVisible (bar);
    }

    // Each band is named by its frequency wherever it is listed (its own names are internal).
    for (int band = 0; band < getNumBands(); ++band)
    {
        const auto name = frequencyName (GraphicEQProcessor::bandFrequency (band, getNumBands()));
        sliders[band + 2]->rename (name);

        if (auto* gain = sliders[band + 2]->getLiveParam())
            PanelNames::set (*gain, name);
    }

    for (const auto* text : { "50", "200", "1k", "5k", "20k" })
        addScaleLabel (frequencyLabels, text);

    for (const auto* text : { "+20", "+10", "0 dB", "-10" })
        addScaleLabel (levelLabels, text);

    spectrumView.setFade (0.0f);
    // getNumBands is negative with fewer than two parameters, hence the clamp. paintAt indexes
    // this vector without a check, so it needs one entry per band.
    touched.assign ((size_t) juce::jmax (0, getNumBands()), false);

    // Every press lands on the panel (a child that takes clicks would still get them).
    setInterceptsMouseClicks (true, false);
    // Sizing comes last because it runs resized, which places the bars and labels made above.
    setSize (450, 150);
}

GraphicEQUI::~GraphicEQUI()
{
    // Closing the panel in the middle of a stroke must still end the gestures it began.
    endStroke();
}

int GraphicEQUI::getNumBands() const noexcept
{
    return sliders.size() - 2;
}

int GraphicEQUI::bandAt (float x) const noexcept
{
    const auto n = getNumBands();

    // Excluding widths up to 8 also keeps the division below from having a zero or negative
    // divisor.
    if (n <= 0 || getWidth() <= 8)
        return -1;

    // With 10 bands in a width of 450, x = 100 gives 96 / 442 x 10 = 2.17, so band 2. The clamp
    // gives the margins, and drags outside the panel, to the first or last band.
    return juce::jlimit (0, n - 1, (int) ((x - 4.0f) / (float) (getWidth() - 8) * (float) n));
}

float GraphicEQUI::valueAt (float y) const noexcept
{
    // In a height of 150, y = 30 gives 0.8; a drag above the top edge stays at 1.
    return getHeight() > 0 ? juce::jlimit (0.0f, 1.0f, 1.0f - y / (float) getHeight()) : 0.0f;
}

void GraphicEQUI::paintAt (juce::Point<float> position)
{
    const auto band = bandAt (position.x);

    if (band < 0)
        return;

    auto* param = sliders[band + 2]->getParam();

    if (param == nullptr)
        return;

    // The gesture begins before the band's first write and only once per stroke. It stays open
    // when the pointer moves on to other bands, so coming back does not begin it again.
    if (! touched[(size_t) band])
    {
        touched[(size_t) band] = true;
        param->beginGesture();
    }

    param->setNormalisedValue (valueAt (position.y), true, 0.0f);
    sliders[band + 2]->repaint();
}

// Ends the gesture of each touched band and clears its flag. A second call finds nothing to end,
// so the press, the release and the destructor can all call it.
void GraphicEQUI::endStroke()
{
    for (size_t band = 0; band < touched.size(); ++band)
    {
        if (touched[band])
        {
            touched[band] = false;

            if (auto* param = sliders[(int) band + 2]->getParam())
                param->endGesture();
        }
    }
}

void GraphicEQUI::mouseDown (const juce::MouseEvent& e)
{
    // Gestures left open by a stroke that got no release are closed before new ones begin.
    endStroke();
    paintAt (e.getEventRelativeTo (this).position);
}

void GraphicEQUI::mouseDrag (const juce::MouseEvent& e)
{
    paintAt (e.getEventRelativeTo (this).position);
}

void GraphicEQUI::mouseUp (const juce::MouseEvent&)
{
    endStroke();
}

void GraphicEQUI::resized()
{
    // The size matches the 4 pixel margin that paint and onRefresh use.
    spectrumView.setDisplaySize (getWidth() - 8, getHeight() - 8);

    const auto n = getNumBands();

    if (n <= 0)
    {
        placeScaleLabels();
        return;
    }

    const auto w = (float) (getWidth() - 8) / (float) n;

    // Each x is computed from the fractional width, so rounding does not add up: with 10 bands in
    // 450 pixels w is 44.2 and the bars start at 4, 48, 92 and so on, each 44 wide.
    for (int j = 0; j < n; ++j)
        sliders[j + 2]->setBounds ((int) ((float) j * w + 4.0f), 4, (int) w, getHeight() - 8);

    placeScaleLabels();
}

void GraphicEQUI::addScaleLabel (juce::OwnedArray<juce::Label>& scale, const juce::String& text)
{
    auto* label = scale.add (new juce::Label (text, text));
    label->setFont (StyleSheet::makeKernedFont (10.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setInterceptsMouseClicks (false, false);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha (0.35f));
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (label);
}

// Interpolates on a logarithmic scale and needs at least one band, as it divides by their number.
// Between bands at 100 and 200 Hz, 141.4 Hz lies half a band past the first centre.
float GraphicEQUI::xOfFrequency (float hertz) const noexcept
{
    const auto n = getNumBands();
    const auto w = (float) (getWidth() - 8) / (float) n;
    auto place = 0.0f;   // in bands, from the first band's centre

    for (int i = 0; i + 1 < n; ++i)
    {
        const auto lo = GraphicEQProcessor::bandFrequency (i, n), hi = GraphicEQProcessor::bandFrequency (i + 1, n);

        // The last pair also takes frequencies above it; the clamp below then holds these at the
        // last bar's centre, and those under the first band at the first centre.
        if (hertz <= hi || i + 2 == n)
        {
            place = (float) i + std::log (hertz / lo) / std::log (hi / lo);
            break;
        }
    }

    return 4.0f + (juce::jlimit (0.0f, (float) (n - 1), place) + 0.5f) * w;
}

void GraphicEQUI::placeScaleLabels()
{
    const auto n = getNumBands();

    for (auto* label : frequencyLabels)
        label->setVisible (n > 1);

    for (auto* label : levelLabels)
        label->setVisible (n > 0);

    if (n <= 0)
        return;

    const auto sizeOf = [] (const juce::Label& label)
    {
        return juce::Point<int> ((int) std::ceil (label.getFont().getStringWidthFloat (label.getText())) + 8, 16);
    };

    // Frequencies along the bottom edge, each centred on its place, kept inside the panel.
    if (n > 1)
    {
        // The order and count must match the frequency label texts added in the constructor.
        const float hertz[] = { 50.0f, 200.0f, 1000.0f, 5000.0f, 20000.0f };

        for (int i = 0; i < frequencyLabels.size(); ++i)
        {
            auto& label = *frequencyLabels[i];
            const auto size = sizeOf (label);
            const auto x = juce::jlimit (4, getWidth() - 4 - size.x, juce::roundToInt (xOfFrequency (hertz[i]) - 0.5f * (float) size.x));
            label.setBounds (x, getHeight() - 4 - size.y, size.x, size.y);
        }
    }

    // Levels along the left edge, each centred on its height (the bars' value at that level).
    const auto& range = sliders[2]->getParam() != nullptr ? sliders[2]->getParam()->getNormalisableRange()
                                                          : juce::NormalisableRange<float> (GraphicEQProcessor::muteDb, 20.0f);
    // Same order and count as the level label texts in the constructor.
    const float levels[] = { 20.0f, 10.0f, 0.0f, -10.0f };
    const auto barsHeight = (float) (getHeight() - 8);

    for (int i = 0; i < levelLabels.size(); ++i)
    {
        auto& label = *levelLabels[i];
        const auto size = sizeOf (label);
        // In a height of 150 the bars are 142 high, so a level at 0.5 of the range is centred at 4
        // + 71 = 75 and its 16 high label starts at 67.
        const auto centre = 4.0f + (1.0f - range.convertTo0to1 (levels[i])) * barsHeight;
        // The lower limit leaves one label height free for the frequency row: at a height of 150 a
        // level label ends at 130 at the latest, where that row starts.
        const auto y = juce::jlimit (4, getHeight() - 4 - 2 * size.y, juce::roundToInt (centre - 0.5f * (float) size.y));
        label.setBounds (4, y, size.x, size.y);
    }
}

void GraphicEQUI::onRefresh (double nowSeconds)
{
    if (ShowingCheck::isShowing (*this) && spectrumView.getPublishCount() != shownPublishCount && pacer.isDue (nowSeconds))
        repaint (4, 4, getWidth() - 8, getHeight() - 8);
}

void GraphicEQUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    drawLitBackground (g, (float) getWidth(), (float) getHeight(), findColour (StyleSheet::trackBackgroundColourId));

    // Recorded before drawing, so a later publish differs from it and brings another repaint.
    shownPublishCount = spectrumView.getPublishCount();
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (4, 4);
    spectrumView.draw (g);
}

juce::Component* createGraphicEQPanel (GraphicEQProcessor& processor)
{
    return new GraphicEQUI (processor);
}
