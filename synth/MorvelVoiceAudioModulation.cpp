#include "synth/MorvelVoice.h"

#include "core/dsp/RenderCaches.h"
#include "synth/MorvelAP.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Audio-rate modulation between a voice's oscillators: the oscillator pass in routing order,
// the feedback of an oscillator that modulates its own pitch, and the followers that read an
// oscillator and drive the others (or the unison) through the per-oscillator modulation arrays.

namespace
{
    /** The follower's source index of oscillator c (0 input, 1 sidechain, 2..4 oscillators). */
    constexpr int sourceIndexOf (int oscillator) noexcept    { return oscillator + 2; }

    bool isOscillatorFollower (const AutoMod& source) noexcept
    {
        return source.getModType() == AutoMod::audioFollowerType && source.isEnabled()
            && juce::isPositiveAndBelow (static_cast<const AudioMod&> (source).getSourceIndex() - 2, 3);
    }

    float depthOf (const AudioMod& follower) noexcept
    {
        return follower.depth != nullptr ? follower.depth->getPlainValue() / 100.0f : 0.0f;
    }

    const std::vector<ModulationLists::Snapshot::Source> noSources;

    /** The list a walk looking for followers goes through: none when the snapshot has no follower. */
    const std::vector<ModulationLists::Snapshot::Source>& listWithFollowers (const ModulationLists::Snapshot& snap) noexcept
    {
        return snap.hasAudioRateSources ? snap.lists[ModulationLists::modList] : noSources;
    }
}

//==============================================================================
int MorvelVoice::findOscillatorParam (const ParameterValueObject* vo, int& oscillator) const noexcept
{
    // Volume, Pan, Octave, Semi, Fine, Tone, Skew, Phase, Overtones of oscillators 0, 1, 2.
    for (int j = 0; j < numOscillators; ++j)
    {
        for (int row = 0; row < 9; ++row)
        {
            const auto p = firstVolumeParam + row * numOscillators + j;

            if (valueObject (p) == vo)
            {
                oscillator = j;
                return p;
            }
        }
    }

    oscillator = -1;
    return -1;
}

void MorvelVoice::addToModArray (ModArray which, int oscillator, const float* signal, float gain, int numSamples) noexcept
{
    juce::FloatVectorOperations::addWithMultiply (modArray (which, oscillator), signal, gain, numSamples);
    modArraysUsed[(size_t) oscillator] |= 1u << which;
}

void MorvelVoice::renderOscillators (int numSamples)
{
    numSamples = juce::jlimit (0, maxBlockSize, numSamples);

    updateUnisonLayout();

    // Arrays written in the block before start this one cleared (most blocks write none).
    if (std::any_of (modArraysUsed.begin(), modArraysUsed.end(), [] (auto bits) { return bits != 0; }))
    {
        for (int a = 0; a < numModArrays; ++a)
            for (int c = 0; c < numOscillators; ++c)
                if ((modArraysUsed[(size_t) c] & (1u << a)) != 0)
                    juce::FloatVectorOperations::clear (modArray ((ModArray) a, c), numSamples);

        modArraysUsed.fill (0);
    }

    prepareFeedbackModulation (numSamples);
    audioRatePitchTargets = 0;
    followedOscillators = 0;

    if (modulation != nullptr)
    {
        // The followers' targets start the block without audio-rate input; the pitch
        // parameters among them are noted, so only their values of this block count, and so
        // are the oscillators a follower reads.
        const auto reader = modulation->readPublished();

        for (const auto& entry : listWithFollowers (*reader))
        {
            if (entry.source->getModType() != AutoMod::audioFollowerType)
                continue;

            if (isOscillatorFollower (*entry.source))
                followedOscillators |= 1u << (static_cast<const AudioMod&> (*entry.source).getSourceIndex() - sourceIndexOf (0));

            const auto voiceSource = entry.source->rendersFromVoiceSource();

            for (int k = entry.firstLink; k < entry.firstLink + entry.numLinks; ++k)
            {
                auto* vo = reader->links[(size_t) k].target;

                if (! vo->sampleModEnabled)
                    continue;

                if (voiceSource)
                    vo->clearModulationBuffer (numSamples);

                for (int j = 0; j < numOscillators; ++j)
                    for (int n = 0; n < 3; ++n)
                        if (vo == valueObject (firstOctaveParam + 3 * n + j))
                            audioRatePitchTargets |= 1u << (3 * j + n);
            }
        }
    }

    openOscillatorPass();

    // No follower of this block reads an oscillator: it has nothing to hand on (with the caches
    // off the plain render still looks for one).
    const auto handsOn = [this, caches = RenderCaches::areEnabled()] (int c)
    {
        return ! caches || (followedOscillators & (1u << c)) != 0;
    };

    if (processor == nullptr)
    {
        for (int c = 0; c < numOscillators; ++c)
        {
            renderOscillator (c, numSamples);

            if (handsOn (c))
                distributeAudioModulation (c, numSamples);
        }

        closeOscillatorPass();
        return;
    }

    const auto& routing = processor->getOscillatorRouting();

    for (int layer = 0; layer < routing.getNumLayers(); ++layer)
    {
        for (const auto c : routing.getLayer (layer))
        {
            if (! juce::isPositiveAndBelow (c, numOscillators))
                continue;

            renderOscillator (c, numSamples);

            if (handsOn (c))
                distributeAudioModulation (c, numSamples);
        }
    }

    closeOscillatorPass();
}

