/*
 * Hosts a processor's layout in a plug-in editor window, scaling it to the window and keeping
 * colours and size between openings. The constructor picks the colour scheme before it reads the
 * layout's size, then sets the resize limits and the opening width. Later size changes of the
 * editor or the layout go through resized(), which repeats applySizeRules() until the size
 * settles. The destructor writes seed colour, contrast, saturation and size back to the
 * processor's settings. A processor that is not an InternalPlugin gets a working editor, but
 * nothing is restored or saved for it.
 */
#include "gui/editor/AP_Editor.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace
{
    const juce::Identifier miniViewProperty { "miniview" };

    /** The seed a processor asked for just before creating its editor (message thread). */
    std::optional<juce::Colour>& nextEditorSeed()
    {
        static std::optional<juce::Colour> seed;
        return seed;
    }

    /** The product's look-and-feel, installed first, so the layout is built in its colours. */
    juce::AudioPluginInstance* installingLookAndFeel (juce::AudioPluginInstance* p)
    {
        MySharedData::installLookAndFeel();
        return p;
    }
}

AP_Editor::AP_Editor (juce::Component* processorPanel, juce::AudioPluginInstance* processorToEdit)
    : juce::AudioProcessorEditor (installingLookAndFeel (processorToEdit)),
      layout (processorPanel, processorToEdit),
      sharedData (MySharedData::getInstance()),
      processor (dynamic_cast<InternalPlugin*> (processorToEdit))
{
    addAndMakeVisible (layout);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);

    seedColours();
    auto settings = processor != nullptr ? sharedData->getSettings (processor->getName()) : juce::ValueTree();

    addChildComponent (d2dButton);
    d2dButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::confirmColourId));
    d2dButton.setColour (StyleSheet::strokeColourId, StyleSheet::fixedColour (*this, StyleSheet::confirmColourId));
    d2dButton.setClickingTogglesState (true);
    d2dButton.setToggleState (false, juce::dontSendNotification);

    // Runs before w and h are read, so the divisions and resize limits below work from at least
    // 300 by 200.
    if (layout.getWidth() < 300 || layout.getHeight() < 200)
        layout.setSize (juce::jmax (300, layout.getWidth()), juce::jmax (200, layout.getHeight()));

    const auto w = layout.getWidth(), h = layout.getHeight();
    const auto mini = supportsMiniView();

    // The editor is the layout with a 4-pixel margin below it, both scaled alike, so the
    // proportions a host keeps are the ones the editor keeps itself.
    const auto eh = h + bottomMargin;
    setResizable (true, true);

    // A layout with a mini view may shrink to a quarter of its size; the others stop at
    // minimumScale. The 0.001 taken off before rounding up absorbs float error: a product of
    // 210.0002 gives 210, not 211.
    if (mini)
        setResizeLimits ((int) (w * 0.25), (int) (eh * 0.25), (int) (w * 2.5), (int) (eh * 2.5));
    else
        setResizeLimits ((int) std::ceil ((float) w * minimumScale - 0.001f), (int) std::ceil ((float) eh * minimumScale - 0.001f),
                         (int) (w * 2.5), (int) (eh * 2.5));

    getConstrainer()->setFixedAspectRatio ((double) w / (double) eh);

    // Without a saved width the editor opens at the layout's natural size (scale 1).
    const auto savedWidth = settings.isValid() ? (int) settings.getProperty ("width", w) : w;
    const auto size = restoredSize (savedWidth, { w, eh }, getTallestDisplayHeight());
    // setSize() calls resized() only if the size really changes, so the explicit call makes the
    // size rules run in either case.
    setSize (size.x, size.y);
    resized();

    if (processor != nullptr)
        processor->startUsageSession();

    // Listening to nested children as well lets a press anywhere inside the editor reach
    // mouseDown() and mouseUp().
    removeMouseListener (this);
    addMouseListener (this, true);
}

// The seed waits for the next editor to be constructed, which uses it up; a second call before
// that replaces the first.
void AP_Editor::setNextEditorSeed (juce::Colour seed)
{
    nextEditorSeed() = seed;
}

