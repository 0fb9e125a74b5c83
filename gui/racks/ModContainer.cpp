/*
 * Draws one modulation source as a tile and turns clicks on its buttons into changes of the source
 * or of the shared link state. What shows depends on whether the source is selected, active or
 * pinned, which is worked out on demand from the shared data, the source and the pin button.
 * updateButtons() uses that state for the buttons, resized() for the editor and paint() for the
 * fill and trace. Changes come back through the source's change messages and the router's
 * callbacks. The constructor registers with both the source and the router, and the destructor has
 * to undo both before the members go.
 */
#include "gui/racks/ModContainer.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/editor/ModLinkViewer.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/ModRow.h"
#include "gui/racks/ModSourceEditors.h"
#include "gui/racks/RackIcons.h"

#include <cmath>

namespace
{
    struct IconSpec
    {
        int slot;
        float thickness;
    };

    // The thickness is the stroke of the off image; setStrokedImages() adds its extra for the on
    // image, so enableIcon goes from 1.2 to 1.4.
    constexpr IconSpec enableIcon { 0, 1.2f }, linkIcon { 90, 2.3f }, pinIcon { 69, 1.5f }, showLinksIcon { 67, 1.5f };
    constexpr int clearIconSlot = 24;

    // Fills just the normal and normal-on images; the over, down and disabled ones stay null, so
    // the button falls back on these two. setImages() copies the drawables, so the local ones may
    // go at the end of the call.
    void setStrokedImages (juce::DrawableButton& button, IconSpec spec, juce::Colour normal, juce::Colour on, float onExtra)
    {
        auto off = RackIcons::stroked (spec.slot, normal, spec.thickness);
        auto onImage = RackIcons::stroked (spec.slot, on, spec.thickness + onExtra);
        button.setImages (off.get(), nullptr, nullptr, nullptr, onImage.get());
    }

    // Off colour: the seed's hue, dimmed and nearly grey. The on colour below moves 65 percent of
    // the way from here back to the seed, so a lit icon still looks related to its source.
    juce::Colour iconColour1 (juce::Colour s)   { return s.withBrightness (0.66f).withSaturation (0.25f); }
    juce::Colour iconColour2 (juce::Colour s)   { return iconColour1 (s).interpolatedWith (s, 0.65f); }
}

//==============================================================================
ModContainer::ModContainer (AutoMod::Ptr source)
    : mod (source)
{
    setName ("ModContainer");

    lookAndFeel = new StyleSheet();
    lookAndFeelAlive = lookAndFeel;
    const auto colour = mod != nullptr ? mod->colour : StyleSheet::getDefaultSeed();
    lookAndFeel->setColourScheme (colour);
    lookAndFeel->setColour (StyleSheet::trackBackgroundColourId,
                            lookAndFeel->findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.33f));
    setLookAndFeel (lookAndFeel);

    // This must come before the later setVisible() and setAlpha() calls, because it adds the
    // buttons with addAndMakeVisible() and would show them again.
    setUpButtons();

    if (mod != nullptr)
    {
        editor.reset (ModSourceEditors::create (*mod));

        if (editor != nullptr)
            addAndMakeVisible (*editor);

        mod->addChangeListener (this);
    }

    // From here on the router may call back into this object for any mouse event, so the
    // destructor takes it off the list before anything is torn down.
    ModLinkTools::Router::getInstance().addClient (this);
    setColour (StyleSheet::seedColourId, colour);

    for (auto* b : { &enableButton, &clearButton, &linkButton })
        b->setVisible (false);

    // These start transparent; the first hover sets the alpha to 1 in updateButtons().
    for (auto* b : { &enableButton, &clearButton, &linkButton, &pinButton })
        b->setAlpha (0.0f);

    // The source is the same one, so setMod() skips its replacing branch and just brings the
    // toggles, layout and painting up to date.
    setMod (mod);
}

