// A held block walks its voices' drifts four voices at a time in vector lanes where the processor
// has them, and one voice at a time elsewhere (and for a few voices). Both must leave the same
// bits: every voice's drift and phase, every run's phase and step, and the generator, whether the
// pass succeeds, meets a voice that has not started (its walked drifts put back) or finds a voice's
// settings moved. The walk of one voice at a time is checked in turn against the generator's own
// draws and the render's step of a drifting voice.

#include <gtest/gtest.h>

#include "dsp/OscillatorRenderState.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace HeldVoicesWalkTestFile
{
namespace
{
    /** What each voice's drift starts from. */
    enum class StartingDrifts
    {
        withinLimits,         // spread over one and a half times the bound: many clamped
        atTheLimits,          // on the bound itself, either side, and zeros of both signs
        notFinite             // NaN and infinities among them
    };

    struct WalkCase
    {
        const char* name;
        float drift;
        int frameLength = 2048;
        StartingDrifts starting = StartingDrifts::withinLimits;
    };

    void PrintTo (const WalkCase& c, std::ostream* os)   { *os << c.name; }

    /** Where a pass meets something that stops it. */
    struct Stop
    {
        int notStartedAt = -1;       // a voice that has not started
        int movedAt = -1;            // a voice whose settings differ from the kept ones
    };

    /** One copy of everything a pass reads and leaves. */
    struct HeldCopy
    {
        std::vector<UnisonVoiceSettings> settings, kept;
        std::vector<std::uint64_t> plainSteps;
        std::vector<UnisonVoiceState> states;
        std::vector<WrappedFrameReader::AddingRun> runs;
        std::vector<float> driftsBefore;

        OscillatorRenderState::HeldVoices held()
        {
            return { settings.data(), kept.data(), plainSteps.data(), states.data(), runs.data(), driftsBefore.data(), (int) states.size() };
        }
    };

    float startingDrift (StartingDrifts starting, float limit, int voice, std::mt19937& random)
    {
        switch (starting)
        {
            case StartingDrifts::atTheLimits:
            {
                const float values[] = { limit, -limit, 0.0f, -0.0f, std::nextafter (limit, 0.0f) };
                return values[voice % 5];
            }

            case StartingDrifts::notFinite:
            {
                const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(), 0.5f * limit };
                return values[voice % 4];
            }

            case StartingDrifts::withinLimits:
                break;
        }

        return std::uniform_real_distribution<float> (-1.5f, 1.5f) (random) * limit;
    }

    HeldCopy heldVoices (const WalkCase& c, int numVoices, const Stop& stop, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        const auto limit = 0.001f * std::abs (c.drift);

        HeldCopy h;
        h.settings.resize ((size_t) numVoices);
        h.plainSteps.resize ((size_t) numVoices);
        h.states.resize ((size_t) numVoices);
        h.runs.resize ((size_t) numVoices);
        h.driftsBefore.assign ((size_t) numVoices, -7.0f);
        std::memset (h.runs.data(), 0xa5, h.runs.size() * sizeof (h.runs[0]));

        for (int j = 0; j < numVoices; ++j)
        {
            h.settings[(size_t) j] = { 1.0f + 0.01f * unit (random), unit (random), 0.5f + 0.5f * unit (random), 0.0f };
            h.plainSteps[(size_t) j] = ((std::uint64_t) random() << 32 | random()) >> 20;

            auto& state = h.states[(size_t) j];
            state.phase = j == stop.notStartedAt ? UnisonVoiceState::notStarted : ((std::uint64_t) random() << 32 | random());
            state.driftValue = startingDrift (c.starting, limit, j, random);
        }

        h.kept = h.settings;

        if (stop.movedAt >= 0)
            h.settings[(size_t) stop.movedAt].pan = std::nextafter (h.settings[(size_t) stop.movedAt].pan, 2.0f);

        return h;
    }

    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    /** The two passes' voices and runs, bit for bit. */
    void expectSameVoices (const HeldCopy& wide, const HeldCopy& single, const std::string& where)
    {
        for (size_t j = 0; j < single.states.size(); ++j)
        {
            EXPECT_EQ (bitsOf (wide.states[j].driftValue), bitsOf (single.states[j].driftValue)) << where << ", voice " << j;
            EXPECT_EQ (wide.states[j].phase, single.states[j].phase) << where << ", voice " << j;
            EXPECT_EQ (wide.runs[j].phase, single.runs[j].phase) << where << ", run " << j;
            EXPECT_EQ (wide.runs[j].step, single.runs[j].step) << where << ", run " << j;
        }
    }

    /** The pass of one voice at a time as the render walks a voice (SeededRandom's own draws,
        the bounded walk and the step of its drift), for a pass that takes every voice.
    */
    void expectTheRendersWalk (const HeldCopy& before, const HeldCopy& after, const WalkCase& c, juce::int64 seed, juce::int64 seedAfter,
                               const std::string& where)
    {
        SeededRandom generator (seed);
        const auto limit = 0.001f * std::abs (c.drift);
        const auto fixedLength = (double) c.frameLength * 4294967296.0;

        for (size_t j = 0; j < before.states.size(); ++j)
        {
            auto drift = before.states[j].driftValue;
            auto step = before.plainSteps[j];

            if (j > 0)
            {
                drift = juce::jlimit (-limit, limit, drift + (float) ((generator.nextDouble() - 0.5) * 1.0e-4) * c.drift);
                const auto driftStep = fixedLength * drift / juce::MathConstants<double>::twoPi;

                // Where the step's conversion is defined (the render's conversion saturates beyond).
                if (c.drift > 0.0f && std::abs (driftStep) < 0x1.0p62)
                    step += (std::uint64_t) (std::int64_t) driftStep;
                else if (c.drift > 0.0f)
                    step = after.runs[j].step;
            }

            EXPECT_EQ (bitsOf (after.states[j].driftValue), bitsOf (drift)) << where << ", voice " << j;
            EXPECT_EQ (after.runs[j].phase, before.states[j].phase) << where << ", run " << j;
            EXPECT_EQ (after.runs[j].step, step) << where << ", run " << j;
        }

        // The generator's 48 bits (a seed set beyond them draws as its low 48 bits do).
        EXPECT_EQ (generator.getSeed() & 0xffffffffffffll, seedAfter & 0xffffffffffffll) << where;
    }

    class HeldVoicesWalk : public ::testing::TestWithParam<WalkCase> {};
}

