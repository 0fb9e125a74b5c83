#pragma once

#include <juce_dsp/juce_dsp.h>

//==============================================================================
/** What one filter knob means: its label, range, default, skew and tooltip.

    Editors and parameter objects relabel and re-range themselves from these when the user switches
    the filter circuit. The strings are literals with static storage, so descriptors are cheap to
    copy and never allocate.
*/
struct ParamDescriptor
{
    const char* label = "";
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float mid = -1.0f;              ///< value at the knob's centre position; -1 means a linear knob
    const char* units = "";
    const char* help = "";          ///< a title line, a line break, then a sentence or two

    juce::String getLabel() const   { return juce::String (juce::CharPointer_UTF8 (label)); }
    juce::String getUnits() const   { return juce::String (juce::CharPointer_UTF8 (units)); }
    juce::String getHelp() const    { return juce::String (juce::CharPointer_UTF8 (help)); }
};

//==============================================================================
/** The filter modes shared by every circuit, menu and stored state. */
namespace FilterModes
{
    enum : int
    {
        lowPass     = 1,
        highPass    = 2,
        bandPass    = 3,
        notch       = 4,
        lowShelf    = 5,
        highShelf   = 6,
        peak        = 7,
        lpBpHp      = 9,
        lpNotchHp   = 10,
        lsPeakHs    = 11
    };

    /** Modes 5, 6, 7 and 11: the knobs mean cutoff, boost (dB), shape and slope. */
    constexpr bool isShelfMode (int mode) noexcept
    {
        return mode == lowShelf || mode == highShelf || mode == peak || mode == lsPeakHs;
    }
}

//==============================================================================
/** One filter circuit: filters one channel, one sample at a time.

    A circuit is driven by four knob values, a filter mode and a sample rate, and reports its own
    magnitude response for editors. It is not thread-safe: its owner builds, prepares and
    configures it on a non-real-time thread, then hands it to the audio thread, which alone runs it
    from then on (see CreativeFilter). An instance is never shared between channels.

    Circuits are created by index with createFilterTopology().
*/
class FilterTopology
{
public:
    /** Indices of mixWeights. */
    enum MixWeight { directWeight = 0, lowPassWeight, bandPassWeight, highPassWeight,
                     lowShelfWeight, peakWeight, highShelfWeight, numMixWeights };

    static constexpr int maxStages = 8;
    static constexpr double defaultSampleRate = 44100.0;

    FilterTopology() noexcept;
    virtual ~FilterTopology() = default;

    //==============================================================================
    /** Stores the sample rate (a spec without a positive rate keeps the one before) and brings
        the circuit's coefficients and state to it (rateChanged). Not on the audio thread.
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the signal state (integrators, delay lines, envelopes); keeps parameters. */
    virtual void reset() = 0;

    /** Filters one sample. Real-time safe: never allocates, locks or throws. */
    virtual float processSample (float input) noexcept = 0;

    /** Filters a run of samples in place with steady knobs. The base calls processSample for each;
        circuits override it with a tighter loop.
    */
    virtual void processBlock (float* samples, int numSamples) noexcept;

    /** Filters left with this circuit and, when given, rightSamples with rightCircuit (the other
        channel's instance of the same circuit), knobs steady. The base runs processBlock on each;
        circuits override it to run both channels in one loop with the same samples.
    */
    virtual void processStereoBlock (FilterTopology* rightCircuit, float* left, float* rightSamples, int numSamples) noexcept;

    /** Knob values for a run of samples: values[k][i] is knob k (setParameters order) at sample
        i, and the knobs are set before each sample i whose setAt[i] is non-zero.
    */
    struct KnobRun
    {
        const float* values[4] {};
        const juce::uint8* setAt = nullptr;
    };

    /** Filters a run with moving knobs: left with this circuit and, when given, rightSamples with
        rightCircuit (the other channel's instance of the same circuit). The result is that of
        calling, for each sample, setParameters on both circuits where marked and then
        processSample on both; the base does exactly that. Circuits override it to share
        coefficients between the channels and run both in one loop.
    */
    virtual void processStereoRun (FilterTopology* rightCircuit, float* left, float* rightSamples,
                                   int numSamples, const KnobRun& run) noexcept;

    /** processStereoRun for a run in which every knob holds one value (heldKnobs, in setParameters
        order), set at the run's first sample only when setAtStart: the same samples, without the
        run's values written out. The base does what the base processStereoRun does; circuits
        override it to filter the run as a steady block once the knobs are set.
    */
    virtual void processStereoHeldRun (FilterTopology* rightCircuit, float* left, float* rightSamples,
                                       int numSamples, const std::array<float, 4>& heldKnobs, bool setAtStart) noexcept;

