/*
 * Stacks pack tiles in one column and eases their heights when the selection changes. addPacks()
 * fills the list and setSelectedPack() starts the timer; each tick moves the heights through
 * stepAnimation(), then resized() turns them into bounds and sets the column's own height. Tiles
 * are found by component name, which PackItem sets from its record.
 */
#include "gui/browser/PackColumn.h"

PackColumn::PackColumn()
{
    setInterceptsMouseClicks (false, true);
}

PackColumn::~PackColumn()
{
    stopTimer();
}

void PackColumn::addPacks (const juce::Array<juce::ValueTree>& packs)
{
    int shown = 0;

    for (const auto& pack : packs)
    {
        if (shown >= shownCount)
            break;

        const auto name = pack["name"].toString();

        if (name.isEmpty())
            continue;

        // Counted before the lookup, so a repeated name uses up a place although it gets no second
        // tile.
        ++shown;

        if (auto* tile = findTile (name))
        {
            tile->setItem (pack);
            continue;
        }

        auto* tile = items.add (new PackItem (pack));
        tile->setBounds (0, items.size() * 100 - 100, getWidth(), 100);
        tile->tileHeight = (float) juce::jmin (getWidth() / 2, 200);

        // A column not laid out yet has width 0; the fallback keeps a new tile from starting flat.
        if (tile->tileHeight <= 0.0f)
            tile->tileHeight = 100.0f;

        addAndMakeVisible (tile);
    }

    if (selectedPack.isEmpty() && ! items.isEmpty())
        setSelectedPack (items.getFirst()->getName());
    else
        resized();
}

void PackColumn::setSelectedPack (const juce::String& name)
{
    selectedPack = name;

    for (auto* tile : items)
        tile->setSelected (tile->getName() == name);

    startTimer (frameIntervalMs);
    resized();
    repaint();
}

PackItem* PackColumn::findTile (const juce::String& name) const
{
    for (auto* tile : items)
        if (tile->getName() == name)
            return tile;

    return nullptr;
}

PackItem* PackColumn::getSelectedTile() const
{
    return selectedPack.isNotEmpty() ? findTile (selectedPack) : nullptr;
}

void PackColumn::clear()
{
    stopTimer();
    items.clear();
    selectedPack.clear();
    shownCount = 10;
    resized();
}

bool PackColumn::stepAnimation()
{
    bool moved = false;

    for (auto* tile : items)
    {
        const auto target = (float) juce::jmin (200, tile->selected ? getWidth() : getWidth() / 2);

        if (std::abs (tile->tileHeight - target) > 0.5f)
        {
            // In a column 300 wide a newly selected tile aims for 200: from 150 it goes to 160,
            // then to 168.
            tile->tileHeight += (target - tile->tileHeight) / 5.0f;
            moved = true;
        }
        else
        {
            tile->tileHeight = target;
        }
    }

    return moved;
}

void PackColumn::timerCallback()
{
    if (! stepAnimation())
        stopTimer();

    resized();
}

void PackColumn::resized()
{
    float y = 0.0f;

    for (auto* tile : items)
    {
        tile->setBounds (0, (int) y, getWidth(), (int) tile->tileHeight);
        y += tile->tileHeight + 10.0f;
    }

    const auto height = (int) (y + 16.0f);

    // setSize() calls resized() again; that second pass finds the height equal and ends there.
    if (getHeight() != height)
        setSize (getWidth(), height);
}

void PackColumn::paint (juce::Graphics&)
{
}
