#include <gtest/gtest.h>

#include "dsp/filters/CleanSVFChannel.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/FilterMeasurement.h"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

// Two active sections in stereo (a 24 dB cascade, or a fractional slope just below) is the voice
// filter's common case and runs both channels' sections together; whatever the route, every
// sample and every state must be the one the sample-by-sample path gives.

namespace CleanSVFTwoSectionStereoTestFile
{
namespace
{
    struct TwoSectionCase
    {
        bool linear;
        int mode;
        float resonance;
        float spread;          // 0: both channels share their coefficients
        float slope;
        bool resonanceSteps;   // the resonance moves now and then, cutting the run into short stretches
        bool sparseKnobs;      // some samples set no knobs
        bool fromMoreSections; // the slope starts at 36 dB (more sections), so a third section holds states as it fades
    };

    void PrintTo (const TwoSectionCase& c, std::ostream* os)
    {
        *os << (c.linear ? "LinearSVF" : "CleanSVF") << " mode " << c.mode << ", resonance " << c.resonance
            << ", spread " << c.spread << ", slope " << c.slope << (c.resonanceSteps ? ", resonance steps" : "")
            << (c.sparseKnobs ? ", sparse knobs" : "") << (c.fromMoreSections ? ", from more sections" : "");
    }

    std::unique_ptr<CleanSVF> makeChannel (const TwoSectionCase& c, float channel)
    {
        return makeCleanSVFChannel (c.linear, c.mode, channel, c.resonance, c.spread, c.slope);
    }

    std::vector<float> noise (int seed, size_t length)
    {
        juce::Random random (seed);
        std::vector<float> samples (length);

        for (size_t i = 0; i < length; ++i)
            samples[i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f) + 0.5f * std::sin (0.05f * (float) i);

        return samples;
    }

    /** Per-sample knob values, and where they are set, handed to the run path from an offset on. */
    struct KnobStreams
    {
        std::vector<float> cutoff, resonance, spread, slope;
        std::vector<juce::uint8> setAt;

        FilterTopology::KnobRun at (size_t offset) const
        {
            FilterTopology::KnobRun run;
            run.values[0] = cutoff.data() + offset;
            run.values[1] = resonance.data() + offset;
            run.values[2] = spread.data() + offset;
            run.values[3] = slope.data() + offset;
            run.setAt = setAt.data() + offset;
            return run;
        }
    };

    /** The knob stream of a case: the cutoff moves every sample, like an LFO's. */
    struct Knobs : KnobStreams
    {
        Knobs (const TwoSectionCase& c, size_t length)
            : KnobStreams { std::vector<float> (length), std::vector<float> (length, c.resonance), std::vector<float> (length, c.spread),
                            std::vector<float> (length, c.slope), std::vector<juce::uint8> (length, 1) }
        {
            for (size_t i = 0; i < length; ++i)
            {
                cutoff[i] = 1200.0f * std::exp2 (2.5f * std::sin (0.065f * (float) i));

                const auto phase = i % 37;

                if (c.resonanceSteps && (phase == 5 || phase == 6 || phase == 8 || phase == 11))
                    resonance[i] = c.resonance * (i % 2 == 0 ? 1.1f : 0.9f);

                if (c.sparseKnobs && i % 3 == 2)
                    setAt[i] = 0;

                if (c.fromMoreSections && i < 150)
                    slope[i] = 36.0f;
            }
        }
    };

    // Call lengths around the 64-sample stretch the run path works in; repeated, so the runs
    // start anywhere relative to the control ticks.
    const std::vector<int> callLengths { 1, 2, 3, 63, 64, 65, 200, 3, 2, 1, 65, 200, 64, 63 };

    size_t totalLength()
    {
        size_t total = 0;

        for (auto n : callLengths)
            total += (size_t) n;

        return total;
    }

    void expectSameBits (const std::vector<float>& actual, const std::vector<float>& expected, const char* channel)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_EQ (std::bit_cast<juce::uint32> (actual[i]), std::bit_cast<juce::uint32> (expected[i]))
                << channel << " sample " << i << ": " << actual[i] << " vs " << expected[i];
    }

    void expectSameStates (const CleanSVF& actual, const CleanSVF& expected, const char* channel, size_t at)
    {
        for (int section = 0; section < 8; ++section)
        {
            const auto [a1, a2] = actual.getSectionState (section);
            const auto [e1, e2] = expected.getSectionState (section);
            ASSERT_EQ (std::bit_cast<juce::uint32> (a1), std::bit_cast<juce::uint32> (e1)) << channel << " section " << section << " after " << at;
            ASSERT_EQ (std::bit_cast<juce::uint32> (a2), std::bit_cast<juce::uint32> (e2)) << channel << " section " << section << " after " << at;
        }
    }

