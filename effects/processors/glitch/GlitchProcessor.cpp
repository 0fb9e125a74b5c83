/*
 * Records the input into a ring two bars long and replays short segments of it in step with the
 * transport. For each chunk the bar length is read, the input is recorded, the current step
 * decides whether a glitch starts, and the glitch is rendered from the ring, filtered, gated by
 * the envelope and added to the dry signal. The write position determines the step, so recording
 * has to come before the step decision, and that before rendering. A trigger sets the segment,
 * rate and play position, which rendering then advances until the repeats are used up. A current
 * step of -1 means that nothing plays.
 */
#include "effects/processors/glitch/GlitchProcessor.h"

#include "core/dsp/CircularRampCopy.h"
#include "effects/processors/common/TransportBar.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/parameters/ParameterValueObject.h"
#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{

    /** 10^(dB / 20), or 0 at -100 dB and below. */
    float gainForDb (double db) noexcept
    {
        // -20 dB gives 0.1. The cut at -100 dB lets an edge fade start from exact silence instead
        // of 0.00001.
        return db > -100.0 ? (float) std::pow (10.0, 0.05 * db) : 0.0f;
    }

    // The value is in the parameter's units while normalisedDefault is a position from 0 to 1 in
    // its range, so the two can differ: Decay starts at 0.2 dB, but its default is the middle of 0
    // to 3 dB.
    MidiParam* makeParam (const juce::String& name, float low, float high, const juce::String& units,
                          float value, float normalisedDefault)
    {
        auto* p = new MidiParam (name, juce::NormalisableRange<float> (low, high));
        p->setUnits (units);
        p->setDefaultValue (normalisedDefault, true);
        p->setPlainValue (value);
        return p;
    }
}

//==============================================================================
GlitchProcessor::GlitchProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    // The filter is built: later processors on this thread are not our children.
    popCurrentProcessor();

    processorTypeId = typeId;
    mixParam.setPlainValue (100.0f);

    filter.enabledParam.setPlainValue (1.0f);
    filter.setFilterMode (FilterModes::bandPass);
    filter.loadDefaultPresetOnPrepare = false;
    filter.alwaysMix = true;

    // The order of all the add calls has to match ParameterIndex, because the other methods fetch
    // parameters by those indices.
    params.add (new MidiParam ("intPlugEnabled", &enabledParam));
    params.add (new MidiParam ("Dry", &dryNode.volume));
    params.add (new MidiParam ("Wet", &wetNode.volume));

    params.add (new MidiParam ("Length", juce::NormalisableRange<float> (0.015625f, 1.0f)));
    params.add (new MidiParam ("Repeats", juce::NormalisableRange<float> (1.0f, 16.0f, 1.0f)));
    params[repeatsIndex]->setDefaultValue (0.5f, true);

    params.add (makeParam ("Decay", 0.0f, 3.0f, "dB", 0.2f, 0.5f));
    params.add (new MidiParam ("Pan", &wetNode.pan));
    params.add (makeParam ("Reverse Chance", 0.0f, 100.0f, "%", 0.0f, 0.5f));
    params.add (makeParam ("Pitch Chance", 0.0f, 100.0f, "%", 0.0f, 0.5f));

    params.add (makeParam ("Pitch Shift", -12.0f, 12.0f, "semis", 0.0f, 0.5f));
    // Needs Length, Repeats and Pitch Shift in the list already. The three values below are set
    // once the final ranges are in place.
    setStoredRanges();
    params[lengthIndex]->setPlainValue (0.5f);
    params[repeatsIndex]->setPlainValue (8.0f);
    params[pitchShiftIndex]->setPlainValue (0.0f);

    params.add (makeParam ("Pitch Ramp", 0.0f, 100.0f, "%", 50.0f, 0.0f));
    createFilterShares();

    // The envelope's shares, under names of their own.
    struct Share { const char* name; const char* source; float normalisedDefault; };

    for (const auto& share : { Share { "ADSR Attack", "Attack", 0.0f }, Share { "ADSR Decay", "Decay", 0.5f },
                               Share { "ADSR Sustain", "Sustain", 1.0f }, Share { "ADSR Release", "Release", 1.0f } })
    {
        auto* p = params.add (new MidiParam (share.name, envelope->getParam (share.source)));
        p->setDefaultValue (share.normalisedDefault, true);
        p->setParamName (share.source, false);
    }

    registerParameters();
}

