/*
 * Keeps two lists in step: add puts a processor on this object's own list and on the owner's, and
 * the destructor walks the first to stop the workers and then clear the second.
 */
#include "framework/processor/EmbeddedProcessors.h"

EmbeddedProcessors::EmbeddedProcessors (InternalPlugin& ownerToJoin, std::initializer_list<InternalPlugin*> embedded)
    : owner (ownerToJoin)
{
    for (auto* processor : embedded)
        add (*processor);
}

EmbeddedProcessors::~EmbeddedProcessors()
{
    // Signal every thread of every embedded processor first, then wait for each.
    InternalPlugin::WorkerThreads threads;

    for (auto* processor : processors)
        processor->addWorkerThreadsTo (threads);

    InternalPlugin::stopAndWaitFor (threads);

    for (auto* processor : processors)
        owner.embeddedProcessors.removeAllInstancesOf (processor);
}

void EmbeddedProcessors::add (InternalPlugin& embedded)
{
    jassert (&embedded != &owner);

    // Naming a processor twice leaves one entry, so its threads are collected once.
    processors.addIfNotAlreadyThere (&embedded);
    owner.embeddedProcessors.addIfNotAlreadyThere (&embedded);
}
