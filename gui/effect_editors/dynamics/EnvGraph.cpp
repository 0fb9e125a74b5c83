/*
 * Keeps two rings of recent values and draws each as a curve. On a timer tick, takeNewValues
 * copies what the feed has into scratch arrays and from there into the rings, and a repaint
 * follows only if something came. paint then builds both paths afresh from the rings and their
 * write positions, each scaled into its own band of the component.
 */
#include "gui/effect_editors/dynamics/EnvGraph.h"

#include "effects/processors/dynamics/EnvFollowerProcessor.h"
#include "gui/look/StyleSheet.h"

EnvGraph::EnvGraph (EnvFollowerProcessor& p)
    : feed (DisplayFeed::forQueues ({ p.levelQueue, p.envelopeQueue }))
{
    startTimer (40);
}

EnvGraph::~EnvGraph() = default;

int EnvGraph::takeNewValues()
{
    // Without a feed the histories stay as they are and the timer asks for no repaint.
    if (feed == nullptr)
        return 0;

    const auto n = feed->read (cursor, { scratchLevel.data(), scratchEnvelope.data() }, historyLength);

    // Each history advances its own write position.
    for (int i = 0; i < n; ++i)
    {
        level[(size_t) levelWrite] = scratchLevel[(size_t) i];
        levelWrite = (levelWrite + 1) % historyLength;
        envelope[(size_t) envelopeWrite] = scratchEnvelope[(size_t) i];
        envelopeWrite = (envelopeWrite + 1) % historyLength;
    }

    return n;
}

void EnvGraph::timerCallback()
{
    if (takeNewValues() > 0)
        repaint();
}

juce::Path EnvGraph::makeLevelPath (float w, float h) const
{
    juce::Path path;
    // This point puts 0 into the path's bounds, so the fit below keeps a steady scale. Without it
    // a quiet passage would be stretched over the whole band.
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (0.0f, 100.0f);

    for (int i = 0; i < historyLength; ++i)
    {
        // Decibels become depth below the top: -20 dB gives 20, and anything under -100 dB rests
        // on the floor at 100.
        const auto v = juce::jmin (-level[(size_t) ((levelWrite + i + 1) % historyLength)], 100.0f);

        path.lineTo ((float) i, v);
    }

    path.lineTo ((float) (historyLength - 1), 100.0f);
    path.closeSubPath();

    // At a height of 150 a third is 50, so the level spans y 50 to 142 and the envelope 8 to 58.
    const auto third = (float) ((int) h / 3);
    path.applyTransform (path.getTransformToScaleToFit ({ 4.0f, third, w - 8.0f, 2.0f * third - 8.0f }, false));
    return path;
}

juce::Path EnvGraph::makeEnvelopePath (float w, float h) const
{
    juce::Path path;
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (0.0f, 1.0f);

    for (int i = 0; i < historyLength; ++i)
    {
        const auto v = envelope[(size_t) ((envelopeWrite + i + 1) % historyLength)];

        path.lineTo ((float) i, v);
    }

    path.lineTo ((float) (historyLength - 1), 1.0f);

    const auto third = (float) ((int) h / 3);
    path.applyTransform (path.getTransformToScaleToFit ({ 4.0f, 8.0f, w - 8.0f, third }, false));
    return path;
}

void EnvGraph::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w < 10.0f || h < 10.0f)
        return;

    const juce::PathStrokeType thin (0.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour (findColour (StyleSheet::textColourId).withBrightness (0.4f));
    g.strokePath (makeLevelPath (w, h), thin);

    g.setColour (findColour (StyleSheet::accentColourId).withBrightness (0.4f));
    g.strokePath (makeEnvelopePath (w, h), juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    paintSpotlight (g, *this);
}
