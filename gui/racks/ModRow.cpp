/*
 * Keeps a strip of containers in step with a processor's modulation sources and lays it out
 * between the meta panel and the MIDI panel. Change messages, the "+" button and a 100 ms poll
 * lead to refreshContainers, which pairs containers with sources by position, rebuilds both panels
 * and ends in resized and layOutContainers. The container array is shared state behind
 * containersLock; where that lock and the source list's lock are held together, containersLock is
 * taken first. The constructor defers the first refresh to the message loop, and the destructor
 * unregisters the listeners before it deletes the containers.
 */
#include "gui/racks/ModRow.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/MetaModPanel.h"
#include "gui/racks/MidiModPanel.h"
#include "gui/racks/ModContainer.h"

namespace
{
    // A processor with this type id gets four meta knobs instead of two.
    constexpr int synthesiserTypeId = 34;

    // refreshContainers and isRefreshDue must share this test: if they counted different sources,
    // the poll would find a mismatch on each tick and refresh without end.
    bool getsContainer (const AutoMod& source)
    {
        return source.getModType() != AutoMod::midiSourceType;
    }
}

ModRow::ModRow (InternalPlugin* processorToShow)
    : processor (processorToShow)
{
    setName ("ModRow");

    // Both panels must exist before setSize below, because that calls resized, which uses them
    // without a null check.
    metaPanel = std::make_unique<MetaModPanel> (processor);
    midiPanel = std::make_unique<MidiModPanel> (processor);
    addAndMakeVisible (*metaPanel);
    addAndMakeVisible (*midiPanel);

    // The false leaves ownership with the row: content is a member, so the viewport must not
    // delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, true);
    addAndMakeVisible (viewport);

    addButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addButton.getProperties().set (StyleSheet::squareProperty, true);
    addButton.getProperties().set (StyleSheet::alwaysOnProperty, true);
    addButton.setTooltip ("Add\nAdd a modulation source");
    addButton.onClick = [this] { addSource(); };
    content.addAndMakeVisible (addButton);

    // Listening to nested children brings presses inside a container to mouseDown, which turns
    // them into a selection.
    addMouseListener (this, true);

    // Runs once the message loop is reached, after construction has finished. The weak reference
    // makes it do nothing if the row has been deleted by then.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<ModRow> (this)]
                                     {
                                         if (auto* row = safe.get())
                                             row->refreshContainers();
                                     });

    setSize (430, 210);

    if (processor != nullptr)
    {
        processor->addChangeListener (this);
        processor->modulation.modsChanged.addChangeListener (this);
    }

    sharedData->selectedModChanged.addChangeListener (this);
    startTimer (100);
    refreshColours();
}

ModRow::~ModRow()
{
    // Cleared first, so that weak references to the row give null while the rest is torn down.
    masterReference.clear();
    stopTimer();
    removeMouseListener (this);
    sharedData->selectedModChanged.removeChangeListener (this);

    if (processor != nullptr)
    {
        processor->removeChangeListener (this);
        processor->modulation.modsChanged.removeChangeListener (this);
    }

    // Deletes the containers while content, their parent, still exists. Left to member destruction
    // they would go after it, since they are declared before it.
    const juce::ScopedLock sl (containersLock);
    containers.clear();
}

//==============================================================================
int ModRow::getNumContainers() const
{
    const juce::ScopedLock sl (containersLock);
    return containers.size();
}

// An index outside the array gives null rather than failing; refreshContainers, refreshColours and
// isRefreshDue index the array directly and rely on the same.
ModContainer* ModRow::getContainer (int index) const
{
    const juce::ScopedLock sl (containersLock);
    return containers[index];
}

void ModRow::addSource()
{
    if (processor == nullptr)
        return;

    processor->createMod (AutoMod::emptySlotType);
    newestIndex = processor->modulation.getNumMods() - 1;
    // Refreshes at once instead of waiting for a change message, so the containers are up to date
    // when refreshColours looks up newestIndex.
    refreshContainers();
    refreshColours();
}

// Called on each refresh, so the empty-list check is what stops knobs from piling up. A meta list
// that becomes empty is filled again at the next refresh.
void ModRow::addMetaSourcesIfNone()
{
    if (processor == nullptr || processor->modulation.getNumMods (ModulationLists::metaList) > 0)
        return;

    const auto count = processor->getFactoryTypeId() == synthesiserTypeId || processor->processorTypeId == synthesiserTypeId ? 4 : 2;

    for (int i = 0; i < count; ++i)
        processor->addMetaMod();
}

