/*
 * Shows the loaded preset's name and opens a menu that loads another. Announcements from the
 * processor and clicks on the box lead to rebuildMenu, which compares the current state with the
 * saved one for the label, completes the preset list from the pack folders, and then makes one
 * submenu per pack. Item ids are list indexes plus one, and the name behind each id is kept beside
 * the menu, so a choice is resolved by name when it arrives. A box made for a slot has no
 * processor and gets no menu items.
 */
#include "gui/controls/PresetsComboBox.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/controls/ComboPainters.h"
#include "gui/look/StyleSheet.h"

namespace
{
    constexpr int packIconSlot = 46;

    int indexIgnoringCase (const juce::StringArray& names, const juce::String& name)
    {
        return names.indexOf (name, true);
    }
}

//==============================================================================
PresetsComboBox::PresetsComboBox (juce::AudioPluginInstance* processorToList)
    : processor (processorToList), sharedData (MySharedData::getInstance())
{
    if (processor != nullptr)
    {
        // The processor is held as a raw pointer and must outlive the box, whose destructor calls
        // it to remove these listeners.
        processor->addListener (this);

        if (auto* p = getInternalPlugin())
            p->addChangeListener (this);
    }

    rebuildMenu();
}

PresetsComboBox::PresetsComboBox (PluginReferencer::Ptr slotToFollow)
    : slot (std::move (slotToFollow)), sharedData (MySharedData::getInstance())
{
    if (slot != nullptr)
        slot->addChangeListener (this);

    rebuildMenu();
}

PresetsComboBox::~PresetsComboBox()
{
    if (processor != nullptr)
    {
        if (auto* p = getInternalPlugin())
            p->removeChangeListener (this);

        processor->removeListener (this);
    }

    if (slot != nullptr)
        slot->removeChangeListener (this);

    slot = nullptr;
}

InternalPlugin* PresetsComboBox::getInternalPlugin() const
{
    // Gives null for a null processor as well as for one of another type, so callers test only the
    // result.
    return dynamic_cast<InternalPlugin*> (processor);
}

//==============================================================================
void PresetsComboBox::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // The box may be deleted before the posted call runs; the SafePointer then reads null and the
    // call does nothing.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetsComboBox> (this)]
    {
        if (safe != nullptr)
            safe->rebuildMenu();
    });
}

void PresetsComboBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildMenu();
}

//==============================================================================
bool PresetsComboBox::isModified (InternalPlugin& p) const
{
    // Compares contents, so a state that was edited and then put back exactly counts as unmodified
    // again.
    return ! p.stateTree.isEquivalentTo (p.savedStateTree);
}

void PresetsComboBox::rebuildMenu()
{
    // Leaving here keeps the previous menu and label as they were.
    if (! isReadyToPaint() || processor == nullptr)
        return;

    auto* p = getInternalPlugin();

    if (p == nullptr)
        return;

    const auto name = p->getLoadedPresetName();
    const auto shownLabel = label;
    label = isModified (*p) ? "*" + name + "*" : name;

    // Cleared before the lock is tried, so that a busy lock leaves no items from an earlier list
    // behind.
    menu.clear();
    itemNames.clear();
    setEnabled (true);

    // Held until the function returns, so merging, sorting and filling all work on one state of
    // the list.
    const juce::ScopedTryLock tryLock (p->presetLock);

    if (! tryLock.isLocked())
        return;

    if (sharedData->showDebug.load())
        label += " - " + p->getLoadedPresetTree()["product_version"].toString();

    auto packs = p->getPresetFolder();
    // The empty entry stands for "No Pack". It has to come last, because addPackMenus finds the
    // presets outside packs by leaving out the names gathered from the packs before it.
    packs.add ({});

    // Every name goes into the list (sorted) before the first item is made, so ids stay valid.
    mergeMissingNames (*p, packs);

    const auto current = p->presetNames.indexOf (label);

    if (packs.size() > 1)
        addPackMenus (*p, packs, current);

    // An empty menu would not open at all: it says why it is empty instead.
    if (menu.getNumItems() == 0)
        menu.addItem (noPresetsItem, "No presets yet: save one with the save button", false);

    // Every change of the processor rebuilds the menu (a click on any control): the box shows
    // only the label, and repaints only when that changed.
    if (label != shownLabel)
        repaint();
}

void PresetsComboBox::mergeMissingNames (InternalPlugin& p, const juce::StringArray& packs)
{
    auto added = false;

    for (const auto& pack : packs)
    {
        if (pack.isEmpty())
            continue;

        for (const auto& presetName : p.getPackFolder (pack))
        {
            // Case is ignored, so "pad" in a folder is not added beside a listed "Pad".
            if (indexIgnoringCase (p.presetNames, presetName) < 0 && ! p.presetNames.contains (presetName))
            {
                p.presetNames.add (presetName);
                added = true;
            }
        }
    }

    // Sorting moves indexes, so it is done only when something was added and before ids are
    // derived from them.
    if (added)
        p.presetNames.sort (true);
}

