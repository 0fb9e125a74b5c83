/*
 * Repeats a grain cut from the last bar of input and adds it to the direct signal. The input goes
 * into a ring of one bar at the transport's position; a windowed grain is copied out of it, looped
 * into a source buffer and read at a variable rate. When the grain changes in the middle of a
 * pass, its remainder is handed to a delay buffer that is mixed into the same wet signal.
 * Parameter callbacks only leave requests in atomics, which the next chunk takes up before it
 * touches the grain. The bar length must be current before positions are computed.
 */
#include "effects/processors/glitch/StutterProcessor.h"

#include "core/dsp/CircularRampCopy.h"
#include "effects/processors/common/TransportBar.h"
#include "framework/parameters/ParameterValueObject.h"
#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    /** The largest pitch ratio (+24 semitones, or 200 % is below it). */
    constexpr float maxRatio = 4.0f;

    /** Display values per bar. */

    MidiParam* makeBarParam (const juce::String& name, int quantisation)
    {
        // The parameter has a range in milliseconds and one in bars, from 1/256 to 1/2, and
        // samplesOf converts by whichever unit is set. The upper limit of half a bar is what the
        // grain buffer is sized for.
        auto* p = new MidiParam (name, juce::NormalisableRange<float> (0.01f, 500.0f));
        p->setUnits ("ms");
        p->setSkewForCentre (50.0);
        p->setUnitRange (ParameterValueObject::beatMode, juce::NormalisableRange<float> (0.00390625f, 0.5f, 0.0f, 0.32448632f), 0, 0);
        p->setQIndex (quantisation);
        p->setDefaultValue (0.125f, false);
        p->setPlainValue (0.125f);
        return p;
    }

    // For two channels this is the mean of the two levels, not the level of both together: 0.2 and
    // 0.4 give 0.3.
    float rms (const juce::AudioBuffer<float>& b, int channels, int start, int n)
    {
        if (channels < 2)
            return b.getRMSLevel (0, start, n);

        return 0.5f * (b.getRMSLevel (0, start, n) + b.getRMSLevel (1, start, n));
    }

    int wrap (juce::int64 value, int length) noexcept
    {
        // In C++ the remainder keeps the sign of the value, so the length is added once: -3 in a
        // length of 10 gives 7. The length must be above 0.
        return (int) (((value % length) + length) % length);
    }
}

//==============================================================================
StutterProcessor::StutterProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    // Later code finds the parameters by index, so the order in which they are added must stay in
    // line with the index constants.
    auto* enabled = params.add (new MidiParam ("intPlugEnabled", &enabledParam));
    enabled->setNumSteps (1);
    enabled->setPlainValue (1.0f);

    params.add (new MidiParam ("Mix", &mixParam));

    auto* length = params.add (makeBarParam ("Grain Length", 5));
    length->setParamName ("Size", false);

    auto* window = params.add (makeBarParam ("Grain Window", 3));
    window->setParamName ("Window", false);

    auto* freq = params.add (new MidiParam ("Grain Freq", juce::NormalisableRange<float> (50.0f, 200.0f)));
    freq->setUnits ("%");
    freq->setUnitRange (ParameterValueObject::pitchMode, juce::NormalisableRange<float> (-24.0f, 24.0f), 0, 0);
    freq->setPitchQIndex (4095);
    freq->setDefaultValue (0.5f, true);
    freq->setPlainValue (0.0f);
    freq->setParamName ("Freq", false);

    auto* move = params.add (new MidiParam ("Grain Move", juce::NormalisableRange<float> (-4.0f, 4.0f)));
    move->setUnits ("%");
    // The symmetric skew gives fine control around zero: a normalised 0.75 maps to 0.25, and only
    // the ends reach -4 and 4.
    auto moveRange = juce::NormalisableRange<float> (-4.0f, 4.0f, 0.0f, 0.25f, true);
    move->setUnitRange (ParameterValueObject::beatMode, moveRange, 0, 0);
    move->setQIndex (5);
    move->setDefaultValue (0.5f, true);
    move->setPlainValue (0.0f);
    move->setParamName ("Move", false);

    auto* position = params.add (new MidiParam ("Grain Position", juce::NormalisableRange<float> (0.0f, 100.0f)));
    position->setUnits ("%");
    position->setParamName ("Position", false);

    auto* fade = params.add (new MidiParam ("Fade Length", juce::NormalisableRange<float> (0.0f, 100.0f)));
    fade->setUnits ("%");
    fade->setParamName ("Fade", false);

    params.add (new MidiParam ("Thru", &thruNode.volume));
    params.add (new MidiParam ("Stutters", &stutterNode.volume));
}

