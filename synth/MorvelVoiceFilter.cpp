#include "synth/MorvelVoice.h"

#include "core/dsp/NoDenormalsUnlessOff.h"
#include "core/dsp/RenderCaches.h"
#include "core/realtime/SmoothedTarget.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "synth/MorvelAP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

// The voice's filter: its circuit and mode from the editor, its knobs per block (a curve where a
// knob moves within the block), the 50 ms fade-in after a prepare and the voice's "Filter Mix".

namespace
{
    /** The filter fade-in's gain at a level in decibels: -100 and below is silence, 0 costs no pow. */
    float voiceFilterFadeGain (float decibels) noexcept
    {
        if (decibels == 0.0f)
            return 1.0f;

        return decibels > -100.0f ? (float) std::pow (10.0, (double) decibels / 20.0) : 0.0f;
    }

    /** The widest group of lanes a block of proportions is converted in: every value of a block
        that is a whole number of groups goes through the same lane arithmetic.
    */
    constexpr int voiceFilterConversionLanes = 8;

    /** curve[i] = sources[i] + offset held to 0..1 in one pass, with the arithmetic of
        FloatVectorOperations::add and then clip: the lanes' add, min and max for every whole
        group of four, jmin and jmax for the rest.
    */
    void voiceFilterOffsetAndClip (float* curve, const float* sources, float offset, int numSamples) noexcept
    {
        auto i = 0;

       #if defined (__SSE2__) || defined (_M_X64)
        const auto o = _mm_set1_ps (offset), low = _mm_setzero_ps(), high = _mm_set1_ps (1.0f);

        for (; i + 4 <= numSamples; i += 4)
            _mm_storeu_ps (curve + i, _mm_max_ps (_mm_min_ps (_mm_add_ps (_mm_loadu_ps (sources + i), o), high), low));
       #endif

        for (; i < numSamples; ++i)
            curve[i] = juce::jmax (juce::jmin (sources[i] + offset, 1.0f), 0.0f);
    }

    /** The least and greatest of a block of values and whether it may hold a NaN (its sum is
        NaN: a NaN among the values, or infinities of both signs), in one pass. Where it may not,
        the least and greatest are those of the values.
    */
    struct VoiceFilterExtremes
    {
        float least, greatest;
        bool mayHoldNaN;
    };

    VoiceFilterExtremes voiceFilterExtremesOf (const float* values, int numValues) noexcept
    {
        constexpr auto infinity = std::numeric_limits<float>::infinity();
        auto least = infinity, greatest = -infinity, sum = 0.0f;
        auto i = 0;

       #if defined (__SSE2__) || defined (_M_X64)
        if (numValues >= 8)
        {
            auto low = _mm_set1_ps (infinity), high = _mm_set1_ps (-infinity), sums = _mm_setzero_ps();
            auto low2 = low, high2 = high, sums2 = sums;

            for (; i + 8 <= numValues; i += 8)
            {
                const auto v = _mm_loadu_ps (values + i), w = _mm_loadu_ps (values + i + 4);
                low = _mm_min_ps (low, v);
                high = _mm_max_ps (high, v);
                sums = _mm_add_ps (sums, v);
                low2 = _mm_min_ps (low2, w);
                high2 = _mm_max_ps (high2, w);
                sums2 = _mm_add_ps (sums2, w);
            }

            // Folded in the registers. Without a NaN among the values the least and greatest do
            // not depend on the order they are taken in; with one the sum is NaN in any order.
            low = _mm_min_ps (low, low2);
            high = _mm_max_ps (high, high2);
            sums = _mm_add_ps (sums, sums2);
            low = _mm_min_ps (low, _mm_movehl_ps (low, low));
            high = _mm_max_ps (high, _mm_movehl_ps (high, high));
            sums = _mm_add_ps (sums, _mm_movehl_ps (sums, sums));
            least = _mm_cvtss_f32 (_mm_min_ss (low, _mm_shuffle_ps (low, low, 1)));
            greatest = _mm_cvtss_f32 (_mm_max_ss (high, _mm_shuffle_ps (high, high, 1)));
            sum = _mm_cvtss_f32 (_mm_add_ss (sums, _mm_shuffle_ps (sums, sums, 1)));
        }
       #endif

        for (; i < numValues; ++i)
        {
            least = juce::jmin (least, values[i]);
            greatest = juce::jmax (greatest, values[i]);
            sum += values[i];
        }

        return { least, greatest, std::isnan (sum) };
    }