    /** A filter's left and right channels. */
    struct ChannelPair
    {
        CleanSVF& left;
        CleanSVF& right;
    };

    /** Noise (from the seed and the next) through the run path of one pair and the sample-by-sample
        path (FilterTopology::processStereoRun) of the other, call by call: the same samples and
        section states, bit for bit, after every call.
    */
    void expectRunsMatchTheSampleBySamplePath (ChannelPair runs, ChannelPair reference, bool stereo,
                                               const std::vector<int>& calls, const KnobStreams& knobs, int seed)
    {
        const auto length = knobs.cutoff.size();
        auto l = noise (seed, length), r = noise (seed + 1, length);
        auto lReference = l, rReference = r;
        size_t offset = 0;

        for (auto n : calls)
        {
            runs.left.processStereoRun (stereo ? &runs.right : nullptr, l.data() + offset, stereo ? r.data() + offset : nullptr, n, knobs.at (offset));
            reference.left.FilterTopology::processStereoRun (stereo ? &reference.right : nullptr, lReference.data() + offset,
                                                             stereo ? rReference.data() + offset : nullptr, n, knobs.at (offset));
            offset += (size_t) n;

            ASSERT_NO_FATAL_FAILURE (expectSameStates (runs.left, reference.left, "left", offset));
            ASSERT_NO_FATAL_FAILURE (expectSameStates (runs.right, reference.right, "right", offset));
        }

        expectSameBits (l, lReference, "left");
        expectSameBits (r, rReference, "right");
        EXPECT_NE (l, noise (seed, length));     // it filtered
    }

    class CleanSVFTwoSectionStereo : public ::testing::TestWithParam<TwoSectionCase> {};
}

// The moving-knob run gives what setParameters and processSample on both channels give, sample
// for sample, and leaves the same section states after every call.
TEST_P (CleanSVFTwoSectionStereo, RunMatchesTheSampleBySamplePath)
{
    const auto c = GetParam();
    const auto length = totalLength();
    auto left = makeChannel (c, 0.0f), right = makeChannel (c, 1.0f);
    auto leftReference = makeChannel (c, 0.0f), rightReference = makeChannel (c, 1.0f);

    const Knobs knobs (c, length);
    expectRunsMatchTheSampleBySamplePath ({ *left, *right }, { *leftReference, *rightReference }, true, callLengths, knobs, 1);
    EXPECT_EQ (left->getActiveStages(), 2);
    EXPECT_EQ (right->getActiveStages(), 2);

    if (c.fromMoreSections)
        EXPECT_NE (left->getSectionState (2).first, 0.0f);   // the third section was still fading out
    EXPECT_GT (std::abs (left->getSectionState (1).second), 1.0e-3f);
}

// Steady knobs: both channels in one block call give what each channel's own block call gives.
TEST_P (CleanSVFTwoSectionStereo, SteadyBlockMatchesEachChannelOnItsOwn)
{
    const auto c = GetParam();
    const auto length = totalLength();
    auto left = makeChannel (c, 0.0f), right = makeChannel (c, 1.0f);
    auto leftAlone = makeChannel (c, 0.0f), rightAlone = makeChannel (c, 1.0f);

    auto l = noise (3, length), r = noise (4, length);
    auto lAlone = l, rAlone = r;
    size_t offset = 0;

    for (auto n : callLengths)
    {
        left->processStereoBlock (right.get(), l.data() + offset, r.data() + offset, n);
        leftAlone->processBlock (lAlone.data() + offset, n);
        rightAlone->processBlock (rAlone.data() + offset, n);
        offset += (size_t) n;

        ASSERT_NO_FATAL_FAILURE (expectSameStates (*left, *leftAlone, "left", offset));
        ASSERT_NO_FATAL_FAILURE (expectSameStates (*right, *rightAlone, "right", offset));
    }

    expectSameBits (l, lAlone, "left");
    expectSameBits (r, rAlone, "right");
    EXPECT_NE (l, noise (3, length));
}