StutterProcessor::~StutterProcessor() = default;

//==============================================================================
void StutterProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlock = juce::jmax (1, maximumBlockSize);

    varispeed.prepare ((int) sampleRate);
    delayBuffer.prepare ((int) (sampleRate / 20.0));
    thruNode.prepare (sampleRate);
    stutterNode.prepare (sampleRate);

    // Every ring for the longest bar: a tempo change never reallocates.
    const auto barCapacity = juce::jmax (minBarSamples, (int) std::ceil (maxBarSeconds * sampleRate));
    capture.setSize (2, barCapacity);
    settledCapture.setSize (2, barCapacity);
    // Room for half a bar at the highest ratio, plus the extra sample captureGrain asks for. A
    // capacity of 1000 gives 2002, and the longest grain then needs 2001.
    grain.setSize (2, (int) std::ceil (maxRatio * 0.5f * (float) barCapacity) + 2);
    // One chunk can consume maxRatio source samples per output sample. For a block of 512 that is
    // 2048, and the margin of 3 covers the fractional start, the rounding and one sample beyond.
    loopSource.setSize (2, (int) std::ceil (maxRatio * (float) maxBlock) + 3);
    wetBuffer.setSize (2, maxBlock);
    inputBlock.setSize (2, maxBlock);

    for (auto* b : { &capture, &settledCapture, &grain, &loopSource, &wetBuffer })
        b->clear();

    // The storage is reserved here and clearQuick keeps it, so adding one rate per sample does not
    // allocate while processing.
    rates.clearQuick();
    rates.ensureStorageAllocated (maxBlock);

    // A length of 0 differs from any length processChunk computes, so the first enabled chunk
    // captures a grain.
    grainLength = 0;
    grainPhase = 0.0f;
    captureWritePos = 0;
    displayCounter = 0;

    rateSmoother.reset ((int) std::floor (sampleRate * 0.01));
    // Starting at the current ratio avoids a glide in the first 10 ms.
    rateSmoother.setCurrentAndTargetValue (getPitchRatio());
    levelSmoother.reset ((int) std::floor (sampleRate * 0.05));
    levelSmoother.setCurrentAndTargetValue (1.0f);

    barLength = juce::jlimit (minBarSamples, barCapacity, TransportBar::read (getPlayHead(), sharedData->playHead, sampleRate).samplesPerBar);
}

//==============================================================================
float StutterProcessor::samplesOf (const MidiParam& p) const noexcept
{
    // With a bar of 88200 samples at 44100 Hz, 0.125 in "meas" and 250 in "ms" both give 11025. A
    // value in another unit is returned unchanged.
    const auto units = p.getUnits();
    const auto v = p.getPlainValue();

    if (units == "meas")
        return v * (float) getBarLength();

    if (units == "ms")
        return v * (float) sampleRate / 1000.0f;

    return v;
}

float StutterProcessor::getGrainLengthSamples() const noexcept   { return samplesOf (*params[grainLengthIndex]); }
float StutterProcessor::getGrainWindowSamples() const noexcept   { return samplesOf (*params[grainWindowIndex]); }
// A grain is cut longer by the pitch ratio so that a pass keeps its duration: 10000 samples at
// ratio 2 become 20000, read twice as fast. It takes the smoother's target, so the length changes
// once and not on every step of the glide.
float StutterProcessor::getScaledGrainLength() const noexcept    { return getGrainLengthSamples() * rateSmoother.getTargetValue(); }

// 150 % gives 1.5 and 12 semitones give 2. The limits match the -24 to 24 semitone range, and the
// upper one keeps reads within the buffers sized by maxRatio.
float StutterProcessor::getPitchRatio() const noexcept
{
    const auto& p = *params[grainFreqIndex];
    const auto v = p.getPlainValue();

    if (p.getUnits() == "%")
        return juce::jlimit (0.25f, maxRatio, v / 100.0f);

    return juce::jlimit (0.25f, maxRatio, std::exp2 (v / 12.0f));
}

