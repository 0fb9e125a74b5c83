// A built-in effect's saved state stands for its settings only: what its blocks hand their DSP
// pieces from the parameters (an LFO's level, skew, phase, sync and overtones) must not make a save
// taken before the first block differ from one taken after it. A slot switched off, or still held
// out of the chain for its restore, saves before its effect has played.

#include "effects/processors/EffectReferenceSupport.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/AudioThread.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double saveTestRate = 48000.0;
    constexpr int saveTestBlock = 512;

    /** Every parameter moved off its default, the effect switched on. */
    void moveEveryControl (InternalPlugin& p)
    {
        for (int i = 0; i < p.params.size(); ++i)
        {
            auto* param = p.params[i];
            param->setNormalisedValue (std::fmod (param->getValue() + 0.3f + 0.07f * (float) (i % 5), 1.0f), true, 0.0f);
        }

        p.enabledParam.setPlainValue (1.0f);
    }

    juce::MemoryBlock playedOnAudioThread (InternalPlugin& p, int blocks)
    {
        runOnAudioThread ([&p, blocks]
        {
            juce::AudioBuffer<float> buffer (2, saveTestBlock);
            juce::MidiBuffer midi;

            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < saveTestBlock; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.3f * (float) std::sin (0.02 * (b * saveTestBlock + i) + ch));

                const juce::ScopedLock sl (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }
        });

        return chunkOf (p);
    }

    juce::String xmlOf (const juce::MemoryBlock& chunk)
    {
        return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()).toXmlString();
    }
}

TEST (BuiltInEffectSave, IsTheSameBeforeAndAfterTheEffectHasPlayed)
{
    for (const auto& entry : NativeEffectList::getEntries())
    {
        const auto* type = ProcessorFactory::find (entry.typeId);

        if (type == nullptr || type->create == nullptr)
            continue;

        SCOPED_TRACE (entry.name);

        // The state a slot hands its new effect: the controls moved on another instance.
        const std::unique_ptr<InternalPlugin> source (ProcessorFactory::create (entry.typeId));
        ASSERT_NE (source, nullptr);
        source->loadDefaultPresetOnPrepare = false;
        moveEveryControl (*source);
        const auto state = chunkOf (*source);

        // Built and prepared first, then given the state, as a slot does.
        const std::unique_ptr<InternalPlugin> effect (ProcessorFactory::create (entry.typeId));
        effect->loadDefaultPresetOnPrepare = false;
        effect->prepareToPlay (saveTestRate, saveTestBlock);
        effect->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (waitUntilLoaded (*effect, 60000));

        const auto before = chunkOf (*effect);
        const auto after = playedOnAudioThread (*effect, 8);
        EXPECT_TRUE (after == before) << "saved before playing:\n" << xmlOf (before)
                                      << "\nsaved after:\n" << xmlOf (after);

        effect->releaseResources();
    }
}
