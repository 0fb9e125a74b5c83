/*
 * Changes the dynamics of one frequency band by a drawn input/output curve and leaves the rest of
 * the spectrum out of that gain. processInternal cuts the block into pieces that fit the prepared
 * buffers, and processPiece splits each one, follows the band's level, looks up a gain per sample,
 * recombines the signal and ends with output gain and limiter. Curve edits reach the audio through
 * lookup tables: rebuildTransferTable fills a spare one and publishes its index, and
 * computeBandGains pins the published one while it reads. Two curve banks exist, and currentMorph
 * decides how they are blended.
 */
#include "effects/processors/vorlane/VorlaneAP.h"

#include "framework/parameters/SharedValueRanges.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    // Adds a parameter and sets its default and current value. A centre of 0 leaves the range
    // without a skew; otherwise that value sits at the middle of the travel, as 10 ms does for
    // Attack. The skew comes before the value because a later skew would keep the knob position
    // and so change the value.
    MidiParam* makeParam (ObjectWithParamArray::ParamList& params, const juce::String& name, juce::NormalisableRange<float> range,
                          const juce::String& units, float value, double centre = 0.0)
    {
        auto* p = params.add (new MidiParam (name, range));
        p->setUnits (units);

        if (centre > 0.0)
            p->setSkewForCentre (centre);

        p->setDefaultValue (value, false);
        p->setPlainValue (value);
        return p;
    }

    // A step of 1 leaves just the values 0 and 1. The label is separate from the name because two
    // switches are both shown as Auto.
    MidiParam* makeSwitch (ObjectWithParamArray::ParamList& params, const juce::String& name, const juce::String& label,
                           float value, juce::Colour colour)
    {
        auto* p = makeParam (params, name, { 0.0f, 1.0f, 1.0f }, {}, value);
        p->setParamName (label, false);
        p->getValueObject()->setColour (colour, true);
        return p;
    }

    // Factor for a one-pole follower: the distance to the target shrinks to 1/e (about 37%) in the
    // given time. 10 ms at 44100 Hz gives exp (-1 / 441), about 0.9977. Values nearer 1 are
    // slower.
    double coefficientFor (double ms, double sampleRate) noexcept
    {
        return std::exp (-1000.0 / (ms * sampleRate));
    }

    // Sums in double so that long blocks do not lose small squares. An empty block gives 0 instead
    // of dividing by zero.
    float blockRms (const float* x, int n) noexcept
    {
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * (double) x[i];

        return n > 0 ? (float) std::sqrt (sum / n) : 0.0f;
    }
}

//==============================================================================
VorlaneAP::VorlaneAP()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    fftTap.loadDefaultPresetOnPrepare = false;

    // The rest of the class fetches parameters as params[morphIndex] and the like, so the order of
    // these calls has to agree with those index constants.
    params.add (new MidiParam ("intPlugEnabled", &enabledParam));
    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setNormalisedValue (1.0f, true, 0.0f);

    makeParam (params, "PreGain", { -24.0f, 24.0f }, "dB", 0.0f);
    makeParam (params, "Lo Crossover", spectrumRange(), "Hz", 20.0f);
    makeParam (params, "Hi Crossover", spectrumRange(), "Hz", 20000.0f);
    // The morph switch (the hold flag) starts off: the edited bank sounds.
    makeParam (params, "Morph", { 0.0f, 100.0f }, "%", 0.0f)->setTouchedFlag (false);
    makeParam (params, "Drive", { -48.0f, 48.0f }, "dB", 0.0f);
    makeParam (params, "Attack", { 0.001f, 400.0f }, "ms", 10.0f, 10.0);
    makeParam (params, "Release", { 0.01f, 5000.0f }, "ms", 100.0f, 100.0);
    makeParam (params, "Smooth", { 0.001f, 10.0f }, "ms", 1.0f, 1.0);
    makeParam (params, "PostGain", { -80.0f, 24.0f }, "dB", 0.0f, 0.0)->setParamName ("Post", false);
    makeSwitch (params, "AutoMakeup", "Auto", 0.0f, juce::Colours::purple);
    makeSwitch (params, "AutoRelease", "Auto", 0.0f, juce::Colours::purple);
    makeSwitch (params, "Use Peak", "Peak", 1.0f, juce::Colours::whitesmoke);

    // Both banks start with the same curve, so morphing changes nothing until one of them is
    // edited.
    for (int bank = 0; bank < 2; ++bank)
        addDefaultPoints (bank);

    // pushHistory uses these queues without a null check, so they must exist before the first
    // block.
    for (auto* q : { &inputHistory, &outputHistory, &gainHistory, &inputLevels, &outputLevels })
        *q = new LockFreeQueue();

    registerParameters();
}