void PresetsComboBox::addPackMenus (InternalPlugin& p, const juce::StringArray& packs, int current)
{
    juce::StringArray inPacks;

    for (int i = 0; i < packs.size(); ++i)
    {
        const auto& pack = packs[i];
        juce::StringArray names;

        if (pack.isNotEmpty())
        {
            names = p.getPackFolder (pack);
            inPacks.addArray (names);
        }
        else
        {
            // "No Pack": the listed presets that lie in no pack folder.
            for (const auto& listed : p.presetNames)
                if (! inPacks.contains (listed, true))
                    names.add (listed);
        }

        // A pack without presets gets no submenu.
        if (names.isEmpty())
            continue;

        juce::PopupMenu sub;
        // Neighbouring packs differ by 1/500 of a hue turn; the pack at index 10 is shifted by
        // 0.02, about 7 degrees.
        const auto colour = StyleSheet::fixedColour (*this, StyleSheet::menuHueColourId).withRotatedHue ((float) i / 500.0f);

        for (const auto& presetName : names)
        {
            const auto w = indexIgnoringCase (p.presetNames, presetName);

            if (w < 0)
                continue;

            // Ids start at 1 because a popup menu returns 0 when dismissed: index 0 becomes item
            // 1. A name found in two packs has the same index, so both items share one id and load
            // the same preset.
            itemNames.set (w + 1, p.presetNames[w]);
            sub.addColouredItem (w + 1, presetName, colour, true, w == current);
        }

        std::unique_ptr<juce::Drawable> icon;

        // The submenu takes ownership of its icon, hence a copy of the sheet's drawable; without a
        // default sheet there is no icon.
        if (auto* sheet = StyleSheet::getDefault())
            icon = sheet->getIcon (packIconSlot).createCopy();

        menu.addSubMenu (pack.isNotEmpty() ? pack : juce::String ("No Pack"), sub, true, std::move (icon), false);
    }
}

void PresetsComboBox::handleMenuResult (int result)
{
    // Also turns away noPresetsItem, which is negative.
    if (result < 1)
        return;

    const auto name = itemNames[result];

    if (auto* p = getInternalPlugin(); p != nullptr && name.isNotEmpty())
    {
        // The index is looked up now and not taken from the id, since a rescan while the menu was
        // open may have moved the preset. A name no longer listed is loaded by name instead.
        const auto index = p->getPresetNameList().indexOf (name, true);

        if (index >= 0)
            p->loadPresetAtIndex (index);
        else
            p->loadPresetByName (name, true);
    }

    repaint();
}

//==============================================================================
void PresetsComboBox::mouseDown (const juce::MouseEvent&)
{
    rebuildMenu();

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (juce::jlimit (12, 24, getHeight()));

    // The call returns at once and the result comes later, by which time the box may have gone.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<PresetsComboBox> (this)] (int result)
    {
        if (safe != nullptr)
            safe->handleMenuResult (result);
    });
}

void PresetsComboBox::resized()
{
    // Limits the height to half the width: 100 x 80 becomes 100 x 50. setSize leads back here, and
    // the second pass stops because 50 is not above 50.
    if (getHeight() > getWidth() / 2)
        setSize (getWidth(), getWidth() / 2);
}

void PresetsComboBox::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    paintComboBackground (*this, g);
    g.setFont (StyleSheet::makeKernedFont (12.0f));

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto text = StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white);
    const auto area = juce::Rectangle<float> (4.0f, 3.0f, w - 8.0f, h - 6.0f);

    if (processor != nullptr)
    {
        const auto shown = label.isEmpty() ? juce::String (" presets ") : label;
        // The leading star that rebuildMenu puts on a modified preset's label also selects the
        // shifted hue.
        g.setColour (label.startsWith ("*") ? text.withRotatedHue (0.1f) : text);
        g.drawText (shown, area, juce::Justification::centred, true);
    }
    else
    {
        g.setColour (text);
        g.drawText (" presets ", area, juce::Justification::centred, true);
    }

    // The arrow sits in a square of side m at the right end. In a 100 x 20 box it spans x 86 to 94
    // and points down to y 13.
    const auto m = juce::jmin (w, h);
    juce::Path triangle;
    triangle.addTriangle (w - m + 0.5f * m, 0.65f * m, w - m + 0.7f * m, 0.45f * m, w - m + 0.3f * m, 0.45f * m);
    // Alpha is 0.15 when enabled and 0.045 when disabled.
    g.setColour (text.withAlpha (0.15f * (isEnabled() ? 1.0f : 0.3f)));
    g.fillPath (triangle);
}