    /** True when every clipped proportion of the block sits at 0, or every one at 1. */
    bool voiceFilterClampedToOneEnd (const float* proportions, int numSamples) noexcept
    {
        const auto first = proportions[0];

        if (first != 0.0f && first != 1.0f)
            return false;

        const auto extremes = juce::FloatVectorOperations::findMinAndMax (proportions, numSamples);
        return extremes.getStart() == extremes.getEnd();
    }
}

//==============================================================================
void MorvelVoice::setUpFilter (const FlowFilterProcessor& filterKnobs)
{
    // A circuit the new filter does not have yet is installed (with its fade) at the first block,
    // as in the flow filter itself.
    const auto& source = filterKnobs.filter;
    filter.setFilterMode (source.getFilterMode());

    if (const auto topology = filterKnobs.getTopology(); topology != filter.getEffectiveType())
    {
        filter.requestType (topology);
        filter.setType (topology);
    }

    filter.setCutoff (source.getCutoffTarget());
    filter.setResonance (source.getResonanceTarget());
    filter.setDrive (source.getDriveTarget());
    filter.setSlope (source.getSlopeTarget());
}

void MorvelVoice::setFilterTopology (int topology)
{
    if (topology == filter.getEffectiveType())
        return;

    filter.requestType (topology);
    sendKnobsToFilter();
    filter.setType (topology);
    filter.responseChanged = true;
}

void MorvelVoice::setFilterMode (int mode)
{
    if (mode == filter.getFilterMode())
        return;

    filter.setFilterMode (mode);
    filter.responseChanged = true;
    sendKnobsToFilter();
}

void MorvelVoice::sendKnobsToFilter() noexcept
{
    filter.setCutoff (params[firstFilterKnobParam]->getPlainValue());
    filter.setResonance (params[firstFilterKnobParam + 1]->getPlainValue());
    filter.setDrive (params[firstFilterKnobParam + 2]->getPlainValue());
    filter.setSlope (params[firstFilterKnobParam + 3]->getPlainValue());

    // The audio thread applies the snap at its next block; the smoothers are its own.
    filter.requestSnap();
}

void MorvelVoice::commitPendingFilterType() noexcept
{
    // A type staged by the editor is taken over at once: a crossfade would sound as a glide.
    filter.applyPendingTypeNow();
}

void MorvelVoice::handValuesToFilter (int numSamples) noexcept
{
    // Only this block's modulation pass filled the per-sample buffers for this voice.
    const auto curvesFilled = modulation != nullptr && numSamples > 0 && numSamples <= maxBlockSize;
    const auto& objects = currentValueObjects();     // looked up once for the four knobs

    for (int k = 0; k < FlowFilter::numKnobs; ++k)
    {
        filterValues.values[(size_t) k] = modulatedValues[(size_t) (firstFilterKnobParam + k)];
        filterValues.heldOver[(size_t) k] = false;
        filterValues.perSample[(size_t) k] = curvesFilled ? buildFilterCurve (k, numSamples, *objects[(size_t) (firstFilterKnobParam + k)])
                                                          : nullptr;
    }

    // A fresh note starts at its own values instead of gliding from the last note's.
    if (std::exchange (filterSnapPending, false))
        filter.requestSnap();
}

