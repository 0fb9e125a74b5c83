#pragma once

#include "core/dsp/LastResult.h"
#include "dsp/OscillatorBlockParams.h"
#include "dsp/WaveGenerator.h"
#include "dsp/filters/FlowFilter.h"
#include "framework/modulation/AudioMod.h"
#include "framework/modulation/ModulationLists.h"
#include "framework/parameters/ObjectWithParamArray.h"
#include "framework/processor/AudioNode.h"
#include "synth/PlainValueCache.h"
#include "synth/TW_SynthVoice.h"
#include "synth/VoiceLinkTable.h"
#include "synth/VoiceRangeReaders.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

template <int numValues> class VoiceRangeReaders;

class FlowFilterProcessor;
class MorvelAP;
class MySharedData;
class TW_SynthAP;

/** One unison voice of an oscillator as the voice lays it out: its frequency ratio, its place in
    the stack (-1..1, which the renderer also uses as its stereo position) and its gain.
*/
using VoiceUnisonEntry = UnisonVoiceSettings;

/** What the voice hands the oscillator's unison render for one oscillator and one block. */
using OscillatorRenderRequest = OscillatorBlockParams;

//==============================================================================
/** One voice of the synthesiser: plays one note through three wavetable oscillators with
    unison, audio-rate modulation between the oscillators, its own filter (a plain FlowFilter: no
    processor, parameters or analysis tap of its own), a velocity gain stage, a DC blocker and its
    own channel strip, and adds its stereo result into the synthesiser's output.

    Its first 62 parameters share value objects with the processor's parameters 1..62 (voice
    parameter j with processor parameter j + 1). The voice never writes a modulated value into a
    shared value object: each block it works out its own modulated values (the normalised base
    plus the modulation of its own states) and reads only those. Its filter plays them too: the
    voice hands the filter its own cutoff, resonance, drive and slope for every block (per
    sample while they move), so the filter never reads the shared knobs. The filter envelope
    opens the cutoff by its link's depth times twice "Filter Env Str" as this voice plays it.

    A note starts each oscillator's wave at the oscillator's "Phase" in its cycle; the detune
    envelope starts at "Detune Env" and falls to 0 over "Detune Decay", each block playing its
    mean over the block; unison voices after the first drift in pitch by "Unison Drift".

    Its modulation states live in the processor's ModulationLists (state index = voice index),
    where they are created with their sources; the voice starts, stops and renders them.

    Threads:
    - Audio thread: noteStarted, noteStopped, the MPE callbacks, renderNextBlock and the glide
      operations. Nothing there allocates, locks or posts messages: every buffer and curve is
      sized for 8192 samples at construction, and oscillator settings are atomics inside each
      WaveGenerator whose setters act only on change.
    - Message thread: construction, linkModulation, setCurrentSampleRate (prepare),
      changeListenerCallback (parameter changes, written into the oscillators' atomics) and the
      oscillator state. The listener registration posted at construction holds a weak reference.
*/
class MorvelVoice : public TW_SynthVoice,
                    public ObjectWithParamArray,
                    public juce::ChangeListener
{
public:
    /** The parameters a voice shares with its processor (processor indices 1..62). */
    static constexpr int numSharedParams = 62;

    /** The "Voice Gain" (dB) at which a note plays at its velocity curve's gain: above it every
        note is raised by the difference (never past 0 dB), below it lowered.
    */
    static constexpr float voiceGainRestDb = -80.0f;
    static constexpr int numOscillators = 3;
    static constexpr int maxUnison = 9;
    /** The longest block one render call covers; the curves and buffers hold this many samples. */
    static constexpr int maxBlockSize = 8192;
    /** Audio followers of an oscillator a voice keeps running values for (by list position). */
    static constexpr int maxAudioModRecords = 32;
    static constexpr int maxFeedbackEntries = 9;

    /** The voice's own parameter indices. */
    enum ParamIndex
    {
        voiceGainParam = 0, panParam = 1, firstEnvelopeParam = 2, firstFilterParam = 9,
        filterEnvelopeStrengthParam = 22, detuneAmountParam = 26, detuneDecayParam = 27,
        firstVolumeParam = 28, firstOscPanParam = 31, firstOctaveParam = 34, firstSemiParam = 37,
        firstFineParam = 40, firstToneParam = 43, firstSkewParam = 46, firstPhaseParam = 49,
        firstOvertonesParam = 52,
        firstFilterKnobParam = 10,
        unisonStackParam = 55, unisonDetuneParam = 56, unisonSpreadParam = 57, unisonGravityParam = 58,
        unisonFocusParam = 59, unisonDriftParam = 60, unisonClarityParam = 61
    };

    /** Bit p set: parameter p plays as a whole number (octaves, semitones, fine tunings and the
        unison stack).
    */
    static constexpr std::uint64_t wholeNumberParams = (((std::uint64_t (1) << firstToneParam) - 1) & ~((std::uint64_t (1) << firstOctaveParam) - 1))
                                                     | (std::uint64_t (1) << unisonStackParam);

    explicit MorvelVoice (int voiceIndex);
    ~MorvelVoice() override;

    int getVoiceIndex() const noexcept                         { return index; }

    /** Sets the processor that owns the voice (message thread, before audio). */
    void setOwner (TW_SynthAP* newOwner) noexcept;
    TW_SynthAP* getOwner() const noexcept                      { return owner; }

    /** Attaches the voice to the processor's modulation (its states are those of this voice's
        index). Message thread, before audio.
    */
    void linkModulation (ModulationLists* lists) noexcept      { modulation = lists; linkTable.forget(); markedStates = {}; }

    /** Oscillator i (0..2), or empty. */
    std::shared_ptr<WaveGenerator> getOscillator (int i) const;

    /** The voice's filter. Its circuit and mode are set through setFilterTopology and
        setFilterMode, which also bring its knobs to the parameters' values.
    */
    FlowFilter& getFilter() noexcept                           { return filter; }
    const FlowFilter& getFilter() const noexcept               { return filter; }
    AudioNode& getChannelStrip() noexcept                      { return strip; }

    //==============================================================================
    /** Stages a filter circuit (0..18): the audio path installs it at the voice's next block,
        crossfading (a note that starts first takes it at once), and the filter's knobs jump to
        the parameters' values there. The current (or pending) circuit does nothing. The
        synthesiser relabels the knob parameters for every voice (MorvelAP::setTopologyForAllVoices).
        Message thread.
    */
    void setFilterTopology (int topology);

    /** Sets the filter mode; the knobs jump to the parameters' values at the next block. The
        current mode does nothing. Message thread.
    */
    void setFilterMode (int mode);

    /** Writes the filter's circuit and mode ("topology", "filterType") and the oscillators'
        settings ("waveType0..2").
    */
    void saveOscillatorState (juce::ValueTree voiceTree) const;

    /** Reads what saveOscillatorState wrote; missing children leave an oscillator as it is, a
        missing circuit or mode sets the default one, and an "order" sets the filter's slope
        parameter (as the flow filter's own state does).
    */
    void loadOscillatorState (const juce::ValueTree& voiceTree);

    void glideFromPreviousNote (float newNote, float previousNote) override;
    void setGlideOffset (float a, float b) override            { glideOffset = a - b; }

    //==============================================================================
    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override;
    void notePitchbendChanged() override;
    void noteTimbreChanged() override;
    void noteKeyStateChanged() override                        {}

    /** The stored rate changes: oscillators, filter, strip and the 10 ms gain ramp follow. */
    void setCurrentSampleRate (double newRate) override;

    /** Renders the block and adds it to output channels 0 and 1 from startSample. */
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    void renderNextBlock (juce::AudioBuffer<double>&, int, int) override {}

    //==============================================================================
    /** Message thread: a parameter changed; the oscillators take its value. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Per-block steps, public for the tests and the benchmarks.

    /** Glide and the display voice for the block: before its modulation renders. */
    void updatePitchAndShape (int numSamples);

    /** The detune envelope, oscillator increments and shapes for the block, from this block's
        modulated values: after its modulation.
    */
    void applyPitchAndShape (int numSamples);

    /** Renders the voice's modulation states and works out its modulated parameter values.
        startSample: where the block starts in the synthesiser's block (the transport position
        the synced sources read moves on by that much).
    */
    void processModulation (int numSamples, int startSample = 0);

    /** The unison entries for the stack, detune and gravity of the moment. */
    void updateUnisonLayout();

    /** The three oscillators in routing order, mixed into the voice buffer. */
    void renderOscillators (int numSamples);

    /** One oscillator's unison render mixed into the voice buffer. */
    void renderOscillator (int oscillator, int numSamples);

    /** The feedback amounts of oscillators that modulate themselves, smoothed. */
    void prepareFeedbackModulation (int numSamples);

    /** The oscillator's followers' signals into the modulation arrays and their targets; an
        oscillator that no follower of the block's pass (renderOscillators) reads has nothing
        to hand on.
    */
    void distributeAudioModulation (int oscillator, int numSamples);

    //==============================================================================
    /** The value of voice parameter p as this voice plays it: the base plus this voice's block
        modulation, in the parameter's units.
    */
    float getModulatedValue (int p) const noexcept             { return modulatedValues[(size_t) p]; }

    /** The gain smoother's ramp length in samples and its value. */
    int getGainRampLength() const noexcept                     { return gainRampLength; }
    float getCurrentGain() const noexcept                      { return gainSmoother.getCurrentValue(); }
    double getOscillatorPhase (int i) const noexcept           { return phases[(size_t) i]; }
    double getSampleRate() const noexcept                      { return currentRate; }
    const std::array<VoiceUnisonEntry, maxUnison>& getUnisonEntries() const noexcept { return unison; }
    /** The request of the oscillator rendered last. */
    const OscillatorRenderRequest& getRenderRequest() const noexcept { return *lastRequest; }

    /** The per-oscillator audio-rate modulation arrays (filled by the followers, 8192 each). */
    enum ModArray { pitchArray = 0, spreadArray, clarityArray, volumeArray, panArray, numModArrays };
    const float* getModulationArray (ModArray which, int oscillator) const noexcept;

    struct Feedback
    {
        float raw = 0.0f, time = 0.0f, smoothed = 0.0f, skew = 0.0f;
    };

    struct FeedbackEntry
    {
        AutoMod* source = nullptr;
        ParameterValueObject* target = nullptr;
        float depth = 0.0f;
        int oscillator = 0;
    };

    const Feedback& getFeedback (int oscillator) const noexcept { return feedback[(size_t) oscillator]; }
    int getNumFeedbackEntries() const noexcept                 { return numFeedbackEntries; }

    //==============================================================================
    /** 0 below 0, 1 above 1, with rounded corners inside 0.02 of either end. */
    static float softClamp (float x) noexcept;

    /** In place: each sample moves at most maxStep from the previous output (state on entry),
        which state holds on return.
    */
    static void limitSlewRate (float* samples, int count, float maxStep, float& state) noexcept;

    /** Lays out count unison voices (positions 0, -1/h, +1/h, ... with h = count / 2), bent to
        the centre by gravity (0..100) and detuned by detuneCents at the ends.
    */
    static void layoutUnison (VoiceUnisonEntry* entries, int count, float detuneCents, float gravity) noexcept;

    /** An oscillator's phase (wavetable positions) after numSamples at increment, in [0, 2048). */
    static double advancePhase (double phase, double increment, int numSamples) noexcept;

private:
    //==============================================================================
    /** Per-oscillator running values of the curves. */
    struct OscillatorCurveState
    {
        float pitchSmoothing = 0.0f;
        float clarityValue = 0.5f, spreadValue = 1.0f;
        float claritySlew = 1.0f, spreadSlew = 0.5f, volumeSlew = 1.0f, panSlew = 0.0f;

        /** A note struck from silence starts at the oscillator's level and place, never sliding
            from where an earlier note left them (audio thread).
        */
        bool levelStartsAtTarget = false;
    };

    void buildParameters (FlowFilterProcessor& filterKnobs);
    void registerParameterListeners();
    void setUpFilter (const FlowFilterProcessor& filterKnobs);
    void sendKnobsToFilter() noexcept;
    void applyParameterChange (int p);
    void refreshBaseValues() noexcept;
    void releaseModStates() noexcept;
    void commitPendingFilterType() noexcept;
    bool isGainEnvelopeActive() const noexcept;
    bool isGainEnvelopeActiveIn (const ModulationLists::Snapshot& snap) const noexcept;
    /** Whether a source that keeps the voice going (the first enabled ones of the modulation
        list) is active, as the block's modulation pass left them: nothing else of the block
        starts or stops a source.
    */
    bool anyEnabledSourceActive() const noexcept              { return sourcesKeepVoice; }
    /** Whether one of the plan's sources that keep a voice going is active on this voice. */
    bool anyCheckedSourceActive (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan) const noexcept;
    float gainForVelocity (float velocity) const noexcept;

    /** gainForVelocity() as a block plays it: worked out again only when the velocity, the base
        value or its range set moves.
    */
    float blockGainForVelocity (float velocity) noexcept;

    /** The processor's "Mod Wheel" (0..1; 0 without a processor). */
    float modWheelPosition() const noexcept;
    ModulationLists::BlockContext makeContext (int startSample) const noexcept;
    double getTempo() const noexcept;
    void handValuesToFilter (int numSamples) noexcept;
    void runFilter (int numSamples) noexcept;

    /** Filters samples start..start+length-1 of the voice buffer at these knob values, with the
        fade-in and the "Filter Mix".
    */
    void runFilterPiece (int start, int length, const FlowFilter::KnobValues& knobs) noexcept;
    void mixWithUnfiltered (int start, int length, float mixTarget) noexcept;
    /** A filter knob's per-sample values for the block, from its value object (null: it holds
        still), for a block whose modulation pass filled the per-sample buffers.
    */
    const float* buildFilterCurve (int knob, int numSamples, const ParameterValueObject& vo) noexcept;

    /** buildFilterCurve's curve of a knob that a link reaches, or that followers drive. */
    const float* buildLinkedFilterCurve (int knob, int numSamples, const ParameterValueObject& vo, const float* followers) noexcept;

    /** A filter knob's plain value at an end of its range (end 0 or 1), as one group of lanes
        converts it: converted again only when the end or the knob's range set moved.
    */
    float heldKnobPlain (int knob, float end) noexcept;

    /** Hands a knob over as held at its plain value at an end of its range: the curve's first
        value, and only that, is written (with the render caches off, every value).
    */
    const float* holdFilterCurve (int knob, float* curve, float end, int numSamples) noexcept;

    float buildPitchOffsets (int oscillator, int numSamples, float frequency) noexcept;

    /** buildPitchOffsets' curve of an oscillator whose pitch something may move this block. */
    float buildMovingPitchOffsets (int oscillator, int numSamples, float frequency) noexcept;
    /** The values of curves that hold one value over the block (NaN: the curve varies). */
    struct CurveValues
    {
        float clarity = 0.0f, spread = 0.0f, volume = 0.0f, pan = 0.0f;
    };

    CurveValues buildCurves (int oscillator, int numSamples, float frequency) noexcept;

    /** What an oscillator's curves of a block are worked out from, beside their running values:
        the rate (the followers' coefficient), its modulated clarity, spread, volume, pan and phase
        (their bits: -0 and 0 apart), the pan's range set and which audio-rate arrays drive the
        curves. The frequency, which sets the slews' step, is not among them: a settled slew sits
        on its value, which a step of any size reaches.
    */
    struct CurveInputs
    {
        double rate = 0.0;
        std::uint32_t clarityBits = 0, spreadBits = 0, volumeBits = 0, panBits = 0, phaseBits = 0;
        std::uint32_t curveArrays = 0;
        RangeSetKey panSet;

        bool operator== (const CurveInputs&) const = default;
    };

    /** A block's curves that hold one value each and left the running values where they were:
        the same inputs give the same block again. The running values move only in buildCurves,
        and only in a block that is not kept, so while a kept block is valid they are the ones it
        left (a note struck from silence, which starts them afresh, is never played from one).
        What the oscillator was handed goes with it.
    */
    struct SettledCurves
    {
        CurveInputs inputs;
        CurveValues values;
        float volumeGain = 0.0f, panProportion = 0.0f, phaseAngle = 0.0f;
        bool valid = false;
    };

    /** What every oscillator's set-up of a block (its render request and curves) is worked out
        from beside what each oscillator keeps on its own: the modulated values of the oscillators
        and the unison (their bits: -0 and 0 apart), the rate, the note's pitch and the count of
        value objects replaced.
    */
    struct SetUpInputs
    {
        static constexpr int firstValue = firstVolumeParam;
        static constexpr int numValues = unisonClarityParam + 1 - firstVolumeParam;

        std::array<std::uint32_t, numValues> valueBits {};
        double rate = 0.0, notePitch = 0.0;
        std::uint64_t replacements = 0;

        bool operator== (const SetUpInputs&) const = default;
    };

    /** An oscillator's request of its last block and what it was worked out from beside the
        pass's SetUpInputs (which the unison count follows): the increment and the feedback's
        smoothed amount, shape and time (their bits). Valid while the request may be played again
        as it is (the phases apart): made by an oscillator pass with the caches on, its pitch
        offsets zeros and its curves settled.
    */
    struct HeldSetUp
    {
        OscillatorRenderRequest request;
        double phaseOffset = 0.0;               // the master start's offset from the oscillator's phase
        std::uint64_t incrementBits = 0;
        std::array<std::uint32_t, 3> feedbackBits {};
        bool valid = false;
    };

    /** The oscillator pass opens: its set-up inputs are taken and set against the last pass's. */
    void openOscillatorPass() noexcept;
    void closeOscillatorPass() noexcept                        { passState = PassState::none; }

    /** True when the oscillator's held set-up is the one this block would work out again. */
    bool setUpHolds (int oscillator) const noexcept;
    void renderWithHeldSetUp (int oscillator, int numSamples) noexcept;
    void renderSetUpOscillator (int oscillator, int numSamples);
    bool pitchOffsetsAreZero (int oscillator) const noexcept;
    void playRequest (int oscillator, int numSamples, const CurveValues& curves, OscillatorRenderRequest& played) noexcept;
    std::array<std::uint32_t, 3> feedbackBitsOf (int oscillator) const noexcept;

    CurveInputs curveInputsOf (int oscillator) const noexcept;
    static std::array<std::uint32_t, 6> runningValuesOf (const OscillatorCurveState& state) noexcept;
    float buildCurve (float* curve, int numSamples, float target, const float* offsets, float sign,
                      float low, float high, bool soft, float maxStep, float& slew) noexcept;
    void mixOscillator (const juce::AudioBuffer<float>& oscillator, const CurveValues& curves, int numSamples) noexcept;
    int findOscillatorParam (const ParameterValueObject* vo, int& oscillator) const noexcept;
    int indexOfValueObject (const ParameterValueObject* vo) const noexcept;

    /** The position of the filter envelope in the processor's modulation list. */
    static constexpr size_t filterEnvelopePosition = 2;

    /** use (entry, state, link, p) for every link of the plan (the snapshot's plan of this block:
        ModulationLists::planVoices) that drives voice parameter p through a state of this voice
        (or a meta knob's), in the lists' order.
    */
    template <typename Use>
    void forEachActiveLink (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan, Use&& use) noexcept;

    /** Writes this voice's links into the shared per-sample buffers (clearing the released ones,
        starting the linked ones from 0) and adds each link's last value to sums (bit p of
        summed: sums[p] was added to). envelopeScale scales the filter envelope's cutoff link.
    */
    void applyLinks (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan, int n, std::uint64_t released,
                     std::uint64_t linked, float envelopeScale,
                     const ModulationLists::Snapshot::Source* filterEnvelope, std::array<float, numSharedParams>& sums,
                     std::uint64_t& summed) noexcept;

    /** Fills inputs with what applyLinks would apply at this block beside what every voice of
        the block applies alike (see VoiceModulationPlan::AppliedLinks); false when a link brings
        samples not named by a fill or a shared run, so that it cannot be told from another's.
        inputs is a description made before, or one fresh: it is written over (the links it
        named beyond the new ones go back to 0, as a fresh one holds them).
    */
    bool describeAppliedLinks (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan, int n, std::uint64_t block,
                               VoiceModulationPlan::AppliedLinks::Inputs& inputs) noexcept;

    /** Value p as this voice plays it: its proportion moved by offset, converted to plain. */
    float modulatedPlainValue (int p, const ParameterValueObject& vo, float offset,
                               const VoiceRangeReaders<numSharedParams>* blockRanges) noexcept;
    /** As modulatedPlainValue, with vo's proportion as the caller read it (base). */
    float modulatedPlainValueAt (int p, const ParameterValueObject& vo, float base, float offset,
                                 const VoiceRangeReaders<numSharedParams>* blockRanges) noexcept;
    /** The values of the block's plain values (blockPlains) that this voice's modulation moves by
        the non-zero offsets in sums (bit p of summed: sums[p] was added to), into modulatedValues.
        Returns the values moved (bit p), each moved from the proportion left in bases[p].
    */
    std::uint64_t moveBlockPlains (const float* blockPlains, const std::array<float, numSharedParams>& sums, std::uint64_t summed,
                                   const VoiceRangeReaders<numSharedParams>& blockRanges,
                                   std::array<float, numSharedParams>& bases) noexcept;

    /** Shows the block's offsets (sums, bit p of summed: sums[p] was added to; every other sum is
        0) on the value objects' controls: the display voice's.
    */
    void showOffsets (const std::array<float, numSharedParams>& sums, std::uint64_t summed) const noexcept;

    /** What this voice moves the values `moved` from: cutoffWheelOffset and bases[p] for each. */
    VoiceModulationPlan::AppliedLinks::MovedFrom describeMoves (std::uint64_t moved, const std::array<float, numSharedParams>& bases) const noexcept;

    /** Plays the values the last voice that applied these links kept (applied), when this voice,
        which took their sums, moves the same values from the same proportions by the same wheel.
    */
    bool takeMovedValues (const VoiceModulationPlan::AppliedLinks& applied) noexcept;
    float* modArray (ModArray which, int oscillator) noexcept;
    void addToModArray (ModArray which, int oscillator, const float* signal, float gain, int numSamples) noexcept;
    void applyDcBlocker (int numSamples) noexcept;
    void showSelfModulation (AudioMod& follower, const float* oscillatorSamples, int numSamples) noexcept;

    /** Value object p of the parameters, from the voice's own copy of the pointers: looked up
        again only after a value object was replaced anywhere. Audio thread (or whichever thread
        renders the voice).
    */
    ParameterValueObject* valueObject (int p) const noexcept
    {
        return currentValueObjects()[(size_t) p];
    }

    /** The value objects of parameters 1..62 now, looked up again if any was replaced. */
    const std::array<ParameterValueObject*, numSharedParams>& currentValueObjects() const noexcept
    {
        if (const auto replacements = MidiParam::getValueObjectReplacements(); replacements != knownReplacements)
            lookUpValueObjects (replacements);

        return valueObjects;
    }

    void lookUpValueObjects (std::uint64_t replacements) const noexcept;

    /** use (unit) with value p's active unit: through the block's readers while the processor
        renders the voice (one reader per value and block, whatever the number of voices), else
        through a reader of its own.
    */
    template <typename Use>
    auto withActiveUnit (int p, Use&& use) const noexcept
    {
        if (const auto* unit = blockUnitOf (p))
            return use (*unit);

        const auto ranges = valueObject (p)->readRanges();
        return use (ranges->active());
    }

    /** Value p's active unit from the block's readers, or null when the processor does not render the voice. */
    const ParameterValueObject::UnitRecord* blockUnitOf (int p) const noexcept;

    /** The playing note's frequency (its bend included), worked out again only when it moves. */
    double noteFrequency() noexcept;

    //==============================================================================
    const int index;
    TW_SynthAP* owner = nullptr;
    MorvelAP* processor = nullptr;
    ModulationLists* modulation = nullptr;
    VoiceLinkTable linkTable;
    std::shared_ptr<MySharedData> sharedData;

    double currentRate = 0.0;
    float dcPreviousIn[2] {}, dcPreviousOut[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoother { 0.0f };
    int gainRampLength = 0;
    std::array<double, numOscillators> phases {};
    std::array<double, numOscillators> phaseIncrements {};

    juce::AudioBuffer<float> voiceBuffer;
    bool voiceBufferMixed = false;      // an oscillator of this block is in voiceBuffer (else it holds nothing of it)
    std::array<juce::AudioBuffer<float>, numOscillators> oscillatorBuffers;

    // Curves of the oscillator being rendered, and per-oscillator audio-rate modulation arrays.
    std::vector<float> pitchCurve, clarityCurve, spreadCurve, volumeCurve, panCurve, gainRamp;
    std::vector<float> filterCurves;    // the filter's four knobs as this voice plays them, maxBlockSize each
    float cutoffWheelOffset = 0.0f;     // the block's opening of the cutoff by the mod wheel (a proportion)

    /** What a knob held at an end for a block is converted from: the end (its bits: -0 and 0
        apart) and the knob's range set, whose edit moves the plain value of the end it holds.
    */
    struct HeldKnobInputs
    {
        std::uint32_t endBits = 0;
        RangeSetKey set;

        bool operator== (const HeldKnobInputs&) const = default;
    };

    std::array<LastResult<HeldKnobInputs, float>, FlowFilter::numKnobs> heldKnobPlains;

    /** What the velocity gain is worked out from: the velocity and "Voice Gain"'s base proportion
        (their bits: -0 and 0 apart), and the value's range set.
    */
    struct VelocityGainInputs
    {
        std::uint32_t velocityBits = 0, baseBits = 0;
        RangeSetKey set;

        bool operator== (const VelocityGainInputs&) const = default;
    };

    LastResult<VelocityGainInputs, float> velocityGains;
    bool filterSnapPending = false;     // a fresh note: the filter jumps to the voice's values
    std::vector<float> modArrays;       // numModArrays x numOscillators x maxBlockSize
    std::array<OscillatorCurveState, numOscillators> curveStates;
    std::array<SettledCurves, numOscillators> settledCurves;
    std::array<std::uint32_t, numOscillators> modArraysUsed {};   // bit per ModArray written this pass

    std::array<Feedback, numOscillators> feedback;
    std::array<FeedbackEntry, maxFeedbackEntries> feedbackEntries;
    int numFeedbackEntries = 0;
    bool feedbackAtRest = false;        // no entries, and every amount, time and smoothed amount 0 (+0)
    std::vector<AudioMod::Follower> audioModRecords;

    std::array<VoiceUnisonEntry, maxUnison> unison;
    // The bits of the gain that every entry of unison past the first holds, or none (a NaN no
    // gain has) when a layout has put other gains there since.
    static constexpr std::uint32_t noUnisonGain = ~std::uint32_t (0);
    std::uint32_t unisonGainBits = noUnisonGain;

    struct UnisonLayoutInputs
    {
        int count = 0;          // none laid out yet
        float cents = 0.0f, gravity = 0.0f;

        bool operator== (const UnisonLayoutInputs&) const = default;
    };

    UnisonLayoutInputs laidOutUnison;      // what the ratios and pans of unison were laid out for

    /** Every conversion and layout cached from the last block is worked out again (RenderCaches off). */
    void forgetBlockConversions() noexcept;

    // Per-block conversions of values a held note keeps: worked out again only when they move.
    std::array<LastResult<double, double>, numOscillators> pitchFactors;      // semitones -> 2^(s / 12)
    std::array<LastResult<float, float>, numOscillators> toneRatios;          // tone semitones -> 2^(t / 12)
    std::array<LastResult<float, float>, numOscillators> volumeGains;         // decibels -> gain
    /** What an oscillator's pan proportion is converted from: its pan and its range set. */
    struct PanInputs
    {
        float pan = 0.0f;
        RangeSetKey set;

        bool operator== (const PanInputs&) const = default;
    };

    std::array<LastResult<PanInputs, float>, numOscillators> panProportions;
    LastResult<double, float> curveFollow;                                    // sample rate -> follow coefficient
    LastResult<double, double> noteFrequencies;                               // the note's pitch (semitones) -> Hz
    int unisonCount = 1;
    OscillatorRenderRequest request;                                          // worked out for each block
    const OscillatorRenderRequest* lastRequest = &request;                    // or a held one played

    /** Whether an oscillator pass is running, and whether its set-up inputs are the last pass's. */
    enum class PassState { none, moved, holds };
    PassState passState = PassState::none;
    SetUpInputs passInputs;                                                   // the last pass's
    std::array<HeldSetUp, numOscillators> heldSetUps;

    std::array<std::shared_ptr<WaveGenerator>, numOscillators> oscillators;
    AudioNode strip { "" };

    // The filter: the knob values of the block, its "Filter Mix" with the unfiltered signal (a
    // proportion, ramped over 5 ms), and its fade-in after a prepare (from the unfiltered signal,
    // over 50 ms of what the voice plays, in decibels). Both mix the unfiltered copy of each piece
    // of the block back in while they are not at rest. Pieces are filterPieceLength long at most.
    static constexpr int filterPieceLength = 512;
    FlowFilter filter;
    FlowFilter::KnobValues filterValues;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> filterMix { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> filterFadeIn { -100.0f };
    juce::AudioBuffer<float> unfilteredPiece;

    std::array<float, numSharedParams> modulatedValues {};
    mutable std::array<ParameterValueObject*, numSharedParams> valueObjects {};
    mutable std::uint64_t knownReplacements = ~std::uint64_t (0);
    PlainValueCache<numSharedParams> plainValues;       // the conversions behind modulatedValues
    VoiceRangeReaders<numSharedParams>::ObjectsMatch blockObjectsMatch;    // valueObjects (known by knownReplacements) against the block's
    bool displayVoice = false;

    /** What the voice's states were last marked shown or not for: the snapshot's generation
        (0: none marked; linking the voice to other lists forgets the marks) and whether this
        voice is the one shown.
    */
    struct DisplayMarks
    {
        std::uint64_t generation = 0;
        bool shown = false;

        bool operator== (const DisplayMarks&) const = default;
    };

    DisplayMarks markedStates;

    /** The description of the voice's links at its last block (describeAppliedLinks), written
        over at every block rather than made fresh, which clears every link's room.
    */
    VoiceModulationPlan::AppliedLinks::Inputs describedLinks;
    bool sourcesKeepVoice = false;             // set by processModulation (see anyEnabledSourceActive)
    bool gainEnvelopeWasActive = false;        // set by processModulation: the gain envelope sounded as its block began
    std::uint32_t audioRatePitchTargets = 0;   // bit 3 k + n: Octave, Semi, Fine (n) of oscillator k driven this block
    std::uint32_t followedOscillators = 0;     // bit k: an enabled follower reads oscillator k this block

    JUCE_DECLARE_WEAK_REFERENCEABLE (MorvelVoice)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelVoice)
};
