/*
 * Tests the equaliser's sound, saved state, response curve and choice of circuit, mostly through a
 * fixture that prepares an embedded instance with no preset. Tests write a band's flags and knobs
 * directly, then run blocks, recompute the curve or save the state. A circuit change relabels the
 * knobs at once, but the new type stays pending until the audio thread takes it. After a reload
 * the message loop must run before the sound can be compared. Response paths are in decibels over
 * the grid index, while the stored magnitudes are linear.
 */
#include "effects/processors/eq/TesselEQAP.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "effects/processors/EQTestSupport.h"
#include "framework/parameters/SharedValueRanges.h"
#include "framework/state/StateTestSupport.h"
#include "framework/modulation/WaveGenMod.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"

#include <gtest/gtest.h>

#include <memory>

namespace TesselEQAPTestFile
{
namespace
{
    using Param = TesselEQAP::ParameterIndex;
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    /** A prepared equaliser as another processor embeds it: limiter off, unity post gain. */
    struct Tessel
    {
        // The preset switch must be cleared before prepareToPlay, otherwise a default preset could
        // replace the starting values the tests expect. A test that needs the limiter or the
        // fade-in passes the standalone role.
        explicit Tessel (TesselEQAP::Role role = TesselEQAP::Role::embedded) : eq (role)
        {
            eq.loadDefaultPresetOnPrepare = false;
            eq.prepareToPlay (rate, block);
        }

        CreativeFilter& band (int b)                             { return *eq.bands[(size_t) b].filter; }
        // Band and knob both count from 0. Knob 0 is the frequency; knob 1 depends on the circuit
        // and is the boost in dB for a fresh peak band.
        MidiParam& knob (int b, int k)                           { return *eq.params[TesselEQAP::parameterIndex (b, k)]; }

        // Leaves one band set and enabled and clears both flags on the others. No index equals -1,
        // so onlyBand (-1) switches the whole bank off.
        void onlyBand (int b)
        {
            for (int i = 0; i < TesselEQAP::numBands; ++i)
                band (i).bandSet = band (i).bandEnabled = (i == b);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            EQTest::inBlocks (buffer, block, [&] (juce::AudioBuffer<float>& b) { eq.processInternal (b, midi); });
        }

        double gainDbAt (double hertz, int channel)
        {
            juce::MidiBuffer midi;
            return EQTest::gainDbAt (hertz, rate, block, channel, [&] (juce::AudioBuffer<float>& b) { eq.processInternal (b, midi); });
        }

        TesselEQAP eq;
    };

    int countPathPoints (const juce::Path& path)
    {
        int points = 0;

        for (juce::Path::Iterator it (path); it.next();)
            ++points;

        return points;
    }

    // x1 and y1 are the end point of a move or a line but a control point of a curve, so this
    // suits paths of straight segments. An empty path gives (0, 0).
    juce::Point<float> lastPoint (const juce::Path& path)
    {
        juce::Point<float> last;

        for (juce::Path::Iterator it (path); it.next();)
            last = { it.x1, it.y1 };

        return last;
    }
}

TEST (TesselEQAP, StartsWithFourPeakBands)
{
    Tessel t (TesselEQAP::Role::standalone);
    EXPECT_EQ (t.eq.getName(), "Tessel EQ");
    EXPECT_EQ (t.eq.params[Param::postGainIndex]->getName (100), "Post Gain");

    const float hertz[] = { 94.4f, 429.0f, 1452.2f, 4940.2f };

    for (int b = 0; b < TesselEQAP::numBands; ++b)
    {
        const auto active = b < 4;
        EXPECT_EQ (t.band (b).bandSet.load(), active) << b;
        EXPECT_EQ (t.band (b).bandEnabled.load(), active) << b;
        EXPECT_EQ (t.band (b).getFilterMode(), FilterModes::peak);
        EXPECT_EQ (t.band (b).getEffectiveType(), 13);
        EXPECT_EQ (t.knob (b, 0).getName (100), "Freq " + juce::String (b + 1));
        EXPECT_FLOAT_EQ (t.knob (b, 1).getPlainValue(), 2.0f);
        EXPECT_NEAR (t.knob (b, 0).getPlainValue(), active ? hertz[b] : 800.0f, 0.1f) << b;
    }

    // Standalone: the limiter guards the output at -6 dBFS and the first block fades in.
    EXPECT_TRUE (t.eq.limiter.enabled.load());
    EXPECT_FLOAT_EQ (t.eq.limiter.getThreshold(), -6.0f);
    EXPECT_FLOAT_EQ (t.eq.lastPostGain, 0.0f);
}

TEST (TesselEQAP, AnEmbeddedInstanceLeavesALoudSignalUntouched)
{
    // With no band in use, only the post gain and the limiter act: embedded, neither may.
    Tessel t;
    EXPECT_FALSE (t.eq.limiter.enabled.load());
    t.onlyBand (-1);

    auto buffer = EQTest::sine (1000.0, rate, 4096);
    buffer.applyGain (0.95f);
    const auto original = buffer;
    // Equality from sample 0 also needs the post gain to start at 1: the fade-in of a standalone
    // instance would already change the first block.
    t.process (buffer);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i)) << i;
}