// Containers are reused by position, not by source. If A is removed from A, B, C, container 0 is
// given B, container 1 is given C, and the third is deleted.
void ModRow::refreshContainers()
{
    if (processor == nullptr)
        return;

    const auto sources = processor->modulation.getMods();   // a copy, taken under the list's lock

    {
        const juce::ScopedLock sl (containersLock);
        int k = 0;

        for (auto* source : sources)
        {
            if (! getsContainer (*source))
                continue;

            // k never exceeds the array's size here, so a null means k is just past the end and
            // add places the new container at exactly index k.
            if (auto* existing = containers[k])
            {
                if (existing->getMod() != source)
                    existing->setMod (source);
            }
            else
            {
                auto* container = containers.add (new ModContainer (source));
                content.addAndMakeVisible (container);
            }

            ++k;
        }

        // What remains beyond k has no source. Each is detached from content before removeLast
        // deletes it.
        while (containers.size() > k)
        {
            content.removeChildComponent (containers.getLast());
            containers.removeLast();
        }

        for (auto* container : containers)
        {
            const auto colour = container->getMod()->colour;
            container->setColour (juce::TextButton::buttonColourId, colour);
            container->setColour (StyleSheet::seedColourId, colour);
            container->applyColourScheme (colour);
        }
    }

    // Order matters: the meta sources must exist before the meta panel is rebuilt, and resized
    // reads the source counts to decide which panels get space.
    addMetaSourcesIfNone();
    metaPanel->rebuild();
    midiPanel->rebuild();
    resized();
    repaint();
}

void ModRow::refreshColours()
{
    // This return skips the layout too; addSource does not depend on it, as refreshContainers has
    // already laid the row out.
    if (! isReadyToPaint())
        return;

    {
        const juce::ScopedLock sl (containersLock);

        for (auto* container : containers)
            container->setVisible (true);

        addButton.setVisible (true);

        if (processor != nullptr)
        {
            // newestIndex counts list positions; containers skip MIDI sources, which stay last.
            if (auto* newest = containers[newestIndex])
                newest->applyColourScheme (newest->getMod()->colour);

            for (auto* container : containers)
            {
                container->setColour (juce::TextButton::buttonColourId, container->getMod()->colour);
                container->setColour (StyleSheet::seedColourId, container->getMod()->colour);
                container->repaint();
            }
        }
    }

    resized();
    repaint();
}

//==============================================================================
void ModRow::resized()
{
    // A panel without sources takes no width. In a row 430 wide with both panels open, wm is 120
    // and wr is 180, so the viewport starts at 124 and is 122 wide, leaving 4 px on each side.
    const auto w = getWidth(), h = getHeight();
    int wm = 0, wr = 0;

    const auto numMeta = processor != nullptr ? processor->modulation.getNumMods (ModulationLists::metaList) : 0;
    const auto numMidi = processor != nullptr ? processor->modulation.getNumMods (ModulationLists::midiList) : 0;

    if (numMeta > 0)
    {
        wm = metaPanel->isCollapsed() ? 20 : 120;
        metaPanel->setBounds (0, 0, wm, h);
    }

    metaPanel->setVisible (numMeta > 0);

    if (numMidi > 0)
    {
        wr = midiPanel->isCollapsed() ? 20 : 180;
        midiPanel->setBounds (w - wr, 0, wr, h);
    }

    midiPanel->setVisible (numMidi > 0);

    viewport.setBounds (wm + 4, 0, w - wr - wm - 8, h);
    // Must follow setBounds above, since the layout reads the viewport's new size.
    layOutContainers();
}

void ModRow::layOutContainers()
{
    const juce::ScopedLock sl (containersLock);

    const auto vw = viewport.getWidth(), vh = viewport.getHeight();
    // Starts with the 20 px of the "+" button. One open and two closed containers give 20 + 252 +
    // 102 + 102 = 476.
    int total = 20;

    for (auto* c : containers)
        total += (c->isOpen() ? openWidth : closedWidth) + gap;

    const auto contentWidth = juce::jmax (vw, total);
    // When the strip is wider than the viewport the horizontal scroll bar appears, so the
    // containers are shortened to stay clear of it.
    const auto h = total > vw ? vh - viewport.getScrollBarThickness() : vh;
    content.setSize (contentWidth, h);

    // Centres a strip that fits: a total of 476 in a viewport 600 wide starts at 300 - 238 = 62.
    // When it does not fit, contentWidth equals total and x is 0.
    int x = contentWidth / 2 - total / 2;
    auto& animator = juce::Desktop::getInstance().getAnimator();

    for (auto* c : containers)
    {
        const auto width = c->isOpen() ? openWidth : closedWidth;
        const juce::Rectangle<int> target (x, 0, width, h);

        if (c->getBounds() != target)
        {
            // A new container has no size yet and is placed directly, as is any container while
            // the row is not showing; others glide to the target in 333 ms.
            if (c->getWidth() > 0 && c->getHeight() > 0 && isShowing())
                animator.animateComponent (c, target, 1.0f, 333, false, 1.0, 0.5);
            else
                c->setBounds (target);
        }

        // Advances by the target width, not the current one, so a container still in motion does
        // not shift its neighbours.
        x += width + gap;
    }

    addButton.setBounds (x, 0, 20, h);
}

