#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The browser's pill-shaped search field: a label edited on a single click, showing "Search"
    with a magnifier while empty and an "X" in its right-hand square while it holds words; a click
    in that square clears the words (listeners hear it).

    Threads: message thread only.
*/
class SearchBox : public juce::Label
{
public:
    SearchBox();

    static constexpr const char* placeholder = "search";

    /** True for a text that stands for no search words: empty, blank or containing "search". */
    static bool meansNoWords (const juce::String& text);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

protected:
    void textWasChanged() override;
    void editorShown (juce::TextEditor*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBox)
};
