// A channel strip hears every change of its knobs (and of the pan's range or value object) in the next block,
// made from another thread with no message-loop turn, and converts the pan exactly as the knob.

#include "core/dsp/RenderCaches.h"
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

    // One the strip comes to share while it rests at the centre: the same 0 %, but a quarter of
    // the way along a range that reaches further right.
    MidiParam shiftedPan ("Shifted Pan", { -100.0f, 300.0f });
    shiftedPan.setPlainValue (0.0f);

    // The strip's pan comes to share other's value, at the strip's own publication count, so that
    // only the object tells the two apart.
    const auto sharesValueOf = [] (MidiParam& other)
    {
        return [&other] (AudioNode& n)
        {
            auto* shared = other.getValueObject();

            while (shared->getRangesGeneration() < n.pan.getValueObject()->getRangesGeneration())
                shared->editRanges ([] (ParameterValueObject::RangeSet&) {});

            n.pan.shareValueWith (&other, false);
        };
    };

    struct Case
    {
        const char* what;
        float startPan;     // held before the change; 0 rests at unity
        std::function<void (AudioNode&)> change;
        float settledLeft, settledRight;
    };

    const Case cases[] = {
        { "pan right",        0.0f, [] (AudioNode& n) { n.pan.setPlainValue (100.0f); },     0.0f,      1.0f },
        { "pan left half",    0.0f, [] (AudioNode& n) { n.pan.setPlainValue (-50.0f); },     1.0f,      0.5f },
        { "volume -6 dB",     0.0f, [] (AudioNode& n) { n.volume.setPlainValue (-6.0f); },   0.501187f, 0.501187f },
        { "mute",             0.0f, [] (AudioNode& n) { n.mute.setPlainValue (1.0f); },      0.0f,      0.0f },
        // The pan stays at +50 % while its range widens: the same value now lies nearer the
        // centre (5/8 of the way instead of 3/4).
        { "pan range widens", 50.0f, [] (AudioNode& n) { n.pan.setRange (-200.0f, 200.0f); }, 0.75f,     1.0f },
        { "pan shares a wider value", 50.0f, sharesValueOf (widePan), 0.75f, 1.0f },
        // Resting at the centre, the range moves under the held 0: it now lies a quarter of the way.
        { "pan range moves the centre", 0.0f, [] (AudioNode& n) { n.pan.setRange (-100.0f, 300.0f); }, 1.0f, 0.5f },
        { "pan shares an off-centre value", 0.0f, sharesValueOf (shiftedPan), 1.0f, 0.5f },
    };

    for (const auto caches : { true, false })
    {
        const RenderCaches::ScopedSetting setting (caches);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (caches ? "caches on" : "caches off");

            AudioNode fresh { "case" };
            fresh.prepare (rate);
            fresh.pan.setPlainValue (c.startPan);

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
