#pragma once

#include "framework/modulation/ModulationLists.h"

#include <array>
#include <cstdint>

/** A voice's view of the modulation links: the voice parameter each link of the published lists
    drives, resolved once per published generation (not searched every block), and which of the
    voice's parameters any link drives at all.

    The voices' per-sample modulation buffers are shared and cleared by each voice before it adds
    its sources: only the linked ones need clearing, provided a buffer that stops being linked is
    cleared once more (takeReleased) so that it reads as silence from then on.

    Audio thread only; never allocates.
*/
class VoiceLinkTable
{
public:
    static constexpr int maxLinks = 1024;
    static constexpr int unresolved = -2;      // more links than the table holds: search it
    static constexpr std::uint64_t allParameters = ~std::uint64_t (0);

    /** Resolves the snapshot's links again when it is not the generation last seen. indexOf maps
        a value object to the voice's parameter index, or -1.
    */
    template <typename IndexOf>
    void update (const ModulationLists::Snapshot& snap, IndexOf&& indexOf) noexcept
    {
        if (valid && snap.generation == generation)
            return;

        const auto previous = linked;
        const auto numLinks = (int) snap.links.size();
        linked = 0;
        overflow = numLinks > maxLinks;

        for (int k = 0; k < std::min (numLinks, maxLinks); ++k)
        {
            const auto p = indexOf (snap.links[(size_t) k].target);
            targets[(size_t) k] = (std::int16_t) p;

            if (p >= 0 && p < 64)
                linked |= std::uint64_t (1) << p;
        }

        if (overflow)
            linked = allParameters;

        released |= previous & ~linked;
        generation = snap.generation;
        valid = true;
    }

    /** The voice parameter link k drives: -1 for none, or `unresolved`. */
    int targetOf (int k) const noexcept
    {
        return k < maxLinks ? targets[(size_t) k] : unresolved;
    }

    /** One bit per voice parameter that some link drives. */
    std::uint64_t getLinked() const noexcept             { return linked; }

    /** The parameters that were linked and are no longer (once; the caller clears them). */
    std::uint64_t takeReleased() noexcept
    {
        const auto r = released;
        released = 0;
        return r;
    }

    /** The voice moved to other lists (or none): every buffer is cleared once, links resolved anew. */
    void forget() noexcept
    {
        valid = false;
        released = allParameters;
        linked = 0;
    }

private:
    std::array<std::int16_t, maxLinks> targets {};
    std::uint64_t generation = 0;
    std::uint64_t linked = 0;
    std::uint64_t released = allParameters;   // nothing is known of the buffers before the first pass
    bool valid = false;
    bool overflow = false;
};
