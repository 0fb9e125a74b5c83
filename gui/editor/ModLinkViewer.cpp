/*
 * Shows one column per modulation link and writes slider moves straight back to the link. A
 * constructor picks the side, setUp() builds the first rows, and rebuild() replaces them after
 * chooseEntry() or when modDepthChanged() finds its link gone. The build methods fill parallel
 * arrays: one index in depthSliders and in sourceIcons or paramKnobs means one link, and resized()
 * places them on that basis. The viewer ends its own life, as timerCallback() and focusLost() both
 * lead to deleteLater(), so delayed callbacks reach it through a SafePointer.
 */
#include "gui/editor/ModLinkViewer.h"

#include "framework/processor/InternalPlugin.h"
#include "gui/controls/PanelNames.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/ModLinkTools.h"
#include "gui/racks/ModSlider.h"
#include "gui/racks/RackIcons.h"

namespace
{
    // A parameter-centric column is a 25 px slider and a 3 px gap (28); a mod-centric one has a 14
    // px knob before the slider (14 + 25 + 3 = 42).
    constexpr int rowPitch = 28, modRowPitch = 42, sliderTop = 32;

    // The viewer is deleted here, so no other code may own it. Requests can overlap, such as a
    // fade and a focus loss: the first to fire deletes the viewer and later ones find the
    // SafePointer null.
    void deleteLater (ModLinkViewer* viewer, int delayMs)
    {
        juce::Timer::callAfterDelay (delayMs, [safe = juce::Component::SafePointer<ModLinkViewer> (viewer)]
                                     {
                                         if (auto* v = safe.getComponent())
                                         {
                                             v->removeFromDesktop();
                                             delete v;
                                         }
                                     });
    }
}

//==============================================================================
ModLinkViewer::ModLinkViewer (InternalPlugin* processorToUse, MidiParam* parameter)
    : processor (processorToUse), param (parameter)
{
    setUp (true);
}

ModLinkViewer::ModLinkViewer (InternalPlugin* processorToUse, AutoMod::Ptr source)
    : processor (processorToUse), mod (source)
{
    setUp (false);
}

ModLinkViewer::~ModLinkViewer()
{
    // Drops a fade that is still running; false leaves the bounds where they are instead of
    // jumping to the final ones.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
}

void ModLinkViewer::setUp (bool paramCentric)
{
    setName ("MODS");
    setAlwaysOnTop (true);
    // The viewer must be able to hold the keyboard focus, because losing it is one of the two ways
    // it closes.
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    titleLabel.setFont (juce::Font (11.0f, paramCentric ? juce::Font::italic : juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
    // Clicks on the title fall through to the viewer, so the window can be dragged by it.
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    RackIcons::setImages (addButton, 61);
    addButton.setTooltip ("Add\nAdd another mod to this chain");
    addButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::greyColourId));
    addButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::greyColourId));
    // The side is captured by value because isParamCentric() turns false once the weakly held
    // parameter is deleted. The button then still leads to showAddModMenu(), which does nothing
    // without a parameter.
    addButton.onClick = [this, paramCentric]
    {
        if (paramCentric)
            showAddModMenu();
        else
            showAddParamMenu();
    };
    addAndMakeVisible (addButton);

    if (paramCentric)
        buildParamCentric();
    else
        buildModCentric();

    setSize (1, 1);     // resized() grows it to the size its rows need
    startTimer (100);
}

bool ModLinkViewer::isParamCentric() const
{
    return param != nullptr;
}

// Links are looked up and made on the parameter's delegate when it has one, so the rows and the
// menu ticks describe the delegate. The result is null once the parameter is deleted, and in a
// mod-centric viewer.
MidiParam* ModLinkViewer::getTargetParam() const
{
    auto* p = param.get();

    if (p == nullptr)
        return nullptr;

    if (auto* delegate = p->getDelegate())
        return delegate;

    return p;
}

//==============================================================================
void ModLinkViewer::clearRows()
{
    depthSliders.clear();
    sourceIcons.clear();
    paramKnobs.clear();
}

// When the parameter has been deleted and there is no source either, the old rows still go and
// resized() centres the add button in the empty window.
void ModLinkViewer::rebuild()
{
    if (! isReadyToPaint())
        return;

    clearRows();

    if (param != nullptr)
        buildParamCentric();
    else if (mod != nullptr)
        buildModCentric();
    else
        resized();
}

