/*
 * Shows a message as a window that animates itself away. The constructor sizes and centres it and
 * starts the timer; the first tick puts it on the desktop and starts the animator, and later ticks
 * advance the colour fade that paint reads from ticks. Once the animator is done, the timer stops
 * and the deletion is posted.
 */
#include "gui/windows/DisplayWindow.h"

#include "core/realtime/MessageThread.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/Notifications.h"
#include "gui/look/StyleSheet.h"

DisplayWindow::DisplayWindow (const juce::String& text)
    : message (text)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAlwaysOnTop (true);
    setSize (sizeFor (message).getWidth(), sizeFor (message).getHeight());

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setCentrePosition (display->userArea.getCentre());

    setVisible (true);
    startTimer (tickMs);
}

DisplayWindow::~DisplayWindow()
{
    stopTimer();
    animator.cancelAllAnimations (false);
}

juce::Rectangle<int> DisplayWindow::sizeFor (const juce::String& text)
{
    // Eight characters give 8 * 15 + 80 = 200 by 60.
    return { 0, 0, text.length() * 15 + 80, 60 };
}

// No pointer is kept: the object lives until timerCallback posts its deletion or shutdown removes
// it.
void DisplayWindow::show (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    new DisplayWindow (text);
}

void DisplayWindow::install()
{
    if (! hasNotificationSink())
        setNotificationSink ([] (const juce::String& text) { show (text); });
}

void DisplayWindow::timerCallback()
{
    if (! isOnDesktop())
    {
        addToDesktop (styleFlags);
        toFront (false);

        const auto b = getBounds();
        // The target is half the size around the same centre, at alpha 0: a 200 x 60 window ends
        // as 100 x 30, moved in by 50 and 15.
        animator.animateComponent (this, { b.getX() + b.getWidth() / 4, b.getY() + b.getHeight() / 4, b.getWidth() / 2, b.getHeight() / 2 },
                                   0.0f, animationMs, false, 0.1, 1.0);
        return;
    }

    ticks += 1.0f;

    // The tick equal to fadeTicks still repaints, as that is where t in paint reaches 0.
    if (ticks <= (float) fadeTicks)
        repaint();

    if (! animator.isAnimating (this))
    {
        stopTimer();
        // Posted because deleting here would destroy the object inside its own timer callback; the
        // SafePointer is null if something else deleted it first.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<DisplayWindow> (this)]
        {
            delete safe.getComponent();
        });
    }
}

void DisplayWindow::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto w = (float) getWidth(), h = (float) getHeight();
    // Falls from 1 to 0 over the fade: at tick 3 of 15 it is 0.8, and the hue turn s is 0.16. The
    // background ends black, and the hues end at the style's own.
    const auto t = juce::jmax (0.0f, 1.0f - ticks / (float) fadeTicks);
    const auto s = 0.2f * t;

    auto rotate = [] (juce::Colour c, float turn) { return c.withHue (c.getHue() + turn); };
    auto darken = [] (juce::Colour c, float factor) { return c.withBrightness (c.getBrightness() * factor); };

    const auto stroke = rotate (findColour (StyleSheet::strokeColourId), s);
    g.setGradientFill ({ darken (stroke, 0.8f * t), w / 3.0f, h / 3.0f, darken (stroke, 0.5f * t), w, h, true });
    g.fillAll();

    const auto surface = rotate (findColour (StyleSheet::surfaceColourId), s);
    g.setGradientFill ({ surface, w / 3.0f, h / 3.0f, surface.withBrightness (juce::jmin (1.0f, surface.getBrightness() * 1.6f)), w, h, true });
    g.drawRect (getLocalBounds(), 1);

    g.setColour (rotate (findColour (StyleSheet::textColourId), s));
    g.setFont (juce::Font (h * 0.5f, juce::Font::bold));
    g.drawFittedText (message, getLocalBounds(), juce::Justification::centred, 1, 0.1f);
}

//==============================================================================
void installNotificationWindows()
{
    if (MessageThread::isCurrent())
        DisplayWindow::install();
}
