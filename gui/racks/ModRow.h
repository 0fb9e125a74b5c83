#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PollTimer.h"
#include "gui/mod_editors/ModSlotHost.h"

class InternalPlugin;
class ModContainer;
class MetaModPanel;
class MidiModPanel;

/** The modulation rack of one processor: a horizontally scrolling row of source containers,
    the meta knobs on its left, the MIDI sources on its right and a "+" button after the last
    container that appends an empty source.

    Open containers (the selected source, or pinned) are wide and show the source's editor; the
    others are narrow and draw the source's live output. The row follows the processor's source
    list through its change messages, the selection's and a 100 ms check that only tries the
    list's lock.

    Threads: message thread only.
*/
class ModRow : public ColorShiftingComponent,
               public ModSlotHost,
               public juce::ChangeListener,
               private PollTimer
{
public:
    explicit ModRow (InternalPlugin* processor);
    ~ModRow() override;

    /** Makes the containers match the processor's source list (MIDI sources get none); creates
        the meta knobs when the processor has none (four for the synthesiser, two otherwise).
    */
    void refreshContainers();

    /** Shows every container and "+", re-seeds the newest container and lays out. */
    void refreshColours();

    /** Appends an empty source (what "+" does). */
    void addSource();

    InternalPlugin* getProcessor() const noexcept               { return processor; }
    InternalPlugin* getModSlotProcessor() const override        { return processor; }
    int getNumContainers() const;
    ModContainer* getContainer (int index) const;
    MetaModPanel* getMetaPanel() const noexcept                 { return metaPanel.get(); }
    MidiModPanel* getMidiPanel() const noexcept                 { return midiPanel.get(); }
    juce::Viewport& getViewport() noexcept                      { return viewport; }
    juce::TextButton& getAddButton() noexcept                   { return addButton; }

    /** The parts of the row (its coordinates) that its containers, as shown now, cover with their
        own opaque fill: the row's gradient never shows there, and the row's paint leaves them out.
    */
    juce::RectangleList<int> getAreasCoveredByContainers() const;

    /** Whether the 100 ms check would refresh the containers now (it only tries the list lock). */
    bool isRefreshDue();

    /** How many times the 100 ms check found a difference and refreshed. */
    int getRefreshCount() const noexcept                        { return refreshCount; }

    /** Widths of an open and a closed container, and the gap between containers. */
    static constexpr int openWidth = 250, closedWidth = 100, gap = 2;

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void timerCallback() override;
    void layOutContainers();
    void addMetaSourcesIfNone();

    juce::TextButton addButton { "+" };
    int newestIndex = 0;
    juce::OwnedArray<ModContainer> containers;
    juce::CriticalSection containersLock;
    juce::Viewport viewport;
    juce::Component content;
    std::unique_ptr<MetaModPanel> metaPanel;
    std::unique_ptr<MidiModPanel> midiPanel;
    InternalPlugin* processor;
    int refreshCount = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModRow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModRow)
};