TEST (TesselEQAP, ABandRunsOnlyWhenSetAndEnabled)
{
    struct Case { bool set, enabled; double expectedDb; };
    const Case cases[] = { { true, true, 10.0 }, { true, false, 0.0 }, { false, true, 0.0 }, { false, false, 0.0 } };

    for (const auto& c : cases)
    {
        Tessel t;
        t.onlyBand (1);
        t.knob (1, 0).setPlainValue (1000.0f);
        t.knob (1, 1).setPlainValue (10.0f);   // the peak's boost in dB
        t.band (1).bandSet = c.set;
        t.band (1).bandEnabled = c.enabled;
        EXPECT_NEAR (t.gainDbAt (1000.0, 0), c.expectedDb, 0.5) << c.set << c.enabled;
    }
}

TEST (TesselEQAP, AOneChannelBandFiltersOnlyThatChannel)
{
    Tessel t;
    t.onlyBand (0);
    t.knob (0, 0).setPlainValue (1000.0f);
    t.knob (0, 1).setPlainValue (10.0f);
    t.band (0).useLeft = false;

    EXPECT_NEAR (t.gainDbAt (1000.0, 0), 0.0, 0.01);
    EXPECT_NEAR (t.gainDbAt (1000.0, 1), 10.0, 0.5);

    t.band (0).useRight = false;
    EXPECT_NEAR (t.gainDbAt (1000.0, 1), 0.0, 0.01);
}

TEST (TesselEQAP, PostGainRampsOverOneBlock)
{
    Tessel t;
    t.onlyBand (-1);
    t.eq.params[Param::postGainIndex]->setPlainValue (-12.0f);

    juce::AudioBuffer<float> ones (2, block);
    juce::MidiBuffer midi;

    for (auto expectedEnd : { 1.0f + (0.2511886f - 1.0f) * (float) (block - 1) / (float) block, 0.2511886f })
    {
        // Processing is in place, so the ones are refilled each time; the output samples are then
        // the gain itself.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, block);

        const auto start = t.eq.lastPostGain;
        t.eq.processInternal (ones, midi);
        EXPECT_FLOAT_EQ (ones.getSample (0, 0), start);
        // The ramp has 256 steps and sample i has made i of them, so the first block ends at 1 -
        // 0.7488 * 255 / 256 = 0.2541, one step short of the target. The second block starts at
        // the target, 0.2512 or -12 dB, and stays there.
        EXPECT_NEAR (ones.getSample (1, block - 1), expectedEnd, 1.0e-5f);
    }

    EXPECT_NEAR (t.eq.lastPostGain, 0.2511886f, 1.0e-6f);
}

