#pragma once

#include "core/dsp/SimpleLimiter.h"
#include "dsp/filters/CreativeFilter.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>
#include <atomic>
#include <memory>

/** A level extreme found between two neighbouring points of a response grid (the interval that
    ends at grid index `index`), so a narrow peak or notch is still drawn.
*/
struct ResponseExtreme
{
    int index = 0;
    float minMagnitude = 1.0f, maxMagnitude = 0.0f;
    float minFrequency = 0.0f, maxFrequency = 0.0f;
};

//==============================================================================
/** The parametric equaliser: ten bands in series, each a complete CreativeFilter with its own
    circuit, mode, four knobs and channel selection, then a ramped post gain and a peak limiter of
    its own. Three spectrum taps feed the editor (input, output, and both together for comparison).

    For the editor it computes response curves on request (one path per band and one for the
    whole EQ, in grid-index / dB coordinates) and configures a band's circuit, which also renames,
    re-ranges and re-skews the band's four parameters.

    Run standalone, its limiter starts on at -6 dBFS and the first block fades in. Embedded in
    another processor (Role::embedded, e.g. a compressor's detector), its limiter starts off and the
    post gain starts at unity, so a flat EQ leaves the signal exactly as it was.

    Threads:
    - processInternal: audio thread; no allocation once prepared, parameters read once per block.
    - Band flags are atomics on each band's filter; the editor writes them on the message thread.
    - computeResponseCurve, getResponsePath, configureBandParameters, refreshBandParameters,
      setBandFilterMode: message thread. loadExtraState may run on the load/save thread: it
      stores flags and modes at once and hands the circuit configuration to the message thread.
*/
class TesselEQAP : public InternalPlugin
{
public:
    enum class Role { standalone, embedded };

    explicit TesselEQAP (Role role = Role::standalone);
    ~TesselEQAP() override;

    static constexpr int typeId = 6;
    static constexpr int numBands = 10;
    static constexpr int minResponsePoints = 250;
    static constexpr int maxResponsePoints = 1000;
    static constexpr float postGainDbPerDoubling = 6.0206f;

    enum ParameterIndex { mixIndex, postGainIndex, firstBandIndex };
    enum Knob { cutoffKnob, resonanceKnob, driveKnob, slopeKnob };

    /** The index of knob 0..3 of band 0..9 in the parameter array. */
    static constexpr int parameterIndex (int band, int knob) noexcept   { return firstBandIndex + 4 * band + knob; }

    /** One band: its filter (which carries the band flags and the response-changed flag) and the
        response data drawn for it. The response data belong to the message thread.
    */
    struct Band
    {
        std::unique_ptr<CreativeFilter> filter;
        juce::Array<double> magnitudes;
        juce::Array<ResponseExtreme> extremes;
        juce::Path responsePath;

        /** The circuit last asked for: what a saved state records. */
        std::atomic<int> requestedTopology { CreativeFilter::defaultType };

        /** Whether the band's four knobs carry their circuit's names and ranges; a new band keeps
            its construction knobs until its circuit is configured or its mode changes.
        */
        std::atomic<bool> knobsDescribed { false };

        // Audio thread: the knob values last given to the filter.
        std::array<float, 4> appliedTargets { -1.0f, -1.0f, -1.0f, -1.0f };

        // Message thread: the flags the response data were computed for.
        int drawnFlags = -1;
    };

    //==============================================================================
    const juce::String getName() const override              { return "Tessel EQ"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    /** The panel: frequency graph, band panel and side column. */
    juce::Component* createProcessorUI() override;

    //==============================================================================
    /** Brings the frequency grid (numPoints clamped to 250..1000 on the mel range), the changed
        bands' responses and the paths up to date; does nothing when nothing changed.
    */
    void computeResponseCurve (int numPoints);

    /** Whether computeResponseCurve would draw anything new: a band switched on, off or to other
        channels, or a band in use whose response changed. A band not in use may keep a change
        raised (only a block or a drawing lowers it): that alone asks for nothing.
    */
    bool isResponseOutOfDate() const noexcept;

    /** A copy of the total path (band -1) or of a band's path (0..9); an empty path otherwise. */
    juce::Path getResponsePath (int band) const;

    /** Gives a band a filter circuit and its knobs' names, units, ranges, skews and defaults;
        with resetValues, a knob whose label changes goes to its new default, otherwise every knob
        keeps its plain value (limited to its new range), so the band sounds as before.
    */
    void configureBandParameters (int band, int topology, bool resetValues);

    /** Re-describes a band's knobs for its present circuit and mode and sends a change message. */
    void refreshBandParameters (int band);

    /** Sets a band's filter mode (bands 0..9; others are ignored) and re-describes its knobs. */
    void setBandFilterMode (int band, int mode);

    /** Makes a band (0..9, or -1 for none) the one the editors show and edit. A band not in use
        is first set up: its cutoff goes to 1000 Hz (inside a host gesture) and it becomes enabled
        and in use. Sends a change message; the band already selected changes nothing. Message thread.
    */
    void setSelectedBand (int band);

    /** How many times computeResponseCurve has rebuilt the paths. */
    int getResponseComputations() const noexcept             { return responseComputations; }

    /** dB of a linear magnitude, at least -100 (and -100 for m <= 0). */
    static double toDecibels (double magnitude) noexcept;

    //==============================================================================
    SimpleLimiter limiter;
    float lastPostGain = 0.0f;
    FFTProcessor inputTap, outputTap, compareTap;

    RetireList retireList;
    std::array<Band, numBands> bands;

    juce::Array<double> frequencyGrid, totalResponse;
    juce::Path totalPath;
    std::atomic<int> selectedBand { 0 };
    juce::dsp::ProcessSpec processSpec { 0.0, 0, 2 };

private:
    void addBandParameters (int band);
    void applyKnobTargets (Band& band, int bandIndex) noexcept;
    void processBand (Band& band, juce::AudioBuffer<float>& buffer) noexcept;
    void applyPostGain (juce::AudioBuffer<float>& buffer) noexcept;

    void describeKnob (int band, int knob, const ParamDescriptor& descriptor, bool resetValues);
    void setBandTopology (int band, int topology);
    void giveFilterParameterValues (int band);
    void syncKnobTargets (int band);
    double responseSampleRate() const;
    bool computeBandResponse (Band& band, int n, float sampleRate);
    void findExtremes (Band& band, int n, float sampleRate);
    void buildBandPath (Band& band, int n);
    void buildTotal (int n);

    juce::AudioBuffer<float> dryCopy;
    int responseComputations = 0;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &inputTap, &outputTap, &compareTap } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselEQAP)
};