TEST_P (HeldVoicesWalk, FourAtATimeLeavesTheBitsOfOneAtATime)
{
    const auto& c = GetParam();
    constexpr juce::int64 seeds[] = { 11, -77, 987654321, 0x7fffffffffffll };

    for (int numVoices = 1; numVoices <= 16; ++numVoices)
    {
        // Every pass that stops: a voice not started or a voice moved, at each voice in turn.
        std::vector<Stop> stops { Stop {} };

        for (int j = 0; j < numVoices; ++j)
        {
            stops.push_back ({ j, -1 });
            stops.push_back ({ -1, j });
        }

        for (const auto seed : seeds)
        {
            for (const auto& stop : stops)
            {
                for (const auto compareSettings : { true, false })
                {
                    const auto where = std::string (c.name) + ", " + std::to_string (numVoices) + " voices, seed " + std::to_string (seed)
                                       + ", not started at " + std::to_string (stop.notStartedAt) + ", moved at " + std::to_string (stop.movedAt)
                                       + (compareSettings ? ", compared" : "");

                    const auto start = heldVoices (c, numVoices, stop, (unsigned) (seed + numVoices));
                    auto wide = start, single = start;
                    SeededRandom wideGenerator (seed), singleGenerator (seed);

                    const auto wideTaken = OscillatorRenderState::walkHeldVoices (wide.held(), c.drift, c.frameLength, compareSettings,
                                                                                  wideGenerator, true);
                    const auto singleTaken = OscillatorRenderState::walkHeldVoices (single.held(), c.drift, c.frameLength, compareSettings,
                                                                                    singleGenerator, false);

                    const auto taken = stop.notStartedAt < 0 && ! (compareSettings && stop.movedAt >= 0);
                    EXPECT_EQ (singleTaken, taken) << where;
                    EXPECT_EQ (wideTaken, singleTaken) << where;
                    EXPECT_EQ (wideGenerator.getSeed(), singleGenerator.getSeed()) << where;
                    expectSameVoices (wide, single, where);

                    if (taken)
                    {
                        expectTheRendersWalk (start, single, c, seed, singleGenerator.getSeed(), where);
                    }
                    else
                    {
                        // A pass that fails leaves every voice's drift where it was.
                        for (size_t j = 0; j < start.states.size(); ++j)
                            EXPECT_EQ (bitsOf (single.states[j].driftValue), bitsOf (start.states[j].driftValue)) << where << ", voice " << j;
                    }

                    if (::testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryDrift, HeldVoicesWalk, ::testing::Values (
    WalkCase { "noDrift",                 0.0f },
    WalkCase { "negativeZeroDrift",      -0.0f },
    WalkCase { "noDriftAtTheLimits",      0.0f, 2048, StartingDrifts::atTheLimits },
    WalkCase { "subnormalDrift",          1.0e-41f },
    WalkCase { "tinyDrift",               1.0e-6f },
    WalkCase { "usualDrift",              0.3f },
    WalkCase { "usualDriftAtTheLimits",   0.3f, 2048, StartingDrifts::atTheLimits },
    WalkCase { "usualDriftNotFinite",     0.3f, 2048, StartingDrifts::notFinite },
    WalkCase { "fullDrift",               1.0f },
    WalkCase { "fullDriftShortFrames",    1.0f, 4 },
    WalkCase { "fullDriftLongFrames",     1.0f, 16384, StartingDrifts::atTheLimits },
    WalkCase { "negativeDrift",          -0.5f },                                     // walked within its bound, the steps kept plain
    WalkCase { "stepsPast2To51",          2.0e7f },                                   // steps beyond the lanes' exact conversion
    WalkCase { "stepsPast2To51AtLimits",  2.0e7f, 2048, StartingDrifts::atTheLimits },
    WalkCase { "stepsBeyondAnInteger",    1.0e25f },                                  // steps past a 64-bit integer
    WalkCase { "largestDrift",            FLT_MAX, 2048, StartingDrifts::notFinite }),
    [] (const auto& info) { return std::string (info.param.name); });
}
