/*
 * Keeps a process-wide list of names that override what parameters call themselves. Setting a name
 * adds, replaces or removes an entry and first sweeps out those whose parameter has gone; looking
 * one up merely passes over such entries, then falls back on the parameter's own names. The list
 * has no lock, so both paths assert that they run on the message thread.
 */
#include "gui/controls/PanelNames.h"

#include <algorithm>
#include <vector>

namespace
{
    struct Entry
    {
        juce::WeakReference<MidiParam> parameter;
        // Outlives the parameter, so it is only compared, never dereferenced; the weak reference
        // tells whether it still counts.
        const MidiParam* address = nullptr;
        juce::String name;
    };

    std::vector<Entry>& entries()
    {
        static std::vector<Entry> list;
        return list;
    }

    /** Drops the entries whose parameter has gone (its address may be reused by a new one). */
    void forgetDeleted()
    {
        auto& list = entries();
        list.erase (std::remove_if (list.begin(), list.end(), [] (const Entry& e) { return e.parameter.get() == nullptr; }), list.end());
    }
}

void PanelNames::set (MidiParam& parameter, const juce::String& shownName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    forgetDeleted();
    auto& list = entries();
    const auto found = std::find_if (list.begin(), list.end(), [&] (const Entry& e) { return e.address == &parameter; });

    if (shownName.isEmpty())
    {
        if (found != list.end())
            list.erase (found);

        return;
    }

    if (found != list.end())
        found->name = shownName;
    else
        list.push_back ({ &parameter, &parameter, shownName });
}

juce::String PanelNames::get (const MidiParam& parameter)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& e : entries())
        if (e.address == &parameter && e.parameter.get() == &parameter)
            return e.name;

    const auto own = parameter.getName (1024);
    return own.isNotEmpty() ? own : parameter.getParamName();
}