TEST (TesselEQAP, StateKeysRoundTrip)
{
    Tessel a;
    a.band (3).bandSet = true;
    a.band (3).bandEnabled = false;
    a.band (5).useLeft = false;
    a.band (6).useRight = false;
    a.band (2).setFilterMode (FilterModes::lowShelf);
    a.eq.configureBandParameters (7, 4, false);
    a.eq.limiter.setThreshold (-3.0f);

    juce::ValueTree saved ("state");
    a.eq.saveExtraState (saved);

    for (int i = 0; i < TesselEQAP::numBands; ++i)
        for (const auto* key : { "enabled", "set", "use_L", "use_R", "filterType", "topology" })
            EXPECT_TRUE (saved.hasProperty (key + juce::String (i))) << key << i;

    EXPECT_TRUE (saved.hasProperty ("useLimiter"));
    EXPECT_EQ ((int) saved["topology7"], 4);   // saved while the change still waits for the audio thread

    // b starts fresh, so the trees can match only if loading restored what was changed in a; the
    // pending circuit of band 7 must come through as well.
    Tessel b;
    b.eq.loadExtraState (saved);
    juce::ValueTree again ("state");
    b.eq.saveExtraState (again);
    EXPECT_TRUE (again.isEquivalentTo (saved)) << again.toXmlString() << saved.toXmlString();
}

namespace
{
    /** The gains in dB at the four bands' centres. */
    std::array<double, 4> bandGains (Tessel& t)
    {
        std::array<double, 4> gains {};

        for (int b = 0; b < 4; ++b)
        {
            // Clears the filter's memory, so that the tone of the previous measurement does not
            // ring into this one.
            t.eq.bands[(size_t) b].filter->reset();
            gains[(size_t) b] = t.gainDbAt (t.knob (b, 0).getPlainValue(), 0);
        }

        return gains;
    }

    /** Applies a chunk and waits until the bands' circuits are configured on the message thread. */
    void restore (Tessel& t, const juce::MemoryBlock& chunk)
    {
        t.eq.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilLoaded (t.eq));

        // The load may leave work posted to the message thread. Messages are delivered in order,
        // so once this flag is set, those posted earlier have run.
        std::atomic<bool> flushed { false };
        juce::MessageManager::callAsync ([&flushed] { flushed = true; });
        ASSERT_TRUE (runMessageLoopUntil ([&flushed] { return flushed.load(); }));
    }

    /** A chunk of the equaliser's state as an older version wrote it: no "described" keys. */
    juce::MemoryBlock withoutDescribedKeys (TesselEQAP& eq)
    {
        auto tree = eq.createStateTree (false);

        for (int i = 0; i < TesselEQAP::numBands; ++i)
            tree.removeProperty ("described" + juce::String (i), nullptr);

        juce::ValueTree chunk ("state");
        chunk.addChild (tree, -1, nullptr);
        return bytesOf (chunk);
    }
}

TEST (TesselEQAP, AReloadedStateSoundsAsItWasSaved)
{
    enum class Case { fresh, freshFromAnOlderFile, configuredCircuit };

    for (auto c : { Case::fresh, Case::freshFromAnOlderFile, Case::configuredCircuit })
    {
        Tessel a;

        if (c == Case::configuredCircuit)
        {
            // With true, the values of relabelled knobs are reset, so the 9.0 must be set after
            // this call or it would be lost.
            a.eq.configureBandParameters (1, CreativeFilter::defaultType, true);
            a.knob (1, 1).setPlainValue (9.0f);
        }

        const auto before = bandGains (a);
        const auto chunk = c == Case::freshFromAnOlderFile ? withoutDescribedKeys (a.eq) : chunkOf (a.eq);

        Tessel b;
        restore (b, chunk);
        const auto after = bandGains (b);

        for (int band = 0; band < 4; ++band)
        {
            EXPECT_NEAR (after[(size_t) band], before[(size_t) band], 0.05) << (int) c << " band " << band + 1;
            EXPECT_NEAR (b.knob (band, 0).getPlainValue(), a.knob (band, 0).getPlainValue(), 0.01f) << (int) c;
            EXPECT_NEAR (b.knob (band, 1).getPlainValue(), a.knob (band, 1).getPlainValue(), 1.0e-3f) << (int) c;
        }

        // Saved again, the state is the same, byte for byte (an older file takes the new form).
        if (c != Case::freshFromAnOlderFile)
            EXPECT_EQ (chunkOf (b.eq), chunk) << (int) c;
    }

    // A fresh band's peak is a gentle boost: a reload must not turn it into a deep cut.
    Tessel fresh;
    // The fresh peaks are set to 2 dB, so asking for more than 1 dB at each centre leaves room for
    // overlap between the bands yet rules out a cut.
    for (auto g : bandGains (fresh))
        EXPECT_GT (g, 1.0);
}

