#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class InternalPlugin;

/** The developers' content rescanner of a processor: a thread that walks the processor's
    presets, refreshes their store records, corrects and saves them, downloads packs and exports
    pack installers (the jobs of InternalPlugin::startContentRescan).

    The framework only owns and stops it: the program installs the maker of the real one (it
    needs the synthesiser and the web client, which sit above the framework). Without a maker a
    processor has no rescanner and the jobs do nothing.

    Threads: made, started and stopped on the message thread.
*/
class ContentRescanner
{
public:
    virtual ~ContentRescanner() = default;

    /** Stops a running job (bounded, cooperatively) and starts the given one. */
    virtual void startJob (int job) = 0;

    /** The thread the jobs run on, stopped with the processor's other worker threads. */
    virtual juce::Thread& getThread() = 0;

    using Maker = std::function<std::unique_ptr<ContentRescanner> (InternalPlugin&)>;

    /** Installs the maker (before the first processor asks for a rescanner). */
    static void setMaker (Maker maker);

    /** A new rescanner for a processor; null without a maker. */
    static std::unique_ptr<ContentRescanner> make (InternalPlugin& processor);

    /** How long a stop waits before it goes on waiting without bound (never kills). */
    static constexpr int stopTimeoutMs = 10000;
};