// Walks the mod, meta and midi lists in that order and adds a slider and an icon for each source
// that has a link to the target. Without a processor, a target or the target's value object the
// view has no rows.
void ModLinkViewer::buildParamCentric()
{
    titleLabel.setText ("MODS", juce::dontSendNotification);

    auto* target = getTargetParam();

    if (target != nullptr && processor != nullptr && target->getValueObject() != nullptr)
    {
        for (auto list : { ModulationLists::modList, ModulationLists::metaList, ModulationLists::midiList })
        {
            for (auto* source : processor->modulation.getMods (list))
            {
                if (source->getModType() == AutoMod::emptySlotType)
                    continue;

                const auto index = ModLinkTools::findLink (*source, *target);

                if (index < 0)
                    continue;

                AutoMod::Ptr s (source);
                auto* slider = depthSliders.add (new ModSlider (s));
                addAndMakeVisible (slider);
                // A stored scalar of 0.25 shows as 25. No notification is sent, since filling a
                // row must not count as an edit of the link.
                slider->setValue (source->getLinks()[index].scalar * 100.0, juce::dontSendNotification);
                // The callback holds the source by AutoMod::Ptr, so the source lives at least as
                // long as this slider.
                slider->onValueChange = [this, s, slider] { paramDepthChanged (s, *slider); };

                auto* icon = sourceIcons.add (new juce::DrawableButton ("icon", juce::DrawableButton::ImageFitted));
                juce::DrawablePath image;
                image.setPath (source->getTypeIcon());
                image.setFill (source->colour.withAlpha (0.1f));
                image.setStrokeFill (source->colour);
                image.setStrokeThickness (1.0f);
                // The button makes its own copy of the drawable, so the local image may go out of
                // scope.
                icon->setImages (&image);
                icon->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
                icon->setTooltip (source->name);
                addAndMakeVisible (icon);
            }
        }
    }

    resized();
    repaint();
}

void ModLinkViewer::buildModCentric()
{
    titleLabel.setText ("MODS", juce::dontSendNotification);

    if (mod != nullptr)
    {
        const auto links = mod->getLinks();

        // i counts every link, also those skipped because their target is gone, so it can run
        // ahead of the row: if link 1 has no target, link 2 sits in row 1. The slider's callback
        // keeps i because setLinkScalar() needs the link's index, not the row's.
        for (int i = 0; i < links.size(); ++i)
        {
            auto* target = links.getReference (i).target.get();

            if (target == nullptr)
                continue;

            auto* knob = paramKnobs.add (new TW_Slider (target));
            addAndMakeVisible (knob);

            auto* slider = depthSliders.add (new ModSlider (mod));
            addAndMakeVisible (slider);
            slider->setValue (links.getReference (i).scalar * 100.0, juce::dontSendNotification);
            slider->onValueChange = [this, i, slider] { modDepthChanged (i, *slider); };
        }
    }

    resized();
    repaint();
}

// The link is searched for on each move, since its index may have changed after the row was built.
// A slider at 50 stores 0.5; if the link was removed meanwhile, the move adds it again with that
// depth.
void ModLinkViewer::paramDepthChanged (AutoMod::Ptr source, ModSlider& slider)
{
    auto* target = getTargetParam();

    if (target == nullptr || source == nullptr)
        return;

    const auto depth = (float) slider.getValue() / 100.0f;
    const auto index = ModLinkTools::findLink (*source, *target);

    if (index >= 0)
        source->setLinkScalar (index, depth);
    else
        source->addLink (target, depth);
}

// linkIndex dates from when the row was built, so it is used only if that link still targets the
// parameter of the knob beside the slider. Otherwise another link may have moved into the index,
// and writing would change the wrong depth. The rebuild is posted, not called, because it deletes
// the slider whose callback is running.
void ModLinkViewer::modDepthChanged (int linkIndex, ModSlider& slider)
{
    if (mod == nullptr)
        return;

    const auto links = mod->getLinks();
    const auto knobIndex = depthSliders.indexOf (&slider);
    auto* knob = paramKnobs[knobIndex];

    if (juce::isPositiveAndBelow (linkIndex, links.size()) && knob != nullptr
        && links.getReference (linkIndex).target.get() == knob->getParam())
    {
        mod->setLinkScalar (linkIndex, (float) slider.getValue() / 100.0f);
        return;
    }

    // The link went while the viewer was open: show what is there now.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ModLinkViewer> (this)]
                                     {
                                         if (auto* v = safe.getComponent())
                                             v->rebuild();
                                     });
}

