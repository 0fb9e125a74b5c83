#pragma once

#include "framework/chain/PluginReferencer.h"
#include "gui/look/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InternalPlugin;

/** The preset selector of an editor's top bar and of an effect slot's row. It shows the loaded
    preset's name ("*name*" in a shifted colour once the state was changed after loading) and,
    on a click, a menu of the processor's presets grouped by pack ("No Pack" for listed presets
    outside every pack folder). Choosing an item loads that preset by the name it was listed
    under, even when the list has been rescanned meanwhile.

    The menu is built only while the box is on screen. It never waits for the processor's preset
    lock: while another thread holds it, the menu stays empty. Presets found in a pack folder but
    missing from the processor's list are added to the list (and it is sorted) before any item is
    made, so item ids always match the list.

    Threads: message thread only. Processor changes announced from other threads are posted.
*/
class PresetsComboBox : public ColorShiftingComponent,
                        public juce::AudioProcessorListener,
                        public juce::ChangeListener
{
public:
    /** A box listing a processor's presets. */
    explicit PresetsComboBox (juce::AudioPluginInstance* processorToList);

    /** A box for an effect slot: it shows " presets " and lists nothing of its own. */
    explicit PresetsComboBox (PluginReferencer::Ptr slotToFollow);

    ~PresetsComboBox() override;

    /** Builds the menu and the label anew (when the box is on screen and lists a processor). */
    void rebuildMenu();

    /** A menu result: 0 does nothing; otherwise the preset listed under that item is loaded. */
    void handleMenuResult (int result);

    const juce::PopupMenu& getMenu() const noexcept          { return menu; }

    /** The one item (disabled) of a menu without presets, so that the menu still opens. */
    static constexpr int noPresetsItem = -1;
    const juce::String& getLabel() const noexcept           { return label; }

    /** The preset name an item id stands for (empty for an unknown id). */
    juce::String getNameForItem (int itemId) const          { return itemNames[itemId]; }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    InternalPlugin* getInternalPlugin() const;
    bool isModified (InternalPlugin& p) const;
    void mergeMissingNames (InternalPlugin& p, const juce::StringArray& packs);
    void addPackMenus (InternalPlugin& p, const juce::StringArray& packs, int current);

    juce::PopupMenu menu;
    juce::AudioPluginInstance* processor = nullptr;
    PluginReferencer::Ptr slot;
    juce::String label;
    std::shared_ptr<MySharedData> sharedData;

    /** The name listed under each item id of the current menu. */
    juce::HashMap<int, juce::String> itemNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComboBox)
};