juce::RectangleList<int> ModRow::getAreasCoveredByContainers() const
{
    // Only a container painted straight over the row covers it: shown, not faded, not moved by a
    // transform (nor anything between them), and only inside the viewport's visible part.
    const auto paintsStraightOver = [this] (const juce::Component& c)
    {
        auto* p = &c;

        for (; p != nullptr && p != this; p = p->getParentComponent())
            if (! p->isVisible() || p->getAlpha() < 1.0f || p->isTransformed())
                return false;

        // p is null here if the chain of parents ended without meeting the row.
        return p == this;
    };

    // The viewport clips containers that are scrolled partly out, so their fill counts only within
    // this rectangle.
    const auto visible = getLocalArea (&viewport, juce::Rectangle<int> (viewport.getMaximumVisibleWidth(), viewport.getMaximumVisibleHeight()));
    juce::RectangleList<int> covered;
    const juce::ScopedLock sl (containersLock);

    for (auto* c : containers)
        if (const auto area = c->getOpaqueArea(); ! area.isEmpty() && paintsStraightOver (*c))
            covered.add (getLocalArea (c, area).getIntersection (visible));

    return covered;
}

void ModRow::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    // An open source's editor lies on its container's opaque fill, and its graph repaints it
    // with every frame: the row's gradient beneath would be painted there only to be covered.
    for (const auto& area : getAreasCoveredByContainers())
        g.excludeClipRegion (area);

    const auto fill = findColour (StyleSheet::secondaryFillColourId);
    g.setGradientFill (juce::ColourGradient (fill.withAlpha (0.0f), 0.0f, 0.0f, fill, 0.0f, (float) getHeight(), false));
    g.fillAll();
}

void ModRow::mouseDown (const juce::MouseEvent& e)
{
    if (sharedData->linkModeActive)
        return;     // a press in link mode links; it does not change the selection

    // The event names the innermost component pressed, so climb to the enclosing container. A
    // press on "+" or a side panel finds none and leaves the selection alone.
    auto* c = e.eventComponent;

    while (c != nullptr && c != this && dynamic_cast<ModContainer*> (c) == nullptr)
        c = c->getParentComponent();

    if (auto* container = dynamic_cast<ModContainer*> (c))
        if (sharedData->getSelectedMod() != container->getMod())
            sharedData->setSelectedMod (container->getMod());
}

void ModRow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (processor != nullptr && source == &processor->modulation.modsChanged)
        refreshContainers();
    else if (source == &sharedData->selectedModChanged)
        refreshContainers();
}

//==============================================================================
bool ModRow::isRefreshDue()
{
    if (processor == nullptr)
        return false;

    auto& lists = processor->modulation;
    int numShown = 0;

    {
        // The row's lock always comes before the list's, never the other way round.
        const juce::ScopedLock sl (containersLock);
        // If another thread holds the list's lock, the container check is skipped until a later
        // tick instead of making the message thread wait.
        const juce::ScopedTryLock tl (lists.getLock());

        if (tl.isLocked())
        {
            const auto n = lists.getNumMods();
            int k = 0;

            for (int i = 0; i < n; ++i)
            {
                auto source = lists.getMod (i);

                if (source == nullptr || ! getsContainer (*source))
                    continue;

                ++numShown;
                auto* c = containers[k++];

                if (c == nullptr || c->getMod() != source.get() || c->getEditor() == nullptr)
                    return true;

                if (c->isOpen() && ! c->isShownOpen())
                    return true;
            }

            // Catches sources removed from the end: with three containers and two sources left,
            // the loop finds both matching, but 2 differs from 3.
            if (numShown != containers.size())
                return true;
        }
    }

    // Compared even when the try-lock failed.
    return lists.getNumMods (ModulationLists::metaList) != metaPanel->getNumKnobs();
}

void ModRow::timerCallback()
{
    if (isRefreshDue())
    {
        ++refreshCount;
        refreshContainers();
    }
}
