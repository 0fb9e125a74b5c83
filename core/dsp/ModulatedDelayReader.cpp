/*
 * Reads a sample table at a moving position, interpolating linearly between two neighbouring
 * points, pointA and pointB. For each output, read takes one increment, lets updateFilter tune the
 * low-pass to its speed and then refreshes the points. With the filter on and the speed above
 * fastSpeed, advanceTo filters the table samples passed over and the points hold the results;
 * otherwise the points come from the table and, with the filter on, the interpolated output is
 * filtered. The position is not stored: the caller passes startPos and can carry it on with the
 * returned sum. Filter states, last speed and direction persist between calls.
 */
#include "core/dsp/ModulatedDelayReader.h"

#include <cmath>

namespace
{
    constexpr double nominalSampleRate = 48000.0;

    // Above this speed every table sample passed over is filtered before interpolation.
    constexpr float fastSpeed = 1.0001f;

    // Bounds the running position so that its floor always fits an integer; positions this far
    // out of a table read its end sample either way.
    constexpr double positionLimit = 1.0e15;
}

//==============================================================================
ModulatedDelayReader::ModulatedDelayReader()
{
    for (auto& section : lowpass)
    {
        section.prepare ({ nominalSampleRate, 1024, 1 });
        section.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        // 0.45 of 48000 is 21600 Hz, below the sections' 24000 Hz Nyquist limit, which holds for
        // the later cutoffs too as updateFilter caps the fraction at 0.45.
        section.setCutoffFrequency ((float) (cutoffFraction * nominalSampleRate));
    }
}

//==============================================================================
void ModulatedDelayReader::reset (float value) noexcept
{
    pointA = { 0, value };
    pointB = { 0, value };

    for (auto& section : lowpass)
        section.reset (value);

    filteredIndex = 0;
}

//==============================================================================
int ModulatedDelayReader::tableIndex (long long k, int tableSize, bool wrap) const noexcept
{
    const auto size = (long long) tableSize;

    // The remainder takes the sign of k, so size is added back: with a size of 8, -1 gives -1,
    // then 7, and 8 gives 0.
    if (wrap)
        return (int) (((k % size) + size) % size);

    return (int) juce::jlimit (0LL, size - 1, k);
}

void ModulatedDelayReader::loadPoints (int i0, int i1, const float* table) noexcept
{
    pointA = { i0, table[i0] };
    pointB = { i1, table[i1] };
}

float ModulatedDelayReader::filter (float x) noexcept
{
    return lowpass[1].processSample (0, lowpass[0].processSample (0, x));
}

