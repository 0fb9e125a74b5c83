#include "gui/editor/Screen.h"

#include "gui/look/StyleSheet.h"

Screen::Screen (juce::Component* contentToShow, std::function<void (juce::Component*)> closeCallback)
    : onClose (std::move (closeCallback))
{
    setName ("Screen");

    if (contentToShow != nullptr)
    {
        content.reset (contentToShow);
        addAndMakeVisible (*content);
        content->addComponentListener (this);

        if (content->getWidth() == 0)
            content->setSize (300, 450);

        content->setRepaintsOnMouseActivity (true);
    }

    setOpaque (false);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (true, true);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setBounds (display->totalArea);
    else
        setBounds (0, 0, 800, 600);

    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    setVisible (true);
    toFront (false);

    if (content != nullptr)
    {
        content->setAlwaysOnTop (true);
        content->toFront (true);
        content->setCentrePosition (getLocalBounds().getCentre());
    }
}

Screen::~Screen()
{
    if (content != nullptr)
    {
        content->removeComponentListener (this);

        if (onClose != nullptr)
            onClose (content.get());

        content.reset();
    }

    onClose = nullptr;
}

void Screen::paint (juce::Graphics& g)
{
    g.fillAll (StyleSheet::fixedColour (*this, StyleSheet::shadeColourId).withAlpha (0.7f));
}

void Screen::resized()
{
    if (content != nullptr)
        content->setCentrePosition (getLocalBounds().getCentre());

    repaint();
}

void Screen::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        close();
}

void Screen::childrenChanged()
{
    if (content != nullptr && getIndexOfChildComponent (content.get()) < 0)
    {
        forgetContent();
        close();
    }
}

void Screen::componentVisibilityChanged (juce::Component& c)
{
    if (&c == content.get() && ! c.isVisible())
        close();
}

void Screen::componentBeingDeleted (juce::Component& c)
{
    if (&c == content.get())
    {
        forgetContent();
        close();
    }
}

void Screen::forgetContent()
{
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        content.release();
    }
}

void Screen::close()
{
    if (closing)
        return;

    closing = true;
    setVisible (false);

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Screen> (this)]
    {
        if (safe != nullptr)
            delete safe.getComponent();
    });
}
