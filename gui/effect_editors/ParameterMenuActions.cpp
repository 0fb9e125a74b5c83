/*
 * Turns menu item ids into calls on a parameter, and rebuilds menus so that each item reports its
 * id to a callback. The ids form number ranges, and the offset within a range is the value passed
 * on.
 */
#include "gui/effect_editors/ParameterMenuActions.h"

#include "framework/parameters/MidiParam.h"
#include "framework/processor/InternalPlugin.h"
#include "gui/editor/ModLinkViewer.h"

namespace
{
    void openModLinkViewer (MidiParam& p, juce::Component& owner)
    {
        // Without an enclosing editor, or when its processor is no InternalPlugin, no viewer
        // opens.
        auto* editor = owner.findParentComponentOfClass<juce::AudioProcessorEditor>();
        auto* processor = editor != nullptr ? dynamic_cast<InternalPlugin*> (editor->getAudioProcessor()) : nullptr;

        if (processor == nullptr)
            return;

        auto* viewer = new ModLinkViewer (processor, &p);
        viewer->setVisible (true);
        const auto at = juce::Desktop::getMousePosition() - juce::Point<int> (10, 10);
        viewer->setTopLeftPosition (at);
        viewer->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    }
}

void performParameterMenuAction (int id, MidiParam* p, juce::Component* menuOwner)
{
    if (id <= 0 || p == nullptr)
        return;

    // For example, 50003 sets beat index 3, 44095 sets pitch index 4095 and 60014 sets base key 14
    // % 12 = 2.
    if (id == 221)
        p->startLearning();
    else if (id == 222)
        p->clearMappings();
    else if (id >= 50000 && id < 60000)
        p->setQIndex (id - 50000);
    else if (id >= 40000 && id < 50000)
        p->setPitchQIndex (id - 40000);
    else if (id >= 60000 && id < 70000)
        p->setPitchQuantisation ((id - 60000) % 12);
    else if (id == 11)
    {
        if (menuOwner != nullptr)
            openModLinkViewer (*p, *menuOwner);
    }
    else if (id == 12)
        p->setInverted (! p->isOrientationInverted());
}

juce::PopupMenu routeMenuItems (const juce::PopupMenu& menu, std::function<void (int)> action)
{
    juce::PopupMenu routed;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // This is a copy, so the source menu keeps its own items and actions.
        auto item = it.getItem();

        if (item.subMenu != nullptr)
            item.subMenu = std::make_unique<juce::PopupMenu> (routeMenuItems (*item.subMenu, action));
        else if (item.itemID != 0 && ! item.isSeparator)
        {
            // The id is captured by value because item is moved into the new menu below.
            const auto id = item.itemID;
            item.action = [action, id] { action (id); };
        }

        routed.addItem (std::move (item));
    }

    return routed;
}