VorlaneAP::~VorlaneAP() = default;

// Appends three points to whatever the curve already holds. On the scale saveCurve uses, they map
// -60 dB to -60, about -40 to -20 and 0 to -3, so quiet sound is raised and peaks are slightly
// lowered. The lock is taken again inside rebuildTransferTable, which works because a juce
// CriticalSection is re-entrant.
void VorlaneAP::addDefaultPoints (int bank)
{
    auto& curve = curves[(size_t) bank];
    const juce::ScopedLock sl (curve.getLock());

    auto points = curve.getPoints();

    for (auto [x, y] : std::array<std::pair<float, float>, 3> { { { 0.0f, 0.0f }, { 0.333f, 0.667f }, { 1.0f, 0.95f } } })
    {
        CurvePoint p;
        p.x = x;
        p.y = y;
        points.push_back (p);
    }

    curve.setPoints (std::move (points));
    curve.updatePath (0.0f, 1.0f);
    rebuildTransferTable (bank);
}

//==============================================================================
void VorlaneAP::rebuildTransferTable (int bank)
{
    // The lock keeps the points still while the table is filled and lets one rebuild at a time run
    // for a bank. With no points, the table published before stays in use.
    auto& curve = curves[(size_t) bank];
    const juce::ScopedLock sl (curve.getLock());

    if (curve.getNumPoints() == 0)
        return;

    // Three buffers: one published, at most one pinned by the audio thread's block, and always
    // a third to fill, so a rebuild never waits for the audio thread.
    const auto active = activeTable[(size_t) bank].load();
    const auto pinned = tableInUse[(size_t) bank].load();
    auto target = 0;

    // At most two indices are excluded, so the search ends at 2 or earlier: active 0 and pinned 1
    // give 2, while active 0 and pinned -1 (none) give 1.
    while (target == active || target == pinned)
        ++target;

    auto& table = transferTables[(size_t) bank][(size_t) target];
    const auto reader = curve.read();

    // Entries are output levels in dB with the sign turned round, from the floor at index 0 up to
    // full level at the end. With a floorDb of -60, a curve value of 0.75 is stored as 15 and
    // means -15 dB; lookupGainDb turns the sign back.
    for (int i = 0; i < tableLength; ++i)
        table[(size_t) i] = -(floorDb - floorDb * reader.evaluate ((float) i / (float) (tableLength - 1)));

    // Published last, so whoever sees the new index also sees a completely filled table.
    activeTable[(size_t) bank].store (target);
}

// Fetches the published indices itself. computeBandGains passes the pair it pinned instead, so all
// samples of a piece use the same tables.
float VorlaneAP::lookupGainDb (float level, float morph) const noexcept
{
    return lookupGainDb (level, morph, { activeTable[0].load (std::memory_order_acquire),
                                         activeTable[1].load (std::memory_order_acquire) });
}

// Returns the gain in dB that takes the input level to the curve's output level. If floorDb is
// -60, a level of -30 dB lands halfway along the table; where both banks give -20 dB there, the
// result is +10. Levels outside the table's range are clamped first, so above 0 dB the gain stays
// that of 0 dB. The banks are blended in dB, not as linear factors.
float VorlaneAP::lookupGainDb (float level, float morph, std::array<int, 2> tableIndex) const noexcept
{
    const auto e = juce::jlimit (floorDb, 0.0f, gainToDb (level));
    const auto f = (float) (tableLength - 1) * (1.0f - e / floorDb);
    // At full level i0 is already the last entry, so i1 is held there too and the interpolation
    // reads nothing past the end.
    const auto i0 = juce::jlimit (0, tableLength - 1, (int) std::floor (f));
    const auto i1 = juce::jmin (tableLength - 1, i0 + 1);
    const auto t = f - (float) i0;

    std::array<float, 2> v {};

    for (size_t b = 0; b < 2; ++b)
    {
        const auto& table = transferTables[b][(size_t) tableIndex[b]];
        v[b] = table[(size_t) i0] + t * (table[(size_t) i1] - table[(size_t) i0]);
    }

    return (1.0f - morph) * -v[0] + morph * -v[1] - e;
}