//==============================================================================
void MorvelVoice::prepareFeedbackModulation (int numSamples)
{
    // Without followers there is no amount to take, and amounts that have faded to 0 stay there:
    // the block would leave everything as it is.
    if (feedbackAtRest && (modulation == nullptr || ! modulation->readPublished()->hasAudioRateSources))
        return;

    for (auto& f : feedback)
        f.raw = f.time = 0.0f;

    numFeedbackEntries = 0;

    if (modulation != nullptr)
    {
        const auto reader = modulation->readPublished();

        for (const auto& entry : listWithFollowers (*reader))
        {
            if (! isOscillatorFollower (*entry.source))
                continue;

            const auto& follower = static_cast<const AudioMod&> (*entry.source);
            const auto c = follower.getSourceIndex() - 2;
            const auto depth = depthOf (follower);

            for (int k = entry.firstLink; k < entry.firstLink + entry.numLinks; ++k)
            {
                const auto& link = reader->links[(size_t) k];

                if (! link.target->sampleModEnabled || link.target == valueObject (unisonDetuneParam)
                    || link.target == valueObject (unisonSpreadParam) || link.target == valueObject (unisonClarityParam))
                    continue;

                int j = -1;
                const auto p = findOscillatorParam (link.target, j);

                if (p < 0 || j != c)
                    continue;

                // An oscillator that drives its own pitch does so inside its render, as feedback.
                const auto cents = p == firstOctaveParam + j ? 3000.0f
                                 : p == firstSemiParam + j   ? 1500.0f
                                 : p == firstFineParam + j   ? 250.0f
                                                             : 0.0f;

                if (cents != 0.0f)
                {
                    feedback[(size_t) j].raw += depth * link.depth * cents;

                    if (numFeedbackEntries < maxFeedbackEntries)
                        feedbackEntries[(size_t) numFeedbackEntries++] = { entry.source, link.target, link.depth, j };
                }

                feedback[(size_t) j].skew = follower.skew != nullptr ? follower.skew->getPlainValue() / 100.0f : 0.0f;
                feedback[(size_t) j].time = follower.speed != nullptr ? follower.speed->getPlainValue() : 0.0f;
            }
        }
    }

    const auto rate = currentRate > 0.0 ? currentRate : 44100.0;
    const auto t = numSamples < 1 ? 0.0005 : numSamples / rate;

    for (auto& f : feedback)
    {
        const auto k = f.time > 0.0f ? juce::jlimit (0.0001, 1.0, 1.0 - std::exp (-t / (f.time * 0.001))) : 1.0;
        f.smoothed += (f.raw - f.smoothed) * (float) k;
    }

    feedbackAtRest = numFeedbackEntries == 0 && std::all_of (feedback.begin(), feedback.end(), [] (const Feedback& f)
    {
        return f.raw == 0.0f && f.time == 0.0f && std::bit_cast<std::uint32_t> (f.smoothed) == 0;
    });
}

