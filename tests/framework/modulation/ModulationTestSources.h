/*
 * Gives modulation tests a source with a known output and a ready setup to run it in. The rig
 * fills its parameter array, builds the lists on it and then registers makers, so that the LFO and
 * audio follower sources a test creates are constant ones. A test sets the source's value, adjusts
 * the context and either runs a whole block or calls the passes on the lists itself.
 */
#pragma once

#include "framework/modulation/ModulationLists.h"

#include <atomic>
#include <memory>

/** A source that renders one settable value on every sample; its type is chosen at construction. */
class ConstantMod : public AutoMod
{
public:
    explicit ConstantMod (int type = lfoType, float initialValue = 0.0f) : value (initialValue)
    {
        setModType (type);
    }

    void process (ModState& state) override
    {
        if (! isEnabled() || getModType() == emptySlotType)
            return;

        // Counts rendering calls only: a disabled source or an empty slot has already returned.
        ++processCalls;
        state.setOutputLength (state.blockSize);
        std::fill (state.output.begin(), state.output.begin() + juce::jmin (state.blockSize, (int) state.output.size()), value.load());
        pushDisplayValue (&state);
    }

    void processAudio (const juce::AudioBuffer<float>&, double, double, ModState*, const ResolvedLink* links, int numLinks) override
    {
        ++audioCalls;

        // Overwrites the target's input instead of adding to it, so of two links to one target the
        // later wins. A value of 0.5 at depth 0.5 writes 0.25.
        for (int k = 0; k < numLinks; ++k)
            if (auto* in = links[k].target->modInput.get())
                std::fill_n (in, 64, value.load() * links[k].depth);
    }

    // Atomic, so a test can set the value and read the counts while another thread renders.
    std::atomic<float> value;
    std::atomic<int> processCalls { 0 }, audioCalls { 0 };
};

//==============================================================================
/** A processor's parameter array with a few plain parameters and its modulation lists. */
struct ModulationRig
{
    explicit ModulationRig (int numParams = 4)
    {
        for (int i = 0; i < numParams; ++i)
        {
            auto* p = owner.params.add (std::make_unique<MidiParam> ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 100.0f)));
            p->acceptsBlockModulation = true;
            p->setPlainValue (50.0f);
        }

        lists = std::make_unique<ModulationLists> (owner);
        lists->setSourceMaker (AutoMod::lfoType, [] { return AutoMod::Ptr (new ConstantMod (AutoMod::lfoType)); });
        lists->setSourceMaker (AutoMod::audioFollowerType, [] { return AutoMod::Ptr (new ConstantMod (AutoMod::audioFollowerType)); });
        lists->prepare (48000.0);

        context.runsProcessorPasses = true;
        context.sampleRate = 48000.0;
        buffer.clear();
    }

    MidiParam* param (int i) const          { return owner.params[i]; }

    /** One block of the frame's modulation steps. */
    void runBlock (int numSamples = 64)
    {
        // The last argument lets the buffer keep its memory when a block needs no more than it
        // has.
        buffer.setSize (2, numSamples, false, false, true);
        lists->processModulation (buffer, context);
        lists->processAudioRateModulation (buffer, context);
        lists->applyBlockModulation (context);
    }

    // Declared before the lists built on it, so it is destroyed after them.
    ObjectWithParamArray owner;
    std::unique_ptr<ModulationLists> lists;
    ModulationLists::BlockContext context;
    juce::AudioBuffer<float> buffer { 2, 64 };
};