// The parameter's touched flag serves as the morph switch. While it is off, the edited bank sounds
// alone: 0 is the first bank, 1 the second.
float VorlaneAP::currentMorph() const noexcept
{
    auto* morph = params[morphIndex];

    if (morph->isTouched())
        return morph->getNormalisedValue();

    return bankB.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
}

// The atomic is what currentMorph reads on the next piece; the state property is what
// loadExtraState restores it from.
void VorlaneAP::setEditedBank (bool isBankB)
{
    bankB.store (isBankB);
    setStateProperty ("bankB", isBankB);
}

// The switch is kept in three places that must agree: the member, the touched flag that decides in
// currentMorph, and the saved property.
void VorlaneAP::setMorphEnabled (bool shouldMorph)
{
    morphEnabled.store (shouldMorph);
    params[morphIndex]->setTouchedFlag (shouldMorph);
    setStateProperty ("morphEnabled", shouldMorph);
}

bool VorlaneAP::transportIsPlaying() const noexcept
{
    // No position from the play head counts as stopped. This gates just the displays; the band's
    // gain keeps working while the transport stands still.
    const auto position = sharedData->playHead.getPosition();
    return position.hasValue() && position->getIsPlaying();
}

//==============================================================================
void VorlaneAP::computeBandGains (juce::AudioBuffer<float>& band) noexcept
{
    const auto n = band.getNumSamples();
    // A tenth of a millisecond, which is 4 samples at 44100 Hz.
    const auto window = (int) (rate / 10000.0);
    const auto morph = currentMorph();
    const auto attack = coefficientFor (params[attackIndex]->getPlainValue(), rate);
    auto release = coefficientFor (params[releaseIndex]->getPlainValue(), rate);
    const auto smooth = coefficientFor (params[smoothIndex]->getPlainValue(), rate);
    const auto usePeak = params[usePeakIndex]->getPlainValue() != 0.0f;
    const auto autoRelease = params[autoReleaseIndex]->getPlainValue() != 0.0f;
    const auto transferDivisor = juce::jmax (1, (int) (rate / getHistoryRate()));
    const auto playing = transportIsPlaying();

    // Pin this block's tables so a rebuild never fills one we read: announce the buffer, then
    // check it is still the published one (a rebuild may have swapped in between).
    std::array<int, 2> tables {};

    for (size_t b = 0; b < 2; ++b)
    {
        // The pin is stored before the published index is read again. These accesses use the
        // default sequentially consistent order and need it: with a weaker one, the second read
        // could come before the pin is visible, and a rebuild could pick the table about to be
        // read.
        do
        {
            tables[b] = activeTable[b].load();
            tableInUse[b].store (tables[b]);
        }
        while (activeTable[b].load() != tables[b]);
    }

    for (int c = 0; c < juce::jmin (2, band.getNumChannels()); ++c)
    {
        auto& detector = bandDetectors[(size_t) c];
        detector.setLength (window);

        auto& gains = bandGains[(size_t) c];
        if ((int) gains.size() < n)
            gains.resize ((size_t) n);     // only for a block longer than prepared

        const auto* x = band.getReadPointer (c);

        for (int j = 0; j < n; ++j)
        {
            detector.push (x[j]);
            const auto rms = detector.getRms();
            const auto peak = detector.getPeak();
            const auto level = usePeak ? peak : rms;

            // Release follows how peaky the window is: equal peak and RMS give 20 ms, a peak of
            // twice the RMS gives 40 ms. During silence the last release is kept, as the ratio
            // would divide by zero.
            if (autoRelease && rms > 0.0f)
                release = coefficientFor (juce::jlimit (0.005f, 5000.0f, 20.0f * peak / rms), rate);

            auto& envelopeState = envelope[(size_t) c];
            // Moves towards the level by what the factor leaves over, using attack when rising and
            // release when falling. From 0.2 towards 1 with a factor of 0.9, the next value is 1 -
            // 0.8 * 0.9 = 0.28. The state lives per channel and carries on into the next piece.
            envelopeState = level + (envelopeState - level) * (level > envelopeState ? attack : release);
            const auto env = (float) envelopeState;

            const auto g = dbToGain (lookupGainDb (env, morph, tables));
            // A second one-pole, timed by Smooth, works on the linear gain, so sharp bends in the
            // curve do not become steps in the audio.
            smoothedGain[(size_t) c] = (float) (g + ((double) smoothedGain[(size_t) c] - g) * smooth);
            gains[(size_t) j] = smoothedGain[(size_t) c];

            if (c == 0)
            {
                // The display value comes from the first channel and is stored once every
                // transferDivisor samples: the followed level times its gain, which is the output
                // level on the curve. The counter also runs while stopped.
                transferCounter = (transferCounter + 1) % transferDivisor;

                if (transferCounter == 0 && playing)
                    latestTransferDb.store (juce::jlimit (floorDb, 0.0f, gainToDb (env * smoothedGain[0])),
                                            std::memory_order_relaxed);
            }
        }
    }

    // -1 matches no table index, so rebuilds may fill these tables again. Nothing may read them
    // after this.
    for (auto& inUse : tableInUse)
        inUse.store (-1);
}

