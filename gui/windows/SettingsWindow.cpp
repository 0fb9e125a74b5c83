/*
 * Builds a titled frame around a component it owns, sizes itself to that component's scaled bounds
 * and can move itself onto the desktop. Size changes of the frame or its content run through
 * fitToContent, which places the content and both buttons. The desktop button, a press near the
 * top edge and a timer that sees the focus go away can all detach the frame. Closing, by the X
 * button or by content that hides itself, goes through closeSoon, which posts a delete, so the
 * frame must live on the heap.
 */
#include "gui/windows/SettingsWindow.h"

#include "gui/look/StyleSheet.h"
#include "gui/windows/DetachedWindows.h"

namespace
{
    constexpr int expandIconSlot = 81;

    /** The product's panel body: a rounded fill with a two-tone gradient rim. */
    void drawFrameBackground (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
    {
        const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
        g.setColour (colour);
        g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 4.0f);

        // Both rim colours derive from the fill: a brightness of 0.5 gives 0.675 and 0.375, and
        // the brighter one is capped at 1.
        auto c1 = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 1.35f));
        auto c2 = colour.withBrightness (colour.getBrightness() * 0.75f);
        // The hue drifts with the panel's horizontal position: a right edge at 600 turns c2 by
        // 0.04.
        c1 = c1.withHue (c1.getHue() + x / 15000.0f);
        c2 = c2.withHue (c2.getHue() + (x + w) / 15000.0f);

        g.setGradientFill ({ c1, 0.2f * w, 0.2f * h, c2, 0.9f * w, 0.9f * h, true });
        g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 4.0f, 1.5f);
        // The second, outer rim swaps the two colours, so its gradient runs against the first.
        g.setGradientFill ({ c2, 0.2f * w, 0.2f * h, c1, 0.9f * w, 0.9f * h, true });
        g.drawRoundedRectangle (x + 0.75f, y + 0.75f, juce::jmax (w - 1.5f, 0.0f), juce::jmax (h - 1.5f, 0.0f), 4.0f, 1.5f);
    }

    std::unique_ptr<juce::Drawable> desktopIcon()
    {
        if (auto* sheet = StyleSheet::getDefault())
            return sheet->getIcon (expandIconSlot).createCopy();

        auto path = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        p.addRectangle (3.0f, 7.0f, 14.0f, 14.0f);
        p.startNewSubPath (11.0f, 3.0f);
        p.lineTo (21.0f, 3.0f);
        p.lineTo (21.0f, 13.0f);
        path->setPath (p);
        path->setStrokeFill (StyleSheet::fixedColour (StyleSheet::whiteColourId));
        path->setStrokeThickness (1.5f);
        return path;
    }
}

SettingsWindow::SettingsWindow (const juce::String& titleToShow, juce::Component* contentToOwn, float scaleToUse,
                                const void* processorItBelongsTo)
    : title (titleToShow),
      content (contentToOwn),
      scale (scaleToUse * juce::Desktop::getInstance().getGlobalScaleFactor()),
      processor (processorItBelongsTo)
{
    setName (title);   // callers find their frames by title

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->addComponentListener (this);
    }

    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.onClick = [this] { closeSoon(); };
    addAndMakeVisible (closeButton);

    const auto icon = desktopIcon();
    desktopButton.setImages (icon.get());
    desktopButton.setTooltip ("Desktop");
    desktopButton.onClick = [this] { detachToDesktop(); };
    addAndMakeVisible (desktopButton);

    setOpaque (false);
    setVisible (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    startTimer (timerMs);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    fitToContent();
}

SettingsWindow::~SettingsWindow()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (auto* list = DetachedWindows::getExisting())
        list->forget (*this);

    // Unhooked before the content goes, so its deletion cannot call back into a half-destroyed
    // frame.
    if (content != nullptr)
        content->removeComponentListener (this);

    content.reset();
}

juce::Rectangle<int> SettingsWindow::frameSizeFor (juce::Rectangle<int> c, float s)
{
    // Content of 400 x 300 at scale 1.5 gives 608 x 482; fractions are cut off, not rounded.
    return { 0, 0, (int) ((float) c.getWidth() * s + 8.0f), (int) ((float) c.getHeight() * s + 32.0f) };
}

