/*
 * Checks what the plug-in's factory function hands a host: the instrument's name, buses and MIDI
 * abilities, its master role and parameters, and the effect chain in its state. Each test calls
 * the factory afresh and owns the result, casting to MorvelAP where it needs more than the JUCE
 * interface. The last test calls it from a second thread and turns the message loop itself.
 */
#include "framework/chain/EffectsHost.h"
#include "synth/MorvelAP.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (PluginEntry, CreatesTheMorvelInstrument)
{
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    EXPECT_EQ (processor->getName(), "Morvel");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->supportsMPE());
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

TEST (PluginEntry, MakesTheMainProcessorTheMasterWithFourEmptySlots)
{
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* morvel = dynamic_cast<MorvelAP*> (processor.get());
    ASSERT_NE (morvel, nullptr);

    EXPECT_TRUE (morvel->isMasterProcessor());
    EXPECT_EQ (morvel->processorTypeId, 34);

    auto* host = morvel->getEffectsHost();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getHostName(), "MorvelFXHost");
    EXPECT_EQ (host->getNumSlots(), 4);

    // Its parameters are the host's, and all of them take block modulation.
    ASSERT_EQ (morvel->getParameters().size(), morvel->params.size());
    EXPECT_EQ (morvel->params.size(), 83);

    for (auto* p : morvel->params)
        EXPECT_TRUE (p->acceptsBlockModulation);

    EXPECT_EQ (morvel->getParameters()[0]->getName (32), "Volume");
}

TEST (PluginEntry, TheStateCarriesTheEffectChain)
{
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* morvel = dynamic_cast<MorvelAP*> (processor.get());
    ASSERT_NE (morvel, nullptr);

    const auto chain = morvel->createStateTree (false).getChildWithName ("effectsChain");
    ASSERT_TRUE (chain.isValid());
    EXPECT_EQ ((int) chain["numOfEffects"], 4);
    // Slots count from 0, so "effect3" is the last of the four.
    EXPECT_TRUE (chain.getChildWithName ("effect3").isValid());
}

TEST (PluginEntry, AHostThreadGetsAProcessorBuiltOnTheMessageThread)
{
    // Hosts on Linux create instances from their own thread while the plug-in's message thread runs
    // its timers: the processor is built by the message thread, never beside it.
    std::atomic<juce::AudioProcessor*> built { nullptr };
    std::thread hostThread ([&built] { built = createPluginFilter(); });

    // This thread is the message thread and turns no loop while it sleeps, so a build that waits
    // for it cannot finish yet.
    juce::Thread::sleep (300);
    EXPECT_EQ (built.load(), nullptr) << "built without the message thread";

    // Turning the loop lets the build go ahead. This is an EXPECT because an ASSERT would return
    // before the join, and destroying a joinable std::thread ends the whole test run.
    EXPECT_TRUE (runMessageLoopUntil ([&built] { return built.load() != nullptr; }, 20000));
    hostThread.join();

    // Takes ownership of the raw pointer; if it is null, the cast gives null too and the ASSERT
    // stops the test.
    const std::unique_ptr<juce::AudioProcessor> processor (built.load());
    auto* morvel = dynamic_cast<MorvelAP*> (processor.get());
    ASSERT_NE (morvel, nullptr);
    EXPECT_TRUE (morvel->isMasterProcessor());
    EXPECT_EQ (morvel->getParameters().size(), 83);
}
