#include "synth/BuiltInSources.h"

AutoMod::Ptr BuiltInSources::get (Source which) const
{
    const auto reader = sources.read();
    return (*reader)[(size_t) which];
}

void BuiltInSources::set (const Set& newSources)
{
    const juce::ScopedLock sl (setLock);

    // Sets replaced earlier go once no reader is inside them (two calls apart at the latest).
    sources.collectGarbage();

    if (sources.getCurrent() == newSources)
        return;

    sources.publish (std::make_unique<const Set> (newSources));
    sources.collectGarbage();
}
