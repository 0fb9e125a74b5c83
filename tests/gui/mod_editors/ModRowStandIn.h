#pragma once

#include "framework/processor/InternalPlugin.h"
#include "gui/MouseDriver.h"
#include "gui/look/StyleSheet.h"
#include "gui/mod_editors/ModSlotHost.h"

#include <memory>

/** A rack row for the source editors' tests: shows the editor of one slot of a processor's
    modulation list, builds it anew when the list announces a change (as the rack does), and
    counts the paints of everything inside it.
*/
class ModRowStandIn : public juce::Component,
                      public ModSlotHost,
                      private juce::ChangeListener
{
public:
    ModRowStandIn (InternalPlugin& p, int slotIndex, juce::Rectangle<int> size = { 0, 0, 420, 160 })
        : processor (p), index (slotIndex)
    {
        setSize (size.getWidth(), size.getHeight());
        processor.modulation.modsChanged.addChangeListener (this);
        rebuild();
    }

    ~ModRowStandIn() override
    {
        processor.modulation.modsChanged.removeChangeListener (this);
    }

    InternalPlugin* getModSlotProcessor() const override      { return &processor; }

    void rebuild()
    {
        source = processor.modulation.getMod (index);
        editor.reset (source != nullptr ? source->createEditor() : nullptr);
        ++rebuilds;

        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->setBounds (getLocalBounds());
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (StyleSheet::findColourOr (*this, StyleSheet::backgroundColourId, juce::Colours::black));
    }

    void paintOverChildren (juce::Graphics&) override          { ++paints; }
    void resized() override                                    { if (editor != nullptr) editor->setBounds (getLocalBounds()); }

    /** A point of a component inside the row, in the row's coordinates. */
    juce::Point<float> pointOf (juce::Component& c, juce::Point<float> local) const
    {
        return getLocalPoint (&c, local);
    }

    juce::Point<float> centreOf (juce::Component& c) const
    {
        return pointOf (c, c.getLocalBounds().getCentre().toFloat());
    }

    InternalPlugin& processor;
    int index;
    AutoMod::Ptr source;
    std::unique_ptr<juce::Component> editor;
    int rebuilds = 0, paints = 0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override  { rebuild(); }
};

/** A gain processor whose modulation list holds one slot of a type. */
inline std::unique_ptr<InternalPlugin> makeProcessorWithSource (int type)
{
    std::unique_ptr<InternalPlugin> p (InternalPlugin::createProcessorOfType (43));
    p->setModType (0, type);
    return p;
}