//==============================================================================
void VorlaneAP::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // Later code divides by the rate and derives window lengths from it, so a missing one falls
    // back to 44100.
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    fftTap.prepareToPlay (sampleRate, maximumBlockSize);

    const auto block = juce::jmax (1, maximumBlockSize);

    for (auto* b : { &bandBuffer, &dryBuffer, &restBuffer })
        b->setSize (2, block);

    for (auto& gains : bandGains)
        gains.resize ((size_t) block);

    // 20 ms, cut to whole samples and turned back into seconds: 882 samples at 44100 Hz.
    const auto ramp = juce::jmax (0.0, std::floor (sampleRate * 0.02)) / juce::jmax (1.0, sampleRate);

    for (auto* g : { &preGain, &driveGain, &outputGain })
    {
        g->reset (sampleRate, ramp);
        // Jumps to the target so that a ramp left over from earlier playback does not continue.
        g->setCurrentAndTargetValue (g->getTargetValue());
    }

    loCrossover.reset (sampleRate, ramp);
    hiCrossover.reset (sampleRate, ramp);
    loCrossover.setCurrentAndTargetValue (juce::jlimit (20.0f, 20000.0f, params[loCrossoverIndex]->getPlainValue()));
    hiCrossover.setCurrentAndTargetValue (juce::jlimit (30.0f, 18000.0f, params[hiCrossoverIndex]->getPlainValue()));

    for (auto& s : splitSections)
    {
        s.coefficients.sampleRate = sampleRate;
        s.reset();
    }

    // If the sample rate is 0, nothing is computed below, and the cleared flag makes splitBand do
    // it at its first sample.
    coefficientsValid = false;

    if (sampleRate > 0.0)
        updateCrossoverCoefficients (loCrossover.getCurrentValue(), hiCrossover.getCurrentValue());
}

// Keeps the upper crossover at least 10 Hz above the lower one, so the band cannot turn inside
// out: 500 and 300 become 500 and 510. Sections 0 to 2 get the lower frequency and 3 to 5 the
// upper, the layout splitBand relies on.
void VorlaneAP::updateCrossoverCoefficients (float smoothedLo, float smoothedHi) noexcept
{
    const auto lo = juce::jlimit (20.0f, 18000.0f, smoothedLo);
    const auto hi = smoothedHi < lo + 10.0f ? lo + 10.0f : juce::jmin (smoothedHi, 20000.0f);

    for (size_t i = 0; i < splitSections.size(); ++i)
        splitSections[i].coefficients.update (i < 3 ? lo : hi, SvfCoefficients::butterworthQ, 0.0f);

    coefficientsValid = true;
}

