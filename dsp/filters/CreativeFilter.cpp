#include "dsp/filters/CreativeFilter.h"

#include "core/dsp/ProcessorFeatures.h"
#include "core/dsp/RenderCaches.h"
#include "core/realtime/ExchangeIfDifferent.h"
#include "core/realtime/SmoothedTarget.h"
#include "dsp/filters/FilterTables.h"
#include "dsp/filters/FilterTopologyFactory.h"

#include <bit>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #include <immintrin.h>
 #define MORVEL_CREATIVE_FILTER_SSE2 1
#else
 #define MORVEL_CREATIVE_FILTER_SSE2 0
#endif

namespace
{
    constexpr float initialValues[] { 1000.0f, 0.707f, 1.0f, 1.0f };

    /** x - x is 0 for every finite x and NaN for an infinity or a NaN, and a sum of zeros never
        overflows: a block's sum of them is NaN exactly when the block holds a value that is not
        finite. One subtraction and one addition per lane.
    */
    bool holdsNonFiniteScalar (const float* samples, int begin, int numSamples) noexcept
    {
        auto sum = 0.0f;

        for (int i = begin; i < numSamples; ++i)
            sum += samples[i] - samples[i];

        return sum != sum;
    }

   #if MORVEL_CREATIVE_FILTER_SSE2
    /** The quick look of silenceFromFirstNonFinite, four lanes at a time. */
    bool holdsNonFiniteSse (const float* samples, int numSamples) noexcept
    {
        auto sums = _mm_setzero_ps();
        auto i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm_loadu_ps (samples + i);
            sums = _mm_add_ps (sums, _mm_sub_ps (x, x));
        }

