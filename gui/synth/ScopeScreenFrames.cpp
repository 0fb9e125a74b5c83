/*
 * Passes numbered frames between two threads by exchanging slot indices, so no pixels are copied
 * under the lock. A fill works out which rows its slot has missed, copies the frame and composes
 * those rows; publish then makes that slot the waiting one, and takeNewest makes it the shown one.
 * Each fill must be followed by its publish before the slot can be seen.
 */
#include "gui/synth/ScopeScreenFrames.h"

#include <cstring>

void ScopeScreenFrames::setLayout (const ScopeFrameComposer::Layout& l)
{
    const juce::ScopedLock sl (lock);
    layout = l;
}

bool ScopeScreenFrames::takeNewest()
{
    const juce::ScopedLock sl (lock);

    if (! waitingIsNew)
        return false;

    std::swap (shown, waiting);
    waitingIsNew = false;
    return true;
}

void ScopeScreenFrames::clear()
{
    const juce::ScopedLock sl (lock);

    for (auto& slot : slots)
    {
        // The picture's memory stays for reuse; the emptied layout is what makes the next fill
        // compose it whole.
        slot.frame = {};
        slot.number = 0;
        slot.layout = {};
    }

    waitingIsNew = false;
    recentChanges = {};
    lastNumber = 0;
}

void ScopeScreenFrames::copyFrame (const juce::Image& from, juce::Image& to)
{
    if (! to.isValid() || to.getBounds() != from.getBounds() || to.getFormat() != from.getFormat())
        to = juce::Image (from.getFormat(), from.getWidth(), from.getHeight(), false, juce::SoftwareImageType());

    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest (to, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) (source.width * source.pixelStride);

    for (int y = 0; y < source.height; ++y)
        std::memcpy (dest.getLinePointer (y), source.getLinePointer (y), rowBytes);
}

// Unites the changed rows of the frames after the given one: for a slot last filled at 5 with 8
// the newest, those of 6, 7 and 8. A slot more than four frames behind gets the whole frame, as
// the ring has overwritten the rows it would need.
juce::Rectangle<int> ScopeScreenFrames::rowsSince (int number, juce::Point<int> frameSize) const
{
    const juce::Rectangle<int> whole (0, 0, frameSize.x, frameSize.y);

    if (number <= 0 || lastNumber - number > rememberedFrames || number > lastNumber)
        return whole;

    juce::Rectangle<int> rows;

    for (auto n = number + 1; n <= lastNumber; ++n)
    {
        const auto& changed = recentChanges[(size_t) (n % rememberedFrames)];
        rows = rows.isEmpty() ? changed : (changed.isEmpty() ? rows : rows.getUnion (changed));
    }

    return rows;
}

void ScopeScreenFrames::fill (const juce::Image& frame, int number, juce::Rectangle<int> changedRows)
{
    ScopeFrameComposer::Layout target;
    {
        const juce::ScopedLock sl (lock);
        target = layout;
    }

    auto& slot = slots[(size_t) filling];

    // A frame of another size than the last ones: nothing kept from them applies.
    if (slot.frame.isValid() && slot.frame.getBounds() != frame.getBounds())
        lastNumber = 0;

    recentChanges[(size_t) (number % rememberedFrames)] = changedRows;
    // Read before slot.number is overwritten below. A gap in the numbering leaves changes unknown,
    // so 0 asks for the whole frame.
    const auto before = lastNumber == number - 1 ? slot.number : 0;
    lastNumber = number;

    const auto frameSize = juce::Point<int> (frame.getWidth(), frame.getHeight());
    const auto rows = slot.layout == target && slot.picture.isValid() ? rowsSince (before, frameSize)
                                                                      : juce::Rectangle<int> (0, 0, frameSize.x, frameSize.y);
    copyFrame (frame, slot.frame);
    slot.number = number;

    // No layout (the paint stretches the frame itself, or has not painted yet): no picture kept.
    if (target.isEmpty())
    {
        slot.layout = {};
        slot.picture = {};
        return;
    }

    // No changed rows give an empty area, and compose then leaves the picture as it is.
    const auto area = rows.getWidth() == frameSize.x && rows.getHeight() == frameSize.y
                        ? juce::Rectangle<int> (0, 0, target.size.x, target.size.y)
                        : ScopeFrameComposer::frameToScope (rows, frameSize, target.size);

    composer.compose (slot.picture, target, area, slot.frame);
    slot.layout = target;
}

void ScopeScreenFrames::publish()
{
    const juce::ScopedLock sl (lock);
    // If the waiting frame was never taken, its slot is the next one filled and that frame is
    // dropped.
    std::swap (filling, waiting);
    waitingIsNew = true;
}
