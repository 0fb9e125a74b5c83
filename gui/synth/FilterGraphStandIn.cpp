/*
 * Shows a filter's response curve under two selectors, one for the circuit and one for the mode.
 * User choices reach the owner through onTopologyChange and onModeChange, and showSelection
 * carries values the other way without firing them. The owner has to call refresh repeatedly; it
 * asks for a repaint when the filter has flagged a change, and paint then has the processor
 * recompute the curve.
 */
#include "gui/synth/FilterGraphStandIn.h"

#include "dsp/filters/FilterTopologyFactory.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "gui/look/StyleSheet.h"

namespace
{
    // Indexed by topology number, so the order must match that numbering.
    const char* const circuitNames[numFilterTopologies] = {
        "Clean SVF", "Saturated SVF", "Saturated Stages", "Unified SVF", "Four-Pole SVF", "Sharp 35",
        "Biquad", "Sallen-Key", "Multi Peak", "Comb Resonator", "Advanced Comb", "Ladder",
        "Modern Ladder", "Linear SVF", "Metamorph", "Formant", "Mirror SVF", "Skewed Mirror", "Morph" };

    // The values double as item ids in the mode selector.
    const std::pair<const char*, int> modes[] = {
        { "Low Pass", FilterModes::lowPass }, { "High Pass", FilterModes::highPass },
        { "Band Pass", FilterModes::bandPass }, { "Notch", FilterModes::notch },
        { "Low Shelf", FilterModes::lowShelf }, { "High Shelf", FilterModes::highShelf },
        { "Peak", FilterModes::peak }, { "LP > BP > HP", FilterModes::lpBpHp },
        { "LP > Notch > HP", FilterModes::lpNotchHp }, { "LS > Peak > HS", FilterModes::lsPeakHs } };
}

FilterGraphStandIn::FilterGraphStandIn (FlowFilterProcessor* p)
    : processor (p)
{
    // Ids start at 1 because a ComboBox uses 0 for "nothing selected"; topology 0 is item 1.
    for (int t = 0; t < numFilterTopologies; ++t)
        topologyBox.addItem (circuitNames[t], t + 1);

    topologyBox.onChange = [this]
    {
        // The mode list is rebuilt before the owner is told, so getSelectedMode already fits the
        // new circuit inside the callback.
        fillModes (topologyBox.getSelectedId() - 1);

        if (onTopologyChange != nullptr)
            onTopologyChange();
    };

    modeBox.onChange = [this]
    {
        if (onModeChange != nullptr)
            onModeChange();
    };

    addAndMakeVisible (topologyBox);
    addAndMakeVisible (modeBox);

    if (processor != nullptr)
        showSelection (processor->getTopology(), processor->filter.getFilterMode());
}

FilterGraphStandIn::~FilterGraphStandIn() = default;

void FilterGraphStandIn::fillModes (int topology)
{
    // The selection is remembered by id, as clearing the box loses it. If the new circuit does not
    // offer that mode, nothing ends up selected and getSelectedMode returns 0.
    const auto selected = modeBox.getSelectedId();
    modeBox.clear (juce::dontSendNotification);

    // Modes from lpBpHp upwards are listed only for circuits that can morph, which relies on the
    // morph modes having the highest values.
    for (const auto& [name, value] : modes)
        if (value < FilterModes::lpBpHp || filterTopologyHasMorphModes (topology))
            modeBox.addItem (name, value);

    modeBox.setSelectedId (selected, juce::dontSendNotification);
}

void FilterGraphStandIn::showSelection (int topology, int mode)
{
    topologyBox.setSelectedId (topology + 1, juce::dontSendNotification);
    // The list has to be filled first, since a mode can only be selected once its item exists.
    fillModes (topology);
    modeBox.setSelectedId (mode, juce::dontSendNotification);
}

int FilterGraphStandIn::getSelectedMode() const
{
    return juce::jmax (0, modeBox.getSelectedId());
}

void FilterGraphStandIn::refresh()
{
    // The flag is only read here, not cleared.
    if (processor != nullptr && processor->filter.responseChanged.load())
        repaint();
}

void FilterGraphStandIn::resized()
{
    const auto w = getWidth();
    // In a narrow view the boxes share the width: at 200 both are 91 wide, with gaps of 6 at the
    // sides and between them. Wider views stop at 150 and 130.
    topologyBox.setBounds (6, 6, juce::jmin (150, w / 2 - 9), 22);
    modeBox.setBounds (topologyBox.getRight() + 6, 6, juce::jmin (130, w / 2 - 9), 22);
    repaint();
}

void FilterGraphStandIn::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (findColour (StyleSheet::trackBackgroundColourId));
    g.fillRoundedRectangle (area, 4.0f);

    if (processor == nullptr || area.getWidth() < 20.0f || area.getHeight() < 20.0f)
        return;

    // About one curve point for every two pixels, at least 4 and at most maxCurvePoints.
    const auto n = juce::jlimit (4, FlowFilterProcessor::maxCurvePoints, (int) area.getWidth() / 2);
    processor->refreshResponseCurve (n);
    const auto& values = processor->filter.responseCurve;

    // The count actually delivered is checked, not the one asked for; this also keeps the division
    // by size - 1 below from reaching zero.
    if (values.size() < 4)
        return;

    // 0 dB at 40 % of the height, 6 dB per tenth of the height.
    const auto top = area.getY() + 34.0f, height = area.getBottom() - top;
    const auto zero = top + 0.4f * height;
    // Values are attenuations, so positive ones go down. With a height of 200, 0 dB lies 80 below
    // the top and 6 dB another 20 lower. The curve is held at the top edge from -24 dB and at the
    // bottom edge from 36 dB.
    const auto yOf = [&] (double attenuation) { return juce::jlimit (top, area.getBottom(), zero + (float) attenuation * height / 60.0f); };

    curve.clear();
    curve.startNewSubPath (area.getX(), yOf (values[0]));

    for (size_t i = 1; i < values.size(); ++i)
        curve.lineTo (area.getX() + area.getWidth() * (float) i / (float) (values.size() - 1), yOf (values[i]));

    g.setColour (findColour (StyleSheet::strokeColourId).withAlpha (0.3f));
    g.drawHorizontalLine ((int) zero, area.getX(), area.getRight());

    // The fill is a copy closed along the bottom edge; the curve itself stays open, so its stroke
    // does not outline the sides.
    auto fill = curve;
    fill.lineTo (area.getRight(), area.getBottom());
    fill.lineTo (area.getX(), area.getBottom());
    fill.closeSubPath();
    g.setColour (findColour (StyleSheet::accentColourId).withAlpha (0.15f));
    g.fillPath (fill);
    g.setColour (findColour (StyleSheet::accentColourId));
    g.strokePath (curve, juce::PathStrokeType (1.5f));
}
