/*
 * Keeps one static table from type ids to makers and builds processors from it. The program puts
 * its makers in through setMaker at start-up; create then looks the id up with find, runs the
 * maker and prepares the new processor before handing it to the caller. Nothing locks the table,
 * so registration has to be over before another thread reads it.
 */
#include "framework/processor/ProcessorFactory.h"

#include "framework/parameters/ParameterDefaults.h"
#include "framework/processor/GainProcessor.h"
#include "framework/processor/InternalPlugin.h"

namespace
{
    InternalPlugin* makeGain()
    {
        return new GainProcessor();
    }

    // The framework makes only its own gain stage; the program registers the makers of the effects
    // (which live above the framework) when it starts. An entry with no maker creates nothing.
    ProcessorFactory::Entry factoryEntries[] =
    {
        {  1, "Envelope Follower",    -1, nullptr },
        {  2, "FlowFilter",            2, nullptr },
        {  3, "Multiband Compressor",  3, nullptr },
        {  4, "Delay",                 4, nullptr },
        {  5, "MultiBand EQ",          5, nullptr },
        {  6, "Tessel EQ",             6, nullptr },
        {  8, "Flanger",               8, nullptr },
        { 10, "Reverb",               10, nullptr },
        { 11, "Glitch Machine",       11, nullptr },
        { 12, "FFT Processor",        12, nullptr },
        { 15, "Chorus",               15, nullptr },
        { 17, "BitCrusher",           17, nullptr },
        { 18, "Overdrive 5",          18, nullptr },
        { 19, "Vorlane",              19, nullptr },
        { 21, "Glimmora",             21, nullptr },
        { 31, "Vocoder",              31, nullptr },
        { 32, "Chance Gate",          32, nullptr },
        { 35, "RingMod",              35, nullptr },
        { 37, "Tremolo",              37, nullptr },
        { 38, "Vibrato",              38, nullptr },
        { 39, "Caveglass",            36, nullptr },
        { 40, "Compressor",           40, nullptr },
        { 41, "Brasca",               41, nullptr },
        { 42, "Graphic Equalizer",    42, nullptr },
        { 43, "Gain",                 43, &makeGain },
        { 52, "Stutter",              52, nullptr },
        { 54, "Stereoizer",           54, nullptr },
    };
}

std::span<const ProcessorFactory::Entry> ProcessorFactory::getTable()
{
    // The span views the table itself, so a maker set later shows through it.
    return { factoryEntries, std::size (factoryEntries) };
}

bool ProcessorFactory::setMaker (int typeId, Maker create)
{
    // A second call for the same id replaces the maker, and a null maker makes the type create
    // nothing again.
    for (auto& e : factoryEntries)
    {
        if (e.typeId == typeId)
        {
            e.create = create;
            return true;
        }
    }

    return false;
}

const ProcessorFactory::Entry* ProcessorFactory::find (int typeId)
{
    // The pointer leads into the static table, so it stays valid while the program runs.
    for (const auto& e : factoryEntries)
        if (e.typeId == typeId)
            return &e;

    return nullptr;
}

InternalPlugin* ProcessorFactory::create (int typeId)
{
    if (typeId == mainProcessorId)
        return nullptr;

    const auto* entry = find (typeId);

    // An id outside the table, such as 7, and a listed type without a maker both give null.
    if (entry == nullptr || entry->create == nullptr)
        return nullptr;

    // The processor, and the processors it builds inside itself, go live once all are built.
    const InternalPlugin::BuildScope scope;
    // The scope above lasts until the return, so it also covers the registration and the defaults
    // below.
    auto* processor = entry->create();
    // This is the table's id, not the reported one: type 39 keeps 39 here although its entry
    // reports 36.
    processor->factoryTypeId = typeId;
    processor->registerParameters();

    // What a host's reset gives back is what the new processor has.
    takeCurrentValuesAsDefaults (*processor);

    return processor;
}

void ProcessorFactory::stopJobsBeforeDeletion (InternalPlugin& processor)
{
    // Deletes nothing itself: the owner deletes the processor once this has returned.
    processor.stopWorkerThreads();
}

InternalPlugin* InternalPlugin::createProcessorOfType (int typeId)
{
    return ProcessorFactory::create (typeId);
}
