#include "framework/modulation/ModulationLists.h"

#include "framework/modulation/AudioMod.h"
#include "framework/parameters/ParameterRestingValue.h"

#include <cmath>

#include <atomic>

// The block passes: the processor's own rendering of its sources and their block modulation.

namespace
{
    bool rendersInLists (int type) noexcept
    {
        return type != AutoMod::emptySlotType && type != AutoMod::audioFollowerType;
    }

    /** The plain value that a modulated normalised position gives, snapped and quantised the way
        a host change is.
    */
    float plainForPosition (const ParameterValueObject& v, float x) noexcept
    {
        using namespace ParameterRestingValue;
        const auto ranges = v.readRanges();
        const auto& scale = ranges->active().scaleRange;
        const auto m = snapIntoRange (scale, scale.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, std::isfinite (x) ? x : 0.0f)));
        return playable (v, scale, ranges->active().limitRange, m);
    }

    void setPlainOfPass (ParameterValueObject& v, float plain) noexcept
    {
        if (plain != v.getPlainValue())
            v.setPlainValue (plain, false);
    }

    /** Adds what one source's state renders to the targets of the source's links (only's, when
        only is not null): its samples to the per-sample sums (writePerSample, with a whole block
        in the output), its last value to the block sums and the links' amounts.
    */
    inline void addLinksOfState (const ModulationLists::Snapshot& snap, const ModulationLists::Snapshot::Source& entry,
                                 const AutoMod::ModState& state, int numSamples, bool writePerSample,
                                 const ParameterValueObject* only) noexcept
    {
        const auto perSampleCount = juce::jmin (numSamples, ParameterValueObject::maxModSamples);
        const auto last = state.getLastOutput();
        const auto hasBlock = (int) state.output.size() >= numSamples;
        const auto* links = snap.links.data();
        auto* amounts = snap.linkAmounts.get();
        const auto end = entry.firstLink + entry.numLinks;

        for (int k = entry.firstLink; k < end; ++k)
        {
            const auto& link = links[k];

            if (link.depth == 0.0f || (only != nullptr && link.target != only))
                continue;

            if (writePerSample && link.acceptsBlockModulation && hasBlock && perSampleCount > 0)
                if (auto* samples = link.target->voiceModBuffer.getWritable())
                    juce::FloatVectorOperations::addWithMultiply (samples, state.output.data(), link.depth, perSampleCount);

            const auto m = last * link.depth;
            amounts[k].store (std::abs (m), std::memory_order_relaxed);
            // The sum is read by the editors' poll too (MidiParam::isModulated): a relaxed atomic.
            std::atomic_ref<float> sum (link.target->blockModSum);
            sum.store (sum.load (std::memory_order_relaxed) + m, std::memory_order_relaxed);
        }
    }

    /** One state of a source in a list pass: its output grown to the block (resizeOutputs) and
        its links added (addLinksOfState). Of a source linked to nothing only the output's growth
        is looked at (most blocks find it grown already); a disabled source, or one that does not
        render in the lists, adds nothing.
    */
    inline void passStateOfSource (const ModulationLists::Snapshot& snap, const ModulationLists::Snapshot::Source& entry,
                                   AutoMod::ModState& state, int numSamples, bool resizeOutputs, bool writePerSample,
                                   const ParameterValueObject* only) noexcept
    {
        const auto grows = resizeOutputs && (int) state.output.size() < numSamples;

        if (entry.numLinks == 0 && ! grows)
            return;

        auto* source = entry.source;

        if (! source->isEnabled() || ! rendersInLists (source->getModType()))
            return;

        if (grows)
            state.growOutput (numSamples);

        addLinksOfState (snap, entry, state, numSamples, writePerSample, only);
    }

    /** ModulationLists::processList over the three lists in turn, for the processor-level states,
        with every output grown to the block and every link written per sample unless the
        processor's voices write the per-sample sums themselves: the processor's pass at every
        block, in one walk. A source linked to nothing is looked at only for the growth of its
        output, and most blocks find it grown already (the MIDI sources' states).
    */
    void addProcessorLists (const ModulationLists::Snapshot& snap, int numSamples, bool writePerSample) noexcept
    {
        for (const auto& list : snap.lists)
        {
            for (const auto& entry : list)
            {
                if (auto* state = entry.state)
                    passStateOfSource (snap, entry, *state, numSamples, true, writePerSample, nullptr);
            }
        }
    }

    /** Marks the processor-level states of the modulation and MIDI lists shown or not. Nothing
        else writes those marks, so they hold while the lists' snapshot and shown do: the states
        are marked again only at the first block of a snapshot (its new states start shown), when
        the display voice starts or stops playing, and at every block with the render caches off.
    */
    void markPassStatesShown (const ModulationLists::Snapshot& snap, bool shown) noexcept
    {
        const auto mark = (signed char) (shown ? 1 : 0);

        if (snap.processorStatesShown == mark && RenderCaches::areEnabled())
            return;

        for (const int list : { (int) ModulationLists::modList, (int) ModulationLists::midiList })
            for (const auto& entry : snap.lists[(size_t) list])
                if (entry.state != nullptr)
                    entry.state->isDisplayState = shown;

        snap.processorStatesShown = mark;
    }

    /** processAudioRateModulation's work, for lists that hold an audio-rate source; out of line,
        so that the blocks of lists without one do not pay for its frame.
    */
    [[gnu::noinline]] void renderAudioRateOfPass (const ModulationLists::Snapshot& snap, const juce::AudioBuffer<float>& buffer,
                                                  const ModulationLists::BlockContext& context)
    {
        using Snapshot = ModulationLists::Snapshot;

        const auto numSamples = juce::jmin (buffer.getNumSamples(), AutoMod::maxBlockSize);
        const auto tempo = context.tempo > 0.0 ? context.tempo : 120.0;

        auto forEachAudioRateTarget = [&snap] (const Snapshot::Source& entry, auto&& fn)
        {
            for (int k = entry.firstLink; k < entry.firstLink + entry.numLinks; ++k)
                if (auto* vo = snap.links[(size_t) k].target; vo->sampleModEnabled)
                    fn (*vo);
        };

        auto isAudioRate = [] (const Snapshot::Source& entry) { return entry.source->getModType() == AutoMod::audioFollowerType; };
        const auto& mods = snap.lists[ModulationLists::modList];

        for (const auto& entry : mods)
            if (isAudioRate (entry))
                forEachAudioRateTarget (entry, [&entry] (ParameterValueObject& vo) { vo.modColour = entry.source->colour; });

        if (! context.runsProcessorPasses)
            return;

        for (const auto& entry : mods)
        {
            if (! isAudioRate (entry))
                continue;

            entry.source->displayValid = false;
            const auto voiceSource = entry.source->rendersFromVoiceSource();

            forEachAudioRateTarget (entry, [voiceSource, numSamples] (ParameterValueObject& vo)
            {
                vo.modOutputValid = false;

                if (! voiceSource)
                    vo.clearModulationBuffer (numSamples);
            });
        }

        for (const auto& entry : mods)
        {
            if (! isAudioRate (entry) || ! entry.source->isEnabled())
                continue;

            if (entry.state != nullptr)
                entry.state->blockSize = numSamples;

            if (! entry.source->rendersFromVoiceSource())
                entry.source->processAudio (buffer, context.sampleRate, tempo, entry.state,
                                            snap.links.data() + entry.firstLink, entry.numLinks);

            forEachAudioRateTarget (entry, [&entry] (ParameterValueObject& vo) { vo.modColour = entry.source->colour; });
        }

        for (const auto& entry : mods)
            if (isAudioRate (entry) && ! entry.source->rendersFromVoiceSource())
                forEachAudioRateTarget (entry, [numSamples] (ParameterValueObject& vo) { vo.applyModulation (numSamples); });
    }

    /** resetIdleAudioFollowers' work, for lists that hold an audio-rate source (out of line too). */
    [[gnu::noinline]] void resetIdleFollowersOfPass (const ModulationLists::Snapshot& snap, int numSamples)
    {
        numSamples = juce::jlimit (0, AutoMod::maxBlockSize, numSamples);

        for (const auto& entry : snap.lists[ModulationLists::modList])
        {
            if (entry.source->getModType() != AutoMod::audioFollowerType || entry.source->displayValid)
                continue;

            if (auto* follower = dynamic_cast<AudioMod*> (entry.source))
                follower->resetDisplay();

            for (int k = entry.firstLink; k < entry.firstLink + entry.numLinks; ++k)
                if (auto* vo = snap.links[(size_t) k].target; vo->sampleModEnabled)
                    vo->clearModulationBuffer (numSamples);
        }
    }
}

