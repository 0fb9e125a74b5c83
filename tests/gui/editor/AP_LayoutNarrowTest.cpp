/*
 * Checks the editor's top bar at narrow and wide panel sizes, and the opacity and pixel data of
 * the noise texture. The layout test opens a real editor around a blank panel, lays it out with
 * and without the tempo widget, and compares the bounds of the bar's controls with the bar and
 * with each other. One processor serves all the editors in turn, so its stored settings are
 * emptied before the first one opens. The texture test needs no editor and reads the shared
 * texture directly.
 */
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/PresetsComboBox.h"
#include "gui/controls/TW_Button.h"
#include "gui/editor/AP_Editor.h"
#include "gui/look/NoiseTexture.h"

#include <gtest/gtest.h>

namespace AP_LayoutNarrowTestFile
{
namespace
{
    // The caller owns the returned editor. The cast is unchecked, so createEditorWindow has to
    // return an AP_Editor for this processor.
    std::unique_ptr<AP_Editor> openEditor (InternalPlugin& processor, int panelWidth, int panelHeight)
    {
        auto* panel = new juce::Component();
        panel->setSize (panelWidth, panelHeight);
        return std::unique_ptr<AP_Editor> (static_cast<AP_Editor*> (createEditorWindow (panel, processor)));
    }
}

TEST (AP_LayoutNarrow, TopBarControlsNeitherOverlapNorLeaveTheBarAtNarrowSizes)
{
    ScopedStyleSheet sheet;
    std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (43));
    // Settings stored earlier under this processor's name could change the layout, so the test
    // starts from none.
    processor->sharedData->getSettings (processor->getName()).removeAllProperties (nullptr);

    // Layout widths 308 (the narrowest), 408, 608 (a 600-pixel panel) and 1008.
    for (const auto panelWidth : { 150, 400, 600, 1000 })
    {
        for (const auto withTempo : { false, true })
        {
            SCOPED_TRACE (juce::String (panelWidth) + (withTempo ? " with the tempo widget" : ""));
            auto editor = openEditor (*processor, panelWidth, 300);
            auto& l = editor->getLayout();
            l.metronome.setVisible (withTempo);
            // Lays the bar out again for the metronome's new visibility before any bounds are
            // read.
            l.resized();

            // The layout is wider than the panel when the panel is narrow or needs a margin: 600
            // gives 608, for which the preset box is expected from x = 254 to 354.
            const auto W = l.getWidth();
            const juce::Rectangle<int> bar (0, 0, W, 25);

            std::vector<juce::Component*> controls { l.powerButton.get(), l.liveButton.get(), &l.automationButton,
                                                     &l.previousButton, l.presetsBox.get(), &l.nextButton, &l.browseButton,
                                                     &l.saveButton, &l.refreshButton, &l.favouritesButton, &l.menuButton };

            if (withTempo)
                controls.push_back (&l.metronome);

            for (size_t i = 0; i < controls.size(); ++i)
            {
                const auto a = controls[i]->getBounds();
                EXPECT_TRUE (bar.contains (a)) << controls[i]->getName() << " " << a.toString();
                // An empty rectangle placed within the bar would pass the containment check, so a
                // control squeezed to nothing needs a check of its own.
                EXPECT_FALSE (a.isEmpty()) << controls[i]->getName();

                // Starting at i + 1 compares each pair once and no control with itself. Rectangles
                // that merely share an edge do not intersect, so controls may touch.
                for (size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE (a.intersects (controls[j]->getBounds()))
                        << controls[i]->getName() << " " << a.toString() << " over "
                        << controls[j]->getName() << " " << controls[j]->getBounds().toString();
            }

            // Where there is room the preset box keeps its 100 pixels at the centre.
            if (W >= 608)
                EXPECT_EQ (l.presetsBox->getBounds(), juce::Rectangle<int> (W / 2 - 50, 2, 100, 21));

            // The tempo widget's parts stay inside it.
            if (withTempo)
                for (auto* part : l.metronome.getChildren())
                    if (part->isVisible())
                        EXPECT_TRUE (l.metronome.getLocalBounds().contains (part->getBounds())) << part->getName();
        }
    }
}

TEST (AP_LayoutNarrow, TheNoiseTextureIsTiledFinerThanTheEyeAtHighDensity)
{
    // The cases sit on both sides of each step: 1.99 still gives 0.004, 2.0 halves it, 2.5 keeps
    // 0.002, and 2.51 gives 0, which draws no noise.
    struct Case { float scale, opacity; };

    for (const auto c : { Case { 1.0f, 0.004f }, Case { 1.99f, 0.004f }, Case { 2.0f, 0.002f },
                          Case { 2.5f, 0.002f }, Case { 2.51f, 0.0f }, Case { 3.0f, 0.0f } })
        EXPECT_FLOAT_EQ (NoiseTexture::opacityFor (c.scale), c.opacity) << c.scale;

    const auto& image = NoiseTexture::getInstance()->getImage();
    EXPECT_EQ (image.getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 256, 256));

    // Random values: spread over the whole byte range, not a flat grey.
    int low = 0, high = 0;

    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            // A single-channel image holds its value as alpha, so this reads the stored byte.
            const auto v = image.getPixelAt (x, y).getAlpha();
            low += v < 64 ? 1 : 0;
            high += v >= 192 ? 1 : 0;
        }

    // Evenly spread bytes put about a quarter of the 65536 pixels, 16384, in each outer band. The
    // bound is half of that, 8192, which leaves room for chance, while a flat image leaves at
    // least one of the counts at zero.
    EXPECT_GT (low, 256 * 256 / 8);
    EXPECT_GT (high, 256 * 256 / 8);
}

} // namespace AP_LayoutNarrowTestFile
