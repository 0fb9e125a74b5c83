// A held chord's filters play the same held blocks again and again (the filter envelope holds the
// cutoff past the top of its range): whatever moves a voice's filter between them, a knob, its
// circuit or mode, a link onto its cutoff, the sample rate, is heard as the plain render hears it.

#include "dsp/ReadyWavetables.h"
#include "framework/modulation/MidiMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "support/MessageLoop.h"
#include "support/RenderBothWays.h"
#include "synth/MorvelAP.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace HeldVoiceFilterTestFile
{

namespace
{
    // One change made between the two halves of a held chord, with the name its test gets.
    struct FilterMove
    {
        const char* name;
        // The options come by reference because the second half is rendered with the same object:
        // a move that changes them changes that half.
        std::function<void (MorvelAP&, OfflineRenderer&, OfflineRenderer::Options&)> move;
    };

    // GoogleTest finds this through the type's namespace, so it has to stay beside FilterMove; it
    // makes a failure show the case's name.
    void PrintTo (const FilterMove& c, std::ostream* os)   { *os << c.name; }

    /** Three notes of 4 unison voices held for 0.05 s in 64-sample blocks, then 0.05 s more
        after the case's move; every channel of both parts.
    */
    std::vector<float> renderFilterMove (const FilterMove& c)
    {
        // Made anew in each call, so nothing a move did carries over into the next render.
        OfflineRenderer renderer;
        OfflineRenderer::Options options;
        options.blockSize = 64;
        options.seconds = 0.05;

        // Cast to a reference, so a processor of another type throws instead of giving null.
        auto& synth = dynamic_cast<MorvelAP&> (renderer.getProcessor());
        // Set before prepare() runs; the parameters are set after it, so preparing cannot
        // overwrite them.
        synth.loadDefaultPresetOnPrepare = false;
        EXPECT_TRUE (renderer.prepare (options).wasOk());

        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (4.0f);
        synth.params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);
        // Lets what the settings posted to the message thread run, and then the background work
        // end, before the first block. Otherwise the halves could differ by more than the move.
        runMessageLoopFor (20);
        EXPECT_TRUE (renderer.waitForBackgroundWork());

        juce::MidiMessageSequence chord;

        // Notes are only switched on, so the chord is still held when the second half starts.
        for (auto note : { 48, 55, 64 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);

        juce::AudioBuffer<float> first, second;
        renderer.renderPrepared (options, chord, &first);
        c.move (synth, renderer, options);
        // Run for each move, so that a change which reaches the synth through the message loop
        // arrives before the second half.
        runMessageLoopFor (20);
        // An empty sequence: the voices go on with the notes they hold, and nothing is struck
        // again.
        renderer.renderPrepared (options, {}, &second);

        std::vector<float> samples;

        // All channels of the first half come before those of the second, so a difference near the
        // start of the list lies before the move.
        for (const auto* part : { &first, &second })
            for (int ch = 0; ch < part->getNumChannels(); ++ch)
                samples.insert (samples.end(), part->getReadPointer (ch), part->getReadPointer (ch) + part->getNumSamples());

        return samples;
    }

    /** A move that sets one parameter to a plain value. */
    std::function<void (MorvelAP&, OfflineRenderer&, OfflineRenderer::Options&)> setting (int index, float plain)
    {
        // Captured by value, because the function is stored in the test's parameter and runs long
        // after setting() has returned.
        return [=] (MorvelAP& synth, OfflineRenderer&, OfflineRenderer::Options&) { synth.params[index]->setPlainValue (plain); };
    }

    /** A move that links a MIDI source of the voices onto the cutoff. */
    std::function<void (MorvelAP&, OfflineRenderer&, OfflineRenderer::Options&)> linkingOntoCutoff (int midiType, float depth)
    {
        return [=] (MorvelAP& synth, OfflineRenderer&, OfflineRenderer::Options&)
        {
            auto* cutoff = synth.params[MorvelAP::filterFreqIndex];
            // Done before the link is added, so no block is rendered with the link in place and
            // this call still to come.
            cutoff->getValueObject()->prepareModulationBuffers();
            synth.modulation.getMod (midiType, ModulationLists::midiList)->addLink (cutoff, depth);
        };
    }

    class HeldVoiceFilter : public ::testing::TestWithParam<FilterMove>
    {
    protected:
        // Runs once, before the first case. The wavetables must be there already, or one arriving
        // between the two renders could make them differ without any fault of the caches.
        static void SetUpTestSuite()     { ASSERT_TRUE (allTablesReady()); }
    };
}

TEST_P (HeldVoiceFilter, AMoveBetweenHeldFilterBlocksIsHeardAsInThePlainRender)
{
    const auto& c = GetParam();
    // Calls the lambda for both renders, so the move is made twice, each time on its own synth.
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return renderFilterMove (c); });

    // Stops the test before max_element's result is read, which would be past the end of an empty
    // list.
    ASSERT_FALSE (plain.empty());
    // Two silent renders would agree whatever the filter did, so the comparison needs a chord that
    // is heard.
    ASSERT_GT (*std::max_element (plain.begin(), plain.end()), 1.0e-3f) << "the chord is silent";
    expectPlaysAsThePlainRender (cached, plain, c.name);
}

