#include "framework/parameters/ParameterDefaults.h"
#include "plugin/ProgramComponents.h"
#include "synth/MorvelAP.h"

namespace
{
    juce::AudioProcessor* createMasterProcessor()
    {
        // The processors the synthesiser builds inside itself go live once it is built.
        const InternalPlugin::BuildScope scope;
        auto* processor = new MorvelAP();
        processor->setAsMasterProcessor (true);
        processor->registerParameters();

        // The default a host sees (and resets to) is the value a new instance starts with.
        takeCurrentValuesAsDefaults (*processor);

        return processor;
    }

    void* createMasterProcessorCallback (void*)
    {
        return createMasterProcessor();
    }
}

/** The entry function every deliverable creates its processor through: the main processor,
    made the master processor (with its effect host) and with its parameters registered. The
    program's components above the framework are installed first.

    A plug-in on Linux runs its own message thread until the host attaches its run loop, and hosts
    create instances from their own thread meanwhile. The processor starts timers, listeners and
    asynchronous updates as it builds, all of which belong to the message thread, so it is built
    there while the calling thread waits.
*/
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    ProgramComponents::install();

    auto* messageManager = juce::MessageManager::getInstance();

    if (messageManager->isThisTheMessageThread() || messageManager->currentThreadHasLockedMessageManager())
        return createMasterProcessor();

    return static_cast<juce::AudioProcessor*> (
        messageManager->callFunctionOnMessageThread (&createMasterProcessorCallback, nullptr));
}
