#pragma once

#include "framework/parameters/MidiParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <vector>

/** Owner of an ordered array of parameters with named index groups: processors, voices, effect
    hosts, slots and slot effects derive from it.

    Ownership is decided per parameter: the array frees the parameters it still owns; one that has
    been handed to the framework (AudioProcessor::addParameter, which frees it itself) is marked
    with ParamList::handOver and never freed twice.
*/
class ObjectWithParamArray
{
public:
    /** The parameters, in order; each one either owned by the list or handed over.

        The list only grows, and it is published whole: an appended parameter becomes visible
        only once its place is written, and storage that grew is kept (never moved or freed) until
        the list goes, so a reader on another thread always sees a complete prefix of the list.

        Threads: add and handOver from one thread at a time (the thread that builds or edits the
        owner: the message thread once the owner is in use); owns on that thread; size, indexing,
        look-ups and iteration from any thread. An iteration covers the parameters there were
        when it began.
    */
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

        int size() const noexcept                                 { return count.load (std::memory_order_acquire); }
        bool isEmpty() const noexcept                             { return size() == 0; }
        MidiParam* operator[] (int index) const noexcept          { return juce::isPositiveAndBelow (index, size()) ? getUnchecked (index) : outOfRange(); }
        MidiParam* getUnchecked (int index) const noexcept        { return slots.load (std::memory_order_acquire)[index]; }
        int indexOf (const MidiParam* param) const noexcept;
        bool contains (const MidiParam* param) const noexcept     { return indexOf (param) >= 0; }

        /** Walks the parameters by position, so it stays valid while the list grows. */
        class Iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = MidiParam*;
            using difference_type = std::ptrdiff_t;
            using pointer = MidiParam* const*;
            using reference = MidiParam*;

            Iterator() = default;
            Iterator (const ParamList& l, int i) noexcept : list (&l), index (i) {}

            MidiParam* operator*() const noexcept                 { return list->getUnchecked (index); }
            Iterator& operator++() noexcept                       { ++index; return *this; }
            Iterator operator++ (int) noexcept                    { auto old = *this; ++index; return old; }
            bool operator== (const Iterator& other) const noexcept { return index == other.index; }
            bool operator!= (const Iterator& other) const noexcept { return index != other.index; }

        private:
            const ParamList* list = nullptr;
            int index = 0;
        };

        Iterator begin() const noexcept                           { return { *this, 0 }; }
        Iterator end() const noexcept                             { return { *this, size() }; }

    private:
        // Null, out of line: a caller's loop over 0..size() - 1 then compiles without the
        // optimiser chasing a null it cannot rule out (the size is read again for each index).
        static MidiParam* outOfRange() noexcept;

        std::atomic<MidiParam**> slots { nullptr };     // the current storage
        std::atomic<int> count { 0 };                   // published after its place is written
        int capacity = 0;
        std::vector<std::unique_ptr<MidiParam*[]>> storage; // every storage published; the last is current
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

    /** Whether a state or preset is being applied (its parameters' values may still move). */
    virtual bool isLoading()                                      { return false; }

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
