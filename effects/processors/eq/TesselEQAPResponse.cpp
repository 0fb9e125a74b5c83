// The response curves and band configuration that TesselEQAP offers its editor.

#include "effects/processors/eq/TesselEQAP.h"

#include "framework/parameters/SharedValueRanges.h"
#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    // Lowest level drawn; both decibel conversions clamp to it, so a magnitude of 0 gives -100 dB
    // instead of minus infinity.
    constexpr double floorDb = -100.0;
    constexpr float jumpDb = 3.0f;
    constexpr int extremeSubdivisions = 10;
    constexpr float shelfPathBase = -24.0f;

    float toDecibelsFloat (double magnitude) noexcept
    {
        const auto m = (float) magnitude;
        return m > 0.0f ? juce::jmax ((float) floorDb, 20.0f * std::log10 (m)) : (float) floorDb;
    }

    bool isActive (const CreativeFilter& f) noexcept
    {
        return f.bandSet.load() && f.bandEnabled.load();
    }

    // Packs the four switches into bits 1, 2, 4 and 8: a band in use on both channels gives 15,
    // and on the left channel alone 7. The result is never negative, so a drawnFlags of -1 always
    // differs and the first call treats each band as changed.
    int flagsOf (const CreativeFilter& f) noexcept
    {
        return (f.bandSet.load() ? 1 : 0) | (f.bandEnabled.load() ? 2 : 0) | (f.useLeft.load() ? 4 : 0) | (f.useRight.load() ? 8 : 0);
    }
}

//==============================================================================
double TesselEQAP::toDecibels (double magnitude) noexcept
{
    return magnitude > 0.0 ? juce::jmax (floorDb, 20.0 * std::log10 (magnitude)) : floorDb;
}

double TesselEQAP::responseSampleRate() const
{
    // Before the first prepare the shared (host or device) rate stands in.
    return processSpec.sampleRate > 0.0 ? processSpec.sampleRate : (double) sharedData->getSampleRate();
}

void TesselEQAP::computeResponseCurve (int numPoints)
{
    const auto n = juce::jlimit (minResponsePoints, maxResponsePoints, numPoints);
    const auto sampleRate = (float) responseSampleRate();
    auto anyChanged = false;

    if (frequencyGrid.size() != n)
    {
        frequencyGrid.resize (n);

        // The position is (k + 1) / n, so the last point lies exactly on the top of the range and
        // the bottom itself is not a point: with n = 250 the first point sits at 0.004 of the
        // range.
        for (int k = 0; k < n; ++k)
            frequencyGrid.set (k, (double) spectrumRange().convertFrom0to1 ((float) (k + 1) / (float) n));

        anyChanged = true;
    }

    for (auto& band : bands)
    {
        auto& f = *band.filter;

        // A band switched on or off, or moved to one channel, changes the drawing even when its
        // own response did not move.
        if (const auto flags = flagsOf (f); flags != band.drawnFlags)
        {
            band.drawnFlags = flags;
            anyChanged = true;

            // A band that has just come into use needs its magnitudes computed below. One that has
            // gone out of use only needs the paths rebuilt, which anyChanged already ensures.
            if (isActive (f))
                f.responseChanged = true;
        }

        // Must come before computeBandResponse, so a knob moved while no audio runs is drawn in
        // this same call.
        if (isActive (f))
            syncKnobTargets ((int) (&band - bands.data()));

        if (band.magnitudes.size() != n)
        {
            band.magnitudes.resize (n);
            // The fill wipes the old response to 1.0 (0 dB), so a band in use must be computed
            // again or it would be drawn flat.
            band.magnitudes.fill (1.0);

            if (isActive (f))
                f.responseChanged = true;
        }

        // Called for each band even when a change is already known, because the call itself does
        // the computing and lowers the band's flag.
        if (computeBandResponse (band, n, sampleRate))
            anyChanged = true;
    }

    if (! anyChanged)
        return;

    ++responseComputations;
    // The total multiplies the bands' magnitudes, so it can only be built once the loop above has
    // brought them all up to date.
    buildTotal (n);

    for (auto& band : bands)
    {
        // Cleared for each band, so one that is out of use is left with an empty path.
        band.responsePath.clear();

        if (isActive (*band.filter))
            buildBandPath (band, n);
    }
}

// Lowers no flag and computes nothing, so it can be polled repeatedly. It looks at the switches
// and the raised changes only, not at the number of points asked for.
bool TesselEQAP::isResponseOutOfDate() const noexcept
{
    for (auto& band : bands)
    {
        const auto& f = *band.filter;

        if (flagsOf (f) != band.drawnFlags || (isActive (f) && f.responseChanged.load()))
            return true;
    }

    return false;
}

