/*
 * Shows one of three pages in a viewport, chosen from a column of sections. A click passes through
 * sectionAt to setSelected, whose change message arrives in changeListenerCallback; that calls
 * resized, which switches the page as well as laying it out. Changes sent by the profile page take
 * the same route. All three pages are created with the component and stay alive while hidden.
 */
#include "gui/account/AccountUI.h"

#include "framework/state/MySharedData.h"
#include "gui/account/NewsList.h"
#include "gui/account/UpdatePanel.h"
#include "gui/account/UserProfileLayout.h"
#include "gui/look/StyleSheet.h"
#include "online/BrowserLauncher.h"

namespace
{
    bool openInBrowser (const juce::URL& address)
    {
        // The true keeps the URL's GET parameters in the text.
        return BrowserLauncher::open (address.toString (true));
    }

    std::unique_ptr<juce::Component> makeNewsPage()
    {
        return std::make_unique<NewsList> (openInBrowser);
    }

    std::unique_ptr<juce::Component> makeUpdatePage()
    {
        return std::make_unique<UpdatePanel> (MySharedData::getInstance()->getUserData(), openInBrowser);
    }

    // Indexed by section number, so the order must match the cases of getPage.
    const char* const sectionNames[] = { "MY ACCOUNT", "NEWS", "GET UPDATES" };
}

//==============================================================================
void AccountUI::SectionSelector::setSelected (int index)
{
    selected = juce::jlimit (0, numSections - 1, index);
    repaint();
    sendChangeMessage();
}

int AccountUI::SectionSelector::sectionAt (int y, int height)
{
    // The lower bound of 1 prevents a division by zero when the component is not as high as the
    // number of sections. With three sections and a height of 302, rows are 100 high and y = 301
    // would give 3, so the clamp below returns the last section, 2.
    const auto rowHeight = juce::jmax (1, height / numSections);
    return juce::jlimit (0, numSections - 1, y / rowHeight);
}

void AccountUI::SectionSelector::mouseDown (const juce::MouseEvent& e)
{
    setSelected (sectionAt (e.getPosition().y, getHeight()));
}

void AccountUI::SectionSelector::paint (juce::Graphics& g)
{
    const auto h3 = getHeight() / numSections;
    g.setFont (17.0f);

    for (int i = 0; i < numSections; ++i)
    {
        const auto y = i * h3;

        if (i == selected)
        {
            g.setColour (findColour (StyleSheet::strokeColourId).withAlpha (0.5f));
            g.fillRect (4, y, getWidth(), h3);
            g.setColour (findColour (StyleSheet::accentColourId));
            g.drawLine (4.0f, (float) y, 4.0f, (float) (y + h3), 10.0f);
        }
        else
        {
            g.setColour (findColour (StyleSheet::textColourId));
        }

        g.drawText (sectionNames[i], 24, y, getWidth(), h3, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
AccountUI::AccountUI (InternalPlugin* processor)
    : profilePage (std::make_unique<UserProfileLayout>()),
      newsPage (makeNewsPage()),
      updatePage (makeUpdatePage()),
      owner (processor)
{
    profilePage->addChangeListener (this);
    selector.addChangeListener (this);

    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (selector);
    addAndMakeVisible (viewport);
    // Comes last because it triggers resized, which needs the pages, selector and viewport in
    // place.
    setSize (defaultWidth, defaultHeight);
}

AccountUI::~AccountUI()
{
    viewport.setViewedComponent (nullptr, false);
    selector.removeChangeListener (this);
    profilePage->removeChangeListener (this);
}

juce::Component* AccountUI::getPage (int index) const
{
    switch (index)
    {
        case 0:  return profilePage.get();
        case 1:  return newsPage.get();
        case 2:  return updatePage.get();
        default: return nullptr;
    }
}

void AccountUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Called directly, since a new selection does not change this component's size and so would
    // bring no resized call.
    resized();
    repaint();
    selector.repaint();
}

void AccountUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void AccountUI::resized()
{
    selector.setBounds (20, 50, 200, getHeight() - 70);
    viewport.setBounds (250, 40, getWidth() - 260, getHeight() - 50);

    auto* shown = getPage (selector.getSelected());

    // Hides the other pages first, so a page that was shown before does not remain visible.
    for (int i = 0; i < SectionSelector::numSections; ++i)
        if (auto* page = getPage (i); page != shown)
            page->setVisible (false);

    if (shown == nullptr)
        return;

    // Skipped when the page is already in the viewport, as on a plain resize. The false leaves
    // ownership with this class, so swapping pages deletes none of them.
    if (viewport.getViewedComponent() != shown)
        viewport.setViewedComponent (shown, false);

    shown->setVisible (true);

    const juce::Rectangle<int> area (viewport.getMaximumVisibleWidth(), viewport.getMaximumVisibleHeight());

    // A page without a size of its own gets the visible area when first shown; after that its size
    // is not zero, and this step leaves it alone.
    if (shown->getWidth() == 0 || shown->getHeight() == 0)
        shown->setSize (area.getWidth(), area.getHeight());

    // Centres the page in each direction where it is smaller than the view: a width of 600 in 800
    // gives x = 100. Where it is larger it starts at 0, so its beginning is in view.
    shown->setTopLeftPosition (shown->getWidth() < area.getWidth() ? (area.getWidth() - shown->getWidth()) / 2 : 0,
                               shown->getHeight() < area.getHeight() ? (area.getHeight() - shown->getHeight()) / 2 : 0);
}
