// The curve dynamics' transfer tables rebuilt by edits and state loads while a real audio thread
// reads them. The run lasts MORVEL_STRESS_SECONDS seconds (3 unless set; the sanitizer runs use 60).

#include "effects/processors/vorlane/VorlaneAP.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;

    /** Two straight segments through (0, 0), (0.5, y) and (1, 1). */
    std::vector<CurvePoint> kneeAt (float y)
    {
        std::vector<CurvePoint> points;

        for (auto [px, py] : { std::pair { 0.0f, 0.0f }, std::pair { 0.5f, y }, std::pair { 1.0f, 1.0f } })
        {
            CurvePoint p;
            p.x = px;
            p.y = py;
            p.curveType = 0;
            points.push_back (p);
        }

        return points;
    }

    std::unique_ptr<VorlaneAP> makeVorlane()
    {
        auto v = std::make_unique<VorlaneAP>();
        v->loadDefaultPresetOnPrepare = false;
        v->prepareToPlay (sampleRate, blockSize);
        return v;
    }

    // The points are stored first because rebuildTransferTable works from them. No callback lock
    // is taken here, so a rebuild on the test thread can overlap a block on the audio thread.
    void setCurve (VorlaneAP& v, int bank, float kneeY)
    {
        v.curves[(size_t) bank].setPoints (kneeAt (kneeY));
        v.rebuildTransferTable (bank);
    }

    juce::MemoryBlock stateWithKnees (float a, float b)
    {
        auto v = makeVorlane();
        setCurve (*v, 0, a);
        setCurve (*v, 1, b);
        juce::MemoryBlock chunk;
        v->getStateInformation (chunk);
        return chunk;
    }

    bool waitUntilLoaded (VorlaneAP& v)
    {
        // A load can be requested and not yet started, so both flags have to clear. The result is
        // false if that has not happened within the limit.
        return runMessageLoopUntil ([&] { return ! v.isLoading() && ! v.stateLoadPending.load(); }, 20000);
    }
}

TEST (EditingStress, TheCurveDynamicsPlaysThroughCurveEditsAndStateLoads)
{
    // The states are made before the audio thread starts. The last one's knees differ from both
    // others, so the final checks cannot pass on tables left by an earlier load: at the first
    // check a knee of 0.2 would give -18 dB and 0.7 would give +12 dB, not -6 dB.
    const std::array<juce::MemoryBlock, 2> states { stateWithKnees (0.2f, 0.8f), stateWithKnees (0.7f, 0.3f) };
    const auto last = stateWithKnees (0.4f, 0.6f);

    auto vorlane = makeVorlane();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::atomic<float> peak { 0.0f };

    // A sine whose level sweeps the curves' range, as a host plays it.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int phase = 0;

        while (! stop.load())
        {
            // The sine runs from -1 to 1, so the level goes from 0.02 (about -34 dB) to 0.92
            // (about -0.7 dB) and back in about 628 blocks.
            const auto level = 0.02f + 0.9f * (0.5f + 0.5f * std::sin (0.01f * (float) blocks.load()));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, level * std::sin (0.05f * (float) (phase + i)));

            phase += blockSize;

            {
                // JUCE hosts hold this lock around processBlock, and suspendProcessing takes it
                // too. It is released before the samples are measured, so the test thread waits no
                // longer than one block for it.
                const juce::ScopedLock sl (vorlane->getCallbackLock());
                vorlane->processBlock (buffer, midi);
            }

            auto blockPeak = 0.0f;

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = buffer.getSample (c, i);

                    // A NaN compares false with everything, so std::max would drop it unseen. It
                    // is counted instead.
                    if (! std::isfinite (x))
                        ++nonFinite;
                    else
                        blockPeak = std::max (blockPeak, std::abs (x));
                }
            }

            peak = std::max (peak.load(), blockPeak);
            ++blocks;
        }
    });

    juce::Random random (21);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds();

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        switch (random.nextInt (4))
        {
            case 0:
            {
                // Nothing waits for this load to end, so the next edit or load can arrive while it
                // still runs.
                const auto& chunk = states[(size_t) random.nextInt (2)];
                vorlane->setStateInformation (chunk.getData(), (int) chunk.getSize());
                break;
            }

            case 1:  vorlane->setEditedBank (random.nextBool()); break;
            case 2:  vorlane->params[VorlaneAP::morphIndex]->setValue (random.nextFloat()); break;
            default: setCurve (*vorlane, random.nextInt (2), random.nextFloat()); break;
        }

        runMessageLoopFor (random.nextInt (3));
    }

    // No edit follows this load, so once it has finished the tables must hold its curves alone.
    vorlane->setStateInformation (last.getData(), (int) last.getSize());
    ASSERT_TRUE (waitUntilLoaded (*vorlane));
    runMessageLoopUntil ([&] { return blocks.load() > 100; }, 10000);
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_LT (peak.load(), 4.0f);

    // The last state's curves are what the tables give: at -30 dB (the knee's x) bank A maps to
    // its knee, 0.4 of the 60 dB range (-36 dB out), and bank B to 0.6 (-24 dB out).
    const auto level = std::pow (10.0f, -30.0f / 20.0f);
    // The lookup takes a linear level and gives output minus input in dB: -36 - (-30) = -6 for
    // bank A and -24 - (-30) = 6 for bank B.
    EXPECT_NEAR (vorlane->lookupGainDb (level, 0.0f), -6.0f, 0.2f);
    EXPECT_NEAR (vorlane->lookupGainDb (level, 1.0f), 6.0f, 0.2f);
}