// Order matters: first the callbacks are cut off (source, then router), then running animations
// stop, then the look-and-feel is detached from the component, and last it is deleted. Deleting it
// while still set would leave the component pointing at a dead object.
ModContainer::~ModContainer()
{
    if (mod != nullptr)
        mod->removeChangeListener (this);

    ModLinkTools::Router::getInstance().removeClient (this);

    // Passing false stops a fade where it is instead of jumping to its final state.
    for (auto* b : { &enableButton, &clearButton, &linkButton, &showLinksButton, &pinButton })
        juce::Desktop::getInstance().getAnimator().cancelAnimation (b, false);

    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);

    setLookAndFeel (nullptr);
    editor = nullptr;

    if (lookAndFeelAlive != nullptr)
        delete lookAndFeel;
}

// Null once the look-and-feel has been deleted elsewhere, so callers must check the result, as
// applyColourScheme() does.
StyleSheet* ModContainer::getOwnLookAndFeel() const noexcept
{
    return lookAndFeelAlive != nullptr ? lookAndFeel : nullptr;
}

// Runs once, from the constructor. The initial toggle states are set without notification, so none
// of the click handlers below runs during construction.
void ModContainer::setUpButtons()
{
    const auto colour = mod != nullptr ? mod->colour : StyleSheet::fixedColour (*this, StyleSheet::greyColourId);
    setButtonImages (colour);

    auto clearImage = RackIcons::copyOf (clearIconSlot);
    clearButton.setImages (clearImage.get());

    const std::pair<juce::DrawableButton*, const char*> tips[] =
    {
        { &enableButton, "Enable/Disable Modulator" },
        { &clearButton, "Clear/Remove Modulator" },
        { &linkButton, "Link\nLink this mod to a slider or knob" },
        { &pinButton, "Pin Modulator open" },
        { &showLinksButton, "Show Links\nView all parameters linked to this modulator" }
    };

    for (auto& [button, tip] : tips)
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button->setTooltip (tip);
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // These three flip before onClick runs, so their handlers read the new state from
    // getToggleState(). The clear and show-links buttons are plain push buttons.
    enableButton.setClickingTogglesState (true);
    linkButton.setClickingTogglesState (true);
    pinButton.setClickingTogglesState (true);

    enableButton.setToggleState (isActive(), juce::dontSendNotification);
    clearButton.setToggleState (mod != nullptr && mod->getModType() != AutoMod::emptySlotType, juce::dontSendNotification);
    // A new container starts pinned, which makes isOpen() true and shows the editor without a
    // selection.
    pinButton.setToggleState (true, juce::dontSendNotification);

    // The button has already flipped here. The source is touched when it disagrees, and its change
    // message then leads to changeListenerCallback(), which sets the toggle from isActive(). An
    // empty slot therefore ends up with the button off even if it is enabled.
    enableButton.onClick = [this]
    {
        if (mod == nullptr)
            return;

        const auto on = enableButton.getToggleState();

        if (mod->isEnabled() != on)
        {
            mod->setEnabled (on);
            mod->sendChangeMessage();
        }

        updateButtons();
        repaint();
    };

    clearButton.onClick = [this] { clearOrRemove(); };
    linkButton.onClick = [this] { linkClicked(); };
    pinButton.onClick = [this] { pinChanged(); };
    showLinksButton.onClick = [this] { showLinks(); };
}

void ModContainer::setButtonImages (juce::Colour colour)
{
    const auto c1 = iconColour1 (colour), c2 = iconColour2 (colour);
    setStrokedImages (enableButton, enableIcon, c1, c2, 0.2f);
    setStrokedImages (linkButton, linkIcon, c1, c2, 0.2f);
    setStrokedImages (pinButton, pinIcon, c1, c2, 0.2f);
    setStrokedImages (showLinksButton, showLinksIcon, c1, c2, 0.2f);
}

