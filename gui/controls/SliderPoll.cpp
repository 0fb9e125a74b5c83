#include "gui/controls/SliderPoll.h"

#include "framework/parameters/MidiParam.h"
#include "gui/controls/TW_Slider.h"

#include <algorithm>

namespace
{
    constexpr int pollInterval = 33;

    /** Takes a slider out of a list: the last one takes its place. */
    void eraseFrom (std::vector<TW_Slider*>& list, TW_Slider& slider) noexcept
    {
        const auto found = std::find (list.begin(), list.end(), &slider);

        if (found == list.end())
            return;

        *found = list.back();
        list.pop_back();
    }
}

SliderPoll& SliderPoll::get()
{
    static SliderPoll poll;
    return poll;
}

void SliderPoll::add (TW_Slider& slider)
{
    sliders.push_back (&slider);
    wake (slider);

    if (! isTimerRunning())
        startTimer (pollInterval);
}

void SliderPoll::remove (TW_Slider& slider) noexcept
{
    eraseFrom (lively, slider);
    eraseFrom (sliders, slider);

    if (sliders.empty())
        stopTimer();
}

void SliderPoll::wake (TW_Slider& slider)
{
    if (std::find (lively.begin(), lively.end(), &slider) == lively.end())
        lively.push_back (&slider);
}

bool SliderPoll::startedSinceLastLook() noexcept
{
    const auto starts = ParameterValueObject::getDisplayModulationStarts();
    const auto replacements = MidiParam::getValueObjectReplacements();
    const auto started = allDue || starts != seenStarts || replacements != seenReplacements;
    seenStarts = starts;
    seenReplacements = replacements;
    allDue = false;
    return started;
}

void SliderPoll::poll()
{
    // The count is read before any value: a start counted after this look is seen at the next.
    if (startedSinceLastLook())
    {
        // Every slider, from the end: one destroyed meanwhile hands its place to the last one,
        // already polled, so none is skipped and none is left dangling.
        lively.clear();
        numPolledLastTick = (int) sliders.size();

        for (auto i = sliders.size(); i > 0; --i)
            if (i <= sliders.size() && sliders[i - 1]->pollModulation())
                lively.push_back (sliders[i - 1]);

        return;
    }

    numPolledLastTick = (int) lively.size();

    for (auto i = lively.size(); i > 0; --i)
    {
        if (i > lively.size())
            continue;

        if (! lively[i - 1]->pollModulation())
        {
            lively[i - 1] = lively.back();   // already polled
            lively.pop_back();
        }
    }
}