//==============================================================================
double ModulatedDelayReader::read (float* out, const float* table, int tableSize, float startPos,
                                   const juce::Array<float>& increments, bool wrap) noexcept
{
    const auto numOutputs = increments.size();
    auto sum = 0.0;

    if (out == nullptr)
        return sum;

    if (table == nullptr || tableSize <= 0)
    {
        juce::FloatVectorOperations::clear (out, numOutputs);
        return sum;
    }

    auto position = std::isfinite (startPos) && startPos > 0.0f ? (double) startPos : 0.0;
    position = wrap ? std::fmod (position, (double) tableSize) : juce::jmin (position, positionLimit);

    const auto first = (long long) std::floor (position);
    loadPoints (tableIndex (first, tableSize, wrap), tableIndex (first + 1, tableSize, wrap), table);
    filteredIndex = pointB.index;

    // With no increments these starting values keep the closing walk after the loop from running.
    auto speed = 1.0f;
    auto dir = forward;

    for (int s = 0; s < numOutputs; ++s)
    {
        auto increment = increments.getUnchecked (s);

        if (! std::isfinite (increment))
            increment = 0.0f;

        dir = increment >= 0.0f;
        speed = std::abs (increment);

        // Floor, unlike truncation, keeps the fraction within 0..1 at negative positions, which
        // fmod leaves negative: -0.25 has a floor of -1 and a fraction of 0.75, so with wrap it
        // lies between the last table sample and the first.
        const auto floorPosition = std::floor (position);
        const auto i0 = tableIndex ((long long) floorPosition, tableSize, wrap);
        const auto i1 = tableIndex ((long long) floorPosition + 1, tableSize, wrap);

        updateFilter (speed);

        if (filterOn && speed > fastSpeed)
        {
            if (dir != forward)
            {
                // A change of direction restarts the walk at i1 from unfiltered samples, so the
                // advanceTo below has nothing to pass over for this output.
                filteredIndex = i1;
                loadPoints (i0, i1, table);
            }

            advanceTo (i1, table, tableSize, dir, wrap);
        }
        else
        {
            // Keeps the walk level with the position, so a later speed-up starts filtering from
            // here and not from an index left far behind.
            filteredIndex = i1;

            if (dir != forward)
            {
                loadPoints (i0, i1, table);
            }
            else
            {
                if (pointA.index != i0)
                    pointA = { i0, table[i0] };

                if (pointB.index != i1)
                    pointB = { i1, table[i1] };
            }
        }

        auto value = std::lerp (pointA.value, pointB.value, (float) (position - floorPosition));

        // The position moves after the value is taken, so the first output is read at startPos
        // itself.
        position += increment;
        sum += increment;
        position = wrap ? std::fmod (position, (double) tableSize)
                        : juce::jlimit (-positionLimit, positionLimit, position);

        if (filterOn && speed <= fastSpeed)
            value = filter (value);

        out[s] = value;
        forward = dir;
    }

    // Keep the filter walking with the position so the next block continues where this one ended.
    if (filterOn && speed > fastSpeed)
    {
        auto end = (long long) std::floor (position) + 1;

        // One index past either end is far enough, as advanceTo stops once it has left the table.
        if (wrap)
            end = tableIndex (end, tableSize, true);
        else
            end = juce::jlimit (-1LL, (long long) tableSize, end);

        if (filteredIndex != (int) end)
            advanceTo ((int) end, table, tableSize, dir, wrap);
    }

    for (auto& section : lowpass)
        section.snapToZero();

    return sum;
}

//==============================================================================
void ModulatedDelayReader::advanceTo (int target, const float* table, int tableSize,
                                      bool forwardStep, bool wrap) noexcept
{
    if (! filterOn)
        return;

    if (wrap)
        target = tableIndex (target, tableSize, true);

    const auto step = forwardStep ? 1 : -1;

    // Each pass moves one index; with wrap the walk meets the target within one turn of the
    // ring, without it the walk leaves the table within tableSize steps.
    while (filteredIndex != target)
    {
        filteredIndex += step;

        if (wrap)
            filteredIndex = (tableSize + filteredIndex) % tableSize;

        if (filteredIndex < 0 || filteredIndex >= tableSize)
            break;

        // However long the walk, the points end on its last two samples: going from 4 to 7 filters
        // 5, 6 and 7 and leaves pointA at 6 and pointB at 7.
        pointA = pointB;
        pointB = { filteredIndex, filter (table[filteredIndex]) };
    }
}

void ModulatedDelayReader::updateFilter (float speed) noexcept
{
    if (! filterOn)
        return;

    const auto s = juce::jmax (0.001f, speed);

    // Small changes keep the present cutoff: from 1.0 to 1.005 the limit is min (0.0501, 0.01) =
    // 0.01, more than the 0.005 moved. lastSpeed stays as it was, so a slow drift adds up until it
    // passes the limit.
    if (juce::jmin (0.05f * (float) ((lastSpeed + s) / 2.0), 0.01f) > std::abs (lastSpeed - (double) s))
        return;

    lastSpeed = s;

    float fraction;

    if (speed < 0.0001f)
    {
        fraction = 0.5f * 0.0001f;
    }
    else
    {
        const auto m = juce::jmin (speed, 10000.0f);
        fraction = m > 1.0f ? 0.5f / m : 0.5f * m;
    }

    // Speed 2 gives 0.25, speed 1 gives 0.5 cut to 0.45, and speed 40 gives 0.0125 raised to
    // 0.025.
    cutoffFraction = juce::jlimit (0.025f, 0.45f, fraction);

    for (auto& section : lowpass)
        section.setCutoffFrequency ((float) (cutoffFraction * nominalSampleRate));
}
