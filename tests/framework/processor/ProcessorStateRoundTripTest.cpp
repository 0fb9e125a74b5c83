#include "framework/processor/ProcessorFactory.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/StateTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
    std::unique_ptr<InternalPlugin> preparedProcessor (int typeId)
    {
        std::unique_ptr<InternalPlugin> p (InternalPlugin::createProcessorOfType (typeId));

        if (p != nullptr)
        {
            p->loadDefaultPresetOnPrepare = false;
            p->prepareToPlay (48000.0, 512);
        }

        return p;
    }

    /** Runs the message loop until what was posted before this call has run. */
    bool flushMessages()
    {
        auto flushed = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([flushed] { *flushed = true; });
        return runMessageLoopUntil ([flushed] { return flushed->load(); });
    }

    juce::String stateXml (const juce::MemoryBlock& chunk)
    {
        return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()).toXmlString();
    }

    /** The lines where two texts differ (at most a few), for a short failure report. */
    juce::String differingLines (const juce::String& a, const juce::String& b)
    {
        const auto x = juce::StringArray::fromLines (a), y = juce::StringArray::fromLines (b);
        juce::StringArray out;

        for (int i = 0; i < juce::jmax (x.size(), y.size()) && out.size() < 12; ++i)
            if (x[i] != y[i])
                out.add ("  " + x[i].trim() + "\n  was " + y[i].trim());

        return out.joinIntoString ("\n");
    }
}

TEST (ProcessorStateRoundTrip, EveryProcessorWithMovedParametersSavesAgainWhatItRestored)
{
    AppDataFolders folders;

    for (const auto& entry : ProcessorFactory::getTable())
    {
        if (entry.create == nullptr)
            continue;

        auto a = preparedProcessor (entry.typeId);
        ASSERT_NE (a, nullptr) << entry.name;

        for (int i = 0; i < a->params.size(); ++i)
        {
            auto* p = a->params[i];
            p->setNormalisedValue (std::fmod (p->getValue() + 0.3f + 0.07f * (float) (i % 5), 1.0f), true, 0.0f);
        }

        ASSERT_TRUE (flushMessages());
        const auto saved = chunkOf (*a);

        auto b = preparedProcessor (entry.typeId);
        b->setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_TRUE (waitUntilLoaded (*b)) << entry.name;
        ASSERT_TRUE (flushMessages());

        const auto again = chunkOf (*b);
        EXPECT_TRUE (stateXml (again) == stateXml (saved)) << entry.name << "\n" << differingLines (stateXml (again), stateXml (saved));
        EXPECT_TRUE (again == saved) << entry.name;

        for (int i = 0; i < a->params.size(); ++i)
            EXPECT_NEAR (b->params[i]->getValue(), a->params[i]->getValue(), 1.0e-5f) << entry.name << " " << a->params[i]->getName (100);
    }
}

// A new processor plays each value as a save writes it and a reload gives it back: a value set
// before its range, grid or skew took its final form kept a plain value a rounding step off the
// one its proportion stands for (the vibrato's and the ring modulator's "Freq" played 0.249999985
// of a bar while a save wrote 0.25, so a reload played another rate).
TEST (ProcessorStateRoundTrip, ANewProcessorPlaysEachValueAsASaveWritesIt)
{
    AppDataFolders folders;

    for (const auto& entry : ProcessorFactory::getTable())
    {
        if (entry.create == nullptr)
            continue;

        auto p = preparedProcessor (entry.typeId);
        ASSERT_NE (p, nullptr) << entry.name;
        ASSERT_TRUE (flushMessages());

        const auto chunk = chunkOf (*p);
        const auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()).getChildWithName (p->getStateTreeType());
        ASSERT_TRUE (tree.isValid()) << entry.name;

        for (auto* param : p->params)
        {
            if (param->isMetaParameter() || param->isOrientationInverted())
                continue;

            if (const auto child = tree.getChildWithName (param->getChildName()); child.hasProperty ("value"))
                EXPECT_EQ (param->getPlainValue(), (float) (double) child["value"])
                    << entry.name << " " << param->getName (64) << ": " << juce::String (param->getPlainValue(), 9) << " played";
        }
    }
}