// Chooses the seed by precedence: the colour saved for this processor, then the one asked for
// through setNextEditorSeed(), then the default sheet's current seed. The request is taken out
// even if there is no default sheet or a saved colour wins, so it cannot leak into a later editor.
void AP_Editor::seedColours()
{
    const auto asked = std::exchange (nextEditorSeed(), std::nullopt);
    auto* programSheet = StyleSheet::getDefault();

    if (programSheet == nullptr)
        return;

    auto seed = asked.value_or (programSheet->findColour (StyleSheet::seedColourId));

    if (processor != nullptr)
        if (const auto saved = sharedData->getSettings (processor->getName())["UISeedColor"].toString(); saved.isNotEmpty())
            seed = juce::Colour::fromString (saved);

    // A non-master processor gets a sheet of its own, so its scheme leaves the other editors
    // alone. Otherwise the scheme is set on the default sheet itself, and everything that uses
    // that sheet changes with it.
    const auto ownColours = processor != nullptr && ! processor->isMasterProcessor();
    auto* sheet = programSheet;

    if (ownColours)
    {
        ownSheet = std::make_unique<StyleSheet>();
        ownSheet->contrast = programSheet->contrast;
        ownSheet->sat = programSheet->sat;
        sheet = ownSheet.get();
        setLookAndFeel (sheet);
    }

    sheet->setColourScheme (seed);
    layout.setSeed (sheet->findColour (StyleSheet::seedColourId));
    sendLookAndFeelChange();
}

AP_Editor::~AP_Editor()
{
    removeMouseListener (this);
    // The component must let go of ownSheet before that member is destroyed, because the base
    // class outlives it.
    setLookAndFeel (nullptr);

    if (processor != nullptr)
    {
        auto settings = sharedData->getSettings (processor->getName());

        if (settings.isValid())
        {
            settings.setProperty ("UISeedColor", layout.getSeed().toString(), nullptr);

            if (auto* sheet = ownSheet != nullptr ? ownSheet.get() : StyleSheet::getDefault())
            {
                settings.setProperty ("contrast", sheet->contrast, nullptr);
                settings.setProperty ("sat", sheet->sat, nullptr);
            }

            // Only the width is read back by the constructor; the opening height follows from the
            // layout's proportions.
            settings.setProperty ("width", getWidth(), nullptr);
            settings.setProperty ("height", getHeight(), nullptr);
        }
    }
}

//==============================================================================
juce::Point<int> AP_Editor::restoredSize (int savedWidth, juce::Point<int> natural, int tallest)
{
    if (savedWidth <= 0 || natural.y <= 0)
        return natural;

    const auto aspect = (double) natural.x / (double) natural.y;
    auto size = juce::Point<int> (savedWidth, (int) (savedWidth / aspect));

    if (tallest > 0 && size.y > tallest)
        size = { (int) (aspect * 0.95 * tallest), (int) (0.95 * tallest) };

    return size;
}

int AP_Editor::getTallestDisplayHeight()
{
    auto tallest = 0;

    // A display without a user area counts with its total area. With no displays the result is 0,
    // which restoredSize() takes as no limit.
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        tallest = juce::jmax (tallest, display.userArea.isEmpty() ? display.totalArea.getHeight() : display.userArea.getHeight());

    return tallest;
}

// Returns the largest scale at which the layout plus the window frame fits the work area. For a
// 1000 by 500 layout, a 1920 by 1040 area and a 20 by 40 frame, that is the smaller of 1.9 and
// 2.0. Empty input gives the largest float, meaning no limit.
float AP_Editor::fittingScale (juce::Point<int> layoutSize, juce::Rectangle<int> workArea, juce::Point<int> frame) noexcept
{
    if (workArea.isEmpty() || layoutSize.x <= 0 || layoutSize.y <= 0)
        return std::numeric_limits<float>::max();

    return juce::jmin ((float) (workArea.getWidth() - frame.x) / (float) layoutSize.x,
                       (float) (workArea.getHeight() - frame.y) / (float) layoutSize.y);
}

float AP_Editor::getDisplayFittingScale() const
{
    // The editor's own window (a host's), or a window that follows the editor's size; inside
    // anything else it has no say over the window's size.
    auto* top = getTopLevelComponent();
    auto* window = dynamic_cast<juce::ResizableWindow*> (top);

    if (top == nullptr || ! top->isOnDesktop() || (top != this && (window == nullptr || window->getContentComponent() != this)))
        return std::numeric_limits<float>::max();

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds());

    if (display == nullptr)
        return std::numeric_limits<float>::max();

    const auto area = display->userArea.isEmpty() ? display->totalArea : display->userArea;
    // What the window adds around the editor, such as a title bar; it is zero when the editor is
    // itself the top-level window.
    const juce::Point<int> frame { top->getWidth() - getWidth(), top->getHeight() - getHeight() };
    return fittingScale ({ layout.getWidth(), layout.getY() + layout.getHeight() + bottomMargin }, area, frame);
}

bool AP_Editor::supportsMiniView() const
{
    return layout.processorPanel != nullptr && (bool) layout.processorPanel->getProperties().getWithDefault (miniViewProperty, false);
}

