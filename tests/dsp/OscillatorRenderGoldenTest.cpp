// The unison render's output, bit for bit, for a table of patches that exercise every read path
// (fixed and moving table position, sync with step corrections and with crossfades, phase
// modulation, feedback, level and spread modulation, odd block lengths). The expected values are
// fingerprints of the output's bits recorded from the plain per-sample reader: a faster read must
// produce exactly the same samples. Every case renders with the render caches and without them
// (RenderCaches); both must give the recorded samples.

#include <gtest/gtest.h>

#include "support/SampleFingerprint.h"

#include "core/dsp/RenderCaches.h"
#include "dsp/ReadyWavetables.h"
#include "dsp/WaveGenerator.h"

#include <cmath>

namespace OscillatorRenderGoldenTestFile
{
namespace
{
    // One row of the table. Rows are filled by position, so the order of the fields is part of the
    // table's format: a field added anywhere but at the end shifts the values of every row.
    struct GoldenCase
    {
        // Becomes part of the generated test name, so it must be unique in the table and hold only
        // letters, digits and underscores.
        const char* name;
        // The wave type must be among the tables that SetUpTestSuite loads.
        int waveType, unison, blockSize, numBlocks;
        // Phase steps per sample on a cycle of 2048, so 7.3 gives a cycle of about 280 samples.
        double increment;
        float pitchRatio;
        bool positionMod, phaseMod, feedback, levelMod, spreadMod;
        float position;
        std::uint64_t expected;
        float positionPerBlock = 0.0f;      // the block-rate position moves on by this each block
        float incrementPerBlock = 0.0f;     // the increment is scaled by 1 + this each block (vibrato)
        // Rows that stop at the expected value get this default. Rows that need no drift must
        // write out both per-block fields to reach it.
        float drift = 0.3f;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace
    // as GoldenCase. Without it a failure would print the struct's raw bytes.
    void PrintTo (const GoldenCase& c, std::ostream* os)   { *os << c.name; }

    // Renders one case from a fresh generator, so no phase or random state carries over from
    // another case. The result depends only on the row and on the cache setting in force during
    // the call.
    std::vector<float> renderCase (const GoldenCase& c)
    {
        WaveGenerator generator;
        generator.prepare (256, 16);
        generator.setWaveType (c.waveType);
        // A fixed seed makes the random draws repeat from run to run; another seed could change
        // the recorded samples.
        generator.setRandomSeed (11);

        // The block parameters keep a raw pointer into this vector, so it must outlive the render
        // loop and not be resized after the pointer is taken.
        std::vector<UnisonVoiceSettings> voices ((size_t) c.unison);

        for (int j = 0; j < c.unison; ++j)
        {
            // Voices fan out in pairs around the centre, odd ones below and even ones above. With
            // 8 voices the divisor is 4, giving 0, -0.25, 0.25, -0.5, 0.5, -0.75, 0.75, -1: an
            // even count has one voice without a partner.
            const auto g = j == 0 ? 0.0f : (float) ((j + 1) / 2) * (j % 2 == 1 ? -1.0f : 1.0f) / (float) std::max (1, c.unison / 2);
            // The outermost voice sits 20 cents from the centre, a ratio of about 0.9885 at g =
            // -1. The third value drops by 0.05 per voice and is still 0.25 for the last of 16.
            voices[(size_t) j] = { std::exp2 (g * 20.0f / 1200.0f), g, 1.0f - 0.05f * (float) j, 0.0f };
        }

        const auto total = c.blockSize * c.numBlocks;
        // The curves cover the whole run rather than one block, so modulation continues smoothly
        // over block boundaries.
        std::vector<float> positions ((size_t) total), phases ((size_t) total), levels ((size_t) total), spreads ((size_t) total);

        for (int i = 0; i < total; ++i)
        {
            // Stays between 0.05 and 0.95. These formulas feed the fingerprints, so changing a
            // constant invalidates the cases that use that curve.
            positions[(size_t) i] = 0.5f + 0.45f * (float) std::sin (i * 0.013);
            phases[(size_t) i] = 0.7f * (float) std::sin (i * 0.05);
            levels[(size_t) i] = 0.6f + 0.3f * (float) std::sin (i * 0.002);
            spreads[(size_t) i] = 0.5f + 0.5f * (float) std::sin (i * 0.003);
        }

        // Set up once and reused for every block; the loop overwrites only what varies with time.
        OscillatorBlockParams p;
        p.unisonCount = c.unison;
        p.increment = c.increment;
        // Keeps the row's starting value even when the loop moves the increment block by block.
        p.baseIncrement = (float) c.increment;
        p.pitchRatio = c.pitchRatio;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.position = c.position;
        p.spread = 0.8f;
        p.drift = c.drift;

        if (c.phaseMod)
            p.phaseModDepth = 2048.0f / 1200.0f;

        if (c.feedback)
        {
            p.feedbackAmount = 0.4f;
            p.feedbackShape = 0.3f;
            p.feedbackSmoothing = 0.5f;
        }

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, c.blockSize);
        double ownerPhase = 0.0;