// Wraps the filter's parameters in the filter's own order, so that firstFilterIndex plus a
// FlowFilterProcessor index finds the matching share. It therefore has to run right after Pitch
// Ramp is added and before the envelope's shares.
void GlitchProcessor::createFilterShares()
{
    for (auto* source : filter.params)
        params.add (new MidiParam ("Filter " + source->getName (100).substring (0, 10), source));

    params[filterLFOFreqIndex]->setParamName ("Filter LFO F", false);

    // The filter's LFO runs in this processor's modulator list, on the filter's "Freq" share.
    auto lfo = dynamic_cast<WaveGenMod*> (getModForParam (AutoMod::lfoType, params[filterFreqIndex]).get());

    if (lfo == nullptr)
        return;

    lfo->fixed = true;

    // The order is tied to four neighbouring filter parameters that start at filterLFOFreqIndex.
    MidiParam* const controls[] = { lfo->freq, lfo->amp, lfo->skew, lfo->phase };

    for (int k = 0; k < 4; ++k)
        params[filterLFOFreqIndex + k]->shareValueWith (controls[k], true);
}

/** The ranges a stored state may not change: set at construction and again after a state load. */
void GlitchProcessor::setStoredRanges()
{
    auto& repeats = *params[repeatsIndex];
    repeats.setValueRange (1.0f, 16.0f);
    repeats.setRange (1.0f, 16.0f);

    // Twelve semitones keep the rate between 0.5 and 2, so even a Length of a full bar spans at
    // most two bars. A wider range would let a segment outgrow the ring.
    auto& shift = *params[pitchShiftIndex];
    shift.setRange (-12.0f, 12.0f);
    shift.setUnits ("semis");
    shift.setUnitRange (ParameterValueObject::pitchMode, juce::NormalisableRange<float> (-12.0f, 12.0f), 0, 0);
    shift.setPitchQIndex (4095);

    auto& length = *params[lengthIndex];
    length.setUnitRange (ParameterValueObject::beatMode, juce::NormalisableRange<float> (0.015625f, 1.0f), 0, 0);
    length.setQIndex (3);
    length.setSkewForCentre (0.2);
    length.setRange (0.015625f, 1.0f);
    length.setDefaultValue (0.5f, true);
}

GlitchProcessor::~GlitchProcessor() = default;

//==============================================================================
void GlitchProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlock = juce::jmax (1, maximumBlockSize);

    glitchBuffer.setSize (2, maxBlock);
    glitchBuffer.clear();

    // Two of the longest bars: a tempo change never reallocates.
    captureRing.setSize (2, 2 * juce::jmax (minBarSamples, (int) std::ceil (maxBarSeconds * sampleRate)));
    captureRing.clear();
    // A length of 0 cannot equal twice a bar, so the first chunk takes the new-bar branch in
    // processInternal and sets up the ring and the segment there.
    ringLength = 0;
    captureWritePos = 0;
    displayCounter = 0;
    sequence.currentStep = -1;

    filter.loadDefaultPresetOnPrepare = false;
    filter.prepareToPlay (sampleRate, maxBlock);

    dryNode.prepare (sampleRate);
    wetNode.prepare (sampleRate);
    envelope->setSampleRate ((int) sampleRate);
}

//==============================================================================
void GlitchProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // maxBlock is 0 until prepare has run. Without this check the loop below would not advance.
    if (maxBlock == 0 || buffer.getNumChannels() == 0)
        return;

    for (int start = 0; start < buffer.getNumSamples(); start += maxBlock)
    {
        const auto n = juce::jmin (maxBlock, buffer.getNumSamples() - start);
        // A view into the host's memory, so writing to it changes the output directly. Channels
        // beyond the second are left as they are.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), juce::jmin (2, buffer.getNumChannels()), start, n);

        const auto bar = TransportBar::read (getPlayHead(), sharedData->playHead, sampleRate);
        samplesPerBar = juce::jlimit (minBarSamples, captureRing.getNumSamples() / 2, bar.samplesPerBar);

        if (ringLength != 2 * samplesPerBar)
        {
            // A new bar length: what was recorded no longer lines up with the steps.
            captureRing.clear();
            ringLength = 2 * samplesPerBar;
            captureWritePos = 0;
            // The old positions could lie beyond the end of a shorter ring.
            repeatStart = repeatEnd = 0;
            playPos = 0.0;
            sequence.currentStep = -1;
        }

        record (block, bar.isPlaying);
        updateStep();
        renderGlitch (n);

        juce::AudioBuffer<float> glitch (glitchBuffer.getArrayOfWritePointers(), 2, 0, n);

        filter.processBlock (glitch, midi);
        // The dry strip works in place and has to run before the glitch is added, or its volume
        // would also change the glitch.
        dryNode.process (block);
        envelope->applyToBuffer (glitch);
        wetNode.process (glitch);

        for (int c = 0; c < block.getNumChannels(); ++c)
            block.addFrom (c, 0, glitch, c, 0, n);

        // This follows the replayed position and not the write head: 110250 in a ring with bars of
        // 88200 samples gives 0.25.
        barPhase.store ((float) (std::fmod (playPos, (double) samplesPerBar) / samplesPerBar), std::memory_order_relaxed);
        publishDisplayPositions();
    }
}