//==============================================================================
void StutterProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (maxBlock == 0 || buffer.getNumChannels() == 0)
        return;

    for (int start = 0; start < buffer.getNumSamples(); start += maxBlock)
        processChunk (buffer, start, juce::jmin (maxBlock, buffer.getNumSamples() - start));
}

void StutterProcessor::processChunk (juce::AudioBuffer<float>& host, int start, int n)
{
    const auto channels = juce::jmin (2, host.getNumChannels());
    juce::AudioBuffer<float> block (host.getArrayOfWritePointers(), channels, start, n);

    // This sets the bar length and the write position, both of which applyRequests uses to place
    // the grain.
    followBarLength();
    applyRequests();

    rateSmoother.setTargetValue (getPitchRatio());

    // The length must be computed exactly as in captureGrain. If the two differed, a grain would
    // be taken again on every chunk. The rate target above has to be set first, because the scaled
    // length depends on it.
    if ((int) std::ceil (getScaledGrainLength()) + 1 != grainLength)
        captureGrain (true);

    const auto inputLevel = rms (block, channels, 0, n);

    // The capture is written before the Thru strip changes the block in place, so the Thru volume
    // does not affect the grains. The input level above is measured early for the same reason.
    writeCapture (block);
    pushDisplay (block.getReadPointer (0), n);
    thruNode.process (block);

    auto wet = view (wetBuffer, n);
    wet.clear();

    if (isEnabled() && grainLength > 0)
    {
        // The loop source starts at a whole sample, so the fraction is passed to varispeed
        // separately. It has to be read before fillLoopSource, which may reset grainPhase.
        const auto frac0 = std::fmod (grainPhase, 1.0f);
        auto sum = 0.0f;
        rates.clearQuick();

        for (int i = 0; i < n; ++i)
        {
            const auto r = rateSmoother.getNextValue();
            rates.add (r);
            sum += r;
        }

        // The sum of the rates is the distance travelled in the source: a sum of 512 from a
        // fraction of 0.25 needs 513 samples, and one more is supplied beyond the end.
        const auto count = juce::jmin (loopSource.getNumSamples(), (int) std::ceil (sum + frac0) + 1);
        const auto tookNewGrainAt = fillLoopSource (count);
        varispeed.process (view (loopSource, count), wet, rates, frac0);

        if (tookNewGrainAt >= 0)
            grainPhase = juce::jmax (0.0f, frac0 + sum - (float) tookNewGrainAt);
        else
            grainPhase += sum;

        grainPhase = std::fmod (grainPhase, (float) grainLength);
    }

    // Runs even when the stutter is off, so the remainders handed over earlier can still sound. It
    // comes before the level following, which thereby measures them too.
    delayBuffer.process (wet);

    if (followDynamics.load (std::memory_order_relaxed))
        followInputLevel (wet, inputLevel);

    stutterNode.process (wet);

    for (int c = 0; c < channels; ++c)
        block.addFrom (c, 0, wet, c, 0, n);

    displayWritePos.store (captureWritePos, std::memory_order_relaxed);
    displayGrainStart.store (grainReadPos, std::memory_order_relaxed);
    displayGrainOffset.store (grainPhase, std::memory_order_relaxed);
}

//==============================================================================
juce::AudioBuffer<float> StutterProcessor::view (juce::AudioBuffer<float>& store, int length) noexcept
{
    // Refers to the first samples of the store without copying or allocating, so the store must
    // outlive the view.
    return { store.getArrayOfWritePointers(), store.getNumChannels(), 0, length };
}

void StutterProcessor::followBarLength()
{
    const auto bar = TransportBar::read (getPlayHead(), sharedData->playHead, sampleRate);
    const auto length = juce::jlimit (minBarSamples, capture.getNumSamples(), bar.samplesPerBar);

    if (length != getBarLength())
    {
        // A new bar length: the capture no longer lines up with the bar, so it starts again.
        capture.clear();
        settledCapture.clear();
        barLength.store (length, std::memory_order_relaxed);
        // The old position may lie beyond a shorter bar.
        grainReadPos = wrap (grainReadPos, length);
    }

    // The position comes from the transport on every chunk, so an index in the ring stands for a
    // fixed place in the bar: phase 0.25 of 88200 gives 22050. The remainder guards against a
    // phase of 1.
    captureWritePos = (int) ((double) length * bar.phase) % length;
}