void SettingsWindow::fitToContent()
{
    if (content != nullptr)
    {
        content->setTransform (juce::AffineTransform::scale (scale));
        // The transform scales the position too, so the margins are divided by the scale first. At
        // 1.5 the left one is 4 / 1.5, rounded to 3, and lands at 4.5 on the frame.
        content->setTopLeftPosition (juce::roundToInt (4.0f / scale), juce::roundToInt (28.0f / scale));

        const auto size = frameSizeFor (content->getLocalBounds(), scale);

        // setSize calls resized, which comes back here; the second pass finds the sizes equal and
        // stops.
        if (size.getWidth() != getWidth() || size.getHeight() != getHeight())
            setSize (size.getWidth(), size.getHeight());
    }
    else if (getWidth() == 0)
    {
        // A frame without content gets this size just once, while it has no width; a size set
        // later stays.
        setSize (300, 300);
    }

    closeButton.setBounds (getWidth() - 22, 2, 20, 20);
    desktopButton.setBounds (getWidth() - 44, 2, 20, 20);
    desktopButton.setVisible (! isOnDesktop());
}

void SettingsWindow::resized()                               { fitToContent(); }

void SettingsWindow::childBoundsChanged (juce::Component* child)
{
    // The buttons report here too when fitToContent places them, and must not start another
    // layout.
    if (child == content.get())
        fitToContent();
}

void SettingsWindow::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto w = (float) getWidth();
    drawFrameBackground (g, getLocalBounds().toFloat(), findColour (StyleSheet::backgroundColourId));

    const auto stroke = findColour (StyleSheet::strokeColourId);
    g.setGradientFill ({ stroke.withAlpha (0.6f), 0.0f, 0.0f, stroke.withAlpha (0.33f), 0.0f, (float) titleHeight, false });
    g.fillRoundedRectangle (0.0f, 0.0f, w, (float) titleHeight, 4.0f);

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (15.0f));
    g.drawText (title, 0, 0, getWidth(), titleHeight, juce::Justification::centred, true);

    g.setColour (stroke);
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
void SettingsWindow::detachToDesktop()
{
    // The button, a press and the timer can each ask, so a repeated call has to do nothing.
    if (isOnDesktop())
        return;

    DetachedWindows::getInstance().detachToDesktop (*this, processor);
    desktopButton.setVisible (false);
}

void SettingsWindow::closeSoon()
{
    if (closing)
        return;

    // Set before anything else, so a second request, such as content hiding itself after a click
    // on X, does not post a second delete.
    closing = true;
    stopTimer();
    setVisible (false);

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SettingsWindow> (this)]
    {
        // If an owner deletes the frame before the message arrives, the pointer is null and the
        // delete does nothing.
        delete safe.getComponent();
    });
}

void SettingsWindow::componentVisibilityChanged (juce::Component& c)
{
    if (&c == content.get() && ! c.isVisible())
        closeSoon();
}

void SettingsWindow::mouseDown (const juce::MouseEvent& e)
{
    // Presses on child components are ignored. The zone reaches below the 24 pixel title bar: a
    // press at y 29 counts, one at y 30 does not.
    if (e.eventComponent != this || e.y >= dragZone)
        return;

    // The press alone detaches the frame, before any movement, because mouseDrag moves it only
    // once it is on the desktop.
    detachToDesktop();
    dragger.startDraggingComponent (this, e);
}

void SettingsWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && isOnDesktop())
        dragger.dragComponent (this, e, nullptr);
}

void SettingsWindow::timerCallback()
{
    if (isOnDesktop())
    {
        stopTimer();
        return;
    }

    // Detaches when the product loses the focus it had while the frame was open.
    const auto focused = juce::Process::isForegroundProcess() && juce::Component::getCurrentlyFocusedComponent() != nullptr;

    if (focused)
    {
        // A frame opened while the product has no focus stays embedded until focus has been seen
        // at least once.
        hadFocus = true;
        return;
    }

    if (hadFocus && isShowing())
    {
        detachToDesktop();
        stopTimer();
    }
}