void TesselEQAP::syncKnobTargets (int b)
{
    // The curve shows the knobs even while no audio runs (before the first block, or stopped).
    auto& f = *bands[(size_t) b].filter;
    // Limited for the comparison only: a knob at 25000 Hz compares as 20000, so a filter already
    // holding 20000 counts as up to date.
    const auto cutoff = juce::jlimit (20.0f, 20000.0f, params[parameterIndex (b, cutoffKnob)]->getPlainValue());

    // The comparison is exact, and a difference in one knob hands over all four.
    if (cutoff != f.getCutoffTarget()
         || params[parameterIndex (b, resonanceKnob)]->getPlainValue() != f.getResonanceTarget()
         || params[parameterIndex (b, driveKnob)]->getPlainValue() != f.getDriveTarget()
         || params[parameterIndex (b, slopeKnob)]->getPlainValue() != f.getSlopeTarget())
    {
        giveFilterParameterValues (b);
        f.responseChanged = true;
    }
}

// Returns true when the magnitudes were recomputed. The test for being in use comes first and ends
// the condition, so a band out of use keeps its flag raised for the time it is switched on.
bool TesselEQAP::computeBandResponse (Band& band, int n, float sampleRate)
{
    auto& f = *band.filter;

    // The flag is lowered before reading, so a change raised meanwhile is drawn next time.
    if (! isActive (f) || ! f.responseChanged.exchange (false))
        return false;

    band.magnitudes.fill (1.0);

    for (int k = 0; k < n; ++k)
        band.magnitudes.set (k, (double) f.getMagnitudeForFrequency ((float) frequencyGrid[k], sampleRate));

    // Needs the finished magnitudes, since it decides from the steps between them where to look
    // closer.
    findExtremes (band, n, sampleRate);
    return true;
}

// Looks closer only where neighbouring points differ by more than 3 dB, which spares a smooth
// response the ten extra evaluations per interval.
void TesselEQAP::findExtremes (Band& band, int n, float sampleRate)
{
    auto& f = *band.filter;
    band.extremes.clear();
    band.extremes.minimiseStorageOverheads();

    for (int j = 1; j < n; ++j)
    {
        if (std::abs (toDecibelsFloat (band.magnitudes[j]) - toDecibelsFloat (band.magnitudes[j - 1])) <= jumpDb)
            continue;

        const auto f0 = (float) frequencyGrid[j - 1];
        const auto f1 = (float) frequencyGrid[j];
        ResponseExtreme e { j, 1.0f, 0.0f, f0, f0 };

        for (int k = 0; k < extremeSubdivisions; ++k)
        {
            // Between 1000 and 1100 Hz this probes 1000, 1010 and so on up to 1090; the upper end
            // is grid point j, which is already in the magnitudes.
            const auto freq = f0 + (float) k * (f1 - f0) / (float) extremeSubdivisions;
            const auto m = f.getMagnitudeForFrequency (freq, sampleRate);

            if (m < e.minMagnitude)  { e.minMagnitude = m; e.minFrequency = freq; }
            if (m > e.maxMagnitude)  { e.maxMagnitude = m; e.maxFrequency = freq; }
        }

        // j only rises, so the extremes are stored in ascending index, at most one per index.
        // buildBandPath relies on that order.
        band.extremes.add (e);
    }
}

void TesselEQAP::buildBandPath (Band& band, int n)
{
    const auto mode = band.filter->getFilterMode();
    // The level at which the outline starts and ends: -24 dB for shelves and peaks, 0 dB for the
    // other modes.
    const auto base = mode == FilterModes::lowShelf || mode == FilterModes::highShelf || mode == FilterModes::peak
                          ? shelfPathBase : 0.0f;
    const auto position = [n] (float hertz) { return (float) n * spectrumRange().convertTo0to1 (hertz); };
    auto& path = band.responsePath;
    int nextExtreme = 0;

    for (int h = 0; h < n; ++h)
    {
        if (h == 0)
            path.startNewSubPath (0.0f, base);

        path.lineTo ((float) h, (float) toDecibels (band.magnitudes[h]));

        // Steps past the extreme used at an earlier point. The index only moves forward, so the
        // whole path is built in one pass over the sorted extremes.
        while (nextExtreme < band.extremes.size() && band.extremes.getReference (nextExtreme).index < h)
            ++nextExtreme;

        if (nextExtreme < band.extremes.size() && band.extremes.getReference (nextExtreme).index == h)
        {
            const auto& e = band.extremes.getReference (nextExtreme);
            path.lineTo (position (e.minFrequency), (float) toDecibels (e.minMagnitude));
            path.lineTo (position (e.maxFrequency), (float) toDecibels (e.maxMagnitude));
        }
    }

    path.lineTo ((float) (n - 1), base);
}

