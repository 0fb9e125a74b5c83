#pragma once

#include "framework/chain/EffectsHost.h"
#include "gui/look/ColorShiftingComponent.h"

/** The resizable card of an effect chain's list view: a rounded card with a title, a corner
    child, a resize handle and deletion by Delete or Backspace.

    A card never deletes itself inside its own key callback: the removal is posted to the message
    thread and runs only while the card still exists.

    Threads: built and used on the message thread.
*/
class DynamicControl : public ColorShiftingComponent,
                       public juce::ChangeBroadcaster,
                       public juce::TooltipClient,
                       public juce::KeyListener
{
public:
    /** A card without a chain: 200-500 x 100-300. */
    explicit DynamicControl (const juce::String& name);

    /** A card of a chain: 200-600 x 120-400. */
    DynamicControl (const juce::String& name, EffectsHost* host);

    ~DynamicControl() override;

    /** The chain the card refers to, or null. */
    virtual EffectsHost* getHost();

    virtual void loadCardState (juce::ValueTree) {}
    virtual void saveCardState (juce::ValueTree) {}
    virtual void loadCardSettings (juce::ValueTree) {}
    virtual void saveCardSettings (juce::ValueTree) {}

    /** What Delete does: posted to the message thread, runs only while the card still exists,
        and hands the card to its owner (onRemove); a card without an owner callback is removed
        from its parent and deleted.
    */
    virtual void removeCard();

    /** The owner's removal of the card (set by whoever owns it). */
    std::function<void (DynamicControl*)> onRemove;

    juce::ComponentBoundsConstrainer& getConstrainer() noexcept  { return constrainer; }
    juce::ResizableCornerComponent& getResizer() noexcept        { return resizer; }
    juce::Component* getCornerChild() const noexcept             { return cornerChild.get(); }
    void setCornerChild (juce::Component* child);
    EffectsReferencer* getReferencer() const noexcept            { return referencer.get(); }

    /** The width the card is restored to. */
    int expandedWidth = 400;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    void focusGained (FocusChangeType) override                 { repaint(); }
    void focusLost (FocusChangeType) override                   { repaint(); }
    juce::String getTooltip() override;

protected:
    bool isBeingAnimated() const;
    void paintCard (juce::Graphics&);

    juce::ReferenceCountedObjectPtr<EffectsReferencer> referencer;
    juce::ComponentAnimator animator;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer { this, &constrainer };
    std::unique_ptr<juce::Component> cornerChild;

private:
    void setUpCommon();

    JUCE_DECLARE_WEAK_REFERENCEABLE (DynamicControl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicControl)
};