INSTANTIATE_TEST_SUITE_P (Cases, CleanSVFTwoSectionStereo,
                          ::testing::Values (TwoSectionCase { true,  FilterModes::lowPass,   0.707f, 0.0f,  24.0f, false, false, false },
                                             TwoSectionCase { true,  FilterModes::lowPass,   9.0f,   0.0f,  24.0f, false, false, false },
                                             TwoSectionCase { false, FilterModes::lowPass,   9.0f,   40.0f, 24.0f, false, false, true },
                                             TwoSectionCase { false, FilterModes::lowPass,   0.707f, 25.0f, 18.0f, true,  false, false },
                                             TwoSectionCase { true,  FilterModes::bandPass,  3.0f,   0.0f,  15.0f, true,  true,  true },
                                             TwoSectionCase { true,  FilterModes::highPass,  6.0f,   70.0f, 20.0f, false, true,  false },
                                             TwoSectionCase { false, FilterModes::lpBpHp,    2.0f,   10.0f, 24.0f, true,  false, false },
                                             TwoSectionCase { true,  FilterModes::lowShelf,  9.0f,   0.0f,  90.0f, false, false, false },
                                             TwoSectionCase { false, FilterModes::highShelf, -6.0f,  30.0f, 90.0f, true,  true,  true }));

} // namespace CleanSVFTwoSectionStereoTestFile

namespace CleanSVFTwoSectionStereoTestFile
{
namespace
{
    /** Knobs handed over as a voice hands them: held over each call, set at its first sample (and,
        in the case that says so, once more within it).
    */
    struct HeldRunCase
    {
        const char* name;
        float slope;            // 12 dB per section
        float spread;
        bool stereo;
        bool resonanceMoves;    // some calls start with another resonance: the knobs are set whole
        bool slopeMoves;        // some calls start with another slope: the structure follows at a tick
        bool setWithin;         // some calls set the knobs once more, at another cutoff, within the call
    };

    void PrintTo (const HeldRunCase& c, std::ostream* os)     { *os << c.name; }

    class CleanSVFHeldRuns : public ::testing::TestWithParam<HeldRunCase> {};
}

// A run whose knobs are set only at its start gives what setParameters and processSample give,
// whatever moved between the calls; one that sets them again within never takes that way.
TEST_P (CleanSVFHeldRuns, RunsSetAtTheirStartMatchTheSampleBySamplePath)
{
    const auto& c = GetParam();
    const auto make = [&c] (float channel) { return makeCleanSVFChannel (false, 1, channel, 2.0f, c.spread, c.slope); };
    auto left = make (0.0f), right = make (1.0f), leftReference = make (0.0f), rightReference = make (1.0f);

    // The calls go round six times, so control ticks pass between them.
    std::vector<int> calls;

    for (int round = 0; round < 6; ++round)
        calls.insert (calls.end(), callLengths.begin(), callLengths.end());

    const auto length = (size_t) 6 * totalLength();
    KnobStreams knobs { std::vector<float> (length), std::vector<float> (length, 2.0f), std::vector<float> (length, c.spread),
                        std::vector<float> (length, c.slope), std::vector<juce::uint8> (length, 0) };
    auto& [cutoff, resonance, spread, slope, setAt] = knobs;
    size_t start = 0;

    for (size_t call = 0; call < calls.size(); ++call)
    {
        const auto n = (size_t) calls[call];

        for (size_t i = start; i < start + n; ++i)
        {
            cutoff[i] = 800.0f * (1.0f + 0.25f * (float) (call % 5));
            resonance[i] = c.resonanceMoves && call % 3 == 1 ? 4.0f : 2.0f;
            slope[i] = c.slopeMoves && call % 4 == 2 ? c.slope + 24.0f : c.slope;
        }

        setAt[start] = call % 7 == 3 ? 0 : 1;      // now and then a call sets nothing

        if (c.setWithin && n > 2 && call % 2 == 0)
        {
            const auto within = start + n / 2;
            setAt[within] = 1;

            for (auto i = within; i < start + n; ++i)
                cutoff[i] *= 1.5f;
        }

        start += n;
    }


    expectRunsMatchTheSampleBySamplePath ({ *left, *right }, { *leftReference, *rightReference }, c.stereo, calls, knobs, 3);
}

INSTANTIATE_TEST_SUITE_P (Held, CleanSVFHeldRuns, ::testing::Values (
    HeldRunCase { "oneSectionMono",             12.0f, 0.0f,  false, false, false, false },
    HeldRunCase { "twoSectionsStereo",          24.0f, 0.0f,  true,  false, false, false },
    HeldRunCase { "twoSectionsSpread",          24.0f, 60.0f, true,  false, false, false },
    HeldRunCase { "twoSectionsResonanceMoves",  24.0f, 0.0f,  true,  true,  false, false },
    HeldRunCase { "twoSectionsSlopeMoves",      24.0f, 30.0f, true,  false, true,  false },
    HeldRunCase { "threeSectionsStereo",        36.0f, 0.0f,  true,  true,  false, false },
    HeldRunCase { "sixSectionsSpread",          72.0f, 40.0f, true,  true,  true,  false },
    HeldRunCase { "twoSectionsSetWithin",       24.0f, 0.0f,  true,  true,  false, true },
    HeldRunCase { "sixSectionsMonoSetWithin",   72.0f, 0.0f,  false, false, true,  true }),
    [] (const auto& info) { return std::string (info.param.name); });
}

