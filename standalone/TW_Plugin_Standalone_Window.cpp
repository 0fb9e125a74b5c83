#include "standalone/TW_Plugin_Standalone_Window.h"

#include "framework/state/MySharedData.h"
#include "gui/look/OpaqueCover.h"
#include "gui/look/StyleSheet.h"

#include <juce_audio_processors/juce_audio_processors.h>

TW_Plugin_Standalone_Window::TW_Plugin_Standalone_Window (const juce::String& title, juce::Component* editor)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::allButtons, true),
      shared (MySharedData::getInstance())
{
    setTitleBarHeight (20);
    setResizable (true, false);
    setConstrainer (&constrainer);

    if (editor != nullptr)
    {
        const auto size = getCentringSize ({ editor->getWidth(), editor->getHeight() });
        centreWithSize (size.x, size.y);

        // A window larger than the display (an editor at a high desktop scale) keeps its title
        // bar and buttons on screen rather than centring them away.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds()))
            setTopLeftPosition (getReachablePosition (getBounds(), display->userArea));
        setWantsKeyboardFocus (true);
        setContentOwned (editor, true);
        editor->resized();
    }
}

TW_Plugin_Standalone_Window::~TW_Plugin_Standalone_Window()
{
    // The editor goes before the rest of the window (and before its processor).
    clearContentComponent();
    shared = nullptr;
}

juce::Point<int> TW_Plugin_Standalone_Window::getCentringSize (juce::Point<int> editorSize) noexcept
{
    return { juce::jmax (editorSize.x, 500), juce::jmax (editorSize.y, 200) };
}

juce::Point<int> TW_Plugin_Standalone_Window::getReachablePosition (juce::Rectangle<int> window, juce::Rectangle<int> usableArea) noexcept
{
    return { juce::jmax (window.getX(), usableArea.getX()), juce::jmax (window.getY(), usableArea.getY()) };
}

void TW_Plugin_Standalone_Window::paint (juce::Graphics& g)
{
    // The editor's layout, scaled to the window, is opaque: JUCE does not look through its
    // transform, and every frame of the scope beneath it would be filled here first.
    OpaqueCover::excludeFrom (g, *this);
    g.fillAll (StyleSheet::findColourOr (*this, StyleSheet::backgroundColourId, juce::Colours::black));
}

void TW_Plugin_Standalone_Window::activeWindowStatusChanged()
{
    // JUCE's own repaint of the title bar and the borders (which draw nothing) spans the whole
    // window, and a first click, which makes the window active, then waited for a paint (and a
    // new picture) of the window's size before its own paint: at 3840 pixels wide 0.2-0.5 s.
    repaint (getLocalBounds().removeFromTop (getContentComponentBorder().getTop()));

    const auto active = isActiveWindow();

    for (auto* b : { getCloseButton(), getMinimiseButton(), getMaximiseButton() })
        if (b != nullptr)
            b->setEnabled (active);
}

void TW_Plugin_Standalone_Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void TW_Plugin_Standalone_Window::EditorConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                                   const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right)
{
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent());
    auto* inner = editor != nullptr ? editor->getConstrainer() : nullptr;

    if (inner == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
        return;
    }

    // The content's share of the window: the frame and title bar stay as they are.
    const auto frame = window.getContentComponentBorder();
    auto content = frame.subtractedFrom (bounds);
    const auto previousContent = frame.subtractedFrom (previous);

    inner->checkBounds (content, previousContent, juce::Rectangle<int> (0, 0, 0x3fffffff, 0x3fffffff), top, left, bottom, right);
    bounds = frame.addedTo (content);
}
