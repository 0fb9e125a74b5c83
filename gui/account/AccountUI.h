#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class InternalPlugin;
class UserProfileLayout;

/** The account page of the main menu's "My Account": a column of sections on the left
    ("MY ACCOUNT", "NEWS", "GET UPDATES") selects the page shown in a scrolling area on the
    right: the profile page (with the login page while nobody is signed in), the news and the
    updates. The account page owns its pages; they go with it.

    Threads: message thread only.
*/
class AccountUI : public ColorShiftingComponent,
                  private juce::ChangeListener
{
public:
    explicit AccountUI (InternalPlugin* processor);
    ~AccountUI() override;

    /** The column of sections. */
    class SectionSelector : public juce::Component,
                            public juce::ChangeBroadcaster
    {
    public:
        static constexpr int numSections = 3;

        int getSelected() const noexcept                        { return selected; }
        void setSelected (int index);

        /** The section of a height in the column (the last one below the last row). */
        static int sectionAt (int y, int height);

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        int selected = 0;
    };

    SectionSelector& getSelector() noexcept                     { return selector; }
    UserProfileLayout& getProfilePage() noexcept                { return *profilePage; }
    juce::Component* getPage (int index) const;
    juce::Viewport& getViewport() noexcept                      { return viewport; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 640, defaultHeight = 422;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    std::unique_ptr<UserProfileLayout> profilePage;
    std::unique_ptr<juce::Component> newsPage, updatePage;
    juce::Viewport viewport;
    SectionSelector selector;
    InternalPlugin* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
