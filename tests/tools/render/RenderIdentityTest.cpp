// The instrument's sound is pinned down by reference renders: a table of patches (unison 1 and 8,
// three filter circuits, a modulation source linked or none) is rendered offline and compared with
// the renders stored beside this file. Work on the engine's speed must leave every one of them
// within -90 dB (the energy of the difference against the energy of the reference). Every case
// renders twice: with the render caches and without them (RenderCaches), which must both match.
//
// To record new references after a deliberate change of sound, run this suite with
// MORVEL_WRITE_RENDER_REFERENCES set to the folder to write into (tests/tools/render/references),
// listen to what changed, and commit the files.

#include "core/dsp/RenderCaches.h"
#include "dsp/ReadyWavetables.h"
#include "support/EnergyDifference.h"
#include "support/StoredReferences.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"
#include "synth/MorvelVoice.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace
{
    struct RenderCase
    {
        int unison;
        int circuit;
        bool modulated;

        juce::String name() const
        {
            return "unison" + juce::String (unison) + "_circuit" + juce::String (circuit) + (modulated ? "_modulated" : "_plain");
        }
    };

    constexpr double renderRate = 48000.0;
    constexpr double renderSeconds = 0.3;
    constexpr double noteOffTime = 0.2;

    juce::File referenceFolder()      { return storedReferenceFolder ("tests/tools/render/references"); }
    juce::File folderToRecordInto()   { return folderToRecordReferencesInto ("MORVEL_WRITE_RENDER_REFERENCES"); }

    /** The initial patch with the case's unison, every voice's filter set to the case's circuit,
        and, when modulated, an LFO moving the cutoff, the first oscillator's pan and the detune.
    */
    void setUpPatch (MorvelAP& synth, const RenderCase& c)
    {
        synth.params[MorvelAP::unisonStackIndex]->setPlainValue ((float) c.unison);
        synth.params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);
        synth.params[MorvelAP::filterFreqIndex]->setPlainValue (1200.0f);

        synth.setTopologyForAllVoices (c.circuit);

        if (c.modulated)
        {
            auto lfo = synth.createMod (AutoMod::lfoType);
            lfo->addLink (synth.params[MorvelAP::filterFreqIndex], 0.4f);
            lfo->addLink (synth.params[32], 0.5f);
            lfo->addLink (synth.params[MorvelAP::unisonDetuneIndex], 0.3f);
        }

        runMessageLoopFor (20);
    }

    juce::AudioBuffer<float> renderCase (const RenderCase& c)
    {
        EXPECT_TRUE (allTablesReady());

        OfflineRenderer renderer;
        OfflineRenderer::Options options;
        options.sampleRate = renderRate;
        options.blockSize = 512;
        options.seconds = renderSeconds;

        // The instrument's own initial patch: no preset file loads in the background.
        auto& synth = dynamic_cast<MorvelAP&> (renderer.getProcessor());
        synth.loadDefaultPresetOnPrepare = false;

        juce::AudioBuffer<float> output;
        const auto prepared = renderer.prepare (options);
        EXPECT_TRUE (prepared.wasOk()) << prepared.getErrorMessage();

        setUpPatch (synth, c);
        EXPECT_TRUE (renderer.waitForBackgroundWork());

        juce::MidiMessageSequence chord;

        for (auto note : { 48, 55, 64 })
        {
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
            chord.addEvent (juce::MidiMessage::noteOff (1, note), noteOffTime);
        }

        const auto result = renderer.renderPrepared (options, chord, &output);
        EXPECT_TRUE (result.status.wasOk()) << result.status.getErrorMessage();
        return output;
    }

    void writeFlac (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        file.deleteFile();
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::FileOutputStream (file), renderRate,
                                                                              (unsigned int) audio.getNumChannels(), 24, {}, 8));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    bool readFlac (const juce::File& file, juce::AudioBuffer<float>& audio)
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return false;

        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        return reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    class RenderIdentity : public ::testing::TestWithParam<std::tuple<RenderCase, bool>> {};
}

TEST_P (RenderIdentity, MatchesTheReferenceRender)
{
    const auto& [c, caches] = GetParam();
    const RenderCaches::ScopedSetting cacheSetting (caches);
    const auto render = renderCase (c);
    ASSERT_EQ (render.getNumChannels(), 2);
    ASSERT_GT (render.getMagnitude (0, render.getNumSamples()), 1.0e-3f) << "the patch is silent";

    if (const auto folder = folderToRecordInto(); folder != juce::File() && caches)
    {
        folder.createDirectory();
        writeFlac (folder.getChildFile (c.name() + ".flac"), render);
        return;
    }

    juce::AudioBuffer<float> reference;
    ASSERT_TRUE (readFlac (referenceFolder().getChildFile (c.name() + ".flac"), reference)) << "no reference for " << c.name();
    ASSERT_EQ (reference.getNumChannels(), render.getNumChannels());
    ASSERT_EQ (reference.getNumSamples(), render.getNumSamples());

    const auto difference = differenceDecibels (render, reference);
    RecordProperty ("differenceDecibels", juce::String (difference, 1).toStdString());
    EXPECT_LT (difference, -90.0) << c.name();
}

// Circuits: the default linear cascade, a saturating cascade, the ladder and the clean cascade.
// (The saturated circuit with randomised component tolerances draws them anew for each instance,
// so no two renders of it match; it is left out.)
INSTANTIATE_TEST_SUITE_P (Patches, RenderIdentity,
                          ::testing::Combine (::testing::Values (RenderCase { 1, CreativeFilter::defaultType, false },
                                             RenderCase { 8, CreativeFilter::defaultType, false },
                                             RenderCase { 1, CreativeFilter::defaultType, true },
                                             RenderCase { 8, CreativeFilter::defaultType, true },
                                             RenderCase { 1, 2, false },
                                             RenderCase { 8, 2, false },
                                             RenderCase { 8, 2, true },
                                             RenderCase { 1, 11, false },
                                             RenderCase { 8, 11, false },
                                             RenderCase { 8, 11, true },
                                             RenderCase { 8, 0, false },
                                             RenderCase { 8, 0, true }),
                                              ::testing::Bool()),
                          [] (const auto& info)
                          {
                              return (std::get<0> (info.param).name() + (std::get<1> (info.param) ? "_cachesOn" : "_cachesOff")).toStdString();
                          });
