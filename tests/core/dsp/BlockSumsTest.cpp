// The block sums of modulation give, in whatever lanes the processor runs them, the bits of the
// scalar sums they stand for, at every length and alignment.

#include "core/dsp/BlockSums.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace
{
    struct SumCase
    {
        const char* name;
        std::function<void (float* samples, const float* source, int n)> sum;
        std::function<float (float sample, float source)> scalar;       // what the sum leaves in one sample
    };

    constexpr float value = 0.3713f, depth = -0.6227f;

    /** A stereo sum whose left channel the table checks; its right channel (other samples, the
        source reversed, another depth) is checked here, sample by sample, against the scalar sum.
    */
    template <bool setting>
    void stereoSum (float* left, const float* inLeft, int n)
    {
        std::vector<float> right ((size_t) n), inRight ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            right[(size_t) i] = -left[i];
            inRight[(size_t) i] = inLeft[n - 1 - i];
        }

        const auto rightBefore = right;

        if constexpr (setting)
            BlockSums::setScaledStereo (left, right.data(), inLeft, inRight.data(), depth, value, n);
        else
            BlockSums::addScaledStereo (left, right.data(), inLeft, inRight.data(), depth, value, n);

        for (int i = 0; i < n; ++i)
        {
            const auto expected = (setting ? 0.0f : rightBefore[(size_t) i]) + inRight[(size_t) i] * value;
            EXPECT_EQ (std::bit_cast<std::uint32_t> (right[(size_t) i]), std::bit_cast<std::uint32_t> (expected))
                << (setting ? "setScaledStereo" : "addScaledStereo") << ", right channel, " << n << " samples: sample " << i;
        }
    }

    const SumCase sumCases[] = {
        { "fill", [] (float* s, const float*, int n) { BlockSums::fill (s, value, n); }, [] (float, float) { return value; } },
        { "add", [] (float* s, const float*, int n) { BlockSums::add (s, value, n); }, [] (float x, float) { return x + value; } },
        { "addScaled", [] (float* s, const float* source, int n) { BlockSums::addScaled (s, source, depth, n); },
          [] (float x, float source) { return x + source * depth; } },
        { "setScaled", [] (float* s, const float* source, int n) { BlockSums::setScaled (s, value, source, depth, n); },
          [] (float, float source) { return value + source * depth; } },
        { "addScaledStereo", [] (float* s, const float* source, int n) { stereoSum<false> (s, source, n); },
          [] (float x, float source) { return x + source * depth; } },
        { "setScaledStereo", [] (float* s, const float* source, int n) { stereoSum<true> (s, source, n); },
          [] (float, float source) { return 0.0f + source * depth; } },
    };
}

TEST (BlockSums, EverySumGivesTheScalarSumsBitsAtEveryLengthAndAlignment)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);

    for (const auto& c : sumCases)
    {
        for (int offset = 0; offset < 8; ++offset)
        {
            for (int n = 0; n <= 70; ++n)
            {
                // A guard sample either side: nothing outside the n samples is touched.
                std::vector<float> samples ((size_t) (n + offset + 2)), source ((size_t) (n + offset + 2));

                for (size_t i = 0; i < samples.size(); ++i)
                {
                    samples[i] = signal (random);
                    source[i] = signal (random);
                }

                auto expected = samples;

                for (int i = 0; i < n; ++i)
                    expected[(size_t) (offset + 1 + i)] = c.scalar (samples[(size_t) (offset + 1 + i)], source[(size_t) (offset + 1 + i)]);

                c.sum (samples.data() + offset + 1, source.data() + offset + 1, n);

                for (size_t i = 0; i < samples.size(); ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (samples[i]), std::bit_cast<std::uint32_t> (expected[i]))
                        << c.name << ", " << n << " samples from " << offset << ": sample " << i;
            }
        }
    }
}