        for (int b = 0; b < c.numBlocks; ++b)
        {
            const auto offset = (size_t) (b * c.blockSize);
            // Each pointer advances by a block at a time, and null stands for a modulation the
            // case leaves off.
            p.positionMod = c.positionMod ? positions.data() + offset : nullptr;
            p.phaseMod = c.phaseMod ? phases.data() + offset : nullptr;
            p.levelMod = c.levelMod ? levels.data() + offset : nullptr;
            p.spreadMod = c.spreadMod ? spreads.data() + offset : nullptr;
            p.ownerPhase = ownerPhase;
            p.masterStart = ownerPhase;
            // Worked out from the start value, not accumulated, so rounding does not build up.
            // From 0.2 with 0.013 per block, the twelfth block reads at 0.343.
            p.position = c.position + c.positionPerBlock * (float) b;
            p.increment = c.increment * (1.0 + c.incrementPerBlock * (double) b);

            // The buffer is reused, so clearing it keeps the previous block's samples out of this
            // one.
            block.clear();
            generator.renderUnisonBlock (block, p);
            // Must use the increment just rendered, before the next pass replaces it. At 7.3 and
            // 512 samples the phase moves 3737.6 and wraps to 1689.6.
            ownerPhase = std::fmod (ownerPhase + c.blockSize * p.increment, 2048.0);

            // Appends the whole left block and then the whole right block. The fingerprint is
            // recorded for this order, so interleaving the channels would break every expected
            // value.
            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + c.blockSize);
        }

        return rendered;
    }

