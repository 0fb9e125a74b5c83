#include "effects/processors/glitch/StutterProcessor.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/glitch/MeasureViewer.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    juce::Image paintOf (juce::Component& view)
    {
        juce::Image canvas (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (canvas);
        g.fillAll (juce::Colours::black);
        view.paint (g);
        return canvas;
    }
}

TEST (MeasureViewerPicture, PaintingEveryTickShowsWhatOnePaintOfTheWholeRecordingShows)
{
    // One view is painted after every tick (only what the new columns reach is rescaled), the
    // other once at the end (everything rescaled): the pictures agree but for the resampling's
    // sub-pixel rounding (a few levels where a rescaled part starts). The recording wraps past
    // the bar's end once.
    ScopedStyleSheet sheet;
    StutterProcessor stutter;

    for (auto [w, h, chunk] : { std::tuple { 720, 300, 64 }, std::tuple { 633, 117, 37 }, std::tuple { 400, 100, 200 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        MeasureViewer ticking (stutter), once (stutter);
        ticking.setSize (w, h);
        once.setSize (w, h);
        paintOf (ticking);

        const auto size = ticking.getRing().getSize();
        ASSERT_GT (size, 0);
        std::vector<float> values ((size_t) chunk);
        auto end = 0;

        for (int written = 0; written < size + size / 3; written += chunk)
        {
            for (int i = 0; i < chunk; ++i)
            {
                const auto t = (float) (written + i);
                values[(size_t) i] = 0.8f * std::sin (t * 0.9f) * std::abs (std::sin (t * 0.004f));
            }

            end = (end + chunk) % size;

            for (auto* view : { &ticking, &once })
            {
                view->getRing().write (values.data(), chunk, end);
                view->drawTo (view->getRing().getWriteIndex());
            }

            paintOf (ticking);
        }

        EXPECT_LE (largestPictureDifference (paintOf (ticking), paintOf (once)), 3);
    }
}