void GlitchProcessor::publishDisplayPositions() noexcept
{
    // Relaxed stores keep each value whole but do not tie them together, so a reader may see a mix
    // of two blocks.
    displayWritePos.store (captureWritePos, std::memory_order_relaxed);
    displaySegmentStart.store (repeatStart, std::memory_order_relaxed);
    displaySegmentEnd.store (repeatEnd, std::memory_order_relaxed);
    displayRingLength.store (ringLength, std::memory_order_relaxed);
    displaySamplesPerBar.store (samplesPerBar, std::memory_order_relaxed);
}

void GlitchProcessor::record (const juce::AudioBuffer<float>& block, bool playing)
{
    const auto n = block.getNumSamples();

    // Stopping rewinds the write position but keeps the recorded audio, so the steps count from
    // zero at the next start.
    if (! playing)
    {
        captureWritePos = 0;
        return;
    }

    // The view ends at the logical length, which makes the write wrap there and not at the end of
    // the allocation.
    juce::AudioBuffer<float> ring (captureRing.getArrayOfWritePointers(), 2, 0, ringLength);
    writeCircularWithRamp (ring, captureWritePos, block, 1.0f, 1.0f);
    captureWritePos = (captureWritePos + n) % ringLength;

    const auto step = juce::jmax (1, samplesPerBar / displayPointsPerBar);
    auto i = displayCounter;

    // The overshoot carries into the next block to keep the spacing even. With 88200 samples per
    // bar the step is 88; a block of 512 pushes at 0, 88 and so on to 440, and the counter becomes
    // 528 - 512 = 16.
    for (; i < n; i += step)
        displayQueue->pushValue (block.getSample (0, i));

    displayCounter = i - n;
}

//==============================================================================
void GlitchProcessor::updateStep()
{
    const auto stepLength = juce::jmax (1, samplesPerBar / ChanceSequence::numSteps);
    const auto step = (captureWritePos / stepLength) % ChanceSequence::numSteps;

    if (step == lastStep)
        return;

    lastStep = step;

    // nextFloat() is at least 0 and below 1, so a probability of 0 cannot trigger and 1 always
    // does. A miss only closes the envelope: currentStep stays set, and the running glitch goes on
    // under the release.
    if (sequence.getStep (step) <= sequence.random.nextFloat())
    {
        envelope->noteOff (true);
        return;
    }

    trigger (step);
}

void GlitchProcessor::trigger (int step)
{
    sequence.currentStep = step;
    envelope->noteOn (true);

    const auto reverse = random.nextFloat() <= params[reverseChanceIndex]->getValue();
    targetRate = reverse ? -1.0f : 1.0f;

    // A pitched step always plays forwards.
    if (params[pitchChanceIndex]->getValue() > random.nextFloat())
        targetRate = (float) std::pow (2.0, (double) params[pitchShiftIndex]->getPlainValue() / 12.0);

    // Rendering glides from here towards normal speed. An unpitched step already starts at 1 or
    // -1, so Pitch Ramp has no effect on it.
    playRate = targetRate;

    // The segment starts at the step's sixteenth of the first bar in the ring: step 4 of 88200
    // samples gives 22050.
    repeatStart = (int) ((double) step * samplesPerBar * 0.0625);
    setSegmentEnd (targetRate);

    // Where the write head is inside the segment, the audio recorded one bar earlier is used.
    if (writeHeadInside())
    {
        // The ring holds two bars, so a position one bar further on, taken modulo the ring, was
        // written one bar before the current one.
        repeatStart = (repeatStart + samplesPerBar) % ringLength;
        repeatEnd = (repeatEnd + samplesPerBar) % ringLength;
    }

    repeatCount = 0;
    playPos = targetRate > 0.0f ? repeatStart : repeatEnd;
}

bool GlitchProcessor::writeHeadInside() const noexcept
{
    // A segment that runs over the end of the ring has its end below its start. In a ring of
    // 176400 with start 170000 and end 5000, heads at 175000 and 1000 are inside and 90000 is not.
    // An empty segment contains nothing.
    if (repeatStart < repeatEnd)
        return repeatStart < captureWritePos && captureWritePos < repeatEnd;

    return repeatEnd < repeatStart && (captureWritePos > repeatStart || captureWritePos < repeatEnd);
}

int GlitchProcessor::lengthSamples() const noexcept
{
    return (int) (params[lengthIndex]->getPlainValue() * (float) samplesPerBar);
}

// The segment grows with the rate so that a pass keeps its duration: a Length of 22050 samples at
// rate 2 covers 44100 ring samples, which still take 22050 output samples. repeatStart has to be
// set first.
void GlitchProcessor::setSegmentEnd (float rate) noexcept
{
    repeatEnd = (repeatStart + (int) (std::abs (rate) * (float) lengthSamples())) % ringLength;
    segmentSamples.store ((repeatEnd - repeatStart + ringLength) % ringLength, std::memory_order_relaxed);
}

