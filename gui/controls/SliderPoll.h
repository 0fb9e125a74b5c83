#pragma once

#include "gui/look/PollTimer.h"

#include <cstdint>
#include <vector>

class TW_Slider;

/** One 33 ms poll for every slider of the process, instead of a timer each, on the tick every
    polling view shares (PollTimer): JUCE's timer thread wakes for every timer callback it hands
    over, and an editor shows hundreds of sliders.

    A slider's poll shows its value's modulation (TW_Slider::pollModulation). Most values are
    never modulated, and reading each of their value objects at every tick costs a cache miss or
    more per slider: the poll keeps the sliders whose value has shown modulation or whose trail
    still fades (lively), and looks at all of them again only when another may have started: a
    value showed modulation for the first time anywhere in the process
    (ParameterValueObject::getDisplayModulationStarts), a parameter's value object was replaced,
    or a slider was added or given another parameter (wake).

    Threads: message thread only (sliders are made and destroyed there).
*/
class SliderPoll final : private PollTimer
{
public:
    static SliderPoll& get();

    void add (TW_Slider&);
    void remove (TW_Slider&) noexcept;

    /** The slider is polled at the next tick (its parameter changed). */
    void wake (TW_Slider&);

    /** One poll (what the tick calls). */
    void poll();

    /** How many sliders there are and how many the last tick looked at (for checks). */
    int getNumSliders() const noexcept                          { return (int) sliders.size(); }
    int getNumPolledLastTick() const noexcept                   { return numPolledLastTick; }

private:
    SliderPoll() = default;

    void timerCallback() override                               { poll(); }
    bool startedSinceLastLook() noexcept;

    std::vector<TW_Slider*> sliders, lively;
    std::uint32_t seenStarts = 0;
    std::uint64_t seenReplacements = 0;
    bool allDue = true;
    int numPolledLastTick = 0;

    JUCE_DECLARE_NON_COPYABLE (SliderPoll)
};
