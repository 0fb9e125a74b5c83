#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Counts the repaints asked of one component, whether or not they lead to a paint (a component
    of no size, or inside a hidden parent, paints nothing, but asking still costs): JUCE hands
    every repaint of a visible component to its cached image, which this stands in as. The
    component paints as it would without one. It must not have a cached image of its own.

    Threads: message thread only.
*/
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& componentToWatch)
        : component (&componentToWatch)
    {
        jassert (componentToWatch.getCachedComponentImage() == nullptr);
        componentToWatch.setCachedComponentImage (new Counting (*this));
    }

    ~RepaintCounter()
    {
        if (component != nullptr)
            component->setCachedComponentImage (nullptr);
    }

    /** Repaints asked since this was made, or since the last reset. */
    int get() const noexcept                                    { return asked; }
    void reset() noexcept                                       { asked = 0; }

private:
    struct Counting : juce::CachedComponentImage
    {
        explicit Counting (RepaintCounter& c) : counter (c)     {}

        void paint (juce::Graphics& g) override
        {
            if (auto* c = counter.component.getComponent())
                c->paintEntireComponent (g, false);
        }

        bool invalidateAll() override                           { ++counter.asked; return true; }
        bool invalidate (const juce::Rectangle<int>&) override  { ++counter.asked; return true; }
        void releaseResources() override                        {}

        RepaintCounter& counter;
    };

    juce::Component::SafePointer<juce::Component> component;
    int asked = 0;

    JUCE_DECLARE_NON_COPYABLE (RepaintCounter)
};
