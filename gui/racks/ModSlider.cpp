/*
 * Draws a depth slider over two bars that show the source's current output; paint records the
 * value it drew, and the repaint proxy compares it with a fresh reading.
 */
#include "gui/racks/ModSlider.h"

ModSlider::ModSlider (AutoMod::Ptr source)
    : mod (source)
{
    setName ("ModSlider");
    setRange (-100.0, 100.0, 0.0);
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 100, 20);
    setNumDecimalPlacesToDisplay (0);
    setTextValueSuffix (" %");
    setSliderSnapsToMousePosition (true);
    setDoubleClickReturnValue (true, 0.0);
}

ModSlider::~ModSlider() = default;

// Reads 0 when there is no source or no current state.
float ModSlider::readOutput() const noexcept
{
    if (mod != nullptr)
        if (auto* state = mod->getCurrentState())
            return state->displayValue.load (std::memory_order_relaxed);

    return 0.0f;
}

void ModSlider::paint (juce::Graphics& g)
{
    if (mod == nullptr)
        return;

    const auto a = readOutput();
    paintedOutput = a;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // Output 0 puts top at the middle, 1 at the upper edge and -1 at the lower. At height 200, 0.5
    // gives 50.
    const auto mid = h / 2.0f, top = (1.0f - a) * h / 2.0f;

    g.setGradientFill (juce::ColourGradient (mod->colour.withAlpha (0.1f), 0.0f, mid, mod->colour.withAlpha (0.66f), 0.0f, top, false));
    g.drawLine (3.0f, mid, 3.0f, top, 4.0f);
    g.drawLine (w - 3.0f, mid, w - 3.0f, top, 4.0f);

    juce::Slider::paint (g);
}