TEST (TesselEQAP, AStoredModeEightBecomesPeak)
{
    Tessel t;
    // The tree holds just two keys. Band 0 of a fresh instance is set, so finding it cleared
    // afterwards shows that loading does not leave the old value in place.
    juce::ValueTree state ("state");
    state.setProperty ("filterType3", 8, nullptr);
    state.setProperty ("filterType4", FilterModes::highPass, nullptr);
    t.eq.loadExtraState (state);

    EXPECT_EQ (t.band (3).getFilterMode(), FilterModes::peak);
    EXPECT_EQ (t.band (4).getFilterMode(), FilterModes::highPass);
    EXPECT_FALSE (t.band (0).bandSet.load());   // missing keys take their defaults
}

//==============================================================================
TEST (TesselEQAP, ResponseGridIsClamped)
{
    Tessel t;

    for (const auto [asked, expected] : { std::pair { 100, 250 }, std::pair { 5000, 1000 }, std::pair { 400, 400 } })
    {
        // Sizes are held to 250 up to 1000 points: 100 gives 250 and 5000 gives 1000. The last
        // point stays at 20 kHz whatever the size.
        t.eq.computeResponseCurve (asked);
        EXPECT_EQ (t.eq.frequencyGrid.size(), expected);
        EXPECT_EQ (t.eq.totalResponse.size(), expected);
        EXPECT_NEAR (t.eq.frequencyGrid.getLast(), 20000.0, 0.1);
    }
}

TEST (TesselEQAP, ResponseIsRecomputedOnlyAfterAChangeAndFollowsToggles)
{
    Tessel t;
    t.eq.computeResponseCurve (300);
    const auto first = t.eq.getResponseComputations();

    t.eq.computeResponseCurve (300);
    EXPECT_EQ (t.eq.getResponseComputations(), first);

    // Switching a band off (no knob moved) must still update the drawing.
    const auto before = t.eq.getResponsePath (-1).getBounds();
    t.band (0).bandEnabled = false;
    t.band (1).bandEnabled = false;
    t.band (2).bandEnabled = false;
    t.band (3).bandEnabled = false;
    t.eq.computeResponseCurve (300);
    // Four flags changed but one call computed the curve, so the counter rises by one.
    EXPECT_EQ (t.eq.getResponseComputations(), first + 1);
    EXPECT_TRUE (t.eq.getResponsePath (0).isEmpty());
    EXPECT_NE (t.eq.getResponsePath (-1).getBounds(), before);
    EXPECT_FLOAT_EQ (t.eq.getResponsePath (-1).getBounds().getHeight(), 0.0f);   // flat at 0 dB
}

TEST (TesselEQAP, ALeftOnlyBandHasItsCurveButIsNotInTheTotal)
{
    Tessel t;
    t.onlyBand (0);
    t.knob (0, 1).setPlainValue (10.0f);
    t.band (0).useRight = false;
    t.eq.computeResponseCurve (300);

    EXPECT_FALSE (t.eq.getResponsePath (0).isEmpty());
    // y is in decibels and grows with the gain, so the largest y, which JUCE calls the bottom, is
    // the height of the peak.
    EXPECT_NEAR (t.eq.getResponsePath (0).getBounds().getBottom(), 10.0f, 0.5f);

    // The total is a linear magnitude, so 1.0 is 0 dB. The left-only band is left out entirely,
    // hence the exact comparison.
    for (int k = 0; k < 300; ++k)
        ASSERT_DOUBLE_EQ (t.eq.totalResponse[k], 1.0);
}