//==============================================================================
void VorlaneAP::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Switched off, the block passes through unchanged, and the filters and followers keep the
    // state they had.
    if (enabledParam.getPlainValue() == 0.0f)
        return;

    // Fed before any gain, so it receives the whole block as it arrived.
    fftTap.processInternal (buffer, midi);

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto capacity = bandBuffer.getNumSamples();

    if (numChannels == 0 || capacity == 0)
        return;

    // A host block may be longer than announced. With a capacity of 512, 1200 samples are handled
    // as 512, 512 and 176, so the work buffers need not grow. Each piece points into the host's
    // buffer and is processed in place.
    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
    {
        const auto n = juce::jmin (capacity, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, n);
        processPiece (piece);
    }
}

// Moves the ramp on by the whole piece and applies the value reached as one constant gain. With a
// ramp of 882 samples and pieces of 512, a change is 58% done after the first piece and complete
// after the second.
void VorlaneAP::applyGainParameter (juce::AudioBuffer<float>& buffer, juce::SmoothedValue<float>& smoother, int index) noexcept
{
    smoother.setTargetValue (dbToGain (params[index]->getPlainValue()));
    smoother.skip (buffer.getNumSamples());
    buffer.applyGain (smoother.getCurrentValue());
}

// Runs the whole chain on one piece, and the order of the steps decides what each one sees. The
// input level and the dry copy are taken after the pre-gain, so the make-up and the histories
// compare against the signal that enters the band split. A channel that is absent counts as level
// 0.
void VorlaneAP::processPiece (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    loCrossover.setTargetValue (juce::jmax (1.0f, params[loCrossoverIndex]->getPlainValue()));
    hiCrossover.setTargetValue (juce::jmax (1.0f, params[hiCrossoverIndex]->getPlainValue()));

    applyGainParameter (buffer, preGain, preGainIndex);

    for (int c = 0; c < 2; ++c)
        inputRms[(size_t) c] = c < numChannels ? blockRms (buffer.getReadPointer (c), n) : 0.0f;

    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, n);

    splitBand (buffer, numChannels);

    juce::AudioBuffer<float> band (bandBuffer.getArrayOfWritePointers(), numChannels, n);
    // Drive raises the band itself, so it affects both the level that is looked up and the signal
    // the gains are applied to.
    applyGainParameter (band, driveGain, driveIndex);
    computeBandGains (band);

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), band.getReadPointer (c),
                                               bandGains[(size_t) c].data(), n);

        // The untouched lows and highs are added back unless just the band is to be heard.
        if (! bandOnly.load (std::memory_order_relaxed))
            buffer.addFrom (c, 0, restBuffer, c, 0, n);
    }

    // Taken before the output gain, so the histories show what the curve did and not the make-up.
    if (transportIsPlaying())
        pushHistory (buffer, numChannels);

    // Has to measure the piece before its own gain is applied, or the automatic make-up would
    // react to itself. The limiter comes last so that it also catches what this gain adds.
    updateOutputGain (buffer, numChannels);
    outputGain.skip (n);
    buffer.applyGain (outputGain.getCurrentValue());

    limiter.process (buffer);
}

// Each crossover is a fourth-order Linkwitz-Riley split, made of two Butterworth sections in a row
// per path. Section 0 divides at the lower frequency, 1 completes the lows and 2 the part above; 3
// divides that part at the upper frequency, 4 completes the band and 5 the highs. The filters hold
// state, so samples must pass in order and once.
void VorlaneAP::splitBand (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    auto& s = splitSections;

    for (int j = 0; j < buffer.getNumSamples(); ++j)
    {
        // Asked before the values advance: the step that reaches the target ends the smoothing,
        // and asking afterwards would leave the coefficients one step short.
        const auto moving = loCrossover.isSmoothing() || hiCrossover.isSmoothing();
        const auto lo = loCrossover.getNextValue();
        const auto hi = hiCrossover.getNextValue();

        if (moving || ! coefficientsValid || recomputeCrossoversEverySample)
            updateCrossoverCoefficients (lo, hi);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = buffer.getSample (c, j);
            const auto o1 = s[0].process (c, x);
            const auto lp2 = s[1].process (c, o1.lp).lp;
            const auto hp3 = s[2].process (c, o1.hp).hp;
            const auto o4 = s[3].process (c, hp3);
            const auto lp5 = s[4].process (c, o4.lp).lp;
            const auto hp6 = s[5].process (c, o4.hp).hp;

            bandBuffer.setSample (c, j, lp5);
            restBuffer.setSample (c, j, lp2 + hp6);
        }
    }
}