        return _mm_movemask_ps (_mm_cmpunord_ps (sums, sums)) != 0 || holdsNonFiniteScalar (samples, i, numSamples);
    }

    #if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
    /** Adds x - x of each sample to sums, sixteen lanes at a time in two sums, for as many whole
        sixteens as the block holds; returns the number of samples taken.
    */
    __attribute__ ((target ("avx"))) inline int addDifferencesAvx (const float* samples, int numSamples, __m256& sums) noexcept
    {
        auto sums2 = _mm256_setzero_ps();
        auto i = 0;

        for (; i + 16 <= numSamples; i += 16)
        {
            const auto x = _mm256_loadu_ps (samples + i), y = _mm256_loadu_ps (samples + i + 8);
            sums = _mm256_add_ps (sums, _mm256_sub_ps (x, x));
            sums2 = _mm256_add_ps (sums2, _mm256_sub_ps (y, y));
        }

        sums = _mm256_add_ps (sums, sums2);
        return i;
    }

    __attribute__ ((target ("avx"))) inline bool holdsNaN (__m256 sums) noexcept
    {
        return _mm256_movemask_ps (_mm256_cmp_ps (sums, sums, _CMP_UNORD_Q)) != 0;
    }

    /** The same look, sixteen lanes at a time. */
    __attribute__ ((target ("avx"))) bool holdsNonFiniteAvx (const float* samples, int numSamples) noexcept
    {
        auto sums = _mm256_setzero_ps();
        const auto taken = addDifferencesAvx (samples, numSamples, sums);
        return holdsNaN (sums) || holdsNonFiniteSse (samples + taken, numSamples - taken);
    }

    /** The look at two channels of a block at once, each in a sum of its own. */
    __attribute__ ((target ("avx"))) bool holdsNonFiniteAvx (const float* left, const float* right, int numSamples) noexcept
    {
        auto sums = _mm256_setzero_ps(), sums2 = _mm256_setzero_ps();
        const auto taken = addDifferencesAvx (left, numSamples, sums);
        addDifferencesAvx (right, numSamples, sums2);

        return holdsNaN (_mm256_add_ps (sums, sums2))
            || (taken < numSamples && (holdsNonFiniteSse (left + taken, numSamples - taken)
                                       || holdsNonFiniteSse (right + taken, numSamples - taken)));
    }
    #else
    bool holdsNonFiniteAvx (const float* samples, int numSamples) noexcept    { return holdsNonFiniteSse (samples, numSamples); }

    bool holdsNonFiniteAvx (const float* left, const float* right, int numSamples) noexcept
    {
        return holdsNonFiniteSse (left, numSamples) || holdsNonFiniteSse (right, numSamples);
    }
    #endif
   #endif

    /** True when a sample of the block is an infinity or a NaN. */
    bool holdsNonFinite (const float* samples, int numSamples) noexcept
    {
       #if MORVEL_CREATIVE_FILTER_SSE2
        return ProcessorFeatures::hasAvx ? holdsNonFiniteAvx (samples, numSamples) : holdsNonFiniteSse (samples, numSamples);
       #else
        return holdsNonFiniteScalar (samples, 0, numSamples);
       #endif
    }

    /** True when a sample of either channel of the block is an infinity or a NaN. */
    bool holdsNonFinite (const float* left, const float* right, int numSamples) noexcept
    {
       #if MORVEL_CREATIVE_FILTER_SSE2
        return ProcessorFeatures::hasAvx ? holdsNonFiniteAvx (left, right, numSamples)
                                         : holdsNonFiniteSse (left, numSamples) || holdsNonFiniteSse (right, numSamples);
       #else
        return holdsNonFiniteScalar (left, 0, numSamples) || holdsNonFiniteScalar (right, 0, numSamples);
       #endif
    }

    /** Whether knob values moved far enough from the applied ones for the circuits to take them:
        the cutoff by more than 1 Hz, the others by more than 0.01. Without branches: where the
        knobs cross the threshold is as good as random.
    */
    template <typename Values>
    bool movedPastThreshold (const Values& values, const Values& applied) noexcept
    {
        return (std::abs (values[0] - applied[0]) > 1.0f) | (std::abs (values[1] - applied[1]) > 0.01f)
             | (std::abs (values[2] - applied[2]) > 0.01f) | (std::abs (values[3] - applied[3]) > 0.01f);
    }

    /** True when every one of the values equals the first (a NaN equals nothing; 0 and -0 are
        one value, as the threshold sees them).
    */
    bool holdsOneValue (const float* values, int length) noexcept
    {
        const auto first = values[0];
        auto differs = 0;

        for (int j = 1; j < length; ++j)
            differs |= values[j] != first ? 1 : 0;

        return differs == 0;
    }

    /** Marks samples 1..length-1 where the cutoff moves more than a hertz from the one last
        applied, which follows each mark; returns whether any was marked. The marks are sparse
        (a cutoff under an LFO moves a hertz every few samples): four samples at a time are
        compared with the last applied cutoff, and only a group with a mark is looked into.
    */
    bool markCutoffMoves (const float* cutoffs, int length, float& applied, juce::uint8* setAt) noexcept
    {
        auto last = applied;
        auto any = false;
        auto j = 1;

        if (length > 1)
            std::fill (setAt + 1, setAt + length, (juce::uint8) 0);

       #if MORVEL_CREATIVE_FILTER_SSE2
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto threshold = _mm_set1_ps (1.0f);

        while (j + 4 <= length)
        {
            const auto distance = _mm_and_ps (_mm_sub_ps (_mm_loadu_ps (cutoffs + j), _mm_set1_ps (last)), magnitude);
            const auto moved = (unsigned) _mm_movemask_ps (_mm_cmpgt_ps (distance, threshold));

            if (moved == 0)
            {
                j += 4;
                continue;
            }

            const auto k = j + std::countr_zero (moved);
            setAt[k] = 1;
            last = cutoffs[k];
            any = true;
            j = k + 1;
        }
       #endif

        for (; j < length; ++j)
        {
            const auto c = cutoffs[j];
            const auto set = std::abs (c - last) > 1.0f;
            last = set ? c : last;
            setAt[j] = set ? 1 : 0;
            any = any || set;
        }

        applied = last;
        return any;
    }
}

CreativeFilter::CreativeFilter()
    : ownRetireList (std::make_unique<RetireList>()),
      retireList (*ownRetireList)
{
    initialise();
}

CreativeFilter::CreativeFilter (RetireList& sharedRetireList)
    : retireList (sharedRetireList)
{
    initialise();
}

void CreativeFilter::initialise()
{
    // Builds the first-use tables here, on the constructing thread, so audio never does.
    FilterTables::get();

    for (int p = 0; p < numParams; ++p)
    {
        targets[(size_t) p].store (initialValues[p]);
        smoothers[(size_t) p].setCurrentAndTargetValue (initialValues[p]);
    }

    scratch.setSize (2, 512);
    sizeKnobRun (512);
    current = RetiringPtr<TopologyPair> (buildPair (defaultType, loadTargets()).release(), RetireDeleter { &retireList });
    rebuildDisplay (defaultType);
}

CreativeFilter::~CreativeFilter() = default;