void StutterProcessor::applyRequests()
{
    if (restartRequested.exchange (false, std::memory_order_acquire))
        grainPhase = 0.0f;

    // The exchange takes a request and clears it in one step, so each is applied once; if several
    // arrive between chunks, the last one counts. A request of 0 or more is a fraction of the bar,
    // and 1 wraps to its start.
    const auto request = requestedPosition.exchange (noPositionRequest, std::memory_order_acquire);

    if (request == writePositionRequest)
        setGrainPosition (-1);
    else if (request >= 0.0f)
        setGrainPosition (wrap ((juce::int64) ((float) getBarLength() * request), getBarLength()));
}

void StutterProcessor::writeCapture (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();
    const auto length = getBarLength();
    auto ring = view (capture, length);

    writeCircularWithRamp (ring, captureWritePos, block, 1.0f, 1.0f);
    captureWritePos = (captureWritePos + n) % length;

    // A half bar just completed goes to the settled copy.
    const auto half = length / 2;

    // A half is complete when the block has just crossed its end. With a bar of 88200 and blocks
    // of 512, a position of 44200 is 100 past the middle, so the first half is copied; a position
    // of 100 means the bar wrapped, so the second half is.
    if (captureWritePos % half < n)
    {
        const auto from = captureWritePos >= n ? 0 : half;

        for (int c = 0; c < 2; ++c)
            settledCapture.copyFrom (c, from, capture, c, from, half);
    }
}

void StutterProcessor::pushDisplay (const float* input, int n) noexcept
{
    const auto step = juce::jmax (1, getBarLength() / displayPointsPerBar);
    auto i = displayCounter;

    for (; i < n; i += step)
        displayQueue->pushValue (input[i]);

    // The overshoot is where the first value of the next block falls, which keeps the spacing even
    // across blocks.
    displayCounter = i - n;
}

// Fills the source with consecutive passes of the grain, starting at the whole part of grainPhase.
// Returns the index at which the latest new grain begins, or -1 if the same grain was used
// throughout; processChunk needs this to correct the phase.
int StutterProcessor::fillLoopSource (int count)
{
    auto k = (int) std::fmod (grainPhase, (float) grainLength);
    auto newGrainAt = -1;

    for (int filled = 0; filled < count;)
    {
        if (k >= grainLength)
        {
            // The end of a pass: a moving grain walks on and is taken again.
            k = 0;
            const auto& move = *params[grainMoveIndex];

            if (move.getPlainValue() != 0.0f)
            {
                if (move.getUnits() == "meas")
                {
                    // The walk is a multiple of the grain's length: with a length of 0.125, a Move
                    // of -1 and a bar of 88200 it goes back 11025, so from 5000 it wraps to 82175.
                    // With Move in another unit the position stays and only the audio is taken
                    // afresh.
                    const auto step = (double) params[grainLengthIndex]->getPlainValue() * getBarLength() * move.getPlainValue();
                    grainReadPos = wrap ((juce::int64) std::floor ((double) grainReadPos + step), getBarLength());
                }

                // The old grain played to its end: nothing is left to hand off.
                grainPhase = 0.0f;
                captureGrain (false);
                newGrainAt = filled;

                // With an empty grain the run below would be 0 and the loop would not end.
                if (grainLength <= 0)
                    break;
            }
        }

        const auto run = juce::jmin (count - filled, grainLength - k);

        for (int c = 0; c < 2; ++c)
            loopSource.copyFrom (c, filled, grain, c, k, run);

        filled += run;
        k += run;
    }

    return newGrainAt;
}

void StutterProcessor::followInputLevel (juce::AudioBuffer<float>& wet, float inputLevel)
{
    const auto n = wet.getNumSamples();
    const auto wetLevel = rms (wet, 2, 0, n);

    // An input of 0.2 against a wet level of 0.05 asks for a gain of 4, within limits of 1/8 and
    // 8. When the wet signal is almost silent the previous target stays, which also avoids
    // dividing by zero.
    if (wetLevel > 1.0e-6f && std::isfinite (inputLevel))
        levelSmoother.setTargetValue (juce::jlimit (0.125f, 8.0f, inputLevel / wetLevel));

    // The gain ramps across the block from the smoother's old value to the one it reaches n
    // samples later, so there is no step between blocks.
    const auto from = levelSmoother.getCurrentValue();
    levelSmoother.skip (n);
    wet.applyGainRamp (0, n, from, levelSmoother.getCurrentValue());
}