//==============================================================================
void GlitchProcessor::renderGlitch (int n)
{
    auto* left = glitchBuffer.getWritePointer (0);
    auto* right = glitchBuffer.getWritePointer (1);
    // The loop can stop early, and whatever it has not written must be silent.
    juce::FloatVectorOperations::clear (left, n);
    juce::FloatVectorOperations::clear (right, n);

    const auto segLen = segmentSamples.load (std::memory_order_relaxed);
    // The fade is a tenth of the segment, but at most 20 ms: at 44100 Hz a segment of 22050 gets
    // 882 samples and one of 4410 gets 441. For an empty segment it is 0, and the division by it
    // below is not reached.
    const auto fadeLength = juce::jmin ((double) segLen / 10.0, sampleRate / 50.0);
    const auto ramp = (double) params[pitchRampIndex]->getValue();
    const auto decayDb = (double) params[decayIndex]->getPlainValue();
    const auto repeats = (int) params[repeatsIndex]->getPlainValue();
    auto lastSpeed = 0.0;
    auto played = false;

    for (int i = 0; i < n; ++i)
    {
        if (sequence.currentStep.load (std::memory_order_relaxed) == -1)
            break;

        const auto dir = targetRate < 0.0f ? -1.0 : 1.0;
        // With a Decay of 3 dB the third pass has repeatCount 2 and plays at -6 dB, about 0.5.
        decayGain = repeatCount == 0 ? 1.0f : gainForDb (-decayDb * repeatCount);

        // Over one block the speed covers 2 % of the gap to normal speed, scaled by the ramp: from
        // 2.0 with a ramp of 0.5 it ends near 1.99.
        auto v = juce::jlimit (-4.0, 4.0, playRate + (dir - playRate) * 0.02 * ramp * i / n);
        playPos += v;

        // The edge fade rises in dB from -100 at a segment boundary to 0 at fadeLength inside.
        const auto dist = juce::jmin (std::abs (playPos - repeatEnd), std::abs (playPos - repeatStart));
        const auto fade = dist < fadeLength ? gainForDb (-100.0 * (1.0 - dist / fadeLength)) : 1.0f;

        // The end is a window one step wide, not a plain comparison. A forward segment from 170000
        // to 5000 starts at a position already above its end and would otherwise finish at once.
        const auto passEnded = v >= 0.0 ? (repeatEnd <= playPos && playPos <= repeatEnd + v)
                                        : (repeatStart + v <= playPos && playPos < repeatStart);

        if (passEnded)
        {
            ++repeatCount;
            // The next pass is measured at a rate moved by the full ramp share: from 2.0 with a
            // ramp of 0.5 this is 1.5, so the segment becomes 1.5 times Length.
            v = playRate + (dir - playRate) * ramp;
            setSegmentEnd ((float) v);
            playPos = targetRate > 0.0f ? repeatStart : repeatEnd;
            lastSpeed = v;
            played = true;

            if (repeatCount >= repeats)
            {
                sequence.currentStep = -1;
                break;
            }
        }

        if (playPos >= ringLength)  playPos -= ringLength;
        if (playPos < 0.0)          playPos += ringLength;

        const auto gain = fade * decayGain;
        left[i] = readRing (0, playPos) * gain;
        right[i] = readRing (1, playPos) * gain;
        lastSpeed = v;
        played = true;
    }

    // The next block continues the glide from the last speed. If nothing was played, the rate
    // stays as it was.
    if (played)
        playRate = (float) lastSpeed;
}

float GlitchProcessor::readRing (int channel, double position) const noexcept
{
    const auto* ring = captureRing.getReadPointer (channel);
    // Reads between two samples in proportion: position 10.25 takes three quarters of sample 10
    // and one quarter of sample 11. The last sample of the ring is held, not blended with the
    // first.
    const auto j = juce::jlimit (0, ringLength - 1, (int) position);
    const auto t = (float) (position - j);
    const auto next = j + 1 < ringLength ? ring[j + 1] : ring[j];
    return ring[j] + t * (next - ring[j]);
}

//==============================================================================
double GlitchProcessor::getTailLengthSeconds() const
{
    // A segment of 22050 samples repeated 8 times at 44100 Hz gives 4 seconds.
    return (double) segmentSamples.load (std::memory_order_relaxed) * (int) params[repeatsIndex]->getPlainValue() / sampleRate;
}

void GlitchProcessor::saveExtraState (juce::ValueTree state)
{
    filter.addStateTo (state);

    sequence.saveTo (state);
}

void GlitchProcessor::loadExtraState (juce::ValueTree state)
{
    filter.loadStateWithFade (state);

    sequence.loadFrom (state);

    setStoredRanges();
}