//==============================================================================
juce::Array<ModLinkViewer::MenuEntry> ModLinkViewer::getAddModEntries() const
{
    juce::Array<MenuEntry> entries;
    auto* target = getTargetParam();

    if (processor == nullptr || target == nullptr || target->getValueObject() == nullptr)
        return entries;

    const std::pair<ModulationLists::ListId, const char*> lists[] =
        { { ModulationLists::modList, "Mod " }, { ModulationLists::metaList, "Meta " }, { ModulationLists::midiList, "Midi " } };

    for (auto& [list, prefix] : lists)
    {
        const auto sources = processor->modulation.getMods (list);

        for (int n = 0; n < sources.size(); ++n)
        {
            auto* source = sources.getObjectPointerUnchecked (n);

            if (source->getModType() == AutoMod::emptySlotType || ! ModLinkTools::canLink (*source, *target))
                continue;

            MenuEntry e;
            e.source = source;
            // The number is the slot's place in its own list, with skipped slots counted: an
            // unnamed source behind one empty slot is "Mod 2", not "Mod 1".
            e.text = source->name.isNotEmpty() ? source->name : prefix + juce::String (n + 1);
            e.ticked = ModLinkTools::findLink (*source, *target) >= 0;
            entries.add (e);
        }
    }

    return entries;
}

juce::Array<ModLinkViewer::MenuEntry> ModLinkViewer::getAddParamEntries() const
{
    juce::Array<MenuEntry> entries;

    if (processor == nullptr || mod == nullptr)
        return entries;

    // A processor that sits inside another offers its parent's parameters instead of its own.
    ObjectWithParamArray* owner = processor;

    if (auto* parent = processor->parentProcessor.get())
        owner = parent;

    for (int i = 0; i < owner->params.size(); ++i)
    {
        auto* p = owner->params[i];

        if (p == nullptr || p->getValueObject() == nullptr || ! ModLinkTools::canLink (*mod, *p))
            continue;

        MenuEntry e;
        e.parameter = p;
        const auto name = PanelNames::get (*p);
        // The fallback number is the index in params itself, counted from 0, so it stays the same
        // whichever parameters are filtered out.
        e.text = name.isNotEmpty() ? name : "Param " + juce::String (i);
        e.ticked = ModLinkTools::findLink (*mod, *p) >= 0;
        entries.add (e);
    }

    return entries;
}

void ModLinkViewer::chooseEntry (const MenuEntry& entry)
{
    // An entry carries a source or a parameter, depending on the menu it came from; the other end
    // of the link is the viewer's own parameter or source.
    if (entry.source != nullptr)
        ModLinkTools::toggleModLink (getTargetParam(), entry.source);
    else if (entry.parameter != nullptr && mod != nullptr)
        ModLinkTools::toggleModLink (entry.parameter, mod);

    rebuild();
}

void ModLinkViewer::showMenu (const juce::Array<MenuEntry>& entries)
{
    // With the timer stopped the viewer cannot fade out while the mouse is over the menu;
    // mouseEnter() starts it again.
    stopTimer();

    if (entries.isEmpty())
        return;

    juce::PopupMenu menu;

    // Item ids start at 1 because a menu dismissed without a choice returns 0; result 3 therefore
    // means entry 2.
    for (int i = 0; i < entries.size(); ++i)
        menu.addItem (i + 1, entries.getReference (i).text, true, entries.getReference (i).ticked);

    // The menu returns at once and answers later, so the callback keeps its own copy of the
    // entries and checks that the viewer still exists.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safe = juce::Component::SafePointer<ModLinkViewer> (this), entries] (int result)
                        {
                            if (auto* v = safe.getComponent())
                                if (result > 0 && result <= entries.size())
                                    v->chooseEntry (entries.getReference (result - 1));
                        });
}

void ModLinkViewer::showAddModMenu()
{
    if (processor != nullptr && param != nullptr)
        showMenu (getAddModEntries());
}

void ModLinkViewer::showAddParamMenu()
{
    if (processor != nullptr && mod != nullptr)
        showMenu (getAddParamEntries());
}

