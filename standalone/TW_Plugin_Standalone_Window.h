#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySharedData;

/** The standalone program's one window: a document window titled with the program's name that
    shows the synthesiser's editor and follows its size. Border drags keep to the editor's own
    limits and proportions. Its close button asks the application to quit.

    Threads: message thread only.
*/
class TW_Plugin_Standalone_Window : public juce::DocumentWindow
{
public:
    TW_Plugin_Standalone_Window (const juce::String& title, juce::Component* editor);
    ~TW_Plugin_Standalone_Window() override;

    /** The size the window is first centred with: at least 500 x 200. */
    static juce::Point<int> getCentringSize (juce::Point<int> editorSize) noexcept;

    /** Where a window goes so that its title bar stays reachable: a window that would start left
        of or above the display's usable area starts at its edge instead.
    */
    static juce::Point<int> getReachablePosition (juce::Rectangle<int> window, juce::Rectangle<int> usableArea) noexcept;

    void paint (juce::Graphics&) override;
    void closeButtonPressed() override;

protected:
    /** Repaints the title bar only: nothing else shows whether the window is active. */
    void activeWindowStatusChanged() override;

private:
    /** Applies the editor's constrainer to the content area of a border drag. */
    class EditorConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit EditorConstrainer (TW_Plugin_Standalone_Window& w) : window (w) {}

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds, const juce::Rectangle<int>& limits,
                          bool isStretchingTop, bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight) override;

    private:
        TW_Plugin_Standalone_Window& window;
    };

    std::shared_ptr<MySharedData> shared;
    EditorConstrainer constrainer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_Plugin_Standalone_Window)
};