void CreativeFilter::sizeKnobRun (int blockSize)
{
    knobRunLength = juce::jmax (1, blockSize);
    knobValues.assign ((size_t) (numParams * knobRunLength), 0.0f);
    knobSetAt.assign ((size_t) knobRunLength, 0);
}

//==============================================================================
void CreativeFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0.0);

    const auto rate = spec.sampleRate > 0.0 ? spec.sampleRate : preparedSampleRate.load();
    const auto blockSize = juce::jmax (1, (int) spec.maximumBlockSize);
    preparedSampleRate.store (rate);
    preparedBlockSize.store (blockSize);
    standingHeldBlock.reset();

    // The audio thread is stopped: a change still waiting is installed now, at the new rate.
    if (auto pending = mailbox.take())
        install (std::move (pending), false);

    const juce::dsp::ProcessSpec pairSpec { rate, (juce::uint32) blockSize, 2 };
    current->left->prepare (pairSpec);
    current->right->prepare (pairSpec);
    previous.reset();
    previousType = getCurrentType();

    if (display == nullptr || std::abs (displaySampleRate - rate) > 0.5)
        rebuildDisplay (getCurrentType());

    scratch.setSize (juce::jmax (2, (int) spec.numChannels), blockSize, false, true, false);
    scratch.clear();
    sizeKnobRun (blockSize);

    fadeLength = juce::jmax (1, juce::roundToInt (crossfadeTime * rate));
    fadeDone = fadeLength;

    pullTargets();
    const auto fastRamp = (int) std::floor (rate * 0.005);
    const auto slowRamp = (int) std::floor (rate * 0.05);
    smoothers[cutoffParam].reset (fastRamp);
    smoothers[resonanceParam].reset (fastRamp);
    smoothers[driveParam].reset (slowRamp);
    smoothers[slopeParam].reset (slowRamp);

    applyModeIfChanged();
    applyValues (currentValues(), true);
}

void CreativeFilter::reset() noexcept
{
    standingHeldBlock.reset();
    pullTargets();
    snapSmoothers();
    applyModeIfChanged();

    current->left->reset();
    current->right->reset();

    if (previous != nullptr)
    {
        previous->left->reset();
        previous->right->reset();
    }

    applyValues (currentValues(), true);
}

//==============================================================================
void CreativeFilter::setCutoff (float hertz) noexcept     { setTarget (cutoffParam, juce::jlimit (20.0f, 20000.0f, hertz)); }
void CreativeFilter::setResonance (float value) noexcept  { setTarget (resonanceParam, value); }
void CreativeFilter::setDrive (float value) noexcept      { setTarget (driveParam, value); }

void CreativeFilter::setSlope (float value) noexcept
{
    setTarget (slopeParam, value);
    responseChanged.store (true, std::memory_order_release);
}

void CreativeFilter::setTarget (Param param, float value) noexcept
{
    // A non-finite knob value would poison every circuit: it is refused.
    if (! std::isfinite (value))
        return;

    // The voices set their values every block: the version moves only on a change.
    if (exchangeIfDifferent (targets[(size_t) param], value, std::memory_order_relaxed))
        targetsVersion.fetch_add (1, std::memory_order_release);
}

CreativeFilter::Values CreativeFilter::loadTargets() const noexcept
{
    return { targets[0].load (std::memory_order_relaxed), targets[1].load (std::memory_order_relaxed),
             targets[2].load (std::memory_order_relaxed), targets[3].load (std::memory_order_relaxed) };
}

void CreativeFilter::setFilterMode (int mode) noexcept
{
    modeTarget.store (mode, std::memory_order_relaxed);
    responseChanged.store (true, std::memory_order_release);
}

//==============================================================================
void CreativeFilter::requestType (int index) noexcept
{
    if (index >= 0 && index < numFilterTopologies)
        requestedType.store (index);
}

void CreativeFilter::setType (int index)
{
    const auto type = normaliseFilterTopologyIndex (index);
    requestedType.store (type);
    mailbox.send (buildPair (type, loadTargets()));
    rebuildDisplay (type);
    responseChanged.store (true, std::memory_order_release);
}

int CreativeFilter::getEffectiveType() const noexcept
{
    return isTypePending() ? requestedType.load() : getCurrentType();
}

bool CreativeFilter::hasMorphModes() const noexcept
{
    return filterTopologyHasMorphModes (getEffectiveType());
}