namespace CleanSVFTwoSectionStereoTestFile
{
namespace
{
    /** A cutoff moving as a voice's under an LFO (set every few samples) while one other knob
        steps within the calls now and then, or none does.
    */
    struct CutoffStretchCase
    {
        const char* name;
        int mode;
        float slope;
        float spread;
        bool stereo;
        int steppingKnob;       // 1 resonance, 2 spread, 3 slope; 0: only the cutoff moves
    };

    void PrintTo (const CutoffStretchCase& c, std::ostream* os)     { *os << c.name; }

    class CleanSVFCutoffStretches : public ::testing::TestWithParam<CutoffStretchCase> {};
}

// While the cutoff moves, another knob that steps for a while, from within one stretch to within
// a later one, is taken up where setParameters takes it (its structure at the control ticks):
// the samples and states are those of setParameters and processSample.
TEST_P (CleanSVFCutoffStretches, MatchTheSampleBySamplePath)
{
    const auto& c = GetParam();
    const auto resonance = FilterModes::isShelfMode (c.mode) ? 6.0f : 2.0f;
    const auto make = [&c, resonance] (float channel) { return makeCleanSVFChannel (false, c.mode, channel, resonance, c.spread, c.slope); };
    auto left = make (0.0f), right = make (1.0f), leftReference = make (0.0f), rightReference = make (1.0f);

    std::vector<int> calls;

    for (int round = 0; round < 4; ++round)
        calls.insert (calls.end(), callLengths.begin(), callLengths.end());

    const auto length = (size_t) 4 * totalLength();
    KnobStreams knobs { std::vector<float> (length), std::vector<float> (length, resonance), std::vector<float> (length, c.spread),
                        std::vector<float> (length, c.slope), std::vector<juce::uint8> (length, 0) };
    const std::array<float, 4> stepTo { 0.0f, resonance + 1.0f, c.spread + 20.0f, c.slope + 12.0f };
    const std::array<std::vector<float>*, 4> values { &knobs.cutoff, &knobs.resonance, &knobs.spread, &knobs.slope };

    for (size_t i = 0; i < length; ++i)
    {
        knobs.cutoff[i] = 1500.0f * std::exp2 (std::sin (0.01f * (float) i));
        knobs.setAt[i] = i % 3 == 0 || i % 7 == 0 ? 1 : 0;

        // Now and then the knob steps for a while, from within a stretch to within a later one.
        if (c.steppingKnob > 0 && i % 97 >= 20 && i % 97 < 60)
            (*values[(size_t) c.steppingKnob])[i] = stepTo[(size_t) c.steppingKnob];
    }

    expectRunsMatchTheSampleBySamplePath ({ *left, *right }, { *leftReference, *rightReference }, c.stereo, calls, knobs, 5);
}

INSTANTIATE_TEST_SUITE_P (Knobs, CleanSVFCutoffStretches, ::testing::Values (
    CutoffStretchCase { "twoSectionsStereo",        FilterModes::lowPass,  24.0f, 0.0f,  true,  0 },
    CutoffStretchCase { "twoSectionsSpread",        FilterModes::lowPass,  24.0f, 40.0f, true,  0 },
    CutoffStretchCase { "oneSectionMono",           FilterModes::highPass, 12.0f, 0.0f,  false, 0 },
    CutoffStretchCase { "fiveSectionsSpread",       FilterModes::bandPass, 60.0f, 25.0f, true,  0 },
    CutoffStretchCase { "resonanceSteps",           FilterModes::lowPass,  24.0f, 0.0f,  true,  1 },
    CutoffStretchCase { "shelfBoostSteps",          FilterModes::lowShelf, 36.0f, 0.0f,  true,  1 },
    CutoffStretchCase { "spreadSteps",              FilterModes::lowPass,  24.0f, 10.0f, true,  2 },
    CutoffStretchCase { "slopeSteps",               FilterModes::lowPass,  24.0f, 0.0f,  true,  3 },
    CutoffStretchCase { "slopeStepsMono",           FilterModes::lowPass,  36.0f, 0.0f,  false, 3 }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace CleanSVFTwoSectionStereoTestFile