// Bands in series multiply their linear magnitudes, which adds their decibels: 2.0 (+6.02 dB)
// times 0.5 (-6.02 dB) gives 1.0, or 0 dB. With no band contributing, the total is a flat 0 dB
// line.
void TesselEQAP::buildTotal (int n)
{
    totalResponse.resize (n);
    totalResponse.fill (1.0);

    for (const auto& band : bands)
    {
        const auto& f = *band.filter;

        // A band on one channel alone would make the total wrong for the other channel, so it
        // shows only in its own path.
        if (! (isActive (f) && f.useLeft.load() && f.useRight.load()))
            continue;

        for (int k = 0; k < n; ++k)
            totalResponse.getReference (k) *= band.magnitudes[k];
    }

    totalPath.clear();
    // Reading element 0 relies on n being at least 1; computeResponseCurve clamps it to 250 or
    // more.
    totalPath.startNewSubPath (0.0f, (float) toDecibels (totalResponse[0]));

    for (int k = 1; k < n; ++k)
        totalPath.lineTo ((float) k, (float) toDecibels (totalResponse[k]));
}

juce::Path TesselEQAP::getResponsePath (int band) const
{
    if (band == -1)
        return totalPath;

    if (band < 0 || band >= numBands)
        return {};

    return bands[(size_t) band].responsePath;
}

//==============================================================================
void TesselEQAP::describeKnob (int band, int knob, const ParamDescriptor& d, bool resetValues)
{
    const auto label = d.getLabel();

    // A descriptor without a label leaves the knob entirely as it was: name, range and value.
    if (label.isEmpty())
        return;

    auto* p = params[parameterIndex (band, knob)];
    // The old name and the plain value are both read before the setters below replace the name and
    // range they belong to.
    const auto old = p->getName (10);

    // The value the user set (what a save writes), not the one a modulation plays this block.
    const auto plain = p->getSavedPlainValue();

    p->setParamName (label, true);
    p->setUnits (d.getUnits());
    p->setValueRange (d.min, d.max);
    p->setRange (d.min, d.max);

    // A negative mid means the descriptor names no centre, and the knob becomes linear.
    if (d.mid >= 0.0f)
        p->setSkewForCentre (d.mid);
    else
        p->setSkew (1.0);

    p->setDefaultValue (d.defaultValue, false);

    // The default is converted through the current range, so range and skew must be set first: on
    // a linear 0 to 10 range a default of 5 becomes 0.5. A knob whose label stays the same keeps
    // its value even with resetValues. The jmin and jmax give jlimit ordered bounds when a
    // descriptor runs downwards, from 10 to 0 for example.
    if (resetValues && label != old)
        p->setNormalisedValue (p->getCurrentRange().convertTo0to1 (d.defaultValue), true, 0.0f);
    else
        p->setPlainValue (juce::jlimit (juce::jmin (d.min, d.max), juce::jmax (d.min, d.max), plain));
}

void TesselEQAP::giveFilterParameterValues (int band)
{
    auto& f = *bands[(size_t) band].filter;
    f.setCutoff (params[parameterIndex (band, cutoffKnob)]->getPlainValue());
    f.setResonance (params[parameterIndex (band, resonanceKnob)]->getPlainValue());
    f.setDrive (params[parameterIndex (band, driveKnob)]->getPlainValue());
    f.setSlope (params[parameterIndex (band, slopeKnob)]->getPlainValue());
}

void TesselEQAP::configureBandParameters (int band, int topology, bool resetValues)
{
    if (band < 0 || band >= numBands)
        return;

    auto& f = *bands[(size_t) band].filter;

    // Describes the knobs for the circuit asked for, which the filter does not have yet. This must
    // precede setBandTopology, which passes the resulting knob values to the filter.
    for (int k = 0; k < 4; ++k)
        describeKnob (band, k, CreativeFilter::getParameterInfoForType (k, topology, f.getFilterMode()), resetValues);

    bands[(size_t) band].knobsDescribed = true;
    setBandTopology (band, topology);
}

void TesselEQAP::setBandTopology (int band, int topology)
{
    auto& f = *bands[(size_t) band].filter;
    giveFilterParameterValues (band);

    // setType snaps the knob smoothers to the targets just given.
    f.requestType (topology);
    f.setType (topology);
    bands[(size_t) band].requestedTopology = topology;
    // Raised after the new circuit is in place; raised earlier, a block could lower it before the
    // change and the old curve would stay.
    f.responseChanged = true;
}

void TesselEQAP::refreshBandParameters (int band)
{
    if (band < 0 || band >= numBands)
        return;

    auto& f = *bands[(size_t) band].filter;

    // Uses the filter's present circuit and mode, and passes false so that the user's values
    // survive a change of names and ranges.
    for (int k = 0; k < 4; ++k)
        describeKnob (band, k, f.getParameterInfo (k), false);

    bands[(size_t) band].knobsDescribed = true;
    giveFilterParameterValues (band);
    sendChangeMessage();
}

void TesselEQAP::setBandFilterMode (int band, int mode)
{
    if (band < 0 || band >= numBands)
        return;

    // The mode goes first, because the descriptors that refreshBandParameters fetches depend on
    // it.
    bands[(size_t) band].filter->setFilterMode (mode);
    refreshBandParameters (band);
}
