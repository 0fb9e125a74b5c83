#pragma once

#include <juce_core/juce_core.h>

#include <span>

class InternalPlugin;

/** The table of built-in processors that effect slots create by type id.

    Each entry names the processor and the type id its own constructor reports. The framework
    fills in only the makers of its own processors; the program registers the others (setMaker)
    when it starts, before it creates any processor. An entry without a maker creates nothing. The id that a
    slot description persists is the factory id (the table's), so every processor created here can
    be created again from its description, also where the reported id differs (1 and 39).
*/
class ProcessorFactory
{
public:
    using Maker = InternalPlugin* (*)();

    struct Entry
    {
        int typeId;
        const char* name;
        int reportedId;
        Maker create;
    };

    /** Registers the maker of a type in the table; false for an id the table does not have.
        Called once per type at start-up, before any processor is created.
    */
    static bool setMaker (int typeId, Maker create);

    /** Every entry of the table, in id order. */
    static std::span<const Entry> getTable();

    /** The entry for a factory id, or null. */
    static const Entry* find (int typeId);

    /** A new registered processor of the type, or null. The caller owns it. Message thread. */
    static InternalPlugin* create (int typeId);

    /** The step before an owner deletes a processor (made here or anywhere else): stops every job
        that runs on it (a state load, a preset search, a content rescan) and waits for them. A job
        may be inside the processor's derived code, and a derived class's members are gone before
        the base destructor could wait for it. Harmless when nothing runs. Message thread.
    */
    static void stopJobsBeforeDeletion (InternalPlugin& processor);

    /** The id the main processor reports; never created by the factory. */
    static constexpr int mainProcessorId = 34;
};
