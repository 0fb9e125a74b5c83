/*
 * Draws vertical frequency lines, then horizontal dB lines, skipping those on or outside the
 * edges. Without a positive dB range only the frequency lines appear.
 */
#include "gui/graphs/FrequencyGrid.h"

#include "core/dsp/MelScale.h"

void drawFrequencyGrid (juce::Graphics& g, float w, float h, const std::function<float (float)>& normToX,
                        float bottomDb, float topDb, juce::Colour text)
{
    g.setFont (juce::Font (12.0f));

    for (auto f : { 50, 200, 500, 1000, 2000, 5000, 10000, 15000 })
    {
        const auto x = normToX (convertSpectrumNormalized_Mel (20.0f, 20000.0f, (float) f));

        // Lines exactly on the border are skipped too, so none doubles the frame.
        if (x <= 0.0f || x >= w)
            continue;

        g.setColour (text.withAlpha (0.1f));
        g.drawVerticalLine ((int) x, 0.0f, h);
        g.setColour (text.withAlpha (0.45f));
        g.drawText (f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f), (int) x + 2, (int) h - 14, 40, 12,
                    juce::Justification::centredLeft);
    }

    const auto range = topDb - bottomDb;

    // Guards the division by range below.
    if (range <= 0.0f)
        return;

    // Starts at -24 whatever bottomDb is; marks below bottomDb land past h and are skipped. With
    // -24 .. 24, 0 dB falls at h / 2.
    for (auto db = -24.0f; db <= topDb; db += 6.0f)
    {
        const auto y = (1.0f - (db - bottomDb) / range) * h;

        if (y <= 0.0f || y >= h)
            continue;

        g.setColour (text.withAlpha (0.1f));
        g.drawHorizontalLine ((int) y, 0.0f, w);
        g.setColour (text.withAlpha (0.45f));
        g.drawText (juce::String ((int) db), 0, (int) y - 14, 18, 12, juce::Justification::centredRight);
    }
}
