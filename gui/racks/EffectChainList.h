#pragma once

#include "framework/chain/EffectsHost.h"
#include "gui/look/ColorShiftingComponent.h"

class SettingsWindow;

/** The list view of an effect chain: the chain's cards (EffectsHost::createUI) one under the
    other in a scrolling column, in the chain's order: the mix card as a strip across the top,
    the controls card, then one effect row per slot; each card as wide as the list within its
    own size limits. A row shows its slot's effect with the
    effect's own editor (or knobs for a hosted plug-in's parameters) and hides itself while its
    slot is empty, taking no room; effects are chosen in the rack's panels or a row's load menu.

    The column is laid out again whenever a card changes its size or shows or hides itself, and
    the cards are made again when the chain gains slots. A card removed with Delete goes from
    the list. The effects rack opens the list (openFor) in a settings window inside a pop-out
    screen.

    Threads: message thread only.
*/
class EffectChainList : public ColorShiftingComponent,
                        private juce::ComponentListener,
                        private juce::ChangeListener,
                        private juce::AsyncUpdater
{
public:
    explicit EffectChainList (EffectsHost* host);
    ~EffectChainList() override;

    /** The list of a chain in a settings window titled "Effect Chain", inside a pop-out screen
        that owns both.
    */
    static SettingsWindow* openFor (EffectsHost& host);

    int getNumCards() const noexcept                          { return cards.size(); }
    juce::Component* getCard (int index) const noexcept       { return cards[index]; }
    juce::Viewport& getViewport() noexcept                    { return viewport; }
    EffectsHost* getHost() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 480, defaultHeight = 520, gap = 4, mixStripHeight = 6;

private:
    void makeCards();
    void layOutCards();
    void layOutPass();
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;

    juce::ReferenceCountedObjectPtr<EffectsReferencer> referencer;
    juce::Viewport viewport;
    juce::Component column;
    juce::OwnedArray<juce::Component> cards;
    int slotsShown = 0;
    bool layingOut = false, movedWhileLayingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectChainList)
};
