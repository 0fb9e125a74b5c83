/*
 * Keeps short messages as packed words in a ring and unpacks them on request. writeCount only
 * grows between clears; its remainder by the capacity selects the slot, so the newest message
 * replaces the oldest.
 */
#include "framework/parameters/MidiHistory.h"

void MidiHistory::record (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1 || numBytes > 3)
        return;

    // Length in the top byte, then the data: 0x90 0x3c 0x64 becomes 0x03903c64. A length of 0
    // marks an empty slot.
    juce::uint32 packed = (juce::uint32) numBytes << 24;

    for (int i = 0; i < numBytes; ++i)
        packed |= (juce::uint32) data[i] << (16 - 8 * i);

    const auto slot = writeCount.fetch_add (1, std::memory_order_acq_rel) % (juce::uint32) capacity;
    records[slot].store (packed, std::memory_order_release);
}

int MidiHistory::getNumMessages() const noexcept
{
    return (int) juce::jmin ((juce::uint32) capacity, writeCount.load (std::memory_order_acquire));
}

int MidiHistory::getNewestIndex() const noexcept
{
    const auto count = writeCount.load (std::memory_order_acquire);
    return count == 0 ? -1 : (int) ((count - 1) % (juce::uint32) capacity);
}

juce::MidiMessage MidiHistory::getMessage (int ringIndex) const
{
    if (! juce::isPositiveAndBelow (ringIndex, capacity))
        return {};

    const auto packed = records[(size_t) ringIndex].load (std::memory_order_acquire);
    const auto numBytes = (int) (packed >> 24);

    if (numBytes < 1 || numBytes > 3)
        return {};

    const juce::uint8 bytes[3] = { (juce::uint8) (packed >> 16), (juce::uint8) (packed >> 8), (juce::uint8) packed };
    return juce::MidiMessage (bytes, numBytes);
}

juce::MidiMessage MidiHistory::getRecent (int age) const
{
    const auto newest = getNewestIndex();

    if (newest < 0 || ! juce::isPositiveAndBelow (age, getNumMessages()))
        return {};

    // Adding the capacity keeps the index from going negative: newest 2 with age 5 gives 17.
    return getMessage ((newest - age + capacity) % capacity);
}

void MidiHistory::clear() noexcept
{
    for (auto& r : records)
        r.store (0);

    writeCount.store (0);
}