    //                 name                       wave unison block blocks increment ratio  posMod phaseM feedb  levelM spreadM position expected
    const GoldenCase goldenCases[] = {
        { "fixedPosition",                        2,   8,    512,  4,     7.3,      1.0f,  false, false, false, false, false, 0.3f, 0x564a8245a227c8dull },
        { "fixedPositionOnAFrame",                4,   4,    512,  4,     13.1,     1.0f,  false, false, false, false, false, 0.5f, 0x4fb67e79a3f9c70bull },
        { "fixedPositionHighNoteOddBlocks",       3,   3,    100,  9,     211.0,    1.0f,  false, false, false, false, false, 0.77f, 0x41baf7b4e674d1e9ull },
        { "fixedPositionSlowNote",                2,   16,   256,  6,     0.37,     1.0f,  false, false, false, false, false, 0.1f, 0x53fae5a13176cc9bull },
        { "positionModulated",                    2,   8,    512,  4,     7.3,      1.0f,  true,  false, false, false, false, 0.5f, 0x18d7fcfd603abe5full },
        { "positionModulatedSingleVoice",         0,   1,    64,   20,    29.0,     1.0f,  true,  false, false, false, false, 0.5f, 0xf633ffe9abb74e15ull },
        { "syncWithStepCorrections",              2,   4,    512,  4,     9.0,      2.2f,  false, false, false, false, false, 0.4f, 0xf7c7ccfb98d453bcull },
        { "syncModulatedPosition",                4,   5,    300,  5,     17.0,     3.7f,  true,  false, false, true,  false, 0.6f, 0x2ee4021ae7c827c6ull },
        { "syncCrossfades",                       2,   3,    256,  6,     300.0,    1.9f,  false, false, false, false, false, 0.5f, 0x1530aa3f7455a81dull },
        { "phaseModFeedbackLevelSpread",          2,   8,    512,  3,     5.0,      1.0f,  true,  true,  true,  true,  true,  0.5f, 0xcd4dc96a8312d384ull },
        { "feedbackOnly",                         3,   2,    128,  8,     11.0,     1.0f,  false, false, true,  false, false, 0.2f, 0x742f4b05892663abull },
        { "phaseModWithSync",                     4,   6,    512,  3,     8.0,      1.6f,  false, true,  false, false, true,  0.9f, 0x97879779df943edaull },
        { "heldWithoutDrift",                     2,   8,    128,  8,     7.3,      1.0f,  false, false, false, false, false, 0.3f, 0x26803e7969bfb660ull, 0.0f, 0.0f, 0.0f },
        // Block-rate motion without drift: every block reads a pair of frames no earlier block read.
        { "positionMovingEveryBlock",             2,   8,    128,  12,    7.3,      1.0f,  false, false, false, false, false, 0.2f, 0x47572dae572699full, 0.013f, 0.0f, 0.0f },
        { "positionMovingEveryShortBlock",        3,   8,    32,   24,    2.1,      1.0f,  false, false, false, false, false, 0.6f, 0xbde5a81947b88b4eull, -0.007f, 0.0f, 0.0f },
        { "positionMovingSingleVoice",            2,   1,    512,  6,     7.3,      1.0f,  false, false, false, false, false, 0.3f, 0xafc209693438c981ull, 0.021f, 0.0f, 0.0f },
        { "positionMovingWithSync",               4,   4,    256,  6,     9.0,      2.2f,  false, false, false, false, false, 0.4f, 0xe6a52bb8cfa66886ull, 0.017f, 0.0f, 0.0f },
        { "positionAndPitchMovingWithDrift",      2,   8,    128,  10,    5.0,      1.0f,  false, false, false, true,  false, 0.5f, 0x782e0f631da0280bull, 0.011f, 0.002f, 0.3f },
        { "pitchMovingEveryBlock",                2,   8,    128,  12,    6.1,      1.0f,  false, false, false, false, false, 0.45f, 0x84b13ac61626c62dull, 0.0f, 0.0023f, 0.0f },
        { "heldThenMovingSlowly",                 4,   8,    64,   16,    3.3,      1.0f,  false, false, false, false, false, 0.75f, 0x99ea9b21be3f686eull, 0.0004f, 0.0f, 0.0f },
    };
}

// The parameter pairs a table row with a flag that turns the render caches on or off.
class OscillatorRenderGolden : public ::testing::TestWithParam<std::tuple<GoldenCase, bool>>
{
protected:
    // Loads the tables once for the whole suite instead of once per test. A row with a new wave
    // type needs its number added here.
    static void SetUpTestSuite()     { manager = managerWithTables ({ 0, 2, 3, 4 }); }
    static void TearDownTestSuite()  { manager.reset(); }

    // Held for as long as the suite runs, though renderCase is never handed it. Teardown releases
    // it before static destruction begins.
    static inline std::shared_ptr<WavetableManager> manager;
};

TEST_P (OscillatorRenderGolden, RendersTheRecordedSamplesBitForBit)
{
    const auto& [c, caches] = GetParam();
    // Has to be a named local: an unnamed temporary would end with this statement, before the
    // render runs.
    const RenderCaches::ScopedSetting cacheSetting (caches);
    const auto rendered = renderCase (c);
    const auto hash = sampleFingerprint (rendered);

    // Prints the hash in the same form as the table's literals, so it can be compared with the row
    // directly.
    EXPECT_EQ (hash, c.expected) << c.name << ": 0x" << std::hex << hash << "ull";
}

// Combine crosses the 20 rows with both flag values, giving 40 tests.
INSTANTIATE_TEST_SUITE_P (Patches, OscillatorRenderGolden, ::testing::Combine (::testing::ValuesIn (goldenCases), ::testing::Bool()),
                          [] (const auto& info)
                          {
                              // The suffix keeps the two runs of a row apart, since test names
                              // must be unique: fixedPosition_cachesOn and
                              // fixedPosition_cachesOff.
                              return std::string (std::get<0> (info.param).name) + (std::get<1> (info.param) ? "_cachesOn" : "_cachesOff");
                          });

} // namespace OscillatorRenderGoldenTestFile
