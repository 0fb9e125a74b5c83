// The heavy chord in motion: 12 voices x 3 oscillators x 8 unison voices through the 24 dB low-pass
// at 48 kHz, rendered as a host plays it (the offline render harness, the master's oversampling),
// still and with per-voice LFOs added through the instrument's own modulation:
//
//   steady     nothing moves, and the unison voices do not drift ("Unison Drift" 0)
//   still      nothing moves but the unison voices' drift, at its default (the held chord)
//   position   an LFO (1 Hz) on the wavetable position of all three oscillators, +-50 %
//   cutoff     an LFO (2 Hz) on the filter cutoff, +-1 octave
//   vibrato    an LFO (5 Hz) on the fine tune of all three oscillators, +-20 cents
//   allThree   the three LFOs together
//   restruck   the three LFOs, and the chord struck again every sixteenth at 120 bpm
//   stillInRange, cutoffInRange
//              the filter at 1 kHz with its envelope and built-in LFO at 0, still and with the
//              cutoff LFO: in the rows above the filter envelope holds the cutoff past the top of
//              its range, where the +-1 octave never moves the filter
//
// each at 64- and 512-sample blocks. Each iteration renders one second; the time counted is the
// CPU time of the rendering thread (the machine these run on is shared: time the thread spends
// preempted would otherwise count). Names carry the motion and the block size, so the runner can set
// each against three baselines measured in the same run:
//   - the same patch with every render cache off (RenderCaches): the same voices rendered the
//     plain way, bit for bit the same samples, nothing short-cut (the honest baseline);
//   - the still chord at the same block size (what motion costs);
//   - the same patch at 512-sample blocks (what small blocks cost).

#include <benchmark/benchmark.h>

#include "core/dsp/RenderCaches.h"
#include "framework/modulation/WaveGenMod.h"
#include "support/MessageLoop.h"
#include "support/RatioReport.h"
#include "synth/HeavyChord.h"

#include <ctime>
#include <string>

namespace
{
    constexpr int unison = 8;
    constexpr double sixteenth = 0.125;     // seconds at 120 bpm

    enum class Motion { steady, still, position, cutoff, vibrato, allThree, restruck, stillInRange, cutoffInRange };

    struct MotionName
    {
        Motion motion;
        const char* name;
    };

    constexpr MotionName motions[] = { { Motion::steady, "steady" }, { Motion::still, "still" }, { Motion::position, "position" },
                                       { Motion::cutoff, "cutoff" },
                                       { Motion::vibrato, "vibrato" }, { Motion::allThree, "allThree" }, { Motion::restruck, "restruck" },
                                       { Motion::stillInRange, "stillInRange" }, { Motion::cutoffInRange, "cutoffInRange" } };

    constexpr int blockSizes[] = { 512, 64 };

    bool movesPosition (Motion m)   { return m == Motion::position || m == Motion::allThree || m == Motion::restruck; }
    bool movesCutoff (Motion m)     { return m == Motion::cutoff || m == Motion::allThree || m == Motion::restruck || m == Motion::cutoffInRange; }
    bool cutoffInRange (Motion m)   { return m == Motion::stillInRange || m == Motion::cutoffInRange; }
    bool movesPitch (Motion m)      { return m == Motion::vibrato || m == Motion::allThree || m == Motion::restruck; }

    /** A new per-voice LFO at full amplitude (bipolar: -0.5..0.5) and rate hz. */
    AutoMod::Ptr addLfo (MorvelAP& synth, float hz)
    {
        auto source = synth.createMod (AutoMod::lfoType);

        if (auto* lfo = dynamic_cast<WaveGenMod*> (source.get()))
        {
            lfo->amp->setPlainValue (100.0f);
            lfo->freq->setPlainValue (hz);
        }

        return source;
    }

    void configure (MorvelAP& synth, Motion motion)
    {
        heavy_chord::configure (synth, unison);

        constexpr int firstSkewIndex = 47;                   // "V1..V3 Skew": the wavetable position
        constexpr int driftIndex = MorvelAP::unisonDetuneIndex + 4;    // "Unison Drift"

        if (motion == Motion::steady)
            synth.params[driftIndex]->setPlainValue (0.0f);

        if (cutoffInRange (motion))
        {
            synth.params[MorvelAP::filterEnvStrIndex]->setPlainValue (0.0f);
            synth.params[MorvelAP::filterLfoAmountIndex]->setPlainValue (0.0f);
            synth.params[MorvelAP::filterFreqIndex]->setPlainValue (1000.0f);
        }

        if (movesPosition (motion))
        {
            auto lfo = addLfo (synth, 1.0f);

            for (int k = 0; k < 3; ++k)
                lfo->addLink (synth.params[firstSkewIndex + k], 0.5f);     // +-0.25 of the range: +-50 %
        }

        if (movesCutoff (motion))
        {
            // +-1 octave about the cutoff, in the (non-linear) proportions of its range.
            auto* cutoff = synth.params[MorvelAP::filterFreqIndex];
            const auto range = cutoff->getCurrentRange();
            const auto hz = cutoff->getPlainValue();
            const auto depth = range.convertTo0to1 (juce::jlimit (range.start, range.end, 2.0f * hz))
                             - range.convertTo0to1 (juce::jlimit (range.start, range.end, 0.5f * hz));
            addLfo (synth, 2.0f)->addLink (cutoff, depth);
        }

        if (movesPitch (motion))
        {
            auto lfo = addLfo (synth, 5.0f);

            for (int k = 0; k < 3; ++k)
                lfo->addLink (synth.params[MorvelAP::firstFineIndex + k], 0.2f);   // +-0.1 of 200 cents: +-20 cents
        }

        runMessageLoopFor (20);
    }