    /** Gives the four knob values in knob order, each in its knob's own units (a circuit with its
        own knob set reads them as its knobs 1 to 4). May be called every sample: cheap, or work
        deferred to the circuit's control rate.
    */
    virtual void setParameters (float cutoff, float resonance, float drive, float slope) noexcept = 0;

    /** setParameters with the knobs this circuit was last set to (by setParameters or a run that
        set them), nothing but samples filtered since: what that call does. The base makes the
        call; a circuit that finds everything it works out from the knobs still standing takes a
        shorter way.
    */
    virtual void setParametersAgain (const std::array<float, 4>& values) noexcept
    {
        setParameters (values[0], values[1], values[2], values[3]);
    }

    /** setParametersAgain of this circuit and then of rightCircuit (the other channel's instance
        of the same circuit) with the same values. The base makes the two calls; a circuit that
        knows its twin takes both at once.
    */
    virtual void setPairParametersAgain (FilterTopology& rightCircuit, const std::array<float, 4>& values) noexcept
    {
        setParametersAgain (values);
        rightCircuit.setParametersAgain (values);
    }

    /** Recomputes coefficients from the stored knobs, mode and sample rate. */
    virtual void updateCoefficients() noexcept = 0;

    /** The per-tick update of circuits that compute coefficients at control rate. */
    virtual void updateSecondaryCoefficients() noexcept {}

    /** Makes the next setParameters call a control tick. */
    virtual void restartControlCounter() noexcept {}

    /** Linear gain at a frequency with the current knobs and mode, for the given sample rate (not
        the instance's own). For response curves only.
    */
    virtual float getMagnitudeForFrequency (float frequency, float sampleRate) const = 0;

    /** Tunes the circuits that follow a note pitch; others ignore it. */
    virtual void setTargetPitch (float /*frequencyHz*/) noexcept {}

    /** Stores the mode and recomputes the coefficients. Circuits that mix fixed outputs replace
        this to set their output weights instead.
    */
    virtual void setFilterMode (int mode) noexcept;

    /** True for the circuits that offer the morph modes 9 to 11 instead of modes 1 to 7. */
    virtual bool hasMorphModes() const noexcept    { return false; }

    //==============================================================================
    int getFilterMode() const noexcept             { return filterMode; }

    /** Stereo position: 0 for the left channel and display instances, 1 for the right channel. */
    void setChannel (float newChannel) noexcept    { channel = newChannel; }
    float getChannel() const noexcept              { return channel; }

    /** The descriptor of knob 0..3 in the set that the given mode uses. */
    const ParamDescriptor& getKnobDescriptor (int knob, int mode) const noexcept;

    const ParamDescriptor& getNormalKnob (int knob) const noexcept  { return knobs[(size_t) juce::jlimit (0, 3, knob)]; }
    const ParamDescriptor& getShelfKnob (int knob) const noexcept   { return shelfKnobs[(size_t) juce::jlimit (0, 3, knob)]; }

    double getMixWeight (MixWeight which) const noexcept           { return mixWeights[(size_t) which]; }

    /** The knob sets every circuit starts from. */
    static const std::array<ParamDescriptor, 4>& standardKnobs() noexcept;
    static const std::array<ParamDescriptor, 4>& standardShelfKnobs() noexcept;

protected:
    /** Called by prepare once the rate is stored: recomputes what follows from the rate and
        clears the signal state as the circuit needs. Not on the audio thread.
    */
    virtual void rateChanged() = 0;

    /** Fills mixWeights from the standard mode table. */
    void applyStandardModeTable (int mode) noexcept;

    /** Fills mixWeights from the table of the state-variable cascades: the standard table, with
        9 mixing half the low-pass, the band-pass and half the high-pass, 10 the notch (low-pass
        and high-pass), and 11 the direct input with all three shelf and peak outputs.
    */
    void applyCascadeModeTable (int mode) noexcept;

    double sampleRate = defaultSampleRate;
    int filterMode = FilterModes::lowPass;
    float stageG[maxStages] {};
    float stageR[maxStages] { 0.707f };
    float stageAux[maxStages] { 1.0f };
    std::array<double, numMixWeights> mixWeights {};
    std::array<ParamDescriptor, 4> knobs;
    std::array<ParamDescriptor, 4> shelfKnobs;
    float channel = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (FilterTopology)
};