// Feeds the display queues with the averaged magnitude of both channels; in mono, last is 0 and
// the one channel counts twice at half weight. One entry goes out every divisor samples, and the
// counter survives between pieces, so the spacing does not depend on the block size. If
// getHistoryRate() were 441 at 44100 Hz, that would be every 200 samples.
void VorlaneAP::pushHistory (const juce::AudioBuffer<float>& output, int numChannels) noexcept
{
    const auto window = (int) (rate / 10000.0);
    inputWindow.setLength (window);
    outputWindow.setLength (window);

    const auto divisor = juce::jmax (1, (int) (2.0 * rate / getHistoryRate()));
    const auto usePeak = params[usePeakIndex]->getPlainValue() != 0.0f;
    const auto last = numChannels - 1;
    const auto& gains = bandGains[0];

    for (int j = 0; j < output.getNumSamples(); ++j)
    {
        inputWindow.push (0.5f * std::abs (dryBuffer.getSample (0, j)) + 0.5f * std::abs (dryBuffer.getSample (last, j)));
        outputWindow.push (0.5f * std::abs (output.getSample (0, j)) + 0.5f * std::abs (output.getSample (last, j)));

        if (historyCounter == 0)
        {
            inputHistory->pushValue (juce::jlimit (floorDb, 20.0f, gainToDb (inputWindow.getRms())));
            outputHistory->pushValue (juce::jlimit (floorDb, 20.0f, gainToDb (outputWindow.getRms())));
            inputLevels->pushValue (usePeak ? inputWindow.getPeak() : inputWindow.getRms());
            outputLevels->pushValue (usePeak ? outputWindow.getPeak() : outputWindow.getRms());
            const auto g = gains[(size_t) juce::jmin (j, (int) gains.size() - 1)];
            gainHistory->pushValue (juce::jlimit (-60.0f, 60.0f, gainToDb (g)));
        }

        historyCounter = (historyCounter + 1) % divisor;
    }
}

// Sets the target from the Post knob, or in automatic mode from the loss or rise in level, in
// which case the knob is not used. A silent output keeps the previous target, since there is
// nothing to divide by.
void VorlaneAP::updateOutputGain (const juce::AudioBuffer<float>& output, int numChannels) noexcept
{
    if (params[autoMakeupIndex]->getNormalisedValue() != 1.0f)
    {
        outputGain.setTargetValue (dbToGain (params[postGainIndex]->getPlainValue()));
        return;
    }

    if (output.getNumSamples() == 0 || output.hasBeenCleared())
        return;

    // Both channels together: the make-up follows the level change of the whole signal.
    double inSquares = 0.0, outSquares = 0.0;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto outRms = blockRms (output.getReadPointer (c), output.getNumSamples());
        inSquares += (double) inputRms[(size_t) c] * inputRms[(size_t) c];
        outSquares += (double) outRms * outRms;
    }

    if (outSquares <= 0.0)
        return;

    // The inner root turns the ratio of squares into a ratio of levels; the outer one halves it in
    // dB. An RMS falling from 0.4 to 0.1 gives 16, then 4, then a gain of 2: half of the 12 dB
    // lost is made up.
    const auto g = (float) std::sqrt (std::sqrt (inSquares / outSquares));

    if (! juce::approximatelyEqual (g, outputGain.getTargetValue()))
        outputGain.setTargetValue (g);
}

//==============================================================================
void VorlaneAP::saveExtraState (juce::ValueTree tree)
{
    tree.setProperty ("midCompBy", midCompBy, nullptr);
    tree.setProperty ("sideCompBy", sideCompBy, nullptr);
    tree.setProperty ("useMidSideMode", useMidSideMode, nullptr);
    tree.setProperty ("bandOnly", bandOnly.load(), nullptr);
    // The first bank is stored without a suffix and the second with B, giving names such as cntl0
    // and cntlB0. loadExtraState must use the same pair.
    saveCurve (tree, 0, {});
    saveCurve (tree, 1, "B");
    limiter.saveState (tree);
}