    /** One second of MIDI: nothing for a held chord, or the chord struck every sixteenth. */
    juce::MidiMessageSequence secondOfMidi (Motion motion)
    {
        juce::MidiMessageSequence midi;

        if (motion == Motion::restruck)
            for (double t = 0.0; t < 1.0 - 1.0e-9; t += sixteenth)
                for (auto note : heavy_chord::notes)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), t);
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), t + 0.8 * sixteenth);
                }

        return midi;
    }

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    void renderChord (benchmark::State& state, Motion motion, int blockSize, bool caches)
    {
        const RenderCaches::ScopedSetting cacheSetting (caches);

        OfflineRenderer renderer;
        auto& synth = dynamic_cast<MorvelAP&> (renderer.getProcessor());

        OfflineRenderer::Options options;      // 48 kHz

        if (! heavy_chord::prepareSeconds (renderer, blockSize, options, state))
            return;

        configure (synth, motion);

        juce::MidiMessageSequence noteOns;

        if (motion != Motion::restruck)
            for (auto note : heavy_chord::notes)
                noteOns.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);

        const auto midi = secondOfMidi (motion);

        // The notes start and the attack passes; tables the voices ask for get rendered.
        renderer.renderPrepared (options, motion == Motion::restruck ? midi : noteOns);
        renderer.waitForBackgroundWork();
        renderer.renderPrepared (options, midi);

        double renderSeconds = 0.0, audioSeconds = 0.0;
        auto peak = 0.0f;

        for (auto _ : state)
        {
            const auto start = threadCpuSeconds();
            const auto result = renderer.renderPrepared (options, midi);
            const auto seconds = threadCpuSeconds() - start;
            state.SetIterationTime (seconds);
            renderSeconds += seconds;
            audioSeconds += result.audioSeconds;
            peak = std::max (peak, result.peak);
        }

        if (! (peak > 1.0e-3f))
            state.SkipWithError ("the chord is silent");

        state.counters["core"] = audioSeconds > 0.0 ? renderSeconds / audioSeconds : 0.0;
    }

    std::string nameOf (const char* prefix, const char* motion, int blockSize)
    {
        return std::string (prefix) + "_" + motion + "_b" + std::to_string (blockSize);
    }

    /** Every motion at both block sizes, with caches and without, and the ratios between them. */
    bool registerMovingChords()
    {
        for (const auto& [motion, name] : motions)
        {
            for (auto blockSize : blockSizes)
            {
                for (const auto caches : { false, true })
                {
                    const auto benchName = nameOf (caches ? "BM_Chord" : "BM_ChordPlain", name, blockSize);
                    benchmark::RegisterBenchmark (benchName.c_str(), [motion = motion, blockSize, caches] (benchmark::State& state)
                                                  {
                                                      renderChord (state, motion, blockSize, caches);
                                                  })
                        ->UseManualTime()
                        ->Unit (benchmark::kMillisecond);
                }

                registerBenchmarkRatio (nameOf ("BM_Chord", name, blockSize), nameOf ("BM_ChordPlain", name, blockSize));

                if (motion == Motion::still)
                    registerBenchmarkRatio (nameOf ("BM_Chord", name, blockSize), nameOf ("BM_Chord", "steady", blockSize));
                else if (motion == Motion::cutoffInRange)
                    registerBenchmarkRatio (nameOf ("BM_Chord", name, blockSize), nameOf ("BM_Chord", "stillInRange", blockSize));
                else if (motion != Motion::steady && motion != Motion::stillInRange)
                    registerBenchmarkRatio (nameOf ("BM_Chord", name, blockSize), nameOf ("BM_Chord", "still", blockSize));
            }

            registerBenchmarkRatio (nameOf ("BM_Chord", name, 64), nameOf ("BM_Chord", name, 512));
        }

        return true;
    }

    [[maybe_unused]] const bool movingChordsRegistered = registerMovingChords();
}