//==============================================================================
void StutterProcessor::captureGrain (bool handOff)
{
    if (! isEnabled())
        return;

    // The old grain must be handed over before the buffer is overwritten below. Its phase and last
    // rate go along so that it can continue from where it was.
    if (handOff && grainPhase != 0.0f && grainLength > 0)
    {
        const auto lastRate = rates.isEmpty() ? 0.0f : rates.getLast();
        delayBuffer.addGrain (grainPhase, view (grain, grainLength), 1.0f, lastRate);
        grainPhase = 0.0f;
    }

    const auto length = juce::jmin (grain.getNumSamples(), (int) std::ceil (getScaledGrainLength()) + 1);

    if (length <= 0)
        return;

    const auto bar = getBarLength();
    // Each fade is half the grain times the Fade value, at least 1 ms and at most half the grain
    // so that the two cannot overlap. A length of 10001 at 50 % gives 2500 samples; at 0 % and
    // 44100 Hz there are still 44, which bring the loop's ends to zero.
    const auto fade = juce::jmin (length / 2, juce::jmax ((int) (params[fadeLengthIndex]->getValue() * (float) length * 0.5f),
                                                          (int) (sampleRate / 1000.0)));

    // Where the write head is inside the grain the capture there is partly new: the settled copy
    // still holds the whole stretch.
    const auto inside = grainReadPos <= captureWritePos && captureWritePos <= grainReadPos + length;
    auto source = view (inside ? settledCapture : capture, bar);

    grainLength = length;
    auto g = view (grain, length);
    readCircularWithRamp (g, source, wrap (grainReadPos, bar), 1.0f, 1.0f);
    g.applyGainRamp (0, fade, 0.0f, 1.0f);
    g.applyGainRamp (length - fade, fade, 1.0f, 0.0f);
}

// Moves the grain to a position in the bar, where -1 stands for the write position. Nothing
// happens if the grain is no longer than 1/256 of a bar, or if the position already lies inside
// the current grain.
void StutterProcessor::setGrainPosition (int pos)
{
    const auto bar = getBarLength();
    const auto g = getGrainLengthSamples();

    if (g <= (float) (bar / 256))
        return;

    if (pos == -1)
        pos = captureWritePos;

    if (grainReadPos <= pos && pos <= grainReadPos + (int) (g * rateSmoother.getTargetValue()))
        return;

    // Snap to the window grid; within the last fifth of a cell the next grid point is taken.
    const auto w = juce::jmax (1.0f, getGrainWindowSamples());
    const auto cell = juce::jmax (1, (int) w);
    const auto r = pos % cell;
    // With a window of 11025, position 30000 is 0.72 into its cell and goes back to 22050, while
    // 32000 is 0.90 into it and goes on to 33075.
    pos = (float) r / w > 0.8f ? wrap ((juce::int64) pos - r + cell, bar) : pos - r;

    grainReadPos = pos;

    // While this flag is set, parameterValueChanged ignores the position parameter, so the update
    // below does not come back as a new request.
    const juce::ScopedValueSetter<bool> moving (movingPosition, true);
    params[grainPositionIndex]->setNormalisedValue ((float) pos / (float) bar, true, 0.0f);
}

//==============================================================================
void StutterProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    // Switching on asks for a grain at the write position, and switching either way restarts the
    // phase. The grain itself is not touched here; the release stores pair with the acquiring
    // exchanges in applyRequests.
    if (parameterIndex == enabledIndex && liveParam.getPlainValue() == 1.0f)
    {
        if (newValue >= 0.5f)
            requestedPosition.store (writePositionRequest, std::memory_order_release);

        restartRequested.store (true, std::memory_order_release);
    }
    else if (parameterIndex == grainPositionIndex && ! movingPosition)
    {
        // The limits keep the value within what applyRequests reads as a fraction of the bar.
        requestedPosition.store (juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_release);
    }
}

void StutterProcessor::saveExtraState (juce::ValueTree state)
{
    state.setProperty ("followDynamics", followDynamics.load(), nullptr);
}

void StutterProcessor::loadExtraState (juce::ValueTree state)
{
    // A state without this property switches the level following off.
    followDynamics.store ((bool) state.getProperty ("followDynamics", false));
}
