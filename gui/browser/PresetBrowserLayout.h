#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;
class SearchLayout;
class PropertiesBox;

/** The preset browser as a page of its own: the search page for one processor, and under it the
    properties box of the picked preset, pack or clip (with "Load").

    One owner: the frame it is shown in (the editor shell's floating window), which deletes it.
    Hiding the page after a load hides that frame.

    Threads: message thread only.
*/
class PresetBrowserLayout : public ColorShiftingComponent
{
public:
    explicit PresetBrowserLayout (InternalPlugin* processor);
    ~PresetBrowserLayout() override;

    /** Shows a record in the properties box; an invalid one hides the box. */
    void showProperties (const juce::ValueTree& record);

    /** Hides the page's frame (or the page itself when it stands alone). */
    void hidePage();

    SearchLayout& getSearchLayout() noexcept                   { return *searchLayout; }
    PropertiesBox& getPropertiesBox() noexcept                 { return *propertiesBox; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    std::unique_ptr<SearchLayout> searchLayout;
    std::unique_ptr<PropertiesBox> propertiesBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserLayout)
};
