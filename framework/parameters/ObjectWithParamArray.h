#pragma once

#include "framework/parameters/MidiParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Owner of an ordered array of parameters with named index groups: processors, voices, effect
    hosts, slots and slot effects derive from it.

    Ownership is decided per parameter: the array frees the parameters it still owns; one that has
    been handed to the framework (AudioProcessor::addParameter, which frees it itself) is marked
    with ParamList::handOver and never freed twice.
*/
class ObjectWithParamArray
{
public:
    /** The parameters, in order; each one either owned by the list or handed over. */
    class ParamList
    {
    public:
        ParamList() = default;
        ~ParamList();

        /** Appends a parameter that the list owns from now on. */
        MidiParam* add (MidiParam* param);
        MidiParam* add (std::unique_ptr<MidiParam> param)        { return add (param.release()); }

        /** The framework owns the parameter now (it was given to AudioProcessor::addParameter). */
        void handOver (MidiParam* param);
        bool owns (int index) const noexcept                      { return juce::isPositiveAndBelow (index, owned.size()) && owned.getUnchecked (index); }

        int size() const noexcept                                 { return items.size(); }
        bool isEmpty() const noexcept                             { return items.isEmpty(); }
        MidiParam* operator[] (int index) const noexcept          { return items[index]; }
        MidiParam* getUnchecked (int index) const noexcept        { return items.getUnchecked (index); }
        int indexOf (const MidiParam* param) const noexcept       { return items.indexOf (const_cast<MidiParam*> (param)); }
        bool contains (const MidiParam* param) const noexcept     { return indexOf (param) >= 0; }
        MidiParam* const* begin() const noexcept                  { return items.begin(); }
        MidiParam* const* end() const noexcept                    { return items.end(); }

    private:
        juce::Array<MidiParam*> items;
        juce::Array<bool> owned;

        JUCE_DECLARE_NON_COPYABLE (ParamList)
    };

    struct Group
    {
        int first = 0, last = 0;
        juce::String name;
    };

    ObjectWithParamArray() = default;
    virtual ~ObjectWithParamArray() = default;

    virtual int getNumParams() const                              { return params.size(); }
    virtual ParameterValueObject* getParamValueObject (int index) const;

    /** True for the master processor, whose parameters take the MIDI-learn operations of the
        parameters that share their values (see MidiParam::resetDelegate).
    */
    virtual bool isMasterProcessor() const                        { return false; }

    /** Whether the parameter list should be shown as a processor's (named groups, unnamed
        parameters hidden) rather than as a hosted plug-in's.
    */
    virtual bool listsParamsByGroup() const                       { return false; }

    MidiParam* getOrCreateParam (int index);
    void addParamGroup (int first, int last, const juce::String& name);
    juce::String getGroupName (int index) const;
    void linkParamsTo (ObjectWithParamArray* source);
    juce::PopupMenu buildParamMenu (MidiParam* current) const;

    juce::Array<Group> groups;
    ParamList params;

private:
    JUCE_DECLARE_NON_COPYABLE (ObjectWithParamArray)
};
