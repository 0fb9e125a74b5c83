#pragma once

#include <cstdint>

/** One unison voice's settings, filled by the oscillator's owner for each block. */
struct UnisonVoiceSettings
{
    float ratio = 1.0f;        // pitch factor of this voice
    float pan = 0.0f;          // -1..1
    float gain = 1.0f;
    float startPhase = 0.0f;   // degrees; 0 = automatic

    bool operator== (const UnisonVoiceSettings&) const = default;
};

//==============================================================================
/** What the unison render keeps of one unison voice between blocks. */
struct UnisonVoiceState
{
    static constexpr std::uint64_t notStarted = ~std::uint64_t (0);

    double detuneOffset = 0.0;          // table samples added to the restart index, in [0, frameLength)
    float driftValue = 0.0f;            // current random pitch drift
    bool crossfadeOnSync = false;       // resets are smoothed by a crossfade instead of step events
    float fadePosition = 1.0f;          // 0..1 crossfade progress; 1 = none running
    float fadeIncrement = 0.0f;
    std::uint64_t phase = notStarted;   // read phase in table samples, 32.32 fixed point
    double masterPosition = 0.0;        // master position in table samples, [0, frameLength)
    float fadeFromValue = 0.0f;             // last output and its slope before a crossfaded reset
    float fadeFromSlope = 0.0f;
    double startFraction = 0.0;         // restart phase as a fraction of the cycle
    float lastOutput = 0.0f;            // last wave sample (before gain), for feedback
    float feedbackState = 0.0f;         // one-pole memory of the fed-back sample
    float previousOutputs[2] {};        // the last two mixed samples, for a crossfade at a block start
    double octaveIncrement = -1.0;      // the increment whose octave (log2) was last worked out
    float incrementOctave = 0.0f;       // log2 of max (octaveIncrement, 1)

    bool hasStarted() const noexcept    { return phase != notStarted; }
};

//==============================================================================
/** Everything the unison render needs for one block, filled by the oscillator's owner.

    Per-sample buffers are optional (null) and, when given, hold at least one value per sample of
    the block.
*/
struct OscillatorBlockParams
{
    int unisonCount = 1;                            // below 1 counts as 1
    double ownerPhase = 0.0;                        // table samples; exactly 0 restarts every unison voice
    double masterStart = 0.0;                       // master position given to voices that start now
    double increment = 0.0;                         // table samples per output sample at the base pitch
    const UnisonVoiceSettings* voiceSettings = nullptr;
    UnisonVoiceState* voiceStates = nullptr;        // replaced by the generator's own states
    const float* positionMod = nullptr;             // per-sample table position 0..1
    const float* levelMod = nullptr;                // per-sample gain of every unison voice but the first
    const float* spreadMod = nullptr;               // per-sample stereo spread
    const float* phaseMod = nullptr;                // per-sample read-phase offset input
    const float* pitchMod = nullptr;                // per-sample pitch offset in cents
    float phaseModDepth = 0.0f;                     // table samples per unit of phaseMod
    float levelOffset = 0.0f;                       // added to every band-limit level position
    float pitchRatio = 1.0f;                        // tone ratio of the synced wave; above 1.001 syncs
    bool stepCorrection = true;                     // smooth sync resets with band-limited steps
    float overtoneLevel = 0.0f;                     // level bias (6 - overtones / 100 * 6)
    float position = 0.5f;                          // table position 0..1
    float focus = 0.0f;                             // 1 = all voices start together
    float spread = 0.0f;                            // stereo spread 0..1
    float drift = 0.0f;                             // random pitch drift of voices after the first
    float feedbackAmount = 0.0f;                    // self phase modulation; non-zero turns the saturator on
    float feedbackShape = 0.0f;
    float feedbackSmoothing = 1.0f;                 // one-pole coefficient; 1 or more = none
    float baseIncrement = 0.0f;                     // table samples per sample of the played note
    bool replacesOutput = false;                    // the block is written over what the output holds, not added to it
};
