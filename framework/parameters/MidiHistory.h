#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The ring of the most recent short MIDI messages, shown by the MIDI monitor.

    Each message is packed into one atomic word (status, two data bytes, length), so the audio
    threads that record and the message thread that shows never share a MidiMessage object and
    never tear a record: recording is wait-free and allocation-free, safe from the audio threads of
    several processors at once, and always keeps the newest messages. Messages longer than three
    bytes (system exclusive) are not recorded.
*/
class MidiHistory
{
public:
    static constexpr int capacity = 20;

    /** Audio thread: records one message (longer messages are ignored). Never allocates. */
    void record (const juce::uint8* data, int numBytes) noexcept;
    void record (const juce::MidiMessage& m) noexcept        { record (m.getRawData(), m.getRawDataSize()); }

    /** How many messages have been recorded, at most `capacity`. */
    int getNumMessages() const noexcept;

    /** The index in the ring of the newest message (-1 before the first). */
    int getNewestIndex() const noexcept;

    /** The message at a ring index; an empty message when that slot holds none. */
    juce::MidiMessage getMessage (int ringIndex) const;

    /** The message `age` places before the newest (0: the newest); empty when there is none. */
    juce::MidiMessage getRecent (int age) const;

    void clear() noexcept;

private:
    std::array<std::atomic<juce::uint32>, capacity> records {};
    std::atomic<juce::uint32> writeCount { 0 };
};
