// A channel strip hears every change of its knobs (and of the pan's range or value object) in the next block,
// made from another thread with no message-loop turn, and converts the pan exactly as the knob.

#include "framework/processor/AudioNode.h"
#include "framework/state/MySharedData.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;

    class AudioNodeBlockChangeTest : public ::testing::Test
    {
    protected:
        AudioNodeBlockChangeTest()
        {
            shared->setProcessingSpec (rate, 512);
            node.prepare (rate);
        }

        ~AudioNodeBlockChangeTest() override
        {
            shared->setProcessingSpec (0.0, 0);
        }

        /** Runs blocks of a constant 1.0 through the strip; returns the last one. */
        juce::AudioBuffer<float> runOnes (int numBlocks)
        {
            juce::AudioBuffer<float> buffer (2, block);

            for (int b = 0; b < numBlocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, block);

                node.process (buffer);
            }

            return buffer;
        }

        /** Makes a change on a thread of its own, as a host's automation thread would. */
        static void changeElsewhere (const std::function<void()>& change)
        {
            std::thread t (change);
            t.join();
        }

        std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
        AudioNode node { "test" };
    };

    /** The gain change a 64-sample block makes at most while the 20 ms slew limit holds it. */
    constexpr float slewPerBlock = (float) (block / (0.02 * rate));
}

TEST_F (AudioNodeBlockChangeTest, EveryKnobChangeIsHeardInTheNextBlock)
{
    // A parameter whose value the strip's pan comes to share: the same +50 % in a wider range.
    MidiParam widePan ("Wide Pan", { -200.0f, 200.0f });
    widePan.setPlainValue (50.0f);

    struct Case
    {
        const char* what;
        std::function<void (AudioNode&)> change;
        float settledLeft, settledRight;
    };

    const Case cases[] = {
        { "pan right",        [] (AudioNode& n) { n.pan.setPlainValue (100.0f); },     0.0f,      1.0f },
        { "pan left half",    [] (AudioNode& n) { n.pan.setPlainValue (-50.0f); },     1.0f,      0.5f },
        { "volume -6 dB",     [] (AudioNode& n) { n.volume.setPlainValue (-6.0f); },   0.501187f, 0.501187f },
        { "mute",             [] (AudioNode& n) { n.mute.setPlainValue (1.0f); },      0.0f,      0.0f },
        // The pan stays at +50 % while its range widens: the same value now lies nearer the
        // centre (5/8 of the way instead of 3/4).
        { "pan range widens", [] (AudioNode& n) { n.pan.setRange (-200.0f, 200.0f); }, 0.75f,     1.0f },
        { "pan shares a wider value", [&widePan] (AudioNode& n)
        {
            // At the strip's own publication count, so that only the object tells the two apart.
            auto* wide = widePan.getValueObject();

            while (wide->getRangesGeneration() < n.pan.getValueObject()->getRangesGeneration())
                wide->editRanges ([] (ParameterValueObject::RangeSet&) {});

            n.pan.shareValueWith (&widePan, false);
        }, 0.75f, 1.0f },
    };

    for (const auto& c : cases)
    {
        AudioNode fresh { "case" };
        fresh.prepare (rate);
        fresh.pan.setPlainValue (juce::String (c.what).startsWith ("pan range") || juce::String (c.what).startsWith ("pan shares") ? 50.0f : 0.0f);

        juce::AudioBuffer<float> buffer (2, block);

        auto run = [&] (int numBlocks)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, block);

                fresh.process (buffer);
            }

            return std::array<float, 2> { buffer.getSample (0, block - 1), buffer.getSample (1, block - 1) };
        };

        const auto before = run (100);      // settled and held: the strip reads nothing new
        changeElsewhere ([&] { c.change (fresh); });
        const auto after = run (1);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto settled = ch == 0 ? c.settledLeft : c.settledRight;
            const auto expected = before[(size_t) ch] + juce::jlimit (-slewPerBlock, slewPerBlock, settled - before[(size_t) ch]);
            EXPECT_NEAR (after[(size_t) ch], expected, 1.0e-4f) << c.what << ", channel " << ch;
        }

        const auto later = run (100);
        EXPECT_NEAR (later[0], c.settledLeft, 1.0e-5f) << c.what;
        EXPECT_NEAR (later[1], c.settledRight, 1.0e-5f) << c.what;
    }
}

TEST_F (AudioNodeBlockChangeTest, HeldPanPlaysTheKnobsOwnProportion)
{
    struct Case { float low, high, centre, pan; };

    // Linear and skewed ranges, values on and off their ends.
    for (const auto& c : { Case { -100.0f, 100.0f, 0.0f, 37.5f }, Case { -100.0f, 100.0f, -60.0f, -12.25f },
                           Case { -300.0f, 300.0f, 0.0f, 300.0f }, Case { -100.0f, 100.0f, 20.0f, -100.0f } })
    {
        node.pan.setRange (c.low, c.high);

        if (c.centre != 0.0f)
            node.pan.setSkewForCentre (c.centre);

        node.pan.setPlainValue (c.pan);
        const auto out = runOnes (200);

        const auto p = juce::jlimit (0.0f, 1.0f, node.pan.getNormalisedValue());
        EXPECT_EQ (out.getSample (0, block - 1), AudioNode::panFactor (0, p)) << c.pan;
        EXPECT_EQ (out.getSample (1, block - 1), AudioNode::panFactor (1, p)) << c.pan;
    }
}