//==============================================================================
void ModLinkViewer::resized()
{
    const auto paramCentric = isParamCentric();
    const auto rows = paramCentric ? depthSliders.size() : depthSliders.size() + paramKnobs.size();
    // Three parameter-centric rows need 28 * 4 + 30 = 142 px. Two mod-centric links count as four,
    // a knob and a slider each, and need 28 * 5 + 30 = 170 px.
    const auto minWidth = juce::jmax (80, rowPitch * (rows + 1) + 30);
    const auto minHeight = paramCentric ? 156 : 132;

    // setSize() calls resized() again, and that nested call does the layout, so this one must
    // return. The size is only ever raised here: a window that loses rows keeps its width.
    if (getWidth() < minWidth)
    {
        setSize (minWidth, juce::jmax (minHeight, getHeight()));
        return;
    }

    if (getHeight() < minHeight)
    {
        setSize (getWidth(), minHeight);
        return;
    }

    titleLabel.setBounds (0, 2, getWidth(), 22);
    // The slider height. At the minimum heights both sides get 90 px (156 - 66 and 132 - 42); the
    // parameter-centric side keeps 24 px more for the icons, which start 2 px below the sliders.
    const auto e = getHeight() - (paramCentric ? 66 : 42);
    int f = 10;

    if (paramCentric)
    {
        for (int i = 0; i < depthSliders.size(); ++i)
        {
            depthSliders.getUnchecked (i)->setBounds (10 + rowPitch * i, sliderTop, 25, e);

            if (auto* icon = sourceIcons[i])
            {
                icon->setBounds (10 + rowPitch * i, e + 34, 25, 20);
                icon->setVisible (true);
            }
        }

        for (int i = depthSliders.size(); i < sourceIcons.size(); ++i)
            sourceIcons.getUnchecked (i)->setVisible (false);

        f = 10 + rowPitch * depthSliders.size();
    }
    else
    {
        const auto n = juce::jmin (depthSliders.size(), paramKnobs.size());

        for (int i = 0; i < n; ++i)
        {
            const auto x = 10 + modRowPitch * i;
            paramKnobs.getUnchecked (i)->setBounds (x, sliderTop, 14, e);
            depthSliders.getUnchecked (i)->setBounds (x + 14, sliderTop, 25, e);
        }

        for (auto* icon : sourceIcons)
            icon->setVisible (false);

        f = 10 + modRowPitch * n;
    }

    // Beside the rows, e / 2 + 18 puts the middle of the 28 px button at 32 + e / 2, level with
    // the middle of the sliders.
    if (depthSliders.isEmpty())
        addButton.setBounds (getLocalBounds().withSizeKeepingCentre (28, 28));
    else
        addButton.setBounds (f + 2, e / 2 + 18, 28, 28);

    addButton.setVisible (true);
}

void ModLinkViewer::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    auto a = findColour (StyleSheet::secondaryFillColourId);
    auto b = findColour (StyleSheet::surfaceColourId);

    // The two highlights multiply: a pressed viewer on the desktop gets 1.3 * 1.5 = 1.95 times the
    // brightness, up to the maximum.
    if (isMouseButtonDown (true))
    {
        a = a.withMultipliedBrightness (1.3f);
        b = b.withMultipliedBrightness (1.3f);
    }

    if (isOnDesktop())
    {
        a = a.withMultipliedBrightness (1.5f);
        b = b.withMultipliedBrightness (1.5f);
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (a);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (b);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.0f);
}

//==============================================================================
void ModLinkViewer::mouseEnter (const juce::MouseEvent&)
{
    startTimer (100);
}

void ModLinkViewer::mouseDown (const juce::MouseEvent& e)
{
    // Notes where the mouse holds the window; dragComponent() in mouseDrag() depends on it.
    dragger.startDraggingComponent (this, e);
}

void ModLinkViewer::mouseDrag (const juce::MouseEvent& e)
{
    // The null constrainer sets no limits on where the window can go.
    dragger.dragComponent (this, e, nullptr);
}

// The idle count is tested before it is raised, so closing starts on the 32nd tick in a row
// without the mouse, when the count is 31. A single tick with the mouse over the viewer or a child
// starts the count again.
void ModLinkViewer::timerCallback()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();

    if (getScreenBounds().toFloat().contains (mouse) || isMouseOver (true))
    {
        idleTicks = 0;
        return;
    }

    if (! closing && idleTicks > idleTicksBeforeClosing)
        startClosing();

    ++idleTicks;
}

void ModLinkViewer::startClosing()
{
    // Stays set for good: if mouseEnter() restarts the timer during the fade, no second fade
    // begins, and the deletion still goes ahead.
    closing = true;
    stopTimer();

    // The window swells by 7 px on each side as it fades. The animator needs screen coordinates
    // for a desktop window and parent coordinates for a child. It moves the component itself, not
    // a proxy, so the deletion at 350 ms has to come after the 333 ms fade.
    const auto bounds = getScreenBounds().expanded (7);
    juce::Desktop::getInstance().getAnimator().animateComponent (this, isOnDesktop() ? bounds : getBounds().expanded (7),
                                                                 0.0f, 333, false, 1.0, 0.5);
    deleteLater (this, 350);
}

void ModLinkViewer::focusLost (FocusChangeType)
{
    // Focus that moves to a child, such as a slider, keeps the viewer open. Even with no delay the
    // deletion goes through the timer, so the object is not destroyed inside its own focus
    // callback.
    if (! hasKeyboardFocus (true))
        deleteLater (this, 0);
}
