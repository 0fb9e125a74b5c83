/*
 * Precomputes filter qualities, roots of a quality and mel-scale conversions, so that a running
 * filter reads a table instead of calling cosines, powers and logarithms. The private constructor
 * fills all the tables during the first get(); after that the single const instance is only read,
 * so concurrent readers need no lock. The integer lookups clamp their arguments and read one
 * entry, while the two spectrum conversions interpolate between neighbouring entries.
 */
#include "dsp/filters/FilterTables.h"

#include "core/dsp/MelScale.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float lowestFrequency = 20.0f;
    constexpr float spectrumSpan = 20000.0f - lowestFrequency;
}

const FilterTables& FilterTables::get()
{
    static const FilterTables tables;
    return tables;
}

FilterTables::FilterTables()
{
    // Row 0 is not used: a cascade has at least one section.
    for (int m = 1; m <= maxSections; ++m)
        for (int j = 0; j < m; ++j)
            butterworth[(size_t) m][(size_t) j]
                = (float) (1.0 / (2.0 * std::cos ((2.0 * j + 1.0) * juce::MathConstants<double>::pi / (4.0 * m))));

    for (int row = 0; row < maxSections; ++row)
        for (int j = 0; j < qRootColumns; ++j)
            qRootTable[(size_t) row][(size_t) j] = (float) std::pow (0.1 + 19.9 * j / 255.0, 1.0 / (row + 1));

    for (int i = 0; i < melEntries; ++i)
    {
        // The clamp to 0..1 comes before the power because rounding could leave the first entry
        // slightly below 0, and a negative base with a fractional exponent gives NaN.
        const auto position = (MelScale::mel (20.0 + 19980.0 * i / 255.0) - MelScale::low) / (MelScale::high - MelScale::low);
        melTable[(size_t) i] = std::pow (std::clamp ((float) position, 0.0f, 1.0f), MelScale::power);
    }

    // Runs to spectrumEntries inclusive: 1024 intervals need 1025 points.
    for (int i = 0; i <= spectrumEntries; ++i)
    {
        const auto fraction = (float) i / (float) spectrumEntries;
        // Squaring undoes the square root that spectrumPosition takes. Entry 512 holds the
        // position of 20 + 0.25 * 19980 = 5015 Hz, and 5015 Hz leads back to index 512.
        positionByRootFrequency[(size_t) i] = convertSpectrumNormalized_Mel (0.0f, 0.0f, lowestFrequency + juce::square (fraction) * spectrumSpan);
        logFrequencyByPosition[(size_t) i] = std::log2 (convertSpectrumFullRange_Mel (0.0f, 0.0f, fraction));
    }
}

float FilterTables::butterworthQ (int sectionCount, int section) const noexcept
{
    const auto m = std::clamp (sectionCount, 1, maxSections);
    return butterworth[(size_t) m][(size_t) std::clamp (section, 0, m - 1)];
}

float FilterTables::interpolatedButterworthQ (float sectionCount, int section) const noexcept
{
    // At 2.5 sections n is 2 and frac 0.5: section 0 averages 0.541 and 0.518, while section 2
    // takes 1.932 from the three-section row. The lower limit still gives n = 0, so every section
    // then reads row 1.
    const auto a = std::clamp (sectionCount, 0.001f, (float) maxSections);
    const auto n = (int) a;
    const auto frac = a - (float) n;
    const auto upper = std::min (n + 1, maxSections);

    return section < n ? (1.0f - frac) * butterworthQ (n, section) + frac * butterworthQ (upper, section)
                       : butterworthQ (upper, section);
}

float FilterTables::qRoot (int row, int column) const noexcept
{
    return qRootTable[(size_t) std::clamp (row, 0, maxSections - 1)][(size_t) std::clamp (column, 0, qRootColumns - 1)];
}

float FilterTables::melPosition (int entry) const noexcept
{
    return melTable[(size_t) std::clamp (entry, 0, melEntries - 1)];
}

namespace
{
    template <size_t size>
    float interpolate (const std::array<float, size>& table, float index) noexcept
    {
        // Stopping at size - 2 keeps i + 1 inside the table. Index 1024 gives i = 1023 and t = 1,
        // which is the last entry. The index must not be negative.
        const auto i = std::min ((size_t) index, size - 2);
        const auto t = index - (float) i;
        return table[i] + (table[i + 1] - table[i]) * t;
    }
}

float FilterTables::spectrumPosition (float hertz) const noexcept
{
    // Written as a negated comparison so that NaN also returns 0 instead of reaching the index.
    if (! (hertz > lowestFrequency))
        return 0.0f;

    // Indexed by the square root of the distance from 20 Hz: the position rises like a power
    // just below one half of that distance, so the table is nearly straight there too.
    const auto index = std::sqrt ((hertz - lowestFrequency) / spectrumSpan) * (float) spectrumEntries;
    return index >= (float) spectrumEntries ? 1.0f : interpolate (positionByRootFrequency, index);
}

float FilterTables::spectrumFrequency (float position) const noexcept
{
    const auto index = std::clamp (position, 0.0f, 1.0f) * (float) spectrumEntries;
    return std::exp2 (interpolate (logFrequencyByPosition, index));
}
