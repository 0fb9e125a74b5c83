/*
 * Turns three slider positions into an opaque HSV colour and spreads it: first to the style sheet,
 * then to the onApply callback, then to the whole window as a look-and-feel change. Alongside
 * that, a 100 ms tick and a desktop-wide press listener decide when the panel ends. The flags
 * heldFocus, tookFocusBack and closing carry that decision from tick to tick and only ever go from
 * false to true. Closing hides the panel at once and deletes it later from the message loop, so
 * the panel must live on the heap.
 */
#include "gui/editor/ColorShifter.h"

#include "gui/look/StyleSheet.h"

ColorShifter::ColorShifter (juce::Colour seed)
{
    for (auto* s : { &hueSlider, &saturationSlider, &brightnessSlider })
    {
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        addAndMakeVisible (*s);
    }

    hueSlider.setRange (0.0, 1.0);
    saturationSlider.setRange (0.1, 0.66);
    brightnessSlider.setRange (0.05, 0.95);

    // The sliders take the seed silently and get their listener only afterwards, so opening the
    // panel does not re-seed the scheme. A seed with saturation 0.9 starts at 0.66, and
    // getColour() stays black until the first change.
    hueSlider.setValue (seed.getHue(), juce::dontSendNotification);
    saturationSlider.setValue (juce::jlimit (0.1f, 0.66f, seed.getSaturation()), juce::dontSendNotification);
    brightnessSlider.setValue (seed.getBrightness(), juce::dontSendNotification);

    for (auto* s : { &hueSlider, &saturationSlider, &brightnessSlider })
        s->addListener (this);

    // With true the sliders' mouse events come here as well, so a drag that starts on a slider
    // also reaches mouseDrag().
    addMouseListener (this, true);
    juce::Desktop::getInstance().addGlobalMouseListener (&pressWatcher);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    startTimer (100);
}

ColorShifter::~ColorShifter()
{
    // The desktop holds a plain pointer to a member of this panel, so it must be gone before the
    // panel is. checkFocus() may have removed it already; a second removal does nothing.
    juce::Desktop::getInstance().removeGlobalMouseListener (&pressWatcher);
    removeMouseListener (this);
}

void ColorShifter::applyColour()
{
    colour = juce::Colour::fromHSV ((float) hueSlider.getValue(), (float) saturationSlider.getValue(),
                                    (float) brightnessSlider.getValue(), 1.0f);
    repaint();

    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        sheet->setColourScheme (colour);

    if (onApply != nullptr)
        onApply (colour);

    // Comes after the scheme has changed, so that components which re-read their colours on this
    // call find the new ones.
    if (auto* top = getTopLevelComponent())
        top->sendLookAndFeelChange();
}

void ColorShifter::checkFocus()
{
    if (closing)
        return;

    if (hasKeyboardFocus (true))
    {
        // The first tick with the focus ends the press watching; from here on the loss of the
        // focus is what closes the panel.
        if (! heldFocus)
            juce::Desktop::getInstance().removeGlobalMouseListener (&pressWatcher);

        heldFocus = true;
        return;
    }

    if (! heldFocus)
    {
        // Opened from a menu: the window takes the focus back (for the control it had it
        // before) only after the menu has gone. The panel takes it from there.
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top->hasKeyboardFocus (true))
            grabKeyboardFocus();

        return;
    }

    // When the window hears that it has the focus back it hands it to the control it noted on
    // losing it (after a menu: the menu's button), which on a busy machine comes after the panel
    // took it: the panel takes it back, once.
    if (! tookFocusBack)
    {
        if (auto* peer = getPeer())
        {
            auto* handedBack = peer->getLastFocusedSubcomponent();

            // Only a component outside the panel that really has the focus at this moment counts
            // as handed back. Any other loss of the focus falls through to close().
            if (handedBack != nullptr && handedBack != this && ! isParentOf (handedBack)
                 && handedBack == juce::Component::getCurrentlyFocusedComponent())
            {
                // Set before the focus is grabbed, so a second hand-back finds the flag and closes
                // the panel instead of fighting over the focus for ever.
                tookFocusBack = true;
                grabKeyboardFocus();
                return;
            }
        }
    }

    close();
}

