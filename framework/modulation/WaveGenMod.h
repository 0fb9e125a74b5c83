#pragma once

#include "dsp/WaveGenerator.h"
#include "framework/modulation/AutoMod.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The LFO source (type 1): a low-frequency oscillator read from the shared wavetables through its
    own WaveGenerator, one sample at a time.

    "Freq" is a rate in Hz, or in beat units a cycle length in measures that follows the tempo.
    "Amp" scales, "Phase" offsets and "Skew" warps the wave; "Range" bipolar gives -Amp/2..Amp/2,
    unipolar 0..Amp. Each state keeps its own phase from block to block; with "Sync" on every block
    starts from the host position instead. "Offset" is stored and saved only.

    Effects embed one as their modulator: prepare (sampleRate) it, set the parameters, and once per
    block give it the transport (setTransport, setPosition) and call process (state) on a ModState
    of its own with state.blockSize set; the state's output then holds the block.

    Threads: process runs on the audio thread and derives the rate from the parameters' atomic
    values, the tempo and the prepared sample rate every block; it only writes atomics of the
    generator (volume, skew, phase-angle target, increment, display phase). Loading and saving
    belong to the editing threads; a save writes the generator's level, skew and phase as the
    parameters give them, whether or not a block has run since they moved.
*/
class WaveGenMod : public AutoMod
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveGenMod>;

    WaveGenMod();
    ~WaveGenMod() override;

    //==============================================================================
    void process (ModState& state) override;
    /** The rate and settings go to the shared generator once per block, at its first voice. */
    void processVoice (ModState& state, std::uint64_t block) override;

    /** What process does to the state but for its output, which stays as it was: the phase and
        the sample count move on exactly as process would move them. For a state whose output
        nothing reads this block (a voice's state of an LFO linked to nothing, when that voice is
        not the one shown), so that a link made later, or the voice shown later, carries on from
        where the rendered LFO would be. Audio thread.
    */
    void skipBlock (ModState& state);

    /** process, writing of the output only the block's last sample (bit for bit process's), for
        the processor's own state whose samples nothing else reads: the read at a fixed rate works
        out that one sample at the phase the whole read reaches there. Audio thread.
    */
    void processLastValue (ModState& state) override;

    void loadState (juce::ValueTree tree) override;
    void saveState (juce::ValueTree tree) override;

    //==============================================================================
    /** The rate in Hz from "Freq": measures converted at the current tempo in beat units. */
    double getRate() const noexcept;

    /** Gives the generator the current rate as its phase increment (nothing before a sample rate
        is known). Real-time safe.
    */
    void updateFrequency() noexcept;

    /** The wave shape, level and display phase; editors draw it. */
    std::shared_ptr<WaveGenerator> generator;

    MidiParam* freq = nullptr;
    MidiParam* amp = nullptr;
    MidiParam* offset = nullptr;
    MidiParam* phase = nullptr;
    MidiParam* skew = nullptr;

