#pragma once

#include "framework/parameters/ObjectWithParamArray.h"

#include <vector>

/** The host values of some parameters at one moment, kept to tell the host, later and from the
    message thread, of each value that has moved since (MidiParam::tellHostFromMessageThread).

    A state job of the processor the host sees watches all that processor's parameters from the
    job's start (HostTellsDeferredScope). A processor in an effect slot watches the parameters of
    the processor the host sees that share its values (a synthesiser's slot parameters over the
    macros of the effect in the slot), from before a state or preset handed to it moves them: such
    a load is no edit of the host's own, and a host told nothing would show, save and send back
    the values it last knew.

    Threads: taken and told on any thread but the audio thread; the parameters must outlive it.
*/
class HostValueSnapshot
{
public:
    explicit HostValueSnapshot (std::vector<MidiParam*> paramsToWatch);

    /** Every parameter of the list. */
    static std::vector<MidiParam*> allOf (const ObjectWithParamArray::ParamList& list);

    /** The parameters of master processors that share a value with one of own. Empty when the
        calling thread runs a state job of such a master, which tells its host at its own end.
    */
    static std::vector<MidiParam*> masterSharersOf (const ObjectWithParamArray::ParamList& own);

    void tellHostOfChanges() const;

private:
    std::vector<MidiParam*> params;
    std::vector<float> values;
};
