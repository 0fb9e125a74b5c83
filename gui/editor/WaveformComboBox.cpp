#include "gui/editor/WaveformComboBox.h"

#include "gui/editor/GraphPathPainter.h"
#include "gui/look/StyleSheet.h"

WaveformComboBox::WaveformComboBox (const juce::String& name)
{
    setName (name);
}

WaveformComboBox::~WaveformComboBox() = default;

void WaveformComboBox::setWaveGenerator (std::shared_ptr<WaveGenerator> g)
{
    if (g != generator)
    {
        generator = std::move (g);
        repaint();
    }
}

void WaveformComboBox::setSelectedWaveType (int index)
{
    if (index == selectedIndex)
        return;

    selectedIndex = index;

    if (onChange != nullptr)
        onChange();

    sendChangeMessage();
    repaint();
}

void WaveformComboBox::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = getWidth(), h = getHeight();

    if (w < 10 || h < 10)
        return;

    g.setColour (findColour (StyleSheet::trackBackgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    if (generator == nullptr)
        return;

    // One cycle of the followed wave, fitted into the box.
    juce::Path path;
    const auto n = juce::jmax (2, w);

    for (int i = 0; i < n; ++i)
    {
        const auto phase = juce::MathConstants<float>::twoPi * (float) i / (float) (n - 1);
        const auto y = (float) h / 2.0f - generator->getValueAt (phase, 1.0f) * ((float) h - 12.0f) / 2.0f;

        if (i == 0)
            path.startNewSubPath (0.0f, y);
        else
            path.lineTo ((float) i * (float) w / (float) (n - 1), y);
    }

    fillGraphPath (*this, g, path, (float) h / 2.0f);
}