//==============================================================================
void ModContainer::setMod (AutoMod::Ptr source)
{
    // The listener has to move with the pointer: it is taken off the old source while mod still
    // refers to it, and added to the new one after the assignment. Passing the current source
    // skips this and keeps the editor.
    if (source != mod)
    {
        if (mod != nullptr)
            mod->removeChangeListener (this);

        mod = source;

        if (mod != nullptr)
            mod->addChangeListener (this);

        // An editor is built for one source, so it can't be carried over. With a null source, or a
        // type for which create() gives none, the container simply has no editor and the other
        // methods check for that.
        editor = nullptr;

        if (mod != nullptr)
        {
            editor.reset (ModSourceEditors::create (*mod));

            if (editor != nullptr)
                addAndMakeVisible (*editor);
        }
    }

    enableButton.setToggleState (isActive(), juce::dontSendNotification);
    clearButton.setToggleState (mod != nullptr && mod->getModType() != AutoMod::emptySlotType, juce::dontSendNotification);
    resized();
    repaint();
}

void ModContainer::applyColourScheme (juce::Colour colour)
{
    if (auto* lf = getOwnLookAndFeel())
    {
        lf->setColourScheme (colour);
        lf->setColour (StyleSheet::trackBackgroundColourId,
                       lf->findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.33f));
        // setLookAndFeel() ignores a pointer that is already set, so it is cleared first;
        // otherwise the children would not be told that the colours inside the same object
        // changed.
        setLookAndFeel (nullptr);
        setLookAndFeel (lf);
    }

    setButtonImages (colour);
}

//==============================================================================
ModRow* ModContainer::findRow() const
{
    return findParentComponentOfClass<ModRow>();
}

// Requires a parent row, so a container shown outside a rack never counts as selected and opens by
// its pin alone.
bool ModContainer::isSelected() const
{
    return mod != nullptr && sharedData->getSelectedMod() == mod.get() && findRow() != nullptr;
}

// An enabled source still counts as inactive while its slot is of the empty type.
bool ModContainer::isActive() const
{
    return mod != nullptr && mod->isEnabled() && mod->getModType() != AutoMod::emptySlotType;
}

bool ModContainer::isOpen() const
{
    return isPinned() || isSelected();
}

// Unlike isOpen(), which gives the wanted state, this tells what can be seen. A container narrower
// than 240 px passes the width test while the animator is moving it. The const_cast is there
// because isAnimating() takes a non-const pointer.
bool ModContainer::isShownOpen() const
{
    const auto wideEnough = getWidth() >= 240 || juce::Desktop::getInstance().getAnimator().isAnimating (const_cast<ModContainer*> (this));

    if (! wideEnough || editor == nullptr)
        return false;

    return editor->isVisible() && ! editor->getBounds().isEmpty() && editor->getAlpha() >= 0.1f;
}

// Passing true counts the children too, so the buttons don't fade while the pointer is on one of
// them or on the editor.
bool ModContainer::isMouseOverContainer() const
{
    return isShowing() && isMouseOver (true);
}

//==============================================================================
void ModContainer::updateButtons()
{
    const auto open = isOpen();
    const auto active = isActive();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    juce::DrawableButton* all[] = { &enableButton, &clearButton, &linkButton, &showLinksButton, &pinButton };

    if (isMouseOverContainer())
    {
        // A fade left running would go on to hide a button that has just been shown again.
        for (auto* b : all)
            if (animator.isAnimating (b))
                animator.cancelAnimation (b, false);

        // Clear is offered for a source that is inactive and not fixed, so an active one has to be
        // switched off first. clearOrRemove() checks the fixed flag again.
        const auto builtIn = mod != nullptr && mod->fixed;
        enableButton.setVisible (open);
        linkButton.setVisible (active && open);
        showLinksButton.setVisible (active && open);
        pinButton.setVisible (active && open);
        clearButton.setVisible (! active && ! builtIn && open);
        clearButton.setToggleState (mod != nullptr && mod->getModType() != AutoMod::emptySlotType, juce::dontSendNotification);

        // A finished fade leaves the alpha at 0, so making a button visible is not enough.
        for (auto* b : all)
            b->setAlpha (1.0f);

        return;
    }

    // The isAnimating() test keeps repeated mouse moves from restarting the 500 ms fade.
    const auto fade = [&animator] (juce::Component& c)
    {
        if (c.isVisible() && ! animator.isAnimating (&c))
            animator.fadeOut (&c, 500);
    };

    fade (enableButton);
    fade (clearButton);

    // Another source has been selected since this button was armed, so its lit state no longer
    // holds.
    if (linkButton.getToggleState() && sharedData->getSelectedMod() != mod.get())
        linkButton.setToggleState (false, juce::dontSendNotification);

    // While armed on an active source, the link button stays on screen as the pointer travels to
    // the control to be linked.
    if (! (linkButton.getToggleState() && active))
        fade (linkButton);

    fade (showLinksButton);
    fade (pinButton);
}

