#include "gui/graphs/FFTGraphView.h"
#include "gui/look/PictureDoubler.h"
#include "support/MessageLoop.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace
{
    /** A tap that is always active and delivers a fixed sequence of frames, then no more: a view
        on it publishes exactly that many pictures, whatever its thread's timing.
    */
    struct FixedFrames : FFTGraphView::Source
    {
        explicit FixedFrames (int n) : numFrames (n) {}

        int getNumReady() override                 { return frame < numFrames ? 4096 : 0; }
        int getFFTSize() override                  { return 4096; }
        juce::uint32 getLastProcessTime() override { return juce::Time::getMillisecondCounter(); }

        void readFrame (float* dest, int numBins, bool) override
        {
            for (int j = 0; j < numBins; ++j)
                dest[j] = 4.0f + 2.0f * std::sin ((float) j * 0.05f + 0.3f * (float) frame) + 0.5f * std::sin ((float) j * 0.4f);

            ++frame;
        }

        const int numFrames;
        std::atomic<int> frame { 0 };
    };

    juce::Image blackCanvas (int w, int h, float scale)
    {
        juce::Image canvas (juce::Image::ARGB, (int) std::ceil ((float) w * scale), (int) std::ceil ((float) h * scale),
                            true, juce::SoftwareImageType());
        juce::Graphics (canvas).fillAll (juce::Colours::black);
        return canvas;
    }
}

//==============================================================================
TEST (FFTGraphViewDraw, ShowsThePassesPictureDoubledWithItsOutlineOnTop)
{
    // The reference is the plain way to show a pass: its whole half-size trail doubled and
    // blitted (drawn scaled on a scaled screen), then the outline stroked at display scale.
    struct Case { int w, h; bool diffMode; float scale; };
    const Case cases[] =
    {
        { 1280, 720, false, 1.0f },
        { 401, 301, false, 1.0f },    // odd sizes: the picture is a pixel short of half
        { 600, 300, true, 1.0f },
        { 600, 300, false, 2.0f },    // a 2x screen: the half-size picture drawn scaled
    };

    constexpr int numFrames = 12;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + (c.diffMode ? " diff" : "") + " scale " + juce::String (c.scale));

        FFTGraphView view (std::make_unique<FixedFrames> (numFrames));
        view.setDisplaySize (c.w, c.h);
        view.setFade (0.98f);   // the pass's random fade is clipped to 0.98: every pass is repeatable
        view.setDiffMode (c.diffMode);

        const auto drawView = [&]
        {
            auto canvas = blackCanvas (c.w, c.h, c.scale);
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            view.draw (g);
            return canvas;
        };

        drawView();   // the owner's context is known before the first pass
        ASSERT_TRUE (runMessageLoopUntil ([&] { return view.getPublishCount() == numFrames; }, 10000));

        const auto settings = view.getSettings();
        FixedFrames frames (numFrames);
        FFTGraphView::PassState pass;

        for (int i = 0; i < numFrames; ++i)
            ASSERT_TRUE (FFTGraphView::renderPass (pass, settings, frames, juce::Time::getMillisecondCounter(), 0.0f));

        auto expected = blackCanvas (c.w, c.h, c.scale);
        {
            juce::Graphics g (expected);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            PictureDoubler doubler;

            if (c.scale == 1.0f)
            {
                const juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (0, 0, c.w, c.h);
                g.drawImageAt (doubler.makeDoubled (pass.workImage), 0, 0);
            }
            else
            {
                g.drawImage (pass.workImage, { 0.0f, 0.0f, (float) c.w, (float) c.h });
            }

            g.setGradientFill (settings.curveGradient);
            g.setOpacity (0.85f);
            g.strokePath (pass.path, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt),
                          juce::AffineTransform::scale ((float) c.w / (float) pass.workImage.getWidth(),
                                                        (float) c.h / (float) pass.workImage.getHeight()));
        }

        EXPECT_EQ (largestPictureDifference (drawView(), expected), 0);
    }
}