std::unique_ptr<CreativeFilter::TopologyPair> CreativeFilter::buildPair (int type, const Values& values) const
{
    auto pair = std::make_unique<TopologyPair>();
    pair->type = type;
    pair->left = createFilterTopology (type);
    pair->right = createFilterTopology (type);
    pair->left->setChannel (0.0f);
    pair->right->setChannel (1.0f);

    const juce::dsp::ProcessSpec spec { preparedSampleRate.load(), (juce::uint32) preparedBlockSize.load(), 2 };

    for (auto* circuit : { pair->left.get(), pair->right.get() })
    {
        circuit->prepare (spec);
        circuit->setFilterMode (modeTarget.load (std::memory_order_relaxed));
        circuit->reset();
        circuit->restartControlCounter();
        circuit->setParameters (values[0], values[1], values[2], values[3]);
    }

    return pair;
}

//==============================================================================
bool CreativeFilter::commitPendingType() noexcept
{
    return takePendingType (true);
}

bool CreativeFilter::applyPendingTypeNow() noexcept
{
    return takePendingType (false);
}

bool CreativeFilter::takePendingType (bool withFade) noexcept
{
    auto pair = mailbox.take();

    if (pair == nullptr)
        return false;

    install (std::move (pair), withFade);
    return true;
}

void CreativeFilter::install (RetiringPtr<TopologyPair> pair, bool withFade) noexcept
{
    standingHeldBlock.reset();
    pullTargets();
    snapSmoothers();

    appliedMode = modeTarget.load (std::memory_order_relaxed);
    pair->left->setFilterMode (appliedMode);
    pair->right->setFilterMode (appliedMode);

    const auto newType = pair->type;
    previousType = getCurrentType();
    previous = std::move (current);     // a pair still fading out from an earlier change is retired
    current = std::move (pair);
    currentType.store (newType, std::memory_order_release);

    applyValues (currentValues(), true);

    if (withFade && previousType != newType)
    {
        fadeDone = 0;
    }
    else
    {
        previous.reset();
        previousType = newType;
        fadeDone = fadeLength;
    }

    responseChanged.store (true, std::memory_order_release);
}

float CreativeFilter::getCrossfadePosition() const noexcept
{
    return isFading() ? (float) fadeDone / (float) fadeLength : 1.0f;
}

bool CreativeFilter::isFading() const noexcept
{
    return previous != nullptr && fadeDone < fadeLength;
}

//==============================================================================
void CreativeFilter::pullTargets() noexcept
{
    for (size_t p = 0; p < (size_t) numParams; ++p)
        setTargetUnlessNearlyEqual (smoothers[p], targets[p].load (std::memory_order_relaxed));
}

void CreativeFilter::snapSmoothers() noexcept
{
    for (auto& smoother : smoothers)
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
}

CreativeFilter::Values CreativeFilter::currentValues() const noexcept
{
    return { smoothers[0].getCurrentValue(), smoothers[1].getCurrentValue(),
             smoothers[2].getCurrentValue(), smoothers[3].getCurrentValue() };
}

void CreativeFilter::applyValues (const Values& values, bool restartControlRate) noexcept
{
    lastApplied = values;

    for (auto* circuit : { current->left.get(), current->right.get() })
    {
        if (restartControlRate)
            circuit->restartControlCounter();

        circuit->setParameters (values[0], values[1], values[2], values[3]);
    }

    if (restartControlRate)
        appliedAtControlTick = values;
}

void CreativeFilter::applyValuesAgain() noexcept
{
    // The circuits stand at the values last applied: what applyValues does with them again.
    current->left->setPairParametersAgain (*current->right, lastApplied);
}

void CreativeFilter::applySlowKnobsIfChanged() noexcept
{
    // Circuits read some knobs (slope, spread, boost) only at their control ticks, which come
    // with setParameters calls; a knob that moved and then stopped would otherwise wait for the
    // next movement of another knob. Once per block, the values the circuits hold get a tick.
    if (lastApplied[1] != appliedAtControlTick[1] || lastApplied[2] != appliedAtControlTick[2]
         || lastApplied[3] != appliedAtControlTick[3])
        applyValues (lastApplied, true);
}

void CreativeFilter::applyModeIfChanged() noexcept
{
    const auto mode = modeTarget.load (std::memory_order_relaxed);

    if (mode == appliedMode)
        return;

    appliedMode = mode;
    current->left->setFilterMode (mode);
    current->right->setFilterMode (mode);
}

void CreativeFilter::beginBlock() noexcept
{
    standingHeldBlock.reset();
    commitPendingType();
    pullTargets();

    if (exchangeIfDifferent (snapRequested, false, std::memory_order_acq_rel))
        snapSmoothers();

    applyModeIfChanged();
}