// The "nothing" case is the control: the chord is held with no change at all. The names become
// part of the test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Moves, HeldVoiceFilter, ::testing::Values (
    FilterMove { "nothing",            [] (MorvelAP&, OfflineRenderer&, OfflineRenderer::Options&) {} },
    FilterMove { "cutoff",             setting (MorvelAP::filterFreqIndex, 300.0f) },
    FilterMove { "resonance",          setting (MorvelAP::filterResIndex, 3.0f) },
    FilterMove { "drive",              setting (MorvelAP::filterDriveIndex, 40.0f) },
    FilterMove { "slope",              setting (MorvelAP::filterSlopeIndex, 48.0f) },
    FilterMove { "envelopeStrength",   setting (MorvelAP::filterEnvStrIndex, 0.0f) },
    FilterMove { "circuit",            [] (MorvelAP& synth, OfflineRenderer&, OfflineRenderer::Options&) { synth.setTopologyForAllVoices (0); } },
    FilterMove { "mode",               [] (MorvelAP& synth, OfflineRenderer&, OfflineRenderer::Options&) { synth.setFilterModeForAllVoices (2); } },
    FilterMove { "keyTrackingOntoCutoff", linkingOntoCutoff (MidiMod::note, -0.6f) },
    FilterMove { "velocityOntoCutoff", linkingOntoCutoff (MidiMod::velocity, -0.8f) },
    FilterMove { "lfoOntoCutoff",      [] (MorvelAP& synth, OfflineRenderer&, OfflineRenderer::Options&)
                                       {
                                           auto source = synth.createMod (AutoMod::lfoType);

                                           // The source's amount and rate are members of
                                           // WaveGenMod, hence the cast; they are set before the
                                           // link is made, so the cutoff never follows the default
                                           // ones.
                                           if (auto* lfo = dynamic_cast<WaveGenMod*> (source.get()))
                                           {
                                               lfo->amp->setPlainValue (100.0f);
                                               lfo->freq->setPlainValue (3.0f);
                                           }

                                           source->addLink (synth.params[MorvelAP::filterFreqIndex], 0.5f);
                                       } },
    FilterMove { "sampleRate",         [] (MorvelAP&, OfflineRenderer& renderer, OfflineRenderer::Options& options)
                                       {
                                           // Kept in the shared options, so the second half is
                                           // rendered at the new rate too: 0.05 s are then 4800
                                           // samples, or 75 blocks of 64.
                                           options.sampleRate = 96000.0;
                                           // Prepares the same renderer again, in the middle of
                                           // the chord, for the new rate.
                                           EXPECT_TRUE (renderer.prepare (options).wasOk());
                                       } }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace HeldVoiceFilterTestFile
