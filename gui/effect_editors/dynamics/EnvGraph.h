#pragma once

#include "gui/graphs/DisplayFeed.h"
#include "gui/look/ColorShiftingComponent.h"

#include <array>

class EnvFollowerProcessor;

/** The envelope follower's recent input level (dB, lower two thirds) and envelope (0..1, upper
    third), 300 points each, scrolling as the follower publishes one value of each per block.

    Threads: message thread; the values come through the follower's two queues (a DisplayFeed).
    It repaints from a 40 ms timer only when new values arrived.
*/
class EnvGraph : public ColorShiftingComponent,
                 private juce::Timer
{
public:
    explicit EnvGraph (EnvFollowerProcessor& processor);
    ~EnvGraph() override;

    static constexpr int historyLength = 300;

    void paint (juce::Graphics&) override;

    /** Takes the waiting values into the histories; returns how many arrived. */
    int takeNewValues();

    /** The level and envelope paths as they are drawn for a size (component coordinates). */
    juce::Path makeLevelPath (float w, float h) const;
    juce::Path makeEnvelopePath (float w, float h) const;

    int getLevelWritePosition() const noexcept       { return levelWrite; }
    int getEnvelopeWritePosition() const noexcept    { return envelopeWrite; }

private:
    void timerCallback() override;

    DisplayFeed::Ptr feed;
    DisplayFeed::Cursor cursor;
    std::array<float, historyLength> level {}, envelope {};
    std::array<float, historyLength> scratchLevel {}, scratchEnvelope {};
    int levelWrite = 0, envelopeWrite = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvGraph)
};