// Works in two steps. The first click turns a typed source into an empty slot and keeps its place
// in the list; a click on a slot that is already empty removes it from the processor. A fixed
// source, or one no longer in the processor's list, is left alone.
void ModContainer::clearOrRemove()
{
    auto* row = findRow();

    if (row == nullptr || mod == nullptr || mod->fixed)
        return;

    auto* processor = row->getProcessor();

    if (processor == nullptr)
        return;

    const auto index = processor->modulation.getMods().indexOf (mod.get());

    if (index < 0)
        return;

    if (mod->getModType() != AutoMod::emptySlotType)
    {
        // Read before the type changes, so the answer can't depend on what setModType() does to
        // the selection.
        const auto wasSelected = sharedData->getSelectedMod() == mod.get();
        processor->setModType (index, AutoMod::emptySlotType);

        if (wasSelected)
            sharedData->setSelectedMod (nullptr);

        row->refreshContainers();
    }
    else
    {
        processor->removeMod (index);
    }
}

// The shared state is filled in completely before the router notifies its clients. Other
// containers then see a different selected source in linkStateChanged() and switch off their own
// link buttons. A second click on the same button arrives with the toggle off and so ends link
// mode.
void ModContainer::linkClicked()
{
    if (mod == nullptr)
        return;

    sharedData->linkModeActive = linkButton.getToggleState();
    sharedData->linkModeColour = mod->colour;
    sharedData->linkSourceIsAudioRate = mod->getModType() == AutoMod::audioFollowerType;
    sharedData->setSelectedMod (mod.get());
    updateButtons();
    ModLinkTools::Router::getInstance().notifyLinkStateChanged();
}

void ModContainer::pinChanged()
{
    auto* row = findRow();

    if (row == nullptr)
        return;

    // A selected source keeps its container open even without the pin, so unpinning also drops the
    // selection; otherwise the click would seem to do nothing.
    if (! isPinned() && sharedData->getSelectedMod() == mod.get())
        sharedData->setSelectedMod (nullptr);

    row->resized();
}

// The window opens 10 px up and left of the pointer, so the pointer starts inside it. Focus is
// requested last, since a component needs to be on the desktop before it can take it.
void ModContainer::showLinks()
{
    auto* row = findRow();

    if (row == nullptr || mod == nullptr)
        return;

    auto* viewer = new ModLinkViewer (row->getProcessor(), mod);
    viewer->setVisible (true);
    const auto mouse = juce::Desktop::getMousePosition();
    viewer->setTopLeftPosition (mouse.x - 10, mouse.y - 10);
    viewer->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    viewer->grabKeyboardFocus();
}

//==============================================================================
InternalPlugin* ModContainer::getLinkProcessor() const
{
    if (auto* row = findRow())
        return row->getProcessor();

    return nullptr;
}

bool ModContainer::ownsSource (const AutoMod& source) const
{
    return mod.get() == &source && findRow() != nullptr;
}

// Selects on a press on the container's own surface. A press on a button or inside the editor has
// another original component and leaves the selection as it is.
void ModContainer::globalMouseDown (const juce::MouseEvent& e)
{
    if (e.originalComponent == this && findRow() != nullptr && mod != nullptr
        && sharedData->getSelectedMod() != mod.get())
    {
        sharedData->setSelectedMod (mod.get());
        updateButtons();
    }
}