//==============================================================================
void AP_Editor::resized()
{
    // Size corrections below resize the editor again: they run here, never re-entered.
    if (resizing)
        return;

    const juce::ScopedValueSetter<bool> guard (resizing, true);

    // A pass that had to change the size returns true and is checked again with the new size. Four
    // passes at most, so a window that keeps refusing the size cannot loop forever.
    for (int pass = 0; pass < 4 && applySizeRules(); ++pass)
    {
    }

    // Nothing here hides the button again once it has been shown.
    if (sharedData->showDebug.load())
    {
        d2dButton.setVisible (true);
        d2dButton.setBounds (15, 40, 60, 30);
        d2dButton.toFront (false);
    }

    layout.backdropDirty = true;
}

bool AP_Editor::applySizeRules()
{
    const auto lw = layout.getWidth(), lh = layout.getHeight();

    if (lw <= 0 || lh <= 0)
        return false;

    // The layout may have changed size since the constructor ran, so the ratio is refreshed on
    // each pass.
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio ((double) lw / (double) (lh + bottomMargin));

    const auto mini = supportsMiniView();
    const auto smallestWidth = (int) std::ceil ((float) lw * (mini ? compactScale : minimumScale) - 0.001f);
    // Only the width is decided below; the height is derived from it. The smallest scale wins over
    // the display limit, so the editor may still be larger than a very small display.
    auto width = getWidth();

    // Too wide or too tall for the display: both shrink, down to the smallest scale.
    if (const auto fitting = getDisplayFittingScale(); (float) width > (float) lw * fitting)
        width = juce::jmax (smallestWidth, (int) std::floor ((float) lw * fitting));

    // Narrower than the smallest scale: the compact view, or back to the smallest scale.
    if (width >= smallestWidth || ! mini)
    {
        width = juce::jmax (width, smallestWidth);
        layout.miniView = false;
        layout.setTransform (juce::AffineTransform::scale ((float) width / (float) lw));
        layout.resized();

        const auto height = (int) ((float) (layout.getY() + layout.getHeight() + bottomMargin) * (float) width / (float) lw);

        if (getWidth() != width || getHeight() != height)
        {
            setSize (width, height);
            return true;
        }

        return false;
    }

    // The compact view keeps the size the window has and draws unscaled. Transform and flag are
    // set before layout.resized(), so the layout arranges itself in its final state.
    layout.setTransform ({});
    layout.miniView = true;
    layout.resized();
    return false;
}

// Catches the layout changing its own size. Changes made by applySizeRules() also arrive here, but
// the resizing flag turns them away.
void AP_Editor::childBoundsChanged (juce::Component* child)
{
    if (child == &layout)
        resized();
}

//==============================================================================
void AP_Editor::mouseDown (const juce::MouseEvent&)
{
    if (processor == nullptr || liveHeld || processor->liveParam.getPlainValue() != 1.0f)
        return;

    liveHeld = true;
    processor->enabledParam.beginGesture();
    processor->enabledParam.setNormalisedValue (1.0f, true, 0.0f);
}

void AP_Editor::mouseUp (const juce::MouseEvent&)
{
    if (processor == nullptr || ! liveHeld)
        return;

    liveHeld = false;

    // If liveParam was changed during the hold, the gesture still has to end, but enabledParam
    // keeps its value.
    if (processor->liveParam.getPlainValue() != 1.0f)
    {
        processor->enabledParam.endGesture();
        return;
    }

    processor->enabledParam.setNormalisedValue (0.0f, true, 0.0f);
    processor->enabledParam.endGesture();
}

bool AP_Editor::keyPressed (const juce::KeyPress& key)
{
    if (layout.keyPressed (key))
        return true;

    // Keys the layout leaves are swallowed if their description is a single character, such as
    // "A"; "spacebar" or "ctrl + A" is passed on.
    return key.getTextDescription().length() == 1;
}

bool AP_Editor::keyStateChanged (bool isKeyDown)
{
    return layout.keyStateChanged (isKeyDown);
}

//==============================================================================
void AP_Editor::paint (juce::Graphics&)
{
    // Painting happens often, so the flags are read first and written only when they are not yet
    // set.
    if (! sharedData->editorHasPainted.load())
        sharedData->editorHasPainted.exchange (true);

    if (! sharedData->editorOnScreen.load())
        sharedData->editorOnScreen.exchange (true);
}

void AP_Editor::parentHierarchyChanged()
{
    // Applies only once the editor has neither a parent nor a desktop window; the next paint()
    // sets the flag again.
    if (getParentComponent() == nullptr && ! isOnDesktop())
        sharedData->editorOnScreen.exchange (false);
}

// The caller takes ownership of the returned editor.
juce::AudioProcessorEditor* createEditorWindow (juce::Component* processorPanel, juce::AudioPluginInstance& processor)
{
    return new AP_Editor (processorPanel, &processor);
}