void VorlaneAP::loadExtraState (juce::ValueTree tree)
{
    midCompBy = (int) tree.getProperty ("midCompBy", 0);
    sideCompBy = (int) tree.getProperty ("sideCompBy", 0);
    useMidSideMode = (bool) tree.getProperty ("useMidSideMode", false);
    bandOnly = (bool) tree.getProperty ("bandOnly", false);
    // These two come from the state properties that setEditedBank and setMorphEnabled write, not
    // from the tree passed in.
    bankB = (bool) getStateProperty ("bankB", false);
    morphEnabled = (bool) getStateProperty ("morphEnabled", false);
    // Without this, currentMorph would go on using the switch position from before the load.
    params[morphIndex]->setTouchedFlag (morphEnabled.load());

    // States of earlier versions restored "Drive" with another range.
    auto* drive = params[driveIndex];
    // An end other than 48 marks such a state. Its value is not converted; Drive goes back to 0
    // dB.
    if (drive->getMaxRange().end != 48.0f)
    {
        drive->setUnits ("dB");
        drive->setRange (-48.0f, 48.0f);
        drive->setDefaultValue (0.0f, false);
        drive->setPlainValue (0.0f);
    }

    loadCurve (tree, 0, {});
    loadCurve (tree, 1, "B");
    limiter.restoreState (tree);
}

// Writes the 0 to 1 positions as decibels on a 60 dB scale, so 0.5 becomes -30. Children left from
// a longer curve may stay in the tree, because loadCurve goes by the stored count.
void VorlaneAP::saveCurve (juce::ValueTree tree, int bank, const juce::String& suffix) const
{
    const auto& curve = curves[(size_t) bank];
    const juce::ScopedLock sl (curve.getLock());
    const auto points = curve.getPoints();

    tree.setProperty ("numCntlPoints" + suffix, (int) points.size(), nullptr);

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];
        auto child = tree.getOrCreateChildWithName ("cntl" + suffix + juce::String ((int) i), nullptr);
        child.getOrCreateChildWithName ("in_dB", nullptr).setProperty ("value", (double) p.x * 60.0 - 60.0, nullptr);
        child.getOrCreateChildWithName ("out_dB", nullptr).setProperty ("value", (double) p.y * 60.0 - 60.0, nullptr);
        child.setProperty ("active", p.active, nullptr);
        child.setProperty ("curve_x", 0.5, nullptr);
        child.setProperty ("curve_y", (double) p.bend, nullptr);
        child.setProperty ("curveType", p.curveType, nullptr);
    }
}

// Replaces the bank's points with the stored ones and makes them audible by updating the path and
// rebuilding the table. The lock is held throughout, so no other holder of it sees new points with
// an old path.
void VorlaneAP::loadCurve (const juce::ValueTree& tree, int bank, const juce::String& suffix)
{
    auto& curve = curves[(size_t) bank];
    const juce::ScopedLock sl (curve.getLock());

    // A crafted count must not build thousands of points: at most maxStoredPoints are read, and
    // missing point trees read as defaults without being created.
    const auto count = juce::jmin ((int) tree.getProperty ("numCntlPoints" + suffix, -1), maxStoredPoints);

    std::vector<CurvePoint> points;

    for (int i = 0; i < count; ++i)
    {
        const auto child = tree.getChildWithName ("cntl" + suffix + juce::String (i));
        const auto level = [&child] (const char* name)
        {
            return (float) (double) child.getChildWithName (name).getProperty ("value", -60.0);
        };

        CurvePoint p;
        // The reverse of saveCurve: -30 dB gives 0.5, and a missing value reads as -60 and gives
        // 0.
        p.x = (level ("in_dB") + 60.0f) / 60.0f;
        p.y = (level ("out_dB") + 60.0f) / 60.0f;
        p.active = (bool) child.getProperty ("active", false);
        p.curveX = 0.5f;
        p.bend = juce::jlimit (0.0f, 1.0f, (float) (double) child.getProperty ("curve_y", 0.5));
        p.curveType = (int) child.getProperty ("curveType", 0);
        points.push_back (p);
    }

    curve.setPoints (std::move (points));

    // A tree without the count property gives -1. The table already published then stays in use
    // and no change is announced.
    if (count < 0)
        return;

    curve.updatePath (0.0f, 1.0f);
    rebuildTransferTable (bank);
    sendChangeMessage();
}

juce::Component* VorlaneAP::createProcessorUI()
{
    return createVorlanePanel (*this);
}
