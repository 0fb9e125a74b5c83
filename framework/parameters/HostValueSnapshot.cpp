/*
 * Compares parameter values now with values kept earlier and reports the differences to the host.
 * The constructor stores one value for each parameter at the same index, which tellHostOfChanges
 * relies on. Two parameters count as sharing when they point to the same value object, not when
 * their numbers are equal.
 */
#include "framework/parameters/HostValueSnapshot.h"

#include "framework/parameters/HostTellsDeferredScope.h"
#include "framework/state/MySharedData.h"

namespace
{
    bool sharesValueWithAny (const MidiParam& p, const ObjectWithParamArray::ParamList& list)
    {
        if (const auto* value = p.getValueObject())
            for (auto* q : list)
                if (q->getValueObject() == value)
                    return true;

        return false;
    }
}

HostValueSnapshot::HostValueSnapshot (std::vector<MidiParam*> paramsToWatch)
    : params (std::move (paramsToWatch))
{
    values.reserve (params.size());

    for (auto* p : params)
        values.push_back (p->getValue());
}

std::vector<MidiParam*> HostValueSnapshot::allOf (const ObjectWithParamArray::ParamList& list)
{
    std::vector<MidiParam*> all;
    all.reserve ((size_t) list.size());

    for (auto* p : list)
        all.push_back (p);

    return all;
}

std::vector<MidiParam*> HostValueSnapshot::masterSharersOf (const ObjectWithParamArray::ParamList& own)
{
    std::vector<MidiParam*> sharers;
    auto shared = MySharedData::getExistingInstance();

    if (shared == nullptr)
        return sharers;

    // Held for the whole walk, so that the list of processors cannot change under the loop.
    const juce::ScopedLock sl (shared->liveProcessorsLock);

    for (auto* owner : shared->liveProcessors)
    {
        if (! owner->isMasterProcessor())
            continue;

        for (auto* p : owner->params)
        {
            if (! sharesValueWithAny (*p, own))
                continue;

            // One such parameter empties the whole result, including sharers already found in
            // other masters.
            if (HostTellsDeferredScope::defers (*p))
                return {};

            sharers.push_back (p);
        }
    }

    return sharers;
}

void HostValueSnapshot::tellHostOfChanges() const
{
    // A value that moved and came back is not told.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i]->getValue() != values[i])
            params[i]->tellHostFromMessageThread();
}
