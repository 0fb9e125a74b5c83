#pragma once

#include <array>

/** Process-wide lookup tables of the filter circuits, built once and only read afterwards.

    Call FilterTables::get() from a constructor or prepare (never first from the audio thread):
    every circuit does so in its constructor and keeps the reference, and CreativeFilter's
    constructor makes sure the tables exist before any audio runs.
*/
class FilterTables
{
public:
    static constexpr int maxSections = 8;
    static constexpr int qRootColumns = 256;
    static constexpr int melEntries = 256;
    static constexpr int spectrumEntries = 1024;

    static const FilterTables& get();

    /** Butterworth quality of section j (0-based) in a cascade of m sections (1..8):
        1 / (2 cos ((2j + 1) pi / (4m))). The count is clamped to 1..8 and the section to the count,
        so no read leaves the table.
    */
    float butterworthQ (int sectionCount, int section) const noexcept;

    /** Butterworth quality of a section in a cascade of a fractional number of sections
        (clamped to 0.001..8): the sections below the whole count blend the qualities of the two
        neighbouring counts by the fraction, the others take those of the next whole count.
    */
    float interpolatedButterworthQ (float sectionCount, int section) const noexcept;

    /** The (row + 1)-th root of a quality 0.1..20 sampled at 256 points: (0.1 + 19.9 j / 255)^(1 / (row + 1)).
        Row is clamped to 0..7 and column to 0..255.
    */
    float qRoot (int row, int column) const noexcept;

    /** Position of 20 + 19980 i / 255 Hz on the skewed mel scale that puts 800 Hz at 0.5.
        Entry is clamped to 0..255.
    */
    float melPosition (int entry) const noexcept;

    /** The spectrum range's position (0..1, the skewed mel scale of convertSpectrumNormalized_Mel)
        of a frequency, read from a table over the frequency's square root: cheap enough for a per-sample
        cutoff, within about 1e-5 of the exact conversion. 0 at or below 20 Hz, 1 from 20 kHz.
    */
    float spectrumPosition (float hertz) const noexcept;

    /** The frequency of a spectrum position (the inverse, convertSpectrumFullRange_Mel), read from
        a table of its logarithm; the position is clamped to 0..1.
    */
    float spectrumFrequency (float position) const noexcept;

private:
    FilterTables();

    std::array<std::array<float, maxSections>, maxSections + 1> butterworth {};
    std::array<std::array<float, qRootColumns>, maxSections> qRootTable {};
    std::array<float, melEntries> melTable {};
    std::array<float, spectrumEntries + 1> positionByRootFrequency {};
    std::array<float, spectrumEntries + 1> logFrequencyByPosition {};
};
