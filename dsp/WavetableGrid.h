#pragma once

#include <cstddef>
#include <vector>

/** One rendered wavetable: band-limited levels x frames x samples, laid out level-major.

    Sample s of frame f of level L is at data[(L * frameCount + f) * samplesPerFrame + s]. Level 0 is
    the full-band cycle; level L (1..10) keeps at most the lowest 1024 >> L harmonics.

    A grid is built by the wavetable manager's render thread and is never changed once installed:
    readers share it as a pointer to const and may read it from any thread without a lock.
*/
struct WavetableGrid
{
    static constexpr int numLevels = 11;
    static constexpr int defaultSamplesPerFrame = 2048;

    WavetableGrid() = default;

    WavetableGrid (int numFrames, int frameLength = defaultSamplesPerFrame)
        : samplesPerFrame (frameLength),
          frameCount (numFrames),
          data ((size_t) numLevels * (size_t) numFrames * (size_t) frameLength, 0.0f)
    {
    }

    //==============================================================================
    const float* getFrame (int level, int frame) const noexcept
    {
        return data.data() + ((size_t) level * (size_t) frameCount + (size_t) frame) * (size_t) samplesPerFrame;
    }

    float* getFrame (int level, int frame) noexcept
    {
        return data.data() + ((size_t) level * (size_t) frameCount + (size_t) frame) * (size_t) samplesPerFrame;
    }

    bool hasSamples() const noexcept     { return frameCount > 0 && ! data.empty(); }

    //==============================================================================
    int samplesPerFrame = defaultSamplesPerFrame;
    int frameCount = 0;
    std::vector<float> data;
    bool ready = false;
};