void ModContainer::globalMouseMove (const juce::MouseEvent&)
{
    updateButtons();
}

// Reached from the router after a link press without modifiers. The source remains selected, so
// its container stays open after the link is made.
void ModContainer::linkModeEnded (AutoMod& source)
{
    if (&source != mod.get())
        return;

    linkButton.setToggleState (false, juce::dontSendNotification);
    sharedData->linkModeActive = false;
    sharedData->linkModeColour = mod->colour;
    sharedData->setSelectedMod (mod.get());
    linkButton.repaint();
    updateButtons();
}

// The button stays lit just while link mode is on and this source is the selected one; both can
// change from other places.
void ModContainer::linkStateChanged()
{
    if (linkButton.getToggleState() && ! (sharedData->linkModeActive && sharedData->getSelectedMod() == mod.get()))
        linkButton.setToggleState (false, juce::dontSendNotification);

    linkButton.repaint();
}

//==============================================================================
void ModContainer::resized()
{
    const auto w = getWidth(), h = getHeight();
    enableButton.setBounds (3, 3, 17, 17);
    pinButton.setBounds (enableButton.getRight(), 3, 17, 17);
    linkButton.setBounds (w - 20, 3, 17, 17);
    // Shares its place with the link button. That works because updateButtons() shows link for an
    // active source and clear for an inactive one.
    clearButton.setBounds (w - 20, 3, 17, 17);
    showLinksButton.setBounds (w - 37, 3, 17, 17);

    if (editor != nullptr)
    {
        if (isOpen())
        {
            editor->setVisible (true);
            editor->setAlpha (1.0f);
            editor->repaint();
        }
        else
        {
            editor->setVisible (false);
        }

        // Leaves 22 px for the button strip: a 240 by 100 container gives the editor 232 by 76.
        // The jmax() calls keep a tiny container from producing negative sizes.
        editor->setBounds (4, 22, juce::jmax (0, w - 8), juce::jmax (0, h - 24));
    }
}

bool ModContainer::paintsFill() const
{
    return getWidth() >= 40 && getHeight() >= 15 && mod != nullptr;
}

// An inactive source scales the result by 0.6, so a selected but inactive one ends near brightness
// 0.24 and saturation 0.36.
juce::Colour ModContainer::getFillColour() const
{
    auto c = findColour (StyleSheet::strokeColourId);
    c = isSelected() ? c.withBrightness (0.4f).withSaturation (0.6f) : c.withBrightness (0.2f).withSaturation (0.3f);

    if (! isActive())
        c = c.withMultipliedSaturation (0.6f).withMultipliedBrightness (0.6f);

    return c;
}

// Testing one colour is enough, because the gradient's other end differs in brightness and keeps
// the alpha. With a radius of 4 the inset is 6 px a side, so 240 by 100 gives 228 by 88.
juce::Rectangle<int> ModContainer::getOpaqueArea() const
{
    if (! paintsFill() || ! getFillColour().isOpaque())
        return {};

    // The rounded rectangle drawn a pixel inside the bounds, less its corners' radius and a
    // pixel more for its antialiased edge at any scale.
    return getLocalBounds().reduced (1 + (int) std::ceil (cornerRadius) + 1);
}

