/*
 * Paints the shared MIDI history and marks the rows that match the picked message. A click becomes
 * a row number, the message of that row is kept in selected, and the next paint tests each shown
 * message against it. The history is read afresh at every paint.
 */
#include "gui/controls/MidiMonitor.h"

#include "gui/look/StyleSheet.h"

namespace
{
    constexpr int highlightColourId = 10005;
    constexpr int textColourId = 10006;
    constexpr int borderColourId = 10020;
    constexpr int backgroundColourId = 10034;
}

MidiMonitor::MidiMonitor (std::shared_ptr<MySharedData> sharedData)
    : shared (std::move (sharedData))
{
}

void MidiMonitor::selectRowAt (int y)
{
    if (shared == nullptr || shared->midiHistory.getNumMessages() == 0)
        return;

    // Rows count back from the newest message, so y = 45 picks row 2, the third newest; the clamp
    // keeps a position above the top edge from giving a negative row.
    selected = shared->midiHistory.getRecent (rowAt (juce::jmax (0, y)));
    repaint();
}

// Matches the source of a message, not its value: a picked note-on for note 60 also marks the
// note-offs of 60 on the same channel, and a controller matches at any position. Before the first
// pick selected is neither a note nor a controller, so nothing is marked.
bool MidiMonitor::isHighlighted (const juce::MidiMessage& m) const
{
    if (m.getChannel() != selected.getChannel())
        return false;

    if (m.isController() && selected.isController())
        return m.getControllerNumber() == selected.getControllerNumber();

    if (m.isNoteOnOrOff() && selected.isNoteOnOrOff())
        return m.getNoteNumber() == selected.getNoteNumber();

    return false;
}

void MidiMonitor::paint (juce::Graphics& g)
{
    g.fillAll (StyleSheet::findColourOr (*this, backgroundColourId, juce::Colours::black));

    const auto textColour = StyleSheet::findColourOr (*this, textColourId, juce::Colours::white);
    const auto& history = shared->midiHistory;

    if (history.getNumMessages() == 0)
    {
        g.setColour (textColour.withMultipliedAlpha (0.5f));
        g.setFont (juce::Font (12.0f, juce::Font::italic));
        g.drawText ("last message received", getLocalBounds(), juce::Justification::centred);
    }
    else if (getHeight() < 26)
    {
        g.setColour (textColour);
        g.drawText (history.getRecent (0).getDescription(), getLocalBounds(), juce::Justification::centred);
    }
    else
    {
        const auto highlight = StyleSheet::findColourOr (*this, highlightColourId, juce::Colours::yellow);

        for (int row = 0; row < numRows; ++row)
        {
            const auto m = history.getRecent (row);
            const auto shown = row < history.getNumMessages();

            g.setColour (shown && isHighlighted (m) ? highlight : textColour);
            g.drawText (shown ? m.getDescription() : juce::String(),
                        4, row * rowHeight, getWidth() - 8, rowHeight, juce::Justification::centredLeft);
        }
    }

    g.setColour (StyleSheet::findColourOr (*this, borderColourId, juce::Colours::grey));
    g.drawRect (getLocalBounds(), 2);
}
