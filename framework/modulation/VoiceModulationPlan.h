#pragma once

#include <array>
#include <cstdint>
#include <vector>

/** What the voices of a processor do with its modulation lists at a block: the sources each voice
    renders (and those only a shown voice renders), the links that move the voices' parameters,
    and the sources whose activity keeps a voice going. Worked out once per block of the voices
    from the lists and from what can change without new lists (each source's type, whether it is
    enabled, and the render caches' switch), instead of each voice walking and filtering the lists
    at every block.

    A plan lives in the published lists it is worked out from (ModulationLists::Snapshot), which
    size its storage when they are made: working it out never allocates, and it never outlives the
    sources it names. ModulationLists::planVoices works it out; this class keeps it and decides
    whether it still holds.

    Audio thread only (whichever thread renders the voices, one at a time).
*/
class VoiceModulationPlan
{
public:
    /** How a voice renders a source. */
    enum class Render : std::uint8_t
    {
        always,             // processVoice on every voice
        lfoUnlessShown,     // an LFO linked to nothing: a voice not shown only moves its phase on
        midiUnlessShown     // a MIDI source linked to nothing, not the velocity: only a shown voice renders it
    };

    /** A source of list `list`, at position `entry`, to render. */
    struct RenderStep
    {
        std::uint32_t list = 0, entry = 0;
        Render render = Render::always;
    };

    /** Link `link` (an index into the lists' links) of the source at position `entry` of list `list`. */
    struct LinkStep
    {
        std::uint32_t list = 0, entry = 0, link = 0;
    };

    /** What a plan is worked out from beside the lists themselves: every source's type and
        enabled flag (in list order, one byte each: the type, with enabledBit set while enabled)
        and whether the render caches are on.
    */
    struct Inputs
    {
        static constexpr std::uint8_t enabledBit = 0x80;

        std::vector<std::uint8_t> sources;
        bool caches = false;

        bool operator== (const Inputs&) const = default;
    };

    //==============================================================================
    /** Editing thread, before the lists are published: room for numSources sources and numLinks links. */
    void reserve (size_t numSources, size_t numLinks)
    {
        for (auto* inputs : { &kept, &next })
            inputs->sources.reserve (numSources);

        renders.reserve (numSources);
        shownRenders.reserve (numSources);
        activity.reserve (numSources);
        links.reserve (numLinks);
    }

    /** Whether the plan was worked out (or found to hold) at this block already. Block 0, a voice
        rendered on its own, is never one.
    */
    bool isCurrentFor (std::uint64_t block) const noexcept    { return block != 0 && block == plannedBlock; }

    /** The inputs of this block, to fill (cleared; their room is reserved). */
    Inputs& startInputs() noexcept
    {
        next.sources.clear();
        return next;
    }

    /** Takes the inputs filled since startInputs for the block: true when the plan must be worked
        out again (they differ from the last ones, the plan was never worked out, or the caches are
        off), and then the step lists are cleared for the caller to fill.
    */
    bool takeInputs (std::uint64_t block) noexcept
    {
        plannedBlock = block;
        applied.valid = false;      // a record of the voices' application holds for one block

        if (valid && next.caches && next == kept)
            return false;

        std::swap (kept, next);     // no allocation: the two swap their storage
        valid = true;
        renders.clear();
        shownRenders.clear();
        activity.clear();
        links.clear();
        return true;
    }

    /** The inputs the plan is worked out from (those of the last takeInputs). */
    const Inputs& getInputs() const noexcept                  { return kept; }

    // Filling (within the reserved room, so never allocating).
    void addRender (const RenderStep& step) noexcept
    {
        (step.render == Render::midiUnlessShown ? shownRenders : renders).push_back (step);
    }
    void addActivityCheck (std::uint32_t entry) noexcept      { activity.push_back (entry); }
    void addLink (const LinkStep& step) noexcept              { links.push_back (step); }

