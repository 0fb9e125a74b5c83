#pragma once

#include "gui/editor/AP_Layout.h"
#include "gui/look/PollTimer.h"
#include "gui/windows/StrandedEventsWake.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InternalPlugin;
class MySharedData;
class StyleSheet;

/** The editor window of every processor: the processor's panel inside the top-bar layout,
    scaled to the window with the layout's proportions kept.

    Sizes: the window scales the layout between 0.9 of its natural size and 2.5 times that, and
    never beyond the work area of the display it is on (the window around the editor included;
    width and height shrink together, so a maximised window keeps the proportions). A panel with
    the "miniview" property switches to its compact view narrower than 0.985 of the natural width;
    any other editor snaps back to its smallest scale. A saved width restores the size, kept
    within 0.95 of the tallest display. The seed colour, contrast, saturation and size are saved per processor when the
    editor closes; the seed saved is the one this editor showed.

    Colours: the master processor's editor seeds the process-wide look-and-feel (the program's
    colours). Any other processor's editor (an effect opened in its own window) draws with a
    look-and-feel of its own, seeded from its saved seed or the seed its processor asked for
    (setNextEditorSeed), so opening it never recolours the rest of the program.

    X events that the windowing code's own requests leave waiting in Xlib's queue are handed to
    the message loop after every display refresh (StrandedEventsWake), so a click is never the
    first thing to bring in a resize's old exposes. The polling views' shared tick rides on the
    same refresh while the editor is on a window (PollTimer::RefreshDrive), waking nothing itself.

    With "Live" on, the processor runs only while the mouse button is held anywhere in the editor.
    Single-character keys are consumed (they do not reach the host). Its paint tells the shared
    state that an editor is on screen (graphs wait for that).

    Threads: message thread only.
*/
class AP_Editor : public juce::AudioProcessorEditor
{
public:
    AP_Editor (juce::Component* processorPanel, juce::AudioPluginInstance* processorToEdit);
    ~AP_Editor() override;

    /** Scale below which an editor with a compact view shows it. */
    static constexpr float compactScale = 0.985f;

    /** The smallest scale of an editor without a compact view: the synthesiser's editor at this
        scale, in its window, fits a 1366 x 768 display with room for a desktop panel.
    */
    static constexpr float minimumScale = 0.9f;

    /** The largest scale at which an editor of a layout size (margin included) fits a work
        area when the window around it adds a frame (width and height). No limit for an
        empty area.
    */
    static float fittingScale (juce::Point<int> layoutSize, juce::Rectangle<int> workArea, juce::Point<int> frame) noexcept;

    /** The margin under the layout, in layout pixels (scaled with it). */
    static constexpr int bottomMargin = 4;

    /** The size a saved width opens at: (width, width / aspect), then at most 0.95 of the
        tallest display's height (aspect kept). A width of 0 or less gives the natural size.
    */
    static juce::Point<int> restoredSize (int savedWidth, juce::Point<int> naturalSize, int tallestDisplayHeight);

    /** The seed the next editor made on the message thread opens in, unless a seed was saved for
        its processor.
    */
    static void setNextEditorSeed (juce::Colour seed);

    /** The look-and-feel of an editor that has its own colours (not the master's); else nullptr. */
    StyleSheet* getOwnStyleSheet() const noexcept            { return ownSheet.get(); }

    /** The tallest user area among the desktop's displays (total area when a display has none). */
    static int getTallestDisplayHeight();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    juce::Component* getProcessorPanel() const noexcept      { return layout.processorPanel.get(); }
    AP_Layout& getLayout() noexcept                          { return layout; }
    bool isMiniView() const noexcept                         { return layout.miniView; }

private:
    bool supportsMiniView() const;

    /** One pass of the size rules; true when it changed the editor's size. */
    bool applySizeRules();

    /** The colours: the program's for the master's editor, else this editor's own. */
    void seedColours();

    /** The largest scale at which the editor's window fits the work area of its display (no
        limit while the editor is not on the desktop).
    */
    float getDisplayFittingScale() const;

    std::unique_ptr<StyleSheet> ownSheet;
    AP_Layout layout;
    std::shared_ptr<MySharedData> sharedData;
    juce::TextButton d2dButton { "D2D" };
    InternalPlugin* processor = nullptr;
    bool resizing = false, liveHeld = false;
    StrandedEventsWake strandedEvents { *this };
    PollTimer::RefreshDrive pollTicks { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
