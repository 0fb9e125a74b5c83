/*
 * Opens the editors of many effect processors, checks their sizes and saves pictures of them at
 * single and double scale. Each table row leads to a processor, its panel, some test content and
 * then a window in which the message loop runs before the snapshot. The content consists of audio
 * played through the processor, plus steps and a recorded wave for the glitch-type effects. A
 * second test shows two of the editors at a reduced size.
 */
#include "effects/processors/glitch/GaterProcessor.h"
#include "effects/processors/glitch/GlitchProcessor.h"
#include "effects/processors/glitch/StutterProcessor.h"
#include "effects/processors/reverb/ConvolutionProcessor.h"
#include "framework/processor/ProcessorFactory.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
    struct Editor { int typeId; const char* file; juce::Point<int> size; };

    const Editor editors[] {
        { 4, "DelayEditor", { 880, 400 } },        { 8, "FlangerEditor", { 500, 200 } },
        { 10, "ReverbEditor", { 400, 200 } },      { 11, "GlitchEditor", { 720, 300 } },
        { 15, "ChorusEditor", { 450, 200 } },      { 17, "BitCrusherEditor", { 620, 300 } },
        { 31, "VocoderEditor", { 600, 250 } },     { 32, "ChanceGateEditor", { 450, 200 } },
        { 35, "RingModEditor", { 620, 420 } },     { 37, "TremoloEditor", { 450, 200 } },
        { 38, "VibratoEditor", { 450, 200 } },     { 52, "StutterEditor", { 700, 250 } },
        { 54, "StereoizerEditor", { 400, 300 } },  { -1, "ConvolutionEditor", { 300, 120 } }
    };

    // A negative type id means the convolution processor, which is built directly and not through
    // the factory. The caller owns the result, and it is null if the factory returns null.
    std::unique_ptr<InternalPlugin> makeProcessor (int typeId)
    {
        if (typeId < 0)
            return std::make_unique<ConvolutionProcessor>();

        return std::unique_ptr<InternalPlugin> (ProcessorFactory::create (typeId));
    }

    /** Prepares the processor and plays it some blocks of a chord, as a host would. */
    void playSomeAudio (InternalPlugin& p)
    {
        p.prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        auto t = 0;

        for (int block = 0; block < 40; ++block)
        {
            // The sample counter t runs on across blocks, so the sines have no jump at a block
            // edge. Forty blocks of 512 samples make 20480 samples, about 0.46 seconds at 44100
            // Hz.
            for (int i = 0; i < 512; ++i, ++t)
            {
                const auto x = 0.3f * std::sin ((float) t * 0.031f) + 0.2f * std::sin ((float) t * 0.047f);
                buffer.setSample (0, i, x);
                // The right channel differs from the left, while both stay within 0.5: 0.3 + 0.2
                // on the left, 0.8 * 0.5 + 0.1 on the right.
                buffer.setSample (1, i, 0.8f * x + 0.1f * std::sin ((float) t * 0.11f));
            }

            // Held for one block only and released before the next one is filled, so other users
            // of the callback lock get their turn.
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (buffer, midi);
        }
    }

    /** Something to look at: steps drawn and a recording in the capture views. */
    void giveContent (InternalPlugin& p)
    {
        playSomeAudio (p);

        const auto fillQueue = [] (LockFreeQueue& q)
        {
            // The values are pushed from a thread of their own, not from the one that runs the
            // editor. Joining it before returning keeps the captured queue reference valid and
            // ensures that all 900 values have been offered.
            std::thread producer ([&q]
            {
                // A sine under a slow swell between 0.3 and 1, so the wave never goes beyond 0.6
                // in either direction.
                for (int i = 0; i < 900; ++i)
                    q.pushValue (0.6f * std::sin ((float) i * 0.2f) * (0.3f + 0.7f * std::abs (std::sin ((float) i * 0.01f))));
            });
            producer.join();
        };

        // As 7 and 16 share no factor, the sixteen steps take each value from 0 to 15 once, in the
        // order 0, 7, 14, 5 and so on. Dividing by 15 spreads them over 0 to 1.
        if (auto* gater = dynamic_cast<GaterProcessor*> (&p))
            for (int k = 0; k < 16; ++k)
                gater->sequence.setStep (k, (float) ((k * 7) % 16) / 15.0f);

        if (auto* glitch = dynamic_cast<GlitchProcessor*> (&p))
        {
            // The same scheme with 5 gives another order: 0, 5, 10, 15, 4 and so on.
            for (int k = 0; k < 16; ++k)
                glitch->sequence.setStep (k, (float) ((k * 5) % 16) / 15.0f);

            fillQueue (*glitch->displayQueue);
        }

        if (auto* stutter = dynamic_cast<StutterProcessor*> (&p))
            fillQueue (*stutter->displayQueue);
    }
}

TEST (EffectEditorSnapshots, EveryEditorOpensAtItsSizeAndLeavesPictures)
{
    ScopedStyleSheet sheet;

    for (const auto& e : editors)
    {
        auto processor = makeProcessor (e.typeId);
        ASSERT_NE (processor, nullptr) << e.file;

        // Declared after the processor, so the panel is destroyed first and never outlives what it
        // displays.
        std::unique_ptr<juce::Component> panel (processor->createProcessorUI());
        ASSERT_NE (panel, nullptr) << e.file;
        // The panel already exists when the audio and the queue values arrive, as with an editor
        // that is open during playback.
        giveContent (*processor);
        EXPECT_EQ (panel->getWidth(), e.size.x) << e.file;
        EXPECT_EQ (panel->getHeight(), e.size.y) << e.file;

        {
            // The inner scope takes the window down before the editor window is made below.
            MouseDriver window (*panel, { 0, 0 }, e.size);
            runMessageLoopFor (700);   // past the start-up half second, a few display frames
            panel->resized();
            runMessageLoopFor (150);

            const auto folder = getSnapshotFolder();
            EXPECT_TRUE (saveComponentSnapshot (*panel, folder.getChildFile (juce::String (e.file) + ".png"), 1.0f)) << e.file;
            EXPECT_TRUE (saveComponentSnapshot (*panel, folder.getChildFile (juce::String (e.file) + "@2x.png"), 2.0f)) << e.file;
        }

        // The editor window wraps the panel.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        EXPECT_NE (editor, nullptr) << e.file;
    }
}

TEST (EffectEditorSnapshots, CompactEditorsShowTheirScopes)
{
    ScopedStyleSheet sheet;

    for (const auto& e : { Editor { 35, "RingModEditorCompact", { 300, 200 } }, Editor { 17, "BitCrusherEditorCompact", { 300, 200 } } })
    {
        auto processor = makeProcessor (e.typeId);
        std::unique_ptr<juce::Component> panel (processor->createProcessorUI());
        // Far below the usual 620 pixels of width, and set before the window opens, so the panel
        // runs in its compact size from the start.
        panel->setSize (e.size.x, e.size.y);
        MouseDriver window (*panel, { 0, 0 }, e.size);
        runMessageLoopFor (700);
        EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile (juce::String (e.file) + ".png"), 1.0f));
        EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile (juce::String (e.file) + "@2x.png"), 2.0f));
    }
}