void CreativeFilter::endBlock() noexcept
{
    responseChanged.store (true, std::memory_order_release);
    modulationBuffers.fill (nullptr);
    modulationHeld.fill (false);
    modulationLength = 0;
}

//==============================================================================
// Asked at every stereo block: inlined into process.
[[gnu::always_inline]] inline std::optional<CreativeFilter::HeldBlockInputs> CreativeFilter::heldBlockInputs (int numSamples) const noexcept
{
    // heldBlockKnobs's questions of what reaches the filter from outside, with the render caches
    // on: the buffers first, as a moving one (a voice's cutoff under an LFO) is the commonest answer.
    HeldBlockInputs inputs;
    auto anyBuffer = false;

    for (size_t p = 0; p < (size_t) numParams; ++p)
    {
        if (modulationBuffers[p] == nullptr)
            continue;

        if (! modulationHeld[p])
            return std::nullopt;

        inputs.bufferValues[p] = std::bit_cast<std::uint32_t> (modulationBuffers[p][0]);
        inputs.buffered[p] = true;
        anyBuffer = true;
    }

    if (! anyBuffer || modulationLength < numSamples || ! RenderCaches::areEnabled()
         || mailbox.hasItem() || snapRequested.load (std::memory_order_acquire))
        return std::nullopt;

    inputs.targetsVersion = targetsVersion.load (std::memory_order_acquire);
    inputs.mode = modeTarget.load (std::memory_order_relaxed);
    return inputs;
}

// Asked at every stereo block, which the look almost always clears: inlined into its callers.
[[gnu::always_inline]] inline void CreativeFilter::silenceStereoFromFirstNonFinite (float* left, float* right, int numSamples) noexcept
{
    // One quick look at both channels; each is looked into only when one holds a value that is
    // not finite.
    if (! holdsNonFinite (left, right, numSamples))
        return;

    silenceFromFirstNonFinite (left, numSamples, *current->left);
    silenceFromFirstNonFinite (right, numSamples, *current->right);
}

// The commonest block of a voice at rest: inlined into process.
[[gnu::always_inline]] inline void CreativeFilter::processStandingBlock (float* left, float* right, int numSamples) noexcept
{
    // What processHeldBlock does with the block after one of the same inputs that left the
    // circuits where its knobs would not move them: nothing it found has moved since (the
    // filter's own state moves only in its blocks, which forget the standing block, and in it),
    // so the knobs do not move the circuits now either, its settled smoothers' skip leaves them
    // where they are, the values handed over are those last applied and the slow knobs had their
    // tick. The values are handed over again, where the circuits stand.
    current->left->processStereoHeldRun (current->right.get(), left, right, numSamples, lastApplied, false);

    silenceStereoFromFirstNonFinite (left, right, numSamples);

    applyValuesAgain();
}

