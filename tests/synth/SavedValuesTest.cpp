// A saved sound comes back as it was saved: every built-in processor and the synthesiser load each
// parameter's stored plain value exactly, so a state loaded and saved again gives the same bytes
// the first time (a value awkward in float used to move by a rounding step on its first load).

#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"
#include "support/AudioThread.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace SavedValuesTestFile
{
namespace
{
    struct Subject
    {
        juce::String name;
        std::function<std::unique_ptr<InternalPlugin>()> make;
    };

    /** Every built-in effect the factory makes, and the synthesiser (not the master: a state
        handed to it is applied at once, as to an effect in a slot).
    */
    std::vector<Subject> everyBuiltInProcessor()
    {
        std::vector<Subject> subjects;

        for (const auto& entry : ProcessorFactory::getTable())
            if (entry.create != nullptr)
                subjects.push_back ({ entry.name, [id = entry.typeId] { return std::unique_ptr<InternalPlugin> (InternalPlugin::createProcessorOfType (id)); } });

        subjects.push_back ({ "the synthesiser", []
        {
            auto synth = std::make_unique<MorvelAP>();
            synth->registerParameters();
            return std::unique_ptr<InternalPlugin> (std::move (synth));
        } });

        return subjects;
    }

    std::unique_ptr<InternalPlugin> prepared (const Subject& subject)
    {
        auto p = subject.make();

        if (p != nullptr)
        {
            p->loadDefaultPresetOnPrepare = false;
            p->prepareToPlay (48000.0, 512);
        }

        return p;
    }

    /** Runs the message loop until what was posted before this call has run. */
    bool flushPostedMessages()
    {
        auto flushed = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([flushed] { *flushed = true; });
        return runMessageLoopUntil ([flushed] { return flushed->load(); });
    }

    /** Host values whose plain values are awkward in float: the parameters of one round each take
        another, stepping by the golden ratio from where the round starts.
    */
    float awkwardProportion (int round, int index)
    {
        const auto x = 0.3137 + 0.2113 * round + 0.6180339887 * index;
        return (float) (x - std::floor (x));
    }

    /** The parameters' children (and the other children) of two saved processor trees that
        differ, for a short failure report.
    */
    juce::String differingChildren (const juce::MemoryBlock& before, const juce::MemoryBlock& after)
    {
        const auto x = juce::ValueTree::readFromData (before.getData(), before.getSize());
        const auto y = juce::ValueTree::readFromData (after.getData(), after.getSize());
        juce::String report;

        for (int i = 0; i < x.getNumChildren(); ++i)
        {
            const auto processor = x.getChild (i), processorAgain = y.getChildWithName (processor.getType());

            for (int j = 0; j < processor.getNumChildren(); ++j)
            {
                const auto child = processor.getChild (j), childAgain = processorAgain.getChildWithName (child.getType());

                if (! child.isEquivalentTo (childAgain))
                    report << "\n  " << childAgain.toXmlString().trim() << "\n  was " << child.toXmlString().trim();
            }
        }

        return report;
    }
}

TEST (SavedValues, EveryBuiltInProcessorLoadsAwkwardValuesExactlyAndSavesThemAgainByteForByte)
{
    AppDataFolders folders;

    for (const auto& subject : everyBuiltInProcessor())
    {
        for (int round = 0; round < 3; ++round)
        {
            const auto what = subject.name + ", round " + juce::String (round);
            auto a = prepared (subject);
            ASSERT_NE (a, nullptr) << what;

            // As a host sets them (its listeners hear of each, as the processor's own rules between
            // parameters do).
            for (int i = 0; i < a->params.size(); ++i)
                a->params[i]->setValueNotifyingHost (awkwardProportion (round, i));

            ASSERT_TRUE (flushPostedMessages());
            const auto saved = chunkOf (*a);

            // A new instance saves the loaded state again as it was.
            auto fresh = prepared (subject);
            fresh->setStateInformation (saved.getData(), (int) saved.getSize());
            ASSERT_TRUE (waitUntilLoaded (*fresh)) << what;
            ASSERT_TRUE (flushPostedMessages());

            const auto again = chunkOf (*fresh);
            EXPECT_TRUE (again == saved) << what << differingChildren (saved, again);

            // An instance whose values all stand elsewhere takes each stored one exactly (a value
            // whose proportion a load leaves alone plays on as it was).
            auto b = prepared (subject);

            for (int i = 0; i < b->params.size(); ++i)
                b->params[i]->setValueNotifyingHost (awkwardProportion (round + 1, i + 1));

            b->setStateInformation (saved.getData(), (int) saved.getSize());
            ASSERT_TRUE (waitUntilLoaded (*b)) << what;
            ASSERT_TRUE (flushPostedMessages());
            EXPECT_TRUE (chunkOf (*b) == saved) << what;
            ASSERT_EQ (b->params.size(), a->params.size()) << what;

            for (int i = 0; i < a->params.size(); ++i)
                EXPECT_EQ (std::bit_cast<std::uint32_t> (b->params[i]->getPlainValue()), std::bit_cast<std::uint32_t> (a->params[i]->getPlainValue()))
                    << what << ", " << a->params[i]->getName (100) << ": " << b->params[i]->getPlainValue()
                    << " was " << a->params[i]->getPlainValue();
        }
    }
}

TEST (SavedValues, ARangeEditWhileTheFilterLfoMovesTheCutoffSavesTheCutoffSetNotTheLfos)
{
    // The range editor narrows a value's limits while its modulation plays it elsewhere: the value
    // set stays (clamped into the new limits) and the modulation goes on moving it from there.
    struct Case { const char* what; float low, high; int circuit; };
    const Case cases[] = {
        { "limits around the value set", 300.0f,  5000.0f, -1 },
        { "limits below it",             100.0f,  600.0f,  -1 },
        { "limits above it",             2500.0f, 9000.0f, -1 },
        { "another circuit",             0.0f,    0.0f,    11 },
    };

    AppDataFolders folders;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (48000.0, 512);
        synth->setTopologyForAllVoices (3);

        auto* cutoff = synth->params[MorvelAP::filterFreqIndex];
        synth->params[MorvelAP::filterLfoAmountIndex]->setPlainValue (100.0f);
        cutoff->setPlainValue (1000.0f);
        const auto set = cutoff->getValueObject()->getUnmodulatedPlainValue();

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        // A held note and blocks enough for the LFO to take the cutoff well away from where it was set.
        for (int block = 0; block < 12; ++block)
        {
            runOnAudioThread ([&]
            {
                midi.clear();

                if (block == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

                const juce::ScopedLock sl (synth->getCallbackLock());
                buffer.clear();
                synth->processBlock (buffer, midi);
            });
        }

        ASSERT_GT (std::abs (cutoff->getPlainValue() - set), 100.0f) << "the LFO plays the cutoff elsewhere";

        if (c.circuit >= 0)
            synth->setTopologyForAllVoices (c.circuit);
        else
            cutoff->setRange (c.low, c.high);

        const auto expected = c.circuit >= 0 ? set : juce::jlimit (c.low, c.high, set);
        const auto saved = (float) synth->createStateTree (false).getChildWithName (cutoff->getChildName())["value"];
        EXPECT_NEAR (saved, expected, 0.01f);

        if (c.circuit < 0)
        {
            EXPECT_GE (cutoff->getPlainValue(), c.low) << "the value plays within its new limits";
            EXPECT_LE (cutoff->getPlainValue(), c.high);
        }
    }
}

} // namespace SavedValuesTestFile