TEST (TesselEQAP, ANarrowPeakAddsExtremesToItsPath)
{
    Tessel t;
    t.onlyBand (0);
    t.eq.setBandFilterMode (0, FilterModes::bandPass);
    t.knob (0, 0).setPlainValue (3000.0f);
    t.knob (0, 1).setPlainValue (10.0f);
    t.eq.configureBandParameters (0, 13, false);   // the knobs reach the filter at once
    t.eq.computeResponseCurve (250);

    const auto& band = t.eq.bands[0];
    int jumps = 0;

    // Neighbouring grid points more than 3 dB apart mark a gap where the grid may miss the peak;
    // each such gap must own one entry in extremes. j starts at 1 because the test looks back one
    // point.
    for (int j = 1; j < 250; ++j)
        if (std::abs (TesselEQAP::toDecibels (band.magnitudes[j]) - TesselEQAP::toDecibels (band.magnitudes[j - 1])) > 3.0)
            ++jumps;

    // With no jump the remaining checks would pass without testing an extreme.
    ASSERT_GT (jumps, 0);
    EXPECT_EQ (band.extremes.size(), jumps);

    for (const auto& e : band.extremes)
    {
        EXPECT_LE (e.minMagnitude, e.maxMagnitude);
        EXPECT_GE (e.maxFrequency, (float) t.eq.frequencyGrid[e.index - 1]);
        EXPECT_LT (e.maxFrequency, (float) t.eq.frequencyGrid[e.index]);
    }

    // A start point, the grid, two points per extreme, an end point.
    EXPECT_EQ (countPathPoints (band.responsePath), 1 + 250 + 2 * jumps + 1);
    EXPECT_FLOAT_EQ (lastPoint (band.responsePath).y, 0.0f);   // band-pass paths rest at 0 dB
}

TEST (TesselEQAP, PeakAndShelfPathsRestAtMinusTwentyFourDecibels)
{
    for (const auto [mode, base] : { std::pair { FilterModes::peak, -24.0f }, std::pair { FilterModes::lowShelf, -24.0f },
                                     std::pair { FilterModes::lowPass, 0.0f } })
    {
        Tessel t;
        t.onlyBand (2);
        t.eq.setBandFilterMode (2, mode);
        t.eq.computeResponseCurve (250);

        const auto& path = t.eq.bands[2].responsePath;
        juce::Path::Iterator it (path);
        ASSERT_TRUE (it.next());
        // x is the grid index, so 250 points run from 0 to 249. The path begins and ends on the
        // base line at those two x values.
        EXPECT_EQ (juce::Point<float> (it.x1, it.y1), juce::Point<float> (0.0f, base)) << mode;
        EXPECT_EQ (lastPoint (path), juce::Point<float> (249.0f, base)) << mode;
    }
}

TEST (TesselEQAP, ResponseBeforePrepareUsesTheSharedRate)
{
    // Built without the fixture, which would call prepareToPlay. A curve worked out with an unset
    // rate could hold NaN or infinity, which the loop would catch.
    TesselEQAP eq;
    eq.computeResponseCurve (250);

    for (int k = 0; k < 250; ++k)
        ASSERT_TRUE (std::isfinite (eq.totalResponse[k])) << k;

    EXPECT_NEAR (eq.getResponsePath (0).getBounds().getBottom(), 2.0f, 0.2f);   // band 1's +2 dB peak
}

TEST (TesselEQAP, ConfiguringACircuitKeepsAKnobWithTheSameLabelAndResetsANewOne)
{
    const auto d13 = CreativeFilter::getParameterInfoForType (1, 13, FilterModes::peak);
    // If the circuit used the label "Res 1" too, the reset below would not happen and the test
    // would prove nothing.
    ASSERT_NE (d13.getLabel(), "Res 1");

    Tessel t;
    t.knob (0, 1).setPlainValue (5.0f);

    // "Res 1" becomes the circuit's label: the value goes to the descriptor's default.
    t.eq.configureBandParameters (0, 13, true);
    EXPECT_EQ (t.knob (0, 1).getName (100), d13.getLabel());
    EXPECT_EQ (t.knob (0, 1).getLabel(), d13.getUnits());
    EXPECT_NEAR (t.knob (0, 1).getPlainValue(), d13.defaultValue, 1.0e-3f);

    // The same label again: the value stays.
    t.knob (0, 1).setPlainValue (5.0f);
    t.eq.configureBandParameters (0, 13, true);
    EXPECT_NEAR (t.knob (0, 1).getPlainValue(), 5.0f, 1.0e-3f);

    // Without resetValues (a state load) a new label never resets.
    for (int type = 0; type < 19; ++type)
    {
        const auto d = CreativeFilter::getParameterInfoForType (1, type, FilterModes::peak);

        // The new label must differ, or nothing is proved, and its range must contain 5, or the
        // value could be clamped and look like a reset.
        if (d.getLabel().isEmpty() || d.getLabel() == d13.getLabel() || ! (d.min <= 5.0f && 5.0f <= d.max))
            continue;

        t.eq.configureBandParameters (0, type, false);
        EXPECT_EQ (t.knob (0, 1).getName (100), d.getLabel());
        EXPECT_NEAR (t.knob (0, 1).getPlainValue(), 5.0f, 1.0e-3f);
        // No block has run in this test, so the new circuit is still waiting for the audio thread
        // although the knobs already show it.
        EXPECT_TRUE (t.band (0).isTypePending());
        break;
    }
}