void MorvelVoice::runFilter (int numSamples) noexcept
{
    // A voice that was never prepared plays unfiltered.
    if (currentRate <= 0.0 || numSamples <= 0)
        return;

    const NoDenormalsUnlessOff noDenormals;     // off already inside the synthesiser's block
    voiceBuffer.setNotClear();

    // The first piece (a block of one piece: the whole block) plays the block's values as they are.
    runFilterPiece (0, juce::jmin (filterPieceLength, numSamples), filterValues);

    // A later piece moves the per-sample values on to its start (a held knob's one value serves
    // every piece).
    for (int start = filterPieceLength; start < numSamples; start += filterPieceLength)
    {
        auto later = filterValues;

        for (size_t k = 0; k < later.perSample.size(); ++k)
            if (later.perSample[k] != nullptr && ! later.heldOver[k])
                later.perSample[k] += start;

        runFilterPiece (start, juce::jmin (filterPieceLength, numSamples - start), later);
    }
}

void MorvelVoice::runFilterPiece (int start, int length, const FlowFilter::KnobValues& knobs) noexcept
{
    filterFadeIn.setTargetValue (0.0f);
    const auto fading = filterFadeIn.isSmoothing() || filterFadeIn.getCurrentValue() != 0.0f;

    // The voice's own "Filter Mix", modulation included; fully wet and at rest costs nothing.
    const auto mixTarget = modulatedValues[(size_t) firstFilterParam] / 100.0f;
    const auto mixing = mixTarget != 1.0f || filterMix.isSmoothing() || filterMix.getCurrentValue() != 1.0f;

    if (fading || mixing)
        for (int c = 0; c < 2; ++c)
            unfilteredPiece.copyFrom (c, 0, voiceBuffer, c, start, length);

    auto block = juce::dsp::AudioBlock<float> (voiceBuffer).getSubBlock ((size_t) start, (size_t) length);
    filter.process (knobs, juce::dsp::ProcessContextReplacing<float> (block));

    if (mixing)
        mixWithUnfiltered (start, length, mixTarget);

    if (! fading)
        return;

    const auto g0 = voiceFilterFadeGain (filterFadeIn.getCurrentValue());
    const auto g1 = voiceFilterFadeGain (filterFadeIn.skip (length));

    if (g0 == 1.0f && g1 == 1.0f)
        return;

    for (int c = 0; c < 2; ++c)
    {
        voiceBuffer.applyGainRamp (c, start, length, g0, g1);
        voiceBuffer.addFromWithRamp (c, start, unfilteredPiece.getReadPointer (c), length, 1.0f - g0, 1.0f - g1);
    }
}

void MorvelVoice::mixWithUnfiltered (int start, int length, float mixTarget) noexcept
{
    setTargetUnlessNearlyEqual (filterMix, mixTarget);
    const auto m0 = filterMix.getCurrentValue();
    const auto m1 = filterMix.skip (length);

    for (int c = 0; c < 2; ++c)
    {
        voiceBuffer.applyGainRamp (c, start, length, m0, m1);
        voiceBuffer.addFromWithRamp (c, start, unfilteredPiece.getReadPointer (c), length, 1.0f - m0, 1.0f - m1);
    }
}

const float* MorvelVoice::buildFilterCurve (int knob, int numSamples, const ParameterValueObject& vo) noexcept
{
    // Audio followers of the block write their signal (in proportions) into the value's input.
    const auto* followers = vo.sampleModEnabled && vo.modApplied.load (std::memory_order_relaxed)
                             && vo.modOutputValid.load (std::memory_order_relaxed)
                             && vo.modInput != nullptr && numSamples <= vo.modCapacity
                          ? vo.modInput.get() : nullptr;

    // A knob no link ever reached reads the shared zeros: it holds still (with the caches off the
    // plain render still looks).
    if (followers == nullptr && ! vo.voiceModBuffer.isPrepared() && RenderCaches::areEnabled())
        return nullptr;

    return buildLinkedFilterCurve (knob, numSamples, vo, followers);
}

