/*
 * Follows one chosen signal sample by sample and adds the result, scaled by the depths, into the
 * modulation buffers of the linked targets. The editing side publishes the list of signals and an
 * index into it; render takes the list, the index and the parameters once per block. Each sample
 * then runs through one fixed chain whose running values live in a Follower, so one source can
 * serve several followers, each with its own memory. The display atomics are cleared first and
 * filled last, so a block that stops early shows zero.
 */
#include "framework/modulation/AudioMod.h"

#include <cmath>

namespace
{
    // One-pole coefficient for a time constant in milliseconds: 10 ms at 44100 Hz is 441 samples,
    // giving 1 - exp(-1/441), about 0.0023. The floor of 0.001 ms keeps the divisor above zero
    // when "Shape" takes one direction's time down to 0; the coefficient is then practically 1, an
    // immediate jump.
    float smoothingCoefficient (float ms, double sampleRate) noexcept
    {
        return (float) (1.0 - std::exp (-1.0 / (juce::jmax (ms, 0.001f) * 0.001 * sampleRate)));
    }

    /** The index a list of n entries selects (0 with fewer than two). */
    int selectedIndex (int index, int n) noexcept
    {
        // An index of 5 in a list of 3 gives 2, and -1 gives 0. An empty list also gives 0, so
        // callers check for entries before they index.
        return n < 2 ? 0 : juce::jlimit (0, n - 1, index);
    }
}