TEST (TesselEQAP, ACircuitPickedWhileAnLfoMovesACutoffKeepsTheCutoffSet)
{
    Tessel t;
    t.eq.inEffectSlot = true;     // a slot's processor runs its own modulation passes
    auto& cutoff = t.knob (0, TesselEQAP::cutoffKnob);
    t.eq.configureBandParameters (0, 3, true);
    // Set after the circuit is configured, since a reset of the knob would overwrite it.
    cutoff.setPlainValue (3000.0f);
    const auto set = cutoff.getValueObject()->getUnmodulatedPlainValue();

    auto* lfo = dynamic_cast<WaveGenMod*> (t.eq.getModForParam (AutoMod::lfoType, &cutoff).get());
    ASSERT_NE (lfo, nullptr);
    lfo->amp->setPlainValue (lfo->amp->getMaxRange().end);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // Stops as soon as the LFO has moved the cutoff by 100 Hz. The limit of 200 blocks of 256
    // samples is about 1.07 s of audio.
    for (int i = 0; i < 200 && std::abs (cutoff.getPlainValue() - set) < 100.0f; ++i)
    {
        runOnAudioThread ([&]
        {
            const juce::ScopedLock sl (t.eq.getCallbackLock());

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, block);

            t.eq.processBlock (buffer, midi);
        });
    }

    ASSERT_GT (std::abs (cutoff.getPlainValue() - set), 100.0f) << "the LFO plays the cutoff elsewhere";

    // Another circuit whose first knob has the same label: the cutoff set stays, the LFO's is not kept.
    ASSERT_EQ (CreativeFilter::getParameterInfoForType (0, 11, FilterModes::peak).getLabel(), cutoff.getName (100));
    t.eq.configureBandParameters (0, 11, true);

    const auto saved = (float) t.eq.createStateTree (false).getChildWithName (cutoff.getChildName())["value"];
    // Had the modulated value been kept, it would be more than 100 Hz away, so a tolerance of 0.01
    // tells the two apart.
    EXPECT_NEAR (saved, set, 0.01f);
}

TEST (TesselEQAP, ProcessesWithoutAllocatingOnTheAudioThread)
{
    Tessel t (TesselEQAP::Role::standalone);

    // With the whole bank switched on and the limiter of the standalone role, the count covers the
    // full chain.
    for (int b = 0; b < TesselEQAP::numBands; ++b)
        t.band (b).bandSet = t.band (b).bandEnabled = true;

    t.band (4).useLeft = false;
    auto buffer = EQTest::sine (440.0, rate, block);
    juce::MidiBuffer midi;

    // The knob moves at the end of the first callable, so the counted blocks have to take up the
    // new frequency.
    const auto allocations = allocationsOnAudioThread ([&]
    {
        for (int i = 0; i < 8; ++i)
            t.eq.processBlock (buffer, midi);

        t.knob (2, 0).setPlainValue (2000.0f);
    }, [&]
    {
        for (int i = 0; i < 8; ++i)
            t.eq.processBlock (buffer, midi);
    });

    EXPECT_EQ (allocations, 0u);
}

} // namespace TesselEQAPTestFile