//==============================================================================
float ModulationLists::blockInputLevel (const juce::AudioBuffer<float>& buffer, const BlockContext& context) noexcept
{
    if (context.isInstrument)
        return context.activeNotes >= 1 ? 1.0f : 0.0f;

    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0 || buffer.hasBeenCleared())
        return 0.0f;

    return buffer.getRMSLevel (0, 0, buffer.getNumSamples());
}

void ModulationLists::processList (const Snapshot& snap, ListId list, int voice, int numSamples,
                                   bool resizeOutputs, bool writePerSample, const ParameterValueObject* only) noexcept
{
    for (const auto& entry : snap.lists[(size_t) list])
    {
        // A source linked to nothing adds nothing: all it may need is its output grown.
        if (entry.numLinks == 0 && ! resizeOutputs)
            continue;

        if (auto* state = voice < 0 ? entry.state : snap.voiceState (entry, voice))
            passStateOfSource (snap, entry, *state, numSamples, resizeOutputs, writePerSample, only);
    }
}

void ModulationLists::processModulation (const juce::AudioBuffer<float>& buffer, const BlockContext& context)
{
    if (! context.runsProcessorPasses)
        return;

    const auto reader = published.read();
    const auto& snap = *reader;

    if (! snap.hasModulation)
        return;

    const auto numSamples = juce::jmin (buffer.getNumSamples(), AutoMod::maxBlockSize);

    // Every source holds the block's transport before anything renders (the voices' too).
    const auto transport = AutoMod::Transport::keptFor (context.tempo, context.beatsPerBar,
                                                         context.ppqPosition, context.barLengthInQuarterNotes);

    for (const auto& list : snap.lists)
        for (const auto& entry : list)
            entry.source->holdTransport (transport);

    // Where only the voices read the per-sample sums, each writing those it reads before it
    // reads them, the pass writes none, and the modulation list renders only what the block
    // sums and the displays read of it: each source's last value (the plain render writes all).
    const auto lastValuesOnly = perSampleSumsReadOnlyByVoices.load (std::memory_order_relaxed) && RenderCaches::areEnabled();

    // This block's per-sample sums start from zero.
    if (! lastValuesOnly)
        for (const auto& target : snap.targets)
            if (target.acceptsBlockModulation && numSamples > 0)
                if (auto* samples = target.valueObject->voiceModBuffer.getWritable())
                    juce::FloatVectorOperations::clear (samples, numSamples);

    for (const auto& entry : snap.lists[metaList])
    {
        if (entry.state != nullptr)
        {
            entry.state->blockSize = numSamples;
            entry.source->process (*entry.state);
        }
    }

    // The editors show one state of a source: the display voice's while it plays a note, else
    // the processor's own.
    markPassStatesShown (snap, ! context.voiceIsShown);

    float level = 0.0f;
    bool levelKnown = false;

    for (const auto& entry : snap.lists[modList])
    {
        if (entry.state == nullptr)
            continue;

        if (! levelKnown)
        {
            level = blockInputLevel (buffer, context);
            levelKnown = true;
        }

        entry.state->blockSize = numSamples;
        entry.state->inputLevel = level;

        if (lastValuesOnly)
            entry.source->processLastValue (*entry.state);
        else
            entry.source->process (*entry.state);
    }

    // processList of the modulation list, the meta knobs and the MIDI sources (which render per
    // voice only: their processor-level states stay silent).
    addProcessorLists (snap, numSamples, ! lastValuesOnly);
}

