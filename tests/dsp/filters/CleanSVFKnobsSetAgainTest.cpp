#include <gtest/gtest.h>

#include "dsp/filters/CleanSVFChannel.h"
#include "support/RenderBothWays.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// A voice's filter hands its knobs to the cascade at every block, most often as they stand, and
// then sets them again (setParametersAgain): between control ticks that changes nothing but the
// count. Whatever else reaches the cascade between such calls is heard as it is without the
// render caches.

namespace CleanSVFKnobsSetAgainTestFile
{

namespace
{
    using Knobs = std::array<float, 4>;     // cutoff, resonance, spread, slope

    struct KnobsSetAgainCase
    {
        const char* name;
        std::function<Knobs (int call)> knobs;
        int eventAt = -1;                   // the call before which the event reaches both channels
        std::function<void (CleanSVF&)> event = [] (CleanSVF&) {};
        int mode = 1;                       // low-pass
        bool linear = false;
        bool asPair = false;                // set again through the left channel for both
        bool eventOnTheLeftOnly = false;
    };

    void PrintTo (const KnobsSetAgainCase& c, std::ostream* os)     { *os << c.name; }

    constexpr int numCalls = 300;           // past four control ticks (one every 64 calls)
    constexpr int blockLength = 16;

    /** Stereo noise through both channels of the cascade, the knobs set on both before each block:
        set again where they stand and nothing but samples reached the cascade since.
    */
    std::vector<float> filterSettingKnobs (const KnobsSetAgainCase& c)
    {
        const auto first = c.knobs (0);
        auto left = makeCleanSVFChannel (c.linear, c.mode, 0.0f, first[1], first[2], first[3]);
        auto right = makeCleanSVFChannel (c.linear, c.mode, 1.0f, first[1], first[2], first[3]);

        juce::Random random (57);
        std::vector<float> out, l (blockLength), r (blockLength);

        for (int call = 0; call < numCalls; ++call)
        {
            const auto k = c.knobs (call);
            const auto again = call > 0 && call != c.eventAt && k == c.knobs (call - 1);

            if (call == c.eventAt)
            {
                c.event (*left);

                if (! c.eventOnTheLeftOnly)
                    c.event (*right);
            }

            if (again && c.asPair)
            {
                left->setPairParametersAgain (*right, k);
            }
            else
            {
                for (auto* channel : { left.get(), right.get() })
                {
                    if (again)
                        channel->setParametersAgain (k);
                    else
                        channel->setParameters (k[0], k[1], k[2], k[3]);
                }
            }

            for (int i = 0; i < blockLength; ++i)
            {
                l[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
                r[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            }

            left->processStereoBlock (right.get(), l.data(), r.data(), blockLength);
            out.insert (out.end(), l.begin(), l.end());
            out.insert (out.end(), r.begin(), r.end());
        }

        return out;
    }

    /** The knobs at `from` until call `at`, at `to` from there on. */
    std::function<Knobs (int)> step (Knobs from, int at, Knobs to)
    {
        return [=] (int call) { return call < at ? from : to; };
    }

    constexpr Knobs resting { 1500.0f, 0.707f, 0.0f, 24.0f };

    class CleanSVFKnobsSetAgain : public ::testing::TestWithParam<KnobsSetAgainCase> {};
}

TEST_P (CleanSVFKnobsSetAgain, AChangeBetweenKnobsSetAgainIsHeardAsInThePlainRender)
{
    const auto& c = GetParam();
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return filterSettingKnobs (c); });
    expectPlaysAsThePlainRender (cached, plain, c.name);
}

// Each change comes away from a tick (call 70 is the sixth call after one), so what the cascade
// takes at once and what waits for the tick are both heard.
INSTANTIATE_TEST_SUITE_P (Changes, CleanSVFKnobsSetAgain, ::testing::Values (
    KnobsSetAgainCase { "nothingMoves",        step (resting, 0, resting) },
    KnobsSetAgainCase { "cutoffMoves",         step (resting, 70, { 1800.0f, 0.707f, 0.0f, 24.0f }) },
    KnobsSetAgainCase { "resonanceMoves",      step (resting, 70, { 1500.0f, 2.0f, 0.0f, 24.0f }) },
    KnobsSetAgainCase { "spreadMoves",         step (resting, 70, { 1500.0f, 0.707f, 30.0f, 24.0f }) },
    KnobsSetAgainCase { "slopeMoves",          step (resting, 70, { 1500.0f, 0.707f, 0.0f, 36.0f }) },
    KnobsSetAgainCase { "boostMovesAShelf",    step (resting, 70, { 1500.0f, 6.0f, 0.0f, 24.0f }), -1, [] (CleanSVF&) {}, 4 },
    // Sections switched off fade at every tick, so they sound as faded when switched on again.
    KnobsSetAgainCase { "slopeDownThenUp",     [] (int call) { return Knobs { 1500.0f, 0.707f, 0.0f, call >= 70 && call < 200 ? 24.0f : 48.0f }; } },
    KnobsSetAgainCase { "modeChanges",         step (resting, 0, resting), 100, [] (CleanSVF& f) { f.setFilterMode (3); } },
    // A mode change works the structure out of the knobs as they were set, ahead of the tick.
    KnobsSetAgainCase { "slopeMovesThenTheMode", step (resting, 70, { 1500.0f, 0.707f, 0.0f, 36.0f }),
                                               100, [] (CleanSVF& f) { f.setFilterMode (2); } },
    KnobsSetAgainCase { "spreadMovesThenTheMode", step (resting, 70, { 1500.0f, 0.707f, 30.0f, 24.0f }),
                                               100, [] (CleanSVF& f) { f.setFilterMode (2); } },
    KnobsSetAgainCase { "counterRestarts",     step (resting, 70, { 1500.0f, 0.707f, 0.0f, 36.0f }),
                                               100, [] (CleanSVF& f) { f.restartControlCounter(); } },
    KnobsSetAgainCase { "cutoffMovesTheLinearCascade", step (resting, 70, { 900.0f, 0.707f, 0.0f, 24.0f }), -1, [] (CleanSVF&) {}, 1, true },
    // Both channels set again in one call: each counts its own calls to its own ticks.
    KnobsSetAgainCase { "slopeMovesAPair",     step (resting, 70, { 1500.0f, 0.707f, 0.0f, 36.0f }), -1, [] (CleanSVF&) {}, 1, false, true },
    // The left channel's ticks come between the right's: the slope moving up reaches each at its own.
    KnobsSetAgainCase { "slopeDownThenUpAcrossThePairsTicks", [] (int call) { return Knobs { 1500.0f, 0.707f, 0.0f, call >= 70 && call < 200 ? 24.0f : 48.0f }; },
                                               100, [] (CleanSVF& f) { f.restartControlCounter(); }, 1, false, true, true },
    KnobsSetAgainCase { "spreadMovesThenTheLeftModeOfAPair", step (resting, 70, { 1500.0f, 0.707f, 30.0f, 24.0f }),
                                               100, [] (CleanSVF& f) { f.setFilterMode (2); }, 1, false, true, true },
    KnobsSetAgainCase { "cutoffMovesALinearPair", step (resting, 70, { 900.0f, 0.707f, 0.0f, 24.0f }), -1, [] (CleanSVF&) {}, 1, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace CleanSVFKnobsSetAgainTestFile
