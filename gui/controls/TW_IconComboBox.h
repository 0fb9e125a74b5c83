#pragma once

#include "gui/controls/WaveTypePicker.h"

/** A picker whose items are vector icons with texts. A click opens a pop-up menu of the items
    (icon, text and a tick on the selected one); choosing another item selects it, runs onChange
    and sends a change message. The box shows the selected item's icon, and its text when the box
    is wider than 35 pixels.

    Threads: message thread only. The pop-up is asynchronous; its result is dropped when the picker
    is gone by then.
*/
class TW_IconComboBox : public WaveTypePicker,
                        public juce::SettableTooltipClient
{
public:
    explicit TW_IconComboBox (const juce::String& name);
    ~TW_IconComboBox() override;

    /** Appends an item with a copy of the icon. An id of -1 stands for the item's one-based
        position.
    */
    void addIconItem (const juce::Drawable* icon, int id, const juce::String& text);

    // An invalid selected index draws only the box.

    int getNumItems() const noexcept                        { return itemIds.size(); }

    /** What the pop-up's result r does: nothing for 0 or the selected item, else selects r - 1. */
    void handleMenuResult (int result);

    /** Where the selected item is drawn: its icon's box (stretched when there is no text box) and
        its text's box (empty when only the icon shows). Both empty when nothing is drawn.
    */
    struct ItemLayout
    {
        juce::Rectangle<float> icon;
        juce::Rectangle<int> text;
        bool iconStretched = false;
    };

    ItemLayout getItemLayout() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    using WaveTypePicker::selectedIndex;
    juce::OwnedArray<juce::DrawablePath> icons;
    juce::Array<int> itemIds;
    juce::StringArray itemTexts;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_IconComboBox)
};