void CreativeFilter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numSamples = (int) block.getNumSamples();

    if (block.getNumChannels() == 0 || numSamples == 0)
        return;

    if (block.getNumChannels() == 1)
    {
        processMono (block.getChannelPointer (0), numSamples);
        return;
    }

    // No held block without its inputs: a block they do not describe takes the long way.
    if (const auto inputs = heldBlockInputs (numSamples))
    {
        if (inputs == standingHeldBlock)
        {
            processStandingBlock (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
            endBlock();
            return;
        }

        if (const auto held = heldBlockKnobs (numSamples))
        {
            processHeldBlock (block.getChannelPointer (0), block.getChannelPointer (1), numSamples, *held);

            // Circuits left where the block's knobs would not move them stand for the next block
            // of the same inputs.
            standingHeldBlock = movedPastThreshold (*held, lastApplied) ? std::nullopt : inputs;
            endBlock();
            return;
        }
    }

    beginBlock();

    if (isFading())
        processCrossfade (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
    else
        processSteady (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);

    endBlock();
}

void CreativeFilter::processMono (float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    beginBlock();

    if (isFading())
        processCrossfade (samples, nullptr, numSamples);
    else
        processSteady (samples, nullptr, numSamples);

    endBlock();
}

void CreativeFilter::processSteady (float* left, float* right, int numSamples) noexcept
{
    auto& leftCircuit = *current->left;
    auto& rightCircuit = *current->right;

    const auto exceedsThreshold = [this] (const Values& v) { return movedPastThreshold (v, lastApplied); };

    bool modulated = false;

    for (auto* buffer : modulationBuffers)
        modulated = modulated || (buffer != nullptr && modulationLength > 0);

    bool smoothing = false;

    for (auto& smoother : smoothers)
        smoothing = smoothing || smoother.isSmoothing();

    if (! modulated && ! smoothing)
    {
        // Steady knobs: one coefficient check, then both circuits run the block in one call.
        if (const auto values = currentValues(); exceedsThreshold (values))
            applyValues (values, false);

        leftCircuit.processStereoBlock (right != nullptr ? &rightCircuit : nullptr, left, right, numSamples);
    }
    else
    {
        processModulated (left, right, numSamples);
    }

    if (right != nullptr)
        silenceStereoFromFirstNonFinite (left, right, numSamples);
    else
        silenceFromFirstNonFinite (left, numSamples, leftCircuit);

    if (modulated)
    {
        // Modulated parameters did not advance their smoothers sample by sample: catch up at once.
        for (size_t p = 0; p < (size_t) numParams; ++p)
            if (modulationBuffers[p] != nullptr)
                smoothers[p].skip (numSamples);

        applyValues (currentValues(), false);
    }

    applySlowKnobsIfChanged();
}

void CreativeFilter::processModulated (float* left, float* right, int numSamples) noexcept
{
    // Each sample's knobs come from a modulation buffer or a gliding smoother; the circuits are
    // set where they moved past the threshold. The values are gathered for a run, knob by knob,
    // then marked where they pass the threshold, then both circuits filter the run in one call.
    auto applied = lastApplied;     // kept in registers through the marking loop

    FilterTopology::KnobRun run;

    for (size_t p = 0; p < (size_t) numParams; ++p)
        run.values[p] = knobValues.data() + p * (size_t) knobRunLength;

    run.setAt = knobSetAt.data();

    const auto mark = [&applied] (const Values& values) noexcept
    {
        const auto set = movedPastThreshold (values, applied);

        for (size_t p = 0; p < (size_t) numParams; ++p)
            applied[p] = set ? values[p] : applied[p];

        return set;
    };

    for (int start = 0; start < numSamples; start += knobRunLength)
    {
        const auto length = juce::jmin (knobRunLength, numSamples - start);

        // Knobs known to hold one value over the run (a voice's knobs held past an end of their
        // range, the others settled) can pass the threshold at its first sample only: marked
        // there, and the run filtered without its values written out (with the render caches off
        // every sample is marked, below).
        if (RenderCaches::areEnabled())
        {
            if (const auto held = heldOverRun (start, length))
            {
                const auto set = mark (*held);
                current->left->processStereoHeldRun (right != nullptr ? current->right.get() : nullptr,
                                                     left + start, right != nullptr ? right + start : nullptr, length, *held, set);
                continue;
            }
        }

        auto oneValue = true;       // every knob holds one value over the run
        auto othersHeld = true;     // every knob but the cutoff holds one value over the run

        for (size_t p = 0; p < (size_t) numParams; ++p)
        {
            auto* values = knobValues.data() + p * (size_t) knobRunLength;
            const auto fromBuffer = modulationBuffers[p] != nullptr ? juce::jlimit (0, length, modulationLength - start) : 0;

            if (fromBuffer > 0 && modulationHeld[p])
                std::fill (values, values + fromBuffer, modulationBuffers[p][0]);
            else if (fromBuffer > 0)
                std::copy (modulationBuffers[p] + start, modulationBuffers[p] + start + fromBuffer, values);

            auto& smoother = smoothers[p];

            if (smoother.isSmoothing())
            {
                for (int j = fromBuffer; j < length; ++j)
                    values[j] = smoother.getNextValue();

                oneValue = false;
                othersHeld = othersHeld && p == cutoffParam;
            }
            else
            {
                std::fill (values + fromBuffer, values + length, smoother.getTargetValue());     // what getNextValue() gives when settled

                // A settled glide fills the run with one value; a buffer is looked at.
                if (fromBuffer > 0)
                {
                    const auto held = holdsOneValue (values, length);
                    oneValue = oneValue && fromBuffer == length && held;
                    othersHeld = othersHeld && (held || p == cutoffParam);
                }
            }
        }

        const auto* cutoffs = run.values[0];
        const auto* resonances = run.values[1];
        const auto* thirds = run.values[2];
        const auto* fourths = run.values[3];

        // Knobs that hold one value over the run (a voice's knobs held past an end of their
        // range) can pass the threshold at its first sample only: marked there, the rest not
        // looked at (with the render caches off every sample is marked).
        if (oneValue && RenderCaches::areEnabled())
        {
            knobSetAt[0] = mark ({ cutoffs[0], resonances[0], thirds[0], fourths[0] }) ? 1 : 0;
            std::fill (knobSetAt.begin() + 1, knobSetAt.begin() + length, (juce::uint8) 0);
        }
        else if (othersHeld && RenderCaches::areEnabled())
        {
            // Only the cutoff moves (a voice's cutoff under an LFO): after the first sample the
            // other knobs' thresholds give what they gave there, which a mark there took up, so
            // from the second sample on the cutoff alone decides; where it marks, the others are
            // set to the values they hold.
            knobSetAt[0] = mark ({ cutoffs[0], resonances[0], thirds[0], fourths[0] }) ? 1 : 0;

            if (markCutoffMoves (cutoffs, length, applied[0], knobSetAt.data()))
                applied = { applied[0], resonances[0], thirds[0], fourths[0] };
        }
        else
        {
            for (int j = 0; j < length; ++j)
                knobSetAt[(size_t) j] = mark ({ cutoffs[j], resonances[j], thirds[j], fourths[j] }) ? 1 : 0;
        }

        current->left->processStereoRun (right != nullptr ? current->right.get() : nullptr,
                                         left + start, right != nullptr ? right + start : nullptr, length, run);
    }

    lastApplied = applied;
}

std::optional<CreativeFilter::Values> CreativeFilter::heldOverRun (int start, int length) const noexcept
{
    // A knob holds one value over the run when a buffer of one value covers the whole run, or
    // when no buffer covers any of it and its glide has settled.
    Values held {};

    for (size_t p = 0; p < (size_t) numParams; ++p)
    {
        const auto fromBuffer = modulationBuffers[p] != nullptr ? juce::jlimit (0, length, modulationLength - start) : 0;

        if (smoothers[p].isSmoothing())
            return std::nullopt;

        if (fromBuffer == 0)
            held[p] = smoothers[p].getTargetValue();
        else if (fromBuffer == length && modulationHeld[p])
            held[p] = modulationBuffers[p][0];
        else
            return std::nullopt;
    }

    return held;
}

std::optional<CreativeFilter::Values> CreativeFilter::heldBlockKnobs (int numSamples) const noexcept
{
    // A stereo block with nothing waiting at its start (a circuit, a snap, a mode, a knob's new
    // target: its set-up would change nothing), no knob gliding and no fade, whose knobs are
    // modulated by buffers of one value over the block or settled: what processSteady finds and
    // hands to processModulated, which finds the knobs held over each of its runs and sets them at
    // the first run's start at most, as one run would. With the render caches off the runs are
    // filtered sample by sample, so the block takes the long way.
    if (modulationLength < numSamples || ! RenderCaches::areEnabled()
         || mailbox.hasItem() || snapRequested.load (std::memory_order_acquire)
         || modeTarget.load (std::memory_order_relaxed) != appliedMode || isFading())
        return std::nullopt;

    Values held {};
    auto modulated = false;

    // A buffer that moves (a voice's cutoff under an LFO) is the commonest answer: asked first.
    for (size_t p = 0; p < (size_t) numParams; ++p)
    {
        const auto& smoother = smoothers[p];

        if (modulationBuffers[p] == nullptr)
        {
            held[p] = smoother.getTargetValue();
        }
        else if (modulationHeld[p])
        {
            held[p] = modulationBuffers[p][0];
            modulated = true;
        }
        else
        {
            return std::nullopt;
        }

        // pullTargets leaves a smoother whose target is nearly the knob's as it is.
        if (smoother.isSmoothing() || ! nearlyEqual (smoother.getTargetValue(), targets[p].load (std::memory_order_relaxed)))
            return std::nullopt;
    }

    if (! modulated)
        return std::nullopt;

    return held;
}

void CreativeFilter::processHeldBlock (float* left, float* right, int numSamples, const Values& held) noexcept
{
    // What processSteady and processModulated do with such a block, without looking again.
    const auto set = movedPastThreshold (held, lastApplied);
    const auto runLeavesCircuitsAt = set ? held : lastApplied;

    current->left->processStereoHeldRun (current->right.get(), left, right, numSamples, held, set);

    silenceStereoFromFirstNonFinite (left, right, numSamples);

    for (size_t p = 0; p < (size_t) numParams; ++p)
        if (modulationBuffers[p] != nullptr)
            smoothers[p].skip (numSamples);

    // Values where the run left the circuits are handed over again, not worked out anew.
    if (const auto values = currentValues(); std::memcmp (values.data(), runLeavesCircuitsAt.data(), sizeof (Values)) == 0)
    {
        lastApplied = values;
        applyValuesAgain();
    }
    else
    {
        applyValues (values, false);
    }

    applySlowKnobsIfChanged();
}

void CreativeFilter::processCrossfade (float* left, float* right, int numSamples) noexcept
{
    // The outgoing pair filters a copy of the input while the incoming one filters the block in
    // place; the knobs stay where they were for the fade's 10 ms. Blocks longer than the scratch
    // buffer are faded in pieces.
    auto& incoming = *current;
    auto& outgoing = *previous;
    const auto chunkLength = scratch.getNumSamples();

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto length = juce::jmin (chunkLength, numSamples - start);

        for (int ch = 0; ch < (right != nullptr ? 2 : 1); ++ch)
        {
            auto* samples = (ch == 0 ? left : right) + start;
            auto* old = scratch.getWritePointer (ch);
            auto& oldCircuit = ch == 0 ? *outgoing.left : *outgoing.right;
            auto& newCircuit = ch == 0 ? *incoming.left : *incoming.right;

            std::memcpy (old, samples, sizeof (float) * (size_t) length);
            oldCircuit.processBlock (old, length);
            newCircuit.processBlock (samples, length);
            silenceFromFirstNonFinite (old, length, oldCircuit);
            silenceFromFirstNonFinite (samples, length, newCircuit);

            for (int j = 0; j < length; ++j)
            {
                const auto w = juce::jmin ((float) (fadeDone + j) / (float) fadeLength, 1.0f);
                samples[j] = (1.0f - w) * old[j] + w * samples[j];
            }
        }

        fadeDone = juce::jmin (fadeDone + length, fadeLength);
    }

    if (fadeDone >= fadeLength)
    {
        previous.reset();
        previousType = getCurrentType();
    }
}