void ColorShifter::PressWatcher::mouseDown (const juce::MouseEvent& e)
{
    // A press outside the panel before it held the focus ends it, as the loss of the focus
    // does later.
    const auto inside = e.eventComponent == &owner || owner.isParentOf (e.eventComponent);

    if (! inside && ! owner.heldFocus)
        owner.close();
}

void ColorShifter::close()
{
    // Both the timer and the press watcher can lead here; the flag keeps a second deletion from
    // being queued.
    if (closing)
        return;

    closing = true;
    stopTimer();
    setVisible (false);

    // The caller is a timer or mouse callback of this very object, so deleting it here would pull
    // it away beneath running code. The safe pointer turns null if something else, such as the
    // shutdown, deletes the panel before the message arrives.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ColorShifter> (this)]
    {
        if (safe != nullptr)
            delete safe.getComponent();   // the destructor takes it off its parent
    });
}

void ColorShifter::resized()
{
    const auto w = getWidth();
    // Each slider sits at the middle of its third of the height, which leaves room for the caption
    // painted 14 pixels above it. At a height of 98, r is 30 and the sliders start at y = 19, 49
    // and 79.
    const auto r = (float) (getHeight() - 8) / 3.0f;
    hueSlider.setBounds (10, (int) (r * 0.5f + 4.0f), w - 20, 15);
    saturationSlider.setBounds (10, (int) (r * 1.5f + 4.0f), w - 20, 15);
    brightnessSlider.setBounds (10, (int) (r * 2.5f + 4.0f), w - 20, 15);
    repaint();
}

void ColorShifter::paint (juce::Graphics& g)
{
    const auto fill = StyleSheet::findColourOr (*this, StyleSheet::secondaryFillColourId, juce::Colours::darkgrey);
    g.fillAll (fill);

    juce::ColourGradient hues (juce::Colours::red, 0.0f, 0.0f, juce::Colours::red, (float) getWidth(), 0.0f, false);

    // Both ends of the gradient are red, so without these nine stops, each a tenth of a turn
    // further, the strip would be plain red instead of running round the hue circle.
    for (int i = 1; i < 10; ++i)
        hues.addColour (i / 10.0, juce::Colours::red.withRotatedHue ((float) i / 10.0f));

    g.setGradientFill (hues);
    g.fillRect (hueSlider.getX(), hueSlider.getBottom(), hueSlider.getWidth(), 4);

    g.setColour (StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white));
    g.setFont (StyleSheet::makeKernedFont (12.0f).italicised());

    for (const auto& [slider, text] : { std::pair<juce::Slider*, const char*> { &saturationSlider, "Saturation" },
                                        std::pair<juce::Slider*, const char*> { &brightnessSlider, "Brightness" },
                                        std::pair<juce::Slider*, const char*> { &hueSlider, "Color" } })
        g.drawText (text, slider->getX(), slider->getY() - 14, slider->getWidth(), 12, juce::Justification::centred);

    if (getWidth() < 8 || getHeight() < 8)
        return;

    auto a = StyleSheet::findColourOr (*this, StyleSheet::strokeColourId, juce::Colours::grey).withMultipliedBrightness (0.5f);
    // The hue shift of the frame's lower end grows with the width: 300 pixels turn it by 0.02.
    auto b = fill.withRotatedHue ((float) getWidth() / 15000.0f);

    if (isMouseOver (true))
    {
        a = a.withMultipliedBrightness (1.2f);
        b = b.withMultipliedBrightness (1.25f);
    }

    // Adds to the mouse-over step rather than replacing it: with both, b is brightened by 1.25 and
    // then by 1.5, as far as full brightness allows.
    if (hasKeyboardFocus (true))
    {
        b = b.withMultipliedBrightness (1.5f);
        a = a.withMultipliedBrightness (1.4f);
    }

    g.setGradientFill (juce::ColourGradient::vertical (a, 0.0f, b, (float) getHeight()));
    g.drawRect (getLocalBounds(), 2);
}