//==============================================================================
void MorvelVoice::distributeAudioModulation (int c, int numSamples)
{
    if (modulation == nullptr || numSamples <= 0)
        return;

    // No follower of this block reads the oscillator: its signal goes nowhere else (with the
    // caches off the plain render still looks for one).
    if (RenderCaches::areEnabled() && (followedOscillators & (1u << c)) == 0)
        return;

    const auto reader = modulation->readPublished();
    const auto& mods = reader->lists[ModulationLists::modList];
    const auto fs = currentRate > 0.0 ? currentRate : 44100.0;      // the rate the voice renders at
    const auto tempo = getTempo();
    const auto* source = oscillatorBuffers[(size_t) c].getReadPointer (0);

    for (size_t m = 0; m < mods.size(); ++m)
    {
        const auto& entry = mods[m];

        if (! isOscillatorFollower (*entry.source) || static_cast<const AudioMod&> (*entry.source).getSourceIndex() != sourceIndexOf (c))
            continue;

        auto& follower = static_cast<AudioMod&> (*entry.source);
        const auto* links = reader->links.data() + entry.firstLink;

        // Each voice follows with running values of its own, one record per list position
        // (made with the voice, never on the audio thread).
        if (m >= audioModRecords.size())
            continue;

        auto& record = audioModRecords[m];
        follower.render (voiceBuffer, fs, tempo, source, record, links, entry.numLinks);

        const auto* signal = record.output.data();
        const auto depth = depthOf (follower);

        // Self-modulation of the pitch acts inside the oscillator, not twice.
        for (int e = 0; e < numFeedbackEntries; ++e)
        {
            const auto& fe = feedbackEntries[(size_t) e];

            if (fe.source == entry.source && fe.target != nullptr && fe.target->modInput != nullptr)
                juce::FloatVectorOperations::addWithMultiply (fe.target->modInput.get(), signal, -depth * fe.depth,
                                                              juce::jmin (numSamples, fe.target->modCapacity));
        }

        for (int k = 0; k < entry.numLinks; ++k)
        {
            const auto& link = links[k];
            auto* vo = link.target;

            if (! vo->sampleModEnabled)
                continue;

            vo->modApplied = false;
            vo->applyModulation (numSamples);

            const auto amount = depth * link.depth;

            if (vo == valueObject (unisonDetuneParam))
            {
                for (int j = 0; j < numOscillators; ++j)
                    addToModArray (pitchArray, j, signal, amount * 100.0f, numSamples);
            }
            else if (vo == valueObject (unisonSpreadParam))
            {
                for (int j = 0; j < numOscillators; ++j)
                    addToModArray (spreadArray, j, signal, amount, numSamples);
            }
            else if (vo == valueObject (unisonClarityParam))
            {
                for (int j = 0; j < numOscillators; ++j)
                    addToModArray (clarityArray, j, signal, amount, numSamples);
            }

            for (int j = 0; j < numOscillators; ++j)
            {
                if (vo == valueObject (firstVolumeParam + j))
                {
                    addToModArray (volumeArray, j, signal, amount, numSamples);
                    break;
                }
            }

            for (int j = 0; j < numOscillators; ++j)
            {
                if (vo == valueObject (firstOscPanParam + j))
                {
                    addToModArray (panArray, j, signal, amount, numSamples);
                    break;
                }
            }
        }

        showSelfModulation (follower, source, numSamples);
    }
}

void MorvelVoice::showSelfModulation (AudioMod& follower, const float* oscillatorSamples, int numSamples) noexcept
{
    // What an oscillator does to its own pitch happens inside its render; its controls show the
    // oscillator's signal scaled the way the feedback applies it.
    const auto extremes = juce::FloatVectorOperations::findMinAndMax (oscillatorSamples, numSamples);
    const auto peak = juce::jmax (std::abs (extremes.getStart()), std::abs (extremes.getEnd()));
    const auto bipolarCentre = follower.rangeParam != nullptr && follower.rangeParam->getPlainValue() >= 0.5f;
    auto mean = 0.0f;

    if (bipolarCentre)
    {
        for (int i = 0; i < numSamples; ++i)
            mean += oscillatorSamples[i];

        mean /= (float) numSamples;
    }

    for (int e = 0; e < numFeedbackEntries; ++e)
    {
        const auto& fe = feedbackEntries[(size_t) e];

        if (fe.source != &follower || fe.target == nullptr)
            continue;

        const auto inRange = juce::isPositiveAndBelow (fe.oscillator, numOscillators);
        const auto& fb = feedback[(size_t) juce::jlimit (0, numOscillators - 1, fe.oscillator)];
        const auto fraction = ! inRange || std::abs (fb.raw) <= 1.0e-6f ? 1.0f : juce::jlimit (0.0f, 1.0f, std::abs (fb.smoothed) / std::abs (fb.raw));
        const auto skewGain = inRange ? fb.skew * 0.5f + 1.0f : 1.0f;
        const auto scale = depthOf (follower) * fe.depth * fraction * skewGain * (peak > 1.0e-6f ? 1.0f / peak : 0.0f);

        auto& vo = *fe.target;
        const auto step = juce::jmax (1, numSamples / 8);

        for (int i = 0; i < numSamples; i += step)
            vo.modHistory[(size_t) (vo.modHistoryIndex++ % ParameterValueObject::modHistorySize)] = (oscillatorSamples[i] - mean) * scale;

        vo.modHistoryIndex %= ParameterValueObject::modHistorySize;

        const auto a = (extremes.getStart() - mean) * scale, b = (extremes.getEnd() - mean) * scale;
        const auto low = juce::jmin (a, b), high = juce::jmax (a, b);
        vo.widenModulationExtremes (low, high);
        follower.displayMin.store (low, std::memory_order_relaxed);
        follower.displayMax.store (high, std::memory_order_relaxed);
    }
}