// A linked knob's curve is built out of line, so that the test for a knob no link reaches costs a
// block no more than the test.
[[gnu::noinline]] const float* MorvelVoice::buildLinkedFilterCurve (int knob, int numSamples, const ParameterValueObject& vo,
                                                                                   const float* followers) noexcept
{
    const auto* sources = vo.voiceModBuffer.data();

    // A knob that holds still over the block plays its block value. Without a NaN among the
    // sources their least and greatest are findMinAndMax's; where one may be, findMinAndMax answers.
    VoiceFilterExtremes extremes { 0.0f, 0.0f, true };

    if (followers == nullptr)
    {
        extremes = voiceFilterExtremesOf (sources, numSamples);
        const auto range = extremes.mayHoldNaN ? juce::FloatVectorOperations::findMinAndMax (sources, numSamples)
                                           : juce::Range<float> (extremes.least, extremes.greatest);

        if (range.getStart() == range.getEnd())
            return nullptr;
    }

    auto* curve = filterCurves.data() + (size_t) knob * (size_t) maxBlockSize;
    const auto base = juce::jlimit (0.0f, 1.0f, vo.getNormalisedValue()) + (knob == 0 ? cutoffWheelOffset : 0.0f);

    // A knob that its sources push past an end of its range for the whole block (the filter
    // envelope and LFO over an open cutoff) is one value: converted once, in one group of lanes as
    // the whole block would be, and handed over as held. Past the top the sources' least value
    // tells (rounding keeps the order of the sums, so no sum of the block is smaller than the
    // least one's), and the proportions need not be written.
    constexpr int lanes = voiceFilterConversionLanes;
    const auto wholeGroups = numSamples % lanes == 0;

    if (followers == nullptr && wholeGroups && ! extremes.mayHoldNaN && extremes.least + base >= 1.0f
         && RenderCaches::areEnabled())
        return holdFilterCurve (knob, curve, 1.0f, numSamples);

    if (followers != nullptr)
    {
        juce::FloatVectorOperations::add (curve, sources, base, numSamples);

        for (int i = 0; i < numSamples; ++i)
            curve[i] += std::isfinite (followers[i]) ? followers[i] : 0.0f;    // non-finite input counts as 0

        juce::FloatVectorOperations::clip (curve, curve, 0.0f, 1.0f, numSamples);
    }
    else
    {
        voiceFilterOffsetAndClip (curve, sources, base, numSamples);
    }

    if (wholeGroups && voiceFilterClampedToOneEnd (curve, numSamples))
        return holdFilterCurve (knob, curve, curve[0], numSamples);

    withActiveUnit (firstFilterKnobParam + knob, [curve, numSamples] (const auto& unit)
    {
        ParameterValueObject::proportionsToPlain (unit, curve, numSamples);
    });

    return curve;
}

const float* MorvelVoice::holdFilterCurve (int knob, float* curve, float end, int numSamples) noexcept
{
    const auto plain = heldKnobPlain (knob, end);

    // The plain render writes the value out at every sample.
    if (RenderCaches::areEnabled())
    {
        curve[0] = plain;
        filterValues.heldOver[(size_t) knob] = true;
    }
    else
    {
        std::fill_n (curve, numSamples, plain);
    }

    return curve;
}

float MorvelVoice::heldKnobPlain (int knob, float end) noexcept
{
    // The key is read before the set the conversion reads (the block's, when the processor
    // renders the voice); a voice rendered on its own converts every time.
    const auto p = firstFilterKnobParam + knob;
    const auto set = processor != nullptr ? processor->getVoiceRanges().rangeSetKeyOf (p, valueObject (p)) : std::nullopt;
    auto& held = heldKnobPlains[(size_t) knob];

    if (! set.has_value() || ! RenderCaches::areEnabled())
        held.forget();

    return held.get ({ std::bit_cast<std::uint32_t> (end), set.value_or (RangeSetKey {}) }, [this, p] (const HeldKnobInputs& in)
    {
        constexpr int lanes = voiceFilterConversionLanes;
        float group[lanes];
        std::fill_n (group, lanes, std::bit_cast<float> (in.endBits));

        withActiveUnit (p, [&group] (const auto& unit)
        {
            ParameterValueObject::proportionsToPlain (unit, group, lanes);
        });

        return group[0];
    });
}