void CreativeFilter::silenceFromFirstNonFinite (float* samples, int numSamples, FilterTopology& circuit) noexcept
{
    // A quick look at the whole block, then the exact place only when needed.
    if (! holdsNonFinite (samples, numSamples))
        return;

    const auto first = (int) (std::find_if (samples, samples + numSamples, [] (float x) { return ! std::isfinite (x); }) - samples);
    std::fill (samples + first, samples + numSamples, 0.0f);
    circuit.reset();
}

//==============================================================================
void CreativeFilter::rebuildDisplay (int type)
{
    const auto rate = preparedSampleRate.load();
    const auto version = targetsVersion.load (std::memory_order_acquire);
    const auto values = loadTargets();

    display = createFilterTopology (type);
    display->setChannel (0.0f);
    display->prepare ({ rate, (juce::uint32) preparedBlockSize.load(), 1 });
    display->reset();
    displayType = type;
    displaySampleRate = rate;
    displayMode = modeTarget.load (std::memory_order_relaxed);
    display->setFilterMode (displayMode);
    display->restartControlCounter();
    display->setParameters (values[0], values[1], values[2], values[3]);
    displayVersion = version;
}

void CreativeFilter::syncDisplay()
{
    if (const auto mode = modeTarget.load (std::memory_order_relaxed); mode != displayMode)
    {
        displayMode = mode;
        display->setFilterMode (mode);
    }

    if (const auto version = targetsVersion.load (std::memory_order_acquire); version != displayVersion)
    {
        displayVersion = version;
        const auto values = loadTargets();
        display->restartControlCounter();
        display->setParameters (values[0], values[1], values[2], values[3]);
    }
}

void CreativeFilter::setDisplayParameters (float cutoff, float resonance, float drive, float slope)
{
    syncDisplay();
    display->restartControlCounter();
    display->setParameters (cutoff, resonance, drive, slope);
}

float CreativeFilter::getMagnitudeForFrequency (float frequency, float sampleRate)
{
    syncDisplay();
    return display->getMagnitudeForFrequency (frequency, sampleRate);
}

ParamDescriptor CreativeFilter::getParameterInfo (int knob)
{
    const auto type = getEffectiveType();
    const auto mode = modeTarget.load (std::memory_order_relaxed);

    if (knob < 0 || knob > 3)
        return {};

    if (display != nullptr && displayType == type)
        return display->getKnobDescriptor (knob, mode);

    return getParameterInfoForType (knob, type, mode);
}

ParamDescriptor CreativeFilter::getParameterInfoForType (int knob, int type, int mode)
{
    if (knob < 0 || knob > 3)
        return {};

    return createFilterTopology (type)->getKnobDescriptor (knob, mode);
}
