/*
 * Builds two small preset pages and puts them on show. The create functions return a bare page,
 * while the show functions wrap the same page in a SettingsWindow and hand that to a new Screen.
 * Each page holds its processor by weak reference, so a page that outlives the processor stays
 * open but its controls do nothing.
 */
#include "gui/racks/PresetPages.h"

#include "framework/processor/InternalPlugin.h"
#include "gui/editor/Screen.h"
#include "online/SettingsWindow.h"

namespace
{
    /** Lists the processor's presets; a click loads one. */
    class PresetListPage : public juce::Component,
                           private juce::ListBoxModel
    {
    public:
        // The names are read once, here; presets added afterwards appear only in a page created
        // later.
        explicit PresetListPage (InternalPlugin& p)
            : processor (&p), names (p.getPresetNameList())
        {
            setName ("PresetBrowserLayout");
            list.setModel (this);
            list.setRowHeight (20);
            addAndMakeVisible (list);
            setSize (300, 400);
        }

        void resized() override                                 { list.setBounds (getLocalBounds().reduced (4)); }

    private:
        int getNumRows() override                               { return names.size(); }

        void paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected) override
        {
            // The highlight shows the list's selection, which is not necessarily the preset that
            // is loaded.
            if (selected)
                g.fillAll (findColour (juce::ListBox::outlineColourId).withAlpha (0.3f));

            g.setColour (findColour (juce::ListBox::textColourId));
            g.drawText (names[row], 4, 0, w - 8, h, juce::Justification::centredLeft, true);
        }

        // Loading depends on a click alone: moving the selection with the keyboard changes the
        // highlight but loads nothing.
        void listBoxItemClicked (int row, const juce::MouseEvent&) override
        {
            if (auto* p = processor.get())
                if (juce::isPositiveAndBelow (row, names.size()))
                    p->loadPresetByName (names[row], true);
        }

        juce::WeakReference<InternalPlugin> processor;
        // Declared before the list, so it is destroyed after it and the list never asks for rows
        // from names that are gone.
        juce::StringArray names;
        juce::ListBox list { "presets" };
    };

    /** Saves the current state under the loaded preset's name. */
    class SavePage : public juce::Component
    {
    public:
        explicit SavePage (InternalPlugin& p) : processor (&p)
        {
            setName ("PresetSavePanel");
            saveButton.onClick = [this]
            {
                // The processor is looked up at each click, not when the page is made, since it
                // may have been deleted in between.
                if (auto* proc = processor.get())
                    proc->savePreset();
            };
            addAndMakeVisible (saveButton);
            setSize (300, 120);
        }

        // At the initial size of 300 x 120 this leaves a button of 220 x 40.
        void resized() override                                 { saveButton.setBounds (getLocalBounds().reduced (40, 40)); }

    private:
        juce::WeakReference<InternalPlugin> processor;
        juce::TextButton saveButton { "Save" };
    };

    juce::Component* showInScreen (const juce::String& title, juce::Component* page, float scale)
    {
        // The window receives the page and the screen receives the window; nothing here deletes
        // either. The caller gets the window back, not the screen around it.
        auto* window = new SettingsWindow (title, page, scale);
        new Screen (window, {});
        return window;
    }
}

namespace PresetPages
{
    juce::Component* createBrowserPage (InternalPlugin& processor)   { return new PresetListPage (processor); }
    juce::Component* createSavePage (InternalPlugin& processor)      { return new SavePage (processor); }

    juce::Component* showBrowser (InternalPlugin& processor, float scale)
    {
        return showInScreen (processor.getName() + " Presets", createBrowserPage (processor), scale);
    }

    juce::Component* showSaver (InternalPlugin& processor)
    {
        return showInScreen ("Save Preset", createSavePage (processor), 1.25f);
    }
}