void ModContainer::paint (juce::Graphics& g)
{
    if (! paintsFill())
        return;

    shiftColoursFromParent();

    const auto selected = isSelected();
    const auto active = isActive();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto c = getFillColour();

    g.setGradientFill (juce::ColourGradient (c, 0.0f, 0.0f, c.withBrightness (0.1f), 0.0f, h, false));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, cornerRadius);

    g.setColour (c.withBrightness (0.6f).withAlpha (active ? 0.7f : 0.33f));
    g.setFont (StyleSheet::makeKernedFont (12.0f).italicised());
    g.drawText (getDisplayName (*mod).toUpperCase(), 0, 4, getWidth(), 12, juce::Justification::centred, true);

    // Stored before the early return below, so that hasNewFrame() has a current state to compare
    // with when no trace is drawn.
    shown = whatIsShownNow();
    paintedOnce = true;

    if (selected || ! active || isPinned())
        return;

    const auto& values = shown.values;
    const auto n = values.size();

    if (n < 2)
        return;

    trace.clear();
    // These two points draw nothing but stretch the path's bounds to the range -1 to 1. Without
    // them a small wobble would be scaled up to the full height.
    trace.startNewSubPath (0.0f, 1.0f);
    trace.startNewSubPath (0.0f, -1.0f);

    for (int i = 0; i < n; ++i)
    {
        // Negated because y grows downwards.
        const auto v = -values.getUnchecked (i);

        if (i == 0)
            trace.startNewSubPath (0.0f, v);
        else
            trace.lineTo ((float) i, v);
    }

    const auto bounds = trace.getBounds();

    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        // The lower half of the tile. With a height of 60 it runs from y 24 to 46, so a value of 1
        // lies at 24, 0 at 35 and -1 at 46.
        const juce::Rectangle<float> area (4.0f, h / 2.0f - 6.0f, w - 8.0f, h / 2.0f - 8.0f);
        g.setColour (mod->colour);
        g.strokePath (trace, juce::PathStrokeType (1.33f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                      juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (bounds, area));
    }
}

ModContainer::Shown ModContainer::whatIsShownNow()
{
    Shown now { isSelected(), isActive(), isPinned(), {} };

    // Only a closed, active container draws the trace.
    if (mod != nullptr && now.active && ! now.selected && ! now.pinned)
        now.values = getDisplayHistory (*mod);

    return now;
}

// A source whose history holds one constant value compares equal from frame to frame and costs no
// repaint. Fetching the values moves queued ones into the source's ring, where the next paint
// still finds them.
bool ModContainer::hasNewFrame()
{
    return mod != nullptr && (! paintedOnce || ! (whatIsShownNow() == shown));
}

//==============================================================================
void ModContainer::mouseMove (const juce::MouseEvent&)   {}
// Hover and selection are handled in globalMouseMove() and globalMouseDown(), so the local
// handlers are empty.
void ModContainer::mouseEnter (const juce::MouseEvent&)  {}
void ModContainer::mouseExit (const juce::MouseEvent&)   {}
void ModContainer::mouseDown (const juce::MouseEvent&)   {}

void ModContainer::focusLost (FocusChangeType)
{
    resized();
}

// The toggle is set first, without notification, so the enable handler doesn't answer the source's
// own message with another one.
void ModContainer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    enableButton.setToggleState (isActive(), juce::dontSendNotification);
    updateButtons();
    resized();
    repaint();
}

//==============================================================================
juce::String ModContainer::getDisplayName (const AutoMod& source)
{
    if (source.name.isNotEmpty())
        return source.name;

    static const char* const names[] = { "MOD", "LFO", "ENV", "ADSR", "SEQ", "META", "CURVE", "MIDI", "AUDIO" };
    const auto type = source.getModType();
    // The type is the index into the names: 3 gives ADSR, while a negative type or 9 and above
    // gives MOD.
    return juce::isPositiveAndBelow (type, (int) std::size (names)) ? names[type] : "MOD";
}

juce::Array<float> ModContainer::getDisplayHistory (AutoMod& source)
{
    source.drainDisplayFifo();

    const auto& ring = source.displayHistory;
    const auto n = ring.size();
    juce::Array<float> result;
    result.ensureStorageAllocated (n);

    // displayHistoryPos marks the oldest value. With 70 entries and position 68 the order is 68,
    // 69, 0, 1 and so on to 67. An empty ring skips the loop, so the modulo never sees zero.
    for (int i = 0; i < n; ++i)
        result.add (ring[(source.displayHistoryPos + i) % n]);

    return result;
}
