/*
 * Checks a spectrum analyser effect from two sides: the audio it passes on and the spectra it
 * gathers. Preparing the processor sets the FFT size and starts the history's thread, which takes
 * up the new frame length a little later, so the tests poll for that instead of reading it at
 * once. A scripted play head drives the transport, because a stopped transport holds the history
 * while the live spectrum goes on.
 */
#include "effects/processors/analysis/GlimmoraAP.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping, and false comes only after a failed test past the deadline.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }
}

TEST (GlimmoraAP, IsMadeByTheFactoryWithoutParameters)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (GlimmoraAP::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Glimmora");
    EXPECT_EQ (p->getParameters().size(), 0);

    auto& glimmora = static_cast<GlimmoraAP&> (*p);
    EXPECT_TRUE (glimmora.analyser.isHistoryEnabled());
}

TEST (GlimmoraAP, TapIs4096UntilPreparedThenHundredMillisecondsAndTheFramesFollow)
{
    GlimmoraAP glimmora;
    glimmora.loadDefaultPresetOnPrepare = false;
    EXPECT_EQ (glimmora.analyser.getFFTSize(), 4096);

    glimmora.prepareToPlay (48000.0, 512);
    // 100 ms at 48 kHz is 4800 samples, more than 4096 can hold, so the size becomes the next
    // power of two, 8192.
    EXPECT_EQ (glimmora.analyser.getFFTSize(), 8192);
    EXPECT_TRUE (glimmora.spectrumHistory.isThreadRunning()) << "started by prepare";
    EXPECT_TRUE (waitFor ([&] { return glimmora.spectrumHistory.getFrameLength() == 8192; }));
}

TEST (GlimmoraAP, AudioPassesBitExactlyWithoutAllocating)
{
    MySharedData::getInstance()->setProcessingSpec (44100.0, 512);
    ScriptedPlayHead transport;

    GlimmoraAP glimmora;
    glimmora.loadDefaultPresetOnPrepare = false;
    glimmora.prepareToPlay (44100.0, 512);
    glimmora.setPlayHead (&transport);

    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 512), block (2, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    bool exact = true;
    // Starts at 1 so that the zero expected below can come only from the measurement.
    std::size_t allocations = 1;

    juce::MidiBuffer midi;
    const auto run = [&] (int samples)
    {
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, samples);

        for (int c = 0; c < 2; ++c)
            view.copyFrom (c, 0, input, c, 0, samples);

        glimmora.processBlock (view, midi);
        transport.advance (samples);

        // memcmp compares bit patterns, so even 0.0 against -0.0 counts as a difference.
        for (int c = 0; c < 2; ++c)
            exact = exact && std::memcmp (view.getReadPointer (c), input.getReadPointer (c), sizeof (float) * (size_t) samples) == 0;
    };

    allocations = allocationsOnAudioThread ([&]
    {
        // The frame fades in over its first 50 ms; after that the signal passes untouched.
        for (int i = 0; i < 20; ++i)
            run (512);

        // The fade-in may have cleared the flag, so it starts again after 20 x 512 = 10240
        // samples, about 232 ms.
        exact = true;
    }, [&]
    {
        // Sizes run from 101 to 512 and change from block to block, without exceeding the prepared
        // 512.
        for (int i = 0; i < 200; ++i)
            run (i % 3 == 0 ? 512 : 100 + i);
    });

    EXPECT_TRUE (exact);

    if (AllocationCounter::isCounting())
        EXPECT_EQ (allocations, 0u);
}

TEST (GlimmoraAP, StoppedTransportHoldsTheHistoryWhileTheLiveSpectrumMoves)
{
    MySharedData::getInstance()->setProcessingSpec (44100.0, 512);
    ScriptedPlayHead transport;
    transport.setPlaying (false);

    GlimmoraAP glimmora;
    glimmora.loadDefaultPresetOnPrepare = false;
    glimmora.prepareToPlay (44100.0, 512);
    glimmora.setPlayHead (&transport);

    runOnAudioThread ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 40; ++i)
        {
            fillSines (block, i * 512, 44100.0, 2000.0, 2000.0);
            glimmora.processBlock (block, midi);
            transport.advance (512);
        }
    });

    const auto* bands = glimmora.analyser.getMagnitudes (128, true);
    EXPECT_GT (*std::max_element (bands, bands + 128), 1.0f) << "the live spectrum shows the sine";

    EXPECT_TRUE (waitFor ([&] { return glimmora.spectrumHistory.getFrameLength() == 8192; }));
    // The history's thread has the new frame length by now; the extra 20 ms gives it time to write
    // a frame, so the zeros below show that it held back.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (glimmora.spectrumHistory.getCurrentFrame(), 0);
    EXPECT_EQ (glimmora.analyser.getHistoryWriteHead(), 0);
    EXPECT_EQ (glimmora.analyser.getHistory().getMagnitude (0, glimmora.analyser.getHistory().getNumSamples()), 0.0f);
}