void ModulationLists::processAudioRateModulation (const juce::AudioBuffer<float>& buffer, const BlockContext& context)
{
    // Most processors hold no audio-rate source: their blocks pass with one test.
    const auto reader = published.read();

    if (reader->hasAudioRateSources)
        renderAudioRateOfPass (*reader, buffer, context);
}

void ModulationLists::resetIdleAudioFollowers (int numSamples)
{
    const auto reader = published.read();

    if (reader->hasAudioRateSources)
        resetIdleFollowersOfPass (*reader, numSamples);
}

void ModulationLists::applyBlockModulation (const BlockContext& context)
{
    const auto reader = published.read();
    const auto& snap = *reader;

    if (! context.runsProcessorPasses)
        return;

    // The three lists' sums are applied once per target. A target whose sum is 0 this block
    // but was modulated before (depth 0, a disabled source) is brought back to where it rests.
    const auto* targets = snap.targets.data();
    const auto numTargets = snap.targets.size();
    auto* needsUpdate = snap.targetNeedsUpdate.data();

    for (size_t i = 0; i < numTargets; ++i)
    {
        const auto& target = targets[i];
        auto& vo = *target.valueObject;
        std::atomic_ref<float> sum (vo.blockModSum);
        const auto m = sum.load (std::memory_order_relaxed);
        sum.store (0.0f, std::memory_order_relaxed);

        if (target.acceptsBlockModulation)
            vo.setBlockModOffset (m);

        // Unmodulated, a value rests where a save writes it and a reload puts it: its kept plain
        // value, never the one its proportion converts back to (a rounding step away).
        if (m != 0.0f)
            setPlainOfPass (vo, plainForPosition (vo, vo.getNormalisedValue() + m));
        else if (needsUpdate[i] != 0)
            setPlainOfPass (vo, ParameterRestingValue::played (vo));

        needsUpdate[i] = m != 0.0f ? 1 : 0;
    }

    // Targets no source drives any more go back to where they rest.
    for (const auto& r : snap.released)
    {
        auto& vo = *r.valueObject;
        std::atomic_ref<float> (vo.blockModSum).store (0.0f, std::memory_order_relaxed);

        if (r.acceptsBlockModulation)
            vo.setBlockModOffset (0.0f);

        setPlainOfPass (vo, ParameterRestingValue::played (vo));
    }

    restoredGeneration.store (snap.generation);
}

void ModulationLists::publishModulation()
{
    const auto reader = published.read();

    for (const auto& target : reader->targets)
        target.valueObject->publishModulation();
}
