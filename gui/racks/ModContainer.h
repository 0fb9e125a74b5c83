#pragma once

#include "framework/modulation/AutoMod.h"
#include "gui/look/SyncRepaintComponent.h"
#include "gui/racks/ModLinkTools.h"

class StyleSheet;
class ModRow;
class InternalPlugin;

/** One modulation source in the modulation rack: its name, a live trace of its output while
    closed, the source's own editor while open (selected or pinned), and five small buttons:
    enable ("IO"), clear or remove, link to a control, show links and pin.

    The container has its own look-and-feel seeded from the source's colour. It hears every
    mouse event of the application (a global mouse listener) to show its buttons on hover and to
    finish link mode on a press on a control.

    Threads: message thread only.
*/
class ModContainer : public SyncRepaintComponent,
                     public juce::ChangeListener,
                     private ModLinkTools::Client
{
public:
    explicit ModContainer (AutoMod::Ptr source);
    ~ModContainer() override;

    /** Shows another source in the same container (its editor is made anew). */
    void setMod (AutoMod::Ptr source);
    AutoMod* getMod() const noexcept                            { return mod.get(); }

    /** Re-seeds the container's look-and-feel and recolours its icons. */
    void applyColourScheme (juce::Colour colour);

    /** Shows, hides or fades the buttons by hover and state. */
    void updateButtons();

    bool isPinned() const noexcept                              { return pinButton.getToggleState(); }

    /** Open: the source is the selected one (inside a rack) or the container is pinned. */
    bool isOpen() const;

    /** Shown open: wide (or moving) with a visible editor of a real size. */
    bool isShownOpen() const;

    juce::Component* getEditor() const noexcept                 { return editor.get(); }
    juce::DrawableButton& getEnableButton() noexcept            { return enableButton; }
    juce::DrawableButton& getClearButton() noexcept             { return clearButton; }
    juce::DrawableButton& getLinkButton() noexcept              { return linkButton; }
    juce::DrawableButton& getShowLinksButton() noexcept         { return showLinksButton; }
    juce::DrawableButton& getPinButton() noexcept               { return pinButton; }

    /** The source's display name: its name, else its type's (LFO, ENV, ADSR, SEQ, META, CURVE,
        MIDI, AUDIO, MOD).
    */
    static juce::String getDisplayName (const AutoMod& source);

    /** The last 70 output values of a source, oldest first (moves what its display queue holds
        into its history ring first).
    */
    static juce::Array<float> getDisplayHistory (AutoMod& source);

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool hasNewFrame() override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void focusLost (FocusChangeType) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The part of the container (its coordinates) that its paint covers with an opaque fill:
        nothing beneath it shows there. Empty when the paint fills nothing or fills see-through.
    */
    juce::Rectangle<int> getOpaqueArea() const;

    /** The radius of the filled rectangle's corners. */
    static constexpr float cornerRadius = 4.0f;

    /** The container's own look-and-feel (seeded from the source's colour). */
    StyleSheet* getOwnLookAndFeel() const noexcept;

private:
    InternalPlugin* getLinkProcessor() const override;
    bool ownsSource (const AutoMod&) const override;
    void globalMouseDown (const juce::MouseEvent&) override;
    void globalMouseMove (const juce::MouseEvent&) override;
    void linkModeEnded (AutoMod&) override;
    void linkStateChanged() override;

    ModRow* findRow() const;
    bool isMouseOverContainer() const;
    bool isSelected() const;
    bool isActive() const;
    bool paintsFill() const;
    juce::Colour getFillColour() const;
    void setUpButtons();
    void setButtonImages (juce::Colour colour);
    void clearOrRemove();
    void showLinks();
    void pinChanged();
    void linkClicked();

    AutoMod::Ptr mod;
    juce::DrawableButton enableButton { "IO", juce::DrawableButton::ImageFitted };
    juce::DrawableButton clearButton { "clearButton", juce::DrawableButton::ImageFitted };
    juce::DrawableButton linkButton { "link", juce::DrawableButton::ImageFitted };
    juce::DrawableButton showLinksButton { "showLinks", juce::DrawableButton::ImageFitted };
    juce::DrawableButton pinButton { "pin", juce::DrawableButton::ImageFitted };
    StyleSheet* lookAndFeel = nullptr;                      // owned; the shutdown may delete it first
    juce::WeakReference<juce::LookAndFeel> lookAndFeelAlive;
    std::unique_ptr<juce::Component> editor;
    juce::Path trace;

    /** What the last paint showed: the state it was drawn in and the trace's values, oldest
        first. The display refresh repaints only when one of them moved.
    */
    struct Shown
    {
        bool selected = false, active = false, pinned = false;
        juce::Array<float> values;

        bool operator== (const Shown& o) const   { return selected == o.selected && active == o.active && pinned == o.pinned && values == o.values; }
    };

    Shown whatIsShownNow();
    Shown shown;
    bool paintedOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModContainer)
};