private:
    /** "Phase" in radians. */
    double phaseOffsetRadians() const noexcept;
    /** A phase in degrees, in radians (phaseOffsetRadians of a value read before). */
    static double radiansOf (float degrees) noexcept;
    /** The rate in Hz of a "Freq" value in its unit (in beats: at the tempo and bar length given). */
    static double rateFrom (float freqValue, int unitMode, double tempo, double barLength) noexcept;

    /** Everything a block's render reads, bit for bit, beside the generator's own settings: the
        parameters, the transport, the sample rate, the table and what picks its frame (the
        generator's overtone depth and skew), and the state's phase, block length and output length. The render is a function of them (and of the
        voices' block, whose first voice handed the generator over), so a later voice of the block
        whose inputs are those of the voice before it plays that voice's read.
    */
    struct RenderInputs
    {
        std::uint64_t block = 0;
        std::uint32_t freqBits = 0, ampBits = 0, phaseBits = 0, rangeBits = 0, syncBits = 0;
        int unitMode = 0;
        double tempo = 0.0, barLength = 0.0, ppq = 0.0, sampleRate = 0.0;
        const WavetableGrid* table = nullptr;
        std::uint32_t depthBits = 0, skewBits = 0;     // the generator's, which pick the frame of the table
        int samplesPerFrame = 0;
        std::uint32_t statePhaseBits = 0;
        int blockSize = 0;
        size_t outputSize = 0;

        bool operator== (const RenderInputs&) const = default;
    };

    /** The parameters' and the transport's part of the inputs (read before the generator is
        handed over): the rest is filled by the render.
    */
    RenderInputs readParameterInputs (std::uint64_t block) const noexcept;

    /** The rate in Hz of the inputs (getRate's, from their values). */
    static double rateOf (const RenderInputs& in) noexcept;

    /** Where a voice's read of a block left its state: taken by a later voice of the block whose
        inputs are the same (RenderCaches on) instead of working its read out again.
    */
    struct KeptVoiceRender
    {
        RenderInputs inputs;
        std::uint64_t run = 0;              // the kept samples' number (lastVoiceRun when they were kept)
        std::uint32_t phaseBits = 0;        // the state's phase after the block
        float displayPhase = 0.0f;          // what a shown state hands the generator
    };

    /** Fills the table, frame choice and state parts of in, as the render reads them. */
    void readFrameAndStateInputs (RenderInputs& in, const ModState& state) const noexcept;

    /** A later voice of the block whose inputs are those of the kept render: it plays that
        render's samples and phase. False (nothing done) when they are not.
    */
    bool takeKeptVoiceRender (ModState& state, std::uint64_t block) noexcept;

    /** The output made exactly the block long (forgetting any fill); returns the samples to write. */
    static int prepareOutput (ModState& state) noexcept;

    /** What a played block hands the generator from the parameters (level, skew, phase), and
        what a save writes of them.
    */
    WaveGenerator::DrivenSettings settingsFromParameters() const noexcept;

    /** What a block's render writes into the state's output. */
    enum class Written
    {
        nothing,        // skipBlock
        lastSample,     // processLastValue (where the block is read at a fixed rate; else every sample)
        everySample     // process, processVoice
    };

    /** process, processVoice, processLastValue and skipBlock: one body, so all of them move the
        phase alike. block: the voices' block (0 for none), see processVoice.
    */
    void renderBlock (ModState& state, Written written, std::uint64_t block);

    /** What a block's samples are read from when the frame is read at a fixed rate: the
        reader's arguments (the gain and the offset bit for bit) and the voices' block.
    */
    struct FixedRateRead
    {
        std::uint64_t block = 0;            // the voices' block (0: a voice on its own, or the processor)
        const float* frame = nullptr;
        int frameMask = 0;
        std::uint64_t phase = 0, step = 0;  // 32.32 frame samples
        std::uint32_t gainBits = 0, offsetBits = 0;
        int numSamples = 0;

        bool operator== (const FixedRateRead&) const = default;
    };

    /** The read of a block whose phase (radians) advances by inc (0 <= inc < 2 pi) each sample
        from v + p0, giving out[i] = (wave + offset) * scale: the frame read four samples at a
        time at a fixed 32.32 step, the cubic the oscillators read with.
    */
    static FixedRateRead fixedRateRead (std::uint64_t block, const float* frame, int samplesPerFrame, double v, double p0,
                                        double inc, float offset, float scale, int numSamples) noexcept;

    /** Writes the samples of read to out. The voices of a block struck together read alike: a
        voice whose read equals the last one of the block copies its samples (RenderCaches on).
        Returns the number of the kept samples out holds (see ModState::markSharedRun), or 0
        when they are not kept.
    */
    std::uint64_t readAtFixedRate (const FixedRateRead& read, float* out) noexcept;

    /** The last sample readAtFixedRate writes for read, bit for bit, worked out on its own. */
    static float lastOfFixedRateRead (const FixedRateRead& read) noexcept;

    std::uint64_t handedOverBlock = 0;      // the voices' block whose first voice set the generator (0: none)
    KeptVoiceRender keptVoiceRender;        // the last voice render whose samples were kept (block 0: none)

    FixedRateRead lastVoiceRead;            // what lastVoiceSamples hold (block 0: nothing)
    std::uint64_t lastVoiceRun = 0;         // the number of lastVoiceSamples, new at every read kept
    std::vector<float> lastVoiceSamples;    // maxBlockSize, sized at construction

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenMod)
};
