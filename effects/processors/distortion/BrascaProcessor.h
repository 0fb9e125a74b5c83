#pragma once

#include "effects/processors/dynamics/CompressorProcessor.h"
#include "effects/processors/eq/GraphicEQProcessor.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>

/** The saturating graphic EQ: a 31-band graphic equaliser (its whole processing frame), then an
    optional saturator ("Use Limiter": tanh scaled to pass 1 unchanged, then a cubic soft clipper)
    and an optional fixed 8 kHz low-pass ("Filter Mix", a switch, not a blend). Created switched
    off.

    It also carries a compressor that is configured, prepared, saved and restored with the
    processor and shown by its editor, but is not in the signal path.

    Threads: processInternal on the audio thread; buffers are sized in prepare and longer host
    blocks are processed in chunks, so nothing allocates there. A mono block processes its one
    channel; channels beyond two pass unchanged.
*/
class BrascaProcessor final : public InternalPlugin
{
public:
    BrascaProcessor();
    ~BrascaProcessor() override;

    static constexpr int typeId = 41;
    static constexpr int numBands = 31;
    static constexpr double lowPassHz = 8000.0;

    enum ParameterIndex { enableIndex, mixIndex, useLimiterIndex, qIndex, filterMixIndex, firstBandIndex };

    //==============================================================================
    const juce::String getName() const override              { return "Brasca"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;
    juce::Component* createProcessorUI() override;

    /** The saturator's first stage, in place: tanh (x) / tanh (1). */
    static void saturate (float* samples, int count) noexcept;

    /** The clipper, in place: x limited to -1 .. 1, then 1.5 (x - x^3 / 3). Monotonic, and 1 at 1. */
    static void softClip (float* samples, int count) noexcept;

    //==============================================================================
    GraphicEQProcessor graphicEQ { numBands };
    CompressorProcessor compressor;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    juce::AudioBuffer<float> workBuffer;
    std::array<juce::IIRFilter, 2> lowPassFilters;
    int maxBlock = 0;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &graphicEQ, &compressor } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrascaProcessor)
};