    //==============================================================================
    /** What a voice's pass applied of the links to the voices' shared per-sample buffers, and the
        block sums it worked out: the voices of a block struck together apply alike, and a voice
        whose inputs are those of the last voice that applied finds the buffers written as it
        would write them (nothing else writes them between two voices of a block) and takes the
        sums. The inputs name each link's contribution without a look at its samples: a fill's
        value, or a source's shared run (AutoMod::ModState::markSharedRun).
    */
    struct AppliedLinks
    {
        static constexpr int maxLinks = 16;
        static constexpr int maxValues = 64;

        /** What a voice's application depends on beside the lists, the block and what every
            voice of the block plays alike (the record holds for one block of one plan).
        */
        struct Inputs
        {
            int numSamples = 0, numLinks = 0;
            std::array<std::uint64_t, maxLinks> links {};   // each link's contribution, in the links' order

            bool operator== (const Inputs&) const = default;
        };

        /** What the values a voice plays are moved from beside the links' sums: an offset the
            voice adds of its own (the bits of the synthesiser's mod wheel opening the cutoff),
            and the proportion each value moved is moved from, in the order of their bits (see
            moved). Every value moved has a link or that offset: they fit.
        */
        struct MovedFrom
        {
            std::uint32_t ownOffset = 0;
            std::array<std::uint32_t, maxLinks + 1> proportions {};

            bool operator== (const MovedFrom&) const = default;
        };

        Inputs inputs;
        bool valid = false;
        std::array<float, maxValues> sums {};
        std::uint64_t summed = 0;

        /** The values the last voice that applied or took these links played (kept by every such
            voice, so they hold while valid): the values it moved (bit p), what it moved them from,
            and all of its values. A voice that takes the sums and moves the same values from the
            same inputs (the sums then are the same, so the values moved are too) plays them.
        */
        std::uint64_t moved = 0;
        MovedFrom movedFrom;
        std::array<float, maxValues> values {};
    };

    /** The last voice's application of the links (see AppliedLinks); valid is false when none holds. */
    AppliedLinks& getAppliedLinks() const noexcept                   { return applied; }

    //==============================================================================
    /** The sources every voice renders (or moves on), in the lists' order (the modulation list,
        then the MIDI list).
    */
    const std::vector<RenderStep>& getRenders() const noexcept       { return renders; }

    /** The sources only a shown voice renders (Render::midiUnlessShown), in the lists' order:
        apart from the others, so that a voice none of whose states is shown passes over them
        without a look.
    */
    const std::vector<RenderStep>& getShownRenders() const noexcept  { return shownRenders; }

    //==============================================================================
    /** The transport a voice's pass hands the sources it renders (BlockContext's). */
    struct Transport
    {
        double tempo = 0.0, ppqPosition = 0.0, barLength = 0.0;
        int beatsPerBar = 0;

        bool operator== (const Transport&) const = default;
    };

    /** Whether a voice of block `block` (never 0) handed every source of the plan's renders this
        transport already: between the voices of a block nothing else hands a source one, so
        the block's later voices with the same transport find their sources holding it.
    */
    bool sourcesHoldTransport (std::uint64_t block, const Transport& transport) const noexcept
    {
        return block != 0 && block == transportBlock && transport == handedTransport;
    }

    /** A voice of block `block` handed every source of the plan's renders this transport. */
    void handedTransportAt (std::uint64_t block, const Transport& transport) const noexcept
    {
        transportBlock = block;
        handedTransport = transport;
    }

    /** The links of enabled sources that have a depth, in the lists' order (modulation, MIDI, meta). */
    const std::vector<LinkStep>& getLinks() const noexcept           { return links; }

    /** Positions in the modulation list of the enabled sources whose activity keeps a voice going. */
    const std::vector<std::uint32_t>& getActivityChecks() const noexcept { return activity; }

private:
    Inputs kept, next;
    std::vector<RenderStep> renders, shownRenders;
    std::vector<LinkStep> links;
    std::vector<std::uint32_t> activity;
    std::uint64_t plannedBlock = 0;
    bool valid = false;
    mutable AppliedLinks applied;
    mutable std::uint64_t transportBlock = 0;      // the block handedTransport was handed at (0: none)
    mutable Transport handedTransport;
};