//==============================================================================
AudioMod::AudioMod()
{
    setModType (audioFollowerType);

    depth = addParam ("Depth", { 0.0f, 100.0f });
    depth->setUnits ("%");
    depth->setDefaultValue (50.0f, false);
    depth->setPlainValue (50.0f);

    skew = addParam ("Skew", { -100.0f, 100.0f });
    skew->setDefaultValue (0.0f, false);
    skew->setPlainValue (0.0f);

    shape = addParam ("Shape", { -100.0f, 100.0f });
    shape->setDefaultValue (0.0f, false);
    shape->setPlainValue (0.0f);

    juce::NormalisableRange<float> speedRange (0.0f, 10.0f);
    // Puts 2.5 ms at the middle of the control, leaving more travel for short times.
    speedRange.setSkewForCentre (2.5f);
    speed = addParam ("Speed", speedRange);
    speed->setUnits ("ms");
    speed->setDefaultValue (0.0f, false);
    speed->setPlainValue (0.0f);

    const juce::NormalisableRange<float> stepRange (0.0f, 0.25f);
    step = addParam ("Step", stepRange);
    step->setUnitRange (ParameterValueObject::beatMode, stepRange, 0, 1);
    step->setQIndex (3);
    step->setValueNames ({ "Off", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4" }, true);
    step->setDefaultValue (0.0f, false);
    step->setPlainValue (0.0f);

    logMode = addParam ("none", { 0.0f, 1.0f });
    logMode->setValueNames ({ "Lin", "Log" }, false);
    // The default is "Log" while a new source starts on "Lin"; loadState depends on this
    // difference when a state lacks the parameter.
    logMode->setDefaultValue (1.0f, false);
    logMode->setPlainValue (0.0f);
}

//==============================================================================
void AudioMod::setAudioSources (const std::vector<SourceEntry>& entries)
{
    // Published before the index is set again, because setSourceIndex limits the index and looks
    // up the voice flag in the current list.
    audioSources.publish (std::make_unique<const SourceList> (entries));
    setSourceIndex (sourceIndex.load());
}

void AudioMod::setSourceIndex (int index)
{
    const auto& list = audioSources.getCurrent();
    const auto n = (int) list.size();
    sourceIndex = selectedIndex (index, n);
    voiceSourceSelected = n > 0 && list[(size_t) selectedIndex (index, n)].isVoiceSource;
}

//==============================================================================
void AudioMod::processAudio (const juce::AudioBuffer<float>& buffer, double sampleRate, double bpm,
                             ModState*, const ResolvedLink* resolvedLinks, int numLinks)
{
    // The state is not used: the running values of this pass are in ownFollower.
    render (buffer, sampleRate, bpm, nullptr, ownFollower, resolvedLinks, numLinks);
}

void AudioMod::render (const juce::AudioBuffer<float>& buffer, double sampleRate, double bpm,
                       const float* values, Follower& follower, const ResolvedLink* resolvedLinks, int numLinks) noexcept
{
    resetDisplay();

    if (! isEnabled() || getModType() == emptySlotType || buffer.getNumSamples() <= 0)
        return;

    // follower.output holds maxBlockSize samples, so a longer block is followed only up to there.
    const auto n = juce::jmin (buffer.getNumSamples(), (int) maxBlockSize);

    // The selected source: its channel, from its own buffer or from the processed one.
    const float* in = values;
    bool clampInput = false;

    if (in == nullptr)
    {
        const auto reader = audioSources.read();
        const auto count = (int) reader->size();
        int c0 = 0;
        const juce::AudioBuffer<float>* src = nullptr;

        if (count > 0)
        {
            const auto& entry = (*reader)[(size_t) selectedIndex (sourceIndex.load(), count)];
            c0 = entry.firstChannel;
            src = entry.sourceBuffer;
        }

        const auto& from = src != nullptr ? *src : buffer;
        const auto channels = from.getNumChannels();

        // A source buffer shorter than the block is not read at all; the follower keeps its
        // running values for the next block.
        if (channels == 0 || from.getNumSamples() < n)
            return;

        in = from.getReadPointer (juce::jmin (c0, juce::jmax (channels - 1, 0)));
        // Only the processed buffer is limited to -1..1; a separate buffer or a voice's samples
        // keep their full range.
        clampInput = src == nullptr;
    }

    const auto depthScale = depth->getPlainValue() / 100.0f;
    const auto rectify = rangeParam->getValue() < 0.5f;
    const auto k = skew->getPlainValue();
    // Exponent of the power curve: a skew of 50 gives 0.5, which lifts small values, and -100
    // gives 2, which lowers them. At 100 it would reach 0 and flatten every level to 1, hence the
    // lower limit of 0.15.
    const auto e = juce::jlimit (0.15f, 2.0f, 1.0f - k / 100.0f);
    const auto smoothMs = speed->getPlainValue();
    const auto s = shape->getPlainValue() / 100.0f;
    const auto logScale = logMode->getPlainValue() > 0.5f;

    // A coefficient of 1 takes the new sample over whole, so without smoothing both directions
    // follow at once.
    auto ca = 1.0f, cr = 1.0f;

    if (smoothMs > 0.0f && sampleRate > 0.0)
    {
        // With a speed of 4 ms and a shape of 50, the rise takes 6 ms and the fall 2 ms.
        ca = smoothingCoefficient ((1.0f + s) * smoothMs, sampleRate);
        cr = smoothingCoefficient ((1.0f - s) * smoothMs, sampleRate);
    }

    const auto stepBeats = step->getPlainValue();
    // Samples per hold: at 48000 Hz and 120 bpm a beat is 24000 samples, so a step of 0.25 holds
    // for 6000. Zero turns the hold off.
    const auto holdLength = stepBeats > 0.0f && bpm > 0.0 && sampleRate > 0.0
                              ? (float) juce::jmax (sampleRate / (bpm / 60.0) * stepBeats, 1.0) : 0.0f;

    if (holdLength > 0.0f)
    {
        // Coefficient of a 0.5 ms time constant. The larger one wins, so a slow "Speed" cannot
        // smear the held steps into each other.
        const auto u = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.0005)));
        ca = juce::jmax (ca, u);
        cr = juce::jmax (cr, u);
    }

    const auto smooths = smoothMs > 0.0f || holdLength > 0.0f;
    auto v = follower.value;
    auto counter = follower.holdCounter;
    auto held = follower.heldValue;
    auto peak = 0.0f;
    auto* out = follower.output.data();

    for (int j = 0; j < n; ++j)
    {
        auto x = in[j];

        if (clampInput)
            x = juce::jlimit (-1.0f, 1.0f, x);

        // A single NaN would stay in the smoothed value, which feeds back into each later sample.
        if (! std::isfinite (x))
            x = 0.0f;

        // Maps -80..0 dB to 0..1 and keeps the sign: 0.1 is -20 dB and becomes 0.75. The small
        // offset keeps the logarithm finite at silence.
        if (logScale)
            x = (juce::jmax (20.0f * std::log10 (std::abs (x) + 1.0e-10f), -80.0f) + 80.0f) / 80.0f * (x >= 0.0f ? 1.0f : -1.0f);

        peak = juce::jmax (peak, std::abs (x));

        if (rectify)
            x = std::abs (x);

        // The power is taken of the magnitude, since a negative base with a fractional exponent
        // gives NaN. With an exponent of 0.5, -0.25 becomes -0.5.
        if (k != 0.0f)
            x = std::pow (std::abs (x), e) * (x < 0.0f ? -1.0f : 1.0f);

        if (holdLength > 0.0f)
        {
            // The counter carries over between blocks, so a hold can span several. A fractional
            // length rounds up to whole samples: 2.5 counts 2.5, 1.5, 0.5 and reloads on the
            // fourth sample.
            if (counter <= 0.0f)
            {
                counter = holdLength;
                held = x;
            }

            x = held;
            counter -= 1.0f;
        }

        if (smooths)
        {
            // Rise or fall is judged by magnitude, so a negative sample further from zero than the
            // running value uses the rise coefficient too.
            x = v + (x - v) * (std::abs (x) >= std::abs (v) ? ca : cr);
            v = x;
        }

        out[j] = x;
    }

    follower.value = v;
    follower.holdCounter = counter;
    follower.heldValue = held;

    const auto range = juce::FloatVectorOperations::findMinAndMax (out, n);
    const auto hi = juce::jmax (range.getEnd() * depthScale, range.getStart() * depthScale);
    const auto lo = juce::jmin (range.getEnd() * depthScale, range.getStart() * depthScale);

    for (int l = 0; l < numLinks; ++l)
    {
        const auto& link = resolvedLinks[l];
        auto* vo = link.target;

        if (link.depth == 0.0f || vo == nullptr || ! vo->sampleModEnabled || vo->modInput == nullptr)
            continue;

        // Adds to what the buffer already holds, so several sources can drive one target. The
        // output itself stays free of both depths.
        juce::FloatVectorOperations::addWithMultiply (vo->modInput.get(), out, depthScale * link.depth,
                                                      juce::jmin (n, vo->modCapacity));
        vo->modOutputValid = true;
    }

    // A bipolar range is shown centred on zero: -0.2..0.6 has its middle at 0.2 and is shown as
    // -0.4..0.4.
    const auto mid = (hi + lo) * 0.5f;
    peakLevel = peak;
    displayMin = rectify ? lo : lo - mid;
    displayMax = rectify ? hi : hi - mid;
    displayValid = true;
}

//==============================================================================
void AudioMod::loadState (juce::ValueTree tree)
{
    // The base call removes the links.
    AutoMod::loadState (tree);

    for (auto* p : { depth, rangeParam, syncParam })
        p->loadState (tree);

    // States saved before these were stored keep the current values (not the defaults: "Log
    // Mode" defaults to on, which would change how such a preset sounds).
    for (auto* p : { skew, shape, speed, step, logMode })
        if (tree.getChildWithName (p->getChildName()).isValid())
            p->loadState (tree);

    // Kept as stored: the processor's list may not be known yet (setAudioSources limits it).
    sourceIndex = juce::jmax (0, (int) tree.getProperty ("sourceIndex", sourceIndex.load()));
    // The flag is looked up at the limited index, while the stored index stays as it was read.
    const auto& list = audioSources.getCurrent();
    voiceSourceSelected = ! list.empty() && list[(size_t) selectedIndex (sourceIndex.load(), (int) list.size())].isVoiceSource;
}

void AudioMod::saveState (juce::ValueTree tree)
{
    for (auto* p : { depth, rangeParam, syncParam, skew, shape, speed, step, logMode })
        p->saveState (tree);

    tree.setProperty ("sourceIndex", sourceIndex.load(), nullptr);
}
