/*
 * Tests the spectrum view in two ways: static functions and renderPass are called directly with
 * chosen inputs, and live views publish from their own thread while the test runs the message
 * loop. FakeTap supplies levels and activity to both, and one test uses a real FFTProcessor
 * instead. ViewHost and OwnerRefresh play the part of the owner, which sets the size, draws, and
 * polls for new pictures. The live tests wait on publish counts rather than on fixed times, so a
 * slow machine only makes them take longer.
 */
#include "effects/processors/analysis/FFTProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/FFTGraphView.h"
#include "support/AudioThread.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    /** A tap stand-in: every band at one level, samples always ready while running. */
    struct FakeTap : FFTGraphView::Source
    {
        // These fields are atomic because a live view's thread reads them while the test changes
        // them.
        std::atomic<float> value { 4.0f };
        std::atomic<int> ready { 4096 };
        std::atomic<bool> running { true };
        std::atomic<int> reads { 0 };
        // A plain bool, so it has to be set before a view's thread can start reading the tap.
        bool shaped = false;

        int getNumReady() override                 { return ready; }
        int getFFTSize() override                  { return 4096; }
        // A stopped tap reports a time of 1 ms, far outside the 100 ms within which isTapActive
        // accepts a block. A running one reports the present, so it never ages.
        juce::uint32 getLastProcessTime() override { return running ? juce::Time::getMillisecondCounter() : 1; }

        void readFrame (float* dest, int numBins, bool) override
        {
            ++reads;
            for (int j = 0; j < numBins; ++j)
                dest[j] = value + (shaped ? 2.0f * std::sin (juce::MathConstants<float>::pi * (float) j / (float) numBins)
                                                 + 0.6f * std::sin ((float) j * 0.15f) : 0.0f);
        }
    };

    // Builds the settings renderPass needs without a view or a thread. The image and band sizes
    // come from sizesForDisplay: 400 x 200 gives a 200 x 100 trail image with 200 bands.
    FFTGraphView::Settings settingsFor (int w, int h)
    {
        FFTGraphView::Settings s;
        const auto sizes = FFTGraphView::sizesForDisplay (w, h);
        s.displayWidth = w;
        s.displayHeight = h;
        s.imageWidth = sizes.imageWidth;
        s.imageHeight = sizes.imageHeight;
        s.numBins = sizes.numBins;
        s.trailGradient = FFTGraphView::makeDefaultGradient();
        s.curveGradient = FFTGraphView::makeDefaultGradient();
        s.sizeSerial = 1;
        return s;
    }

    // Looks at every second pixel in both directions, which is enough to tell a drawn picture from
    // an empty one. The sum is 0 when all the sampled pixels are fully transparent.
    float alphaSum (const juce::Image& image)
    {
        float sum = 0.0f;

        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                sum += image.getPixelAt (x, y).getFloatAlpha();

        return sum;
    }

    // Brightest means the highest alpha here. The comparison is strict, so the first of several
    // equal pixels wins, and a fully transparent image keeps the default colour, whose saturation
    // is 0.
    float saturationOfBrightest (const juce::Image& image)
    {
        juce::Colour best;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best.getSaturation();
    }

    /** A component that shows a view, as an owner does. */
    struct ViewHost : juce::Component
    {
        explicit ViewHost (FFTGraphView& v) : view (v) {}
        void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::black); view.draw (g); }
        // Sizing the host is what gives the view its display size, so the tests that use a host
        // call setSize on it and not setDisplaySize on the view.
        void resized() override                   { view.setDisplaySize (getWidth(), getHeight()); }
        FFTGraphView& view;
    };

    /** The owner's display refresh: a 30 Hz look at the published pictures. */
    struct OwnerRefresh : juce::Timer
    {
        explicit OwnerRefresh (FFTGraphView& v) : view (v)  { startTimerHz (30); }
        // The count is discarded, because the call itself is the owner's regular look at the view.
        // ticks lets a test measure how many such looks have gone by.
        void timerCallback() override                      { ++ticks; view.getPublishCount(); }
        FFTGraphView& view;
        int ticks = 0;
    };
}

//==============================================================================
TEST (FFTGraphView, DisplaySizeGivesTrailImageAndBandCount)
{
    struct Case { int w, h, imageW, imageH, bins; };

    // Each side is halved, then kept between 20 and 1024: 3000 gives 1024 and 30 gives 20. The
    // band count follows the image width between 128 and 512, so a width of 50 still gives 128
    // bands and 400 gives 400.
    for (const auto& c : { Case { 3000, 400, 1024, 200, 512 }, Case { 100, 60, 50, 30, 128 },
                           Case { 30, 30, 20, 20, 128 }, Case { 800, 3000, 400, 1024, 400 } })
    {
        const auto s = FFTGraphView::sizesForDisplay (c.w, c.h);
        EXPECT_EQ (s.imageWidth, c.imageW) << c.w << "x" << c.h;
        EXPECT_EQ (s.imageHeight, c.imageH) << c.w << "x" << c.h;
        EXPECT_EQ (s.numBins, c.bins) << c.w << "x" << c.h;
    }
}

TEST (FFTGraphView, PeaksHoldAndFallAQuarterPerPass)
{
    struct Case { bool diff; float held, v, expected; };

    // The fall is a fixed step of 0.25 towards zero, not a ratio: 1.0 becomes 0.75, while 0.1
    // stops at 0 instead of crossing it. In diff mode the larger magnitude wins whatever its sign,
    // so a held -1.0 falls to -0.75 and still beats 0.5, but -2.0 replaces a held 0.5.
    for (const auto& c : { Case { false, 1.0f, 0.5f, 0.75f }, Case { false, 1.0f, 2.0f, 2.0f },
                           Case { false, 0.1f, -3.0f, 0.0f }, Case { true, -1.0f, 0.5f, -0.75f },
                           Case { true, 0.2f, 0.0f, 0.0f }, Case { true, -0.1f, 0.0f, 0.0f },
                           Case { true, 0.5f, -2.0f, -2.0f } })
        EXPECT_FLOAT_EQ (FFTGraphView::holdPeak (c.held, c.v, c.diff), c.expected)
            << (c.diff ? "diff " : "level ") << c.held << " " << c.v;
}

TEST (FFTGraphView, LevelRisesByTenWhileActiveAndFallsByFiveAfter)
{
    struct Case { float level; bool active; float expected; };

    // The steps are clipped to 0 and 100: 95 rises to 100 and not 105, and 3 falls to 0 and not
    // -2.
    for (const auto& c : { Case { 0, true, 10 }, Case { 95, true, 100 }, Case { 100, true, 100 },
                           Case { 100, false, 95 }, Case { 3, false, 0 }, Case { 0, false, 0 } })
        EXPECT_FLOAT_EQ (FFTGraphView::stepLevel (c.level, c.active), c.expected) << c.level << " " << c.active;

    // The limit of 100 ms is inclusive. The times are unsigned, so for a block 3 ms in the future
    // a plain now minus last would wrap to a huge age. Such a block must still count as active.
    const auto now = 100000u;
    EXPECT_TRUE (FFTGraphView::isTapActive (now - 100, now));
    EXPECT_FALSE (FFTGraphView::isTapActive (now - 101, now));
    EXPECT_TRUE (FFTGraphView::isTapActive (now + 3, now));   // a block that came in after the clock was read
}

TEST (FFTGraphView, AStoppedTapGreysTheTrailAlthoughNoSamplesArrive)
{
    FakeTap tap;
    FFTGraphView::PassState state;
    const auto settings = settingsFor (400, 200);

    // Ten rises of 10 are enough to take the level from 0 to its ceiling of 100.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (FFTGraphView::renderPass (state, settings, tap, juce::Time::getMillisecondCounter(), 0.5f));

    EXPECT_FLOAT_EQ (state.level, 100.0f);
    EXPECT_GT (saturationOfBrightest (state.workImage), 0.2f);

    // The tap stops: nothing more is ready, and its last block grows old.
    tap.running = false;
    // With nothing ready an active tap would have its pass skipped. These passes must still return
    // true, because a stopped tap's trail has to go on fading.
    tap.ready = 0;
    const auto readsBefore = tap.reads.load();

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (FFTGraphView::renderPass (state, settings, tap, juce::Time::getMillisecondCounter(), 0.5f));

    EXPECT_FALSE (state.active);
    // Three falls of 5 take 100 to 85.
    EXPECT_FLOAT_EQ (state.level, 85.0f);

    // Twenty passes after the stop nothing new is painted and the trail is grey.
    for (int i = 3; i < 21; ++i)
        EXPECT_TRUE (FFTGraphView::renderPass (state, settings, tap, juce::Time::getMillisecondCounter(), 0.5f));

    // The 3 passes above and these 18 make 21, one more than the 20 falls of 5 needed to go from
    // 100 to 0.
    EXPECT_FLOAT_EQ (state.level, 0.0f);
    // Fading works on the trail already held in the state, so a stopped tap is never asked for a
    // frame.
    EXPECT_EQ (tap.reads.load(), readsBefore);
    EXPECT_LT (saturationOfBrightest (state.workImage), 0.01f);
}

TEST (FFTGraphView, AnActiveTapWithTooFewSamplesSkipsThePass)
{
    FakeTap tap;
    // One sample short of a quarter of the 4096-point FFT. The tap is still running, so the pass
    // is turned down for lack of samples and not for inactivity.
    tap.ready = 1023;
    FFTGraphView::PassState state;

    EXPECT_FALSE (FFTGraphView::renderPass (state, settingsFor (400, 200), tap, juce::Time::getMillisecondCounter(), 0.5f));
    EXPECT_EQ (tap.reads.load(), 0);
}

TEST (FFTGraphView, OutlineFollowsTheLevelAndRestsWhenNothingShows)
{
    // The proportion is measured down from the top of the trail image, which is 100 pixels high
    // here. A level of 4 is expected at y = 49, and a level of 8 at y = -1, just above the upper
    // edge.
    struct Case { float value; bool diff; float expectedTop; };   // proportion of the height

    for (const auto& c : { Case { 4.0f, false, 0.49f }, Case { 8.0f, false, -0.01f }, Case { 12.0f, true, 0.25f } })
    {
        FakeTap tap;
        tap.value = c.value;
        auto settings = settingsFor (400, 200);
        settings.diffMode = c.diff;
        FFTGraphView::PassState state;

        ASSERT_TRUE (FFTGraphView::renderPass (state, settings, tap, juce::Time::getMillisecondCounter(), 0.5f));
        const auto H = (float) settings.imageHeight;

        // The first real point of the outline sits at the level.
        juce::Path::Iterator it (state.path);
        std::vector<float> ys;

        // Only lineTo elements are collected, so the path's starting point is left out. ys[0] is a
        // lead-in and ys[1] is the first point that carries a level, which is why at least two are
        // required below.
        while (it.next())
            if (it.elementType == juce::Path::Iterator::lineTo)
                ys.push_back (it.y1);

        ASSERT_GE (ys.size(), 2u);
        EXPECT_NEAR (ys[1], c.expectedTop * H, 0.01f) << c.value;
    }

    // A silent tap: after its peaks fall, a second of passes later nothing new is published.
    FakeTap silent;
    // This tap keeps running with samples ready, so only its low level can bring the publishing to
    // an end.
    silent.value = -10.0f;
    FFTGraphView::PassState state;
    const auto settings = settingsFor (400, 200);
    int published = 0;

    for (int i = 0; i < 200; ++i)
        published += FFTGraphView::renderPass (state, settings, silent, juce::Time::getMillisecondCounter(), 0.5f) ? 1 : 0;

    // renderPass returns true for a pass that gives a new picture. At 20 ms a pass one second is
    // 50 passes, and the bounds leave 10 on either side for the peaks to fall and for rounding.
    EXPECT_GT (published, 40);
    EXPECT_LT (published, 60);
}

TEST (FFTGraphView, AViewDestroyedBeforeTheMessageLoopRunsStartsNoThread)
{
    // The counter is shared by all views and goes on from earlier tests, so only its change from
    // here means anything.
    const auto before = FFTGraphView::getNumThreadsStarted();
    {
        FFTGraphView early (std::make_unique<FakeTap>());
    }
    // Gives any start that the destroyed view might have left in the message queue time to run.
    runMessageLoopFor (50);
    EXPECT_EQ (FFTGraphView::getNumThreadsStarted(), before);

    FFTGraphView kept (std::make_unique<FakeTap>());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return kept.isThreadRunning(); }, 3000));
    // Exactly one more thread shows that the first view did not start one late, while the loop ran
    // for the second.
    EXPECT_EQ (FFTGraphView::getNumThreadsStarted(), before + 1);
}

TEST (FFTGraphView, SettersRacingTheRenderThreadKeepPublishing)
{
    // Run under ThreadSanitizer this checks the staging; in any build, nothing may crash.
    ScopedStyleSheet sheet;
    FFTGraphView view (std::make_unique<FakeTap>());
    view.options.colour = 2;
    view.setDisplaySize (600, 300);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view.getPublishCount() > 0; }, 5000));

    juce::Image canvas (juce::Image::ARGB, 1200, 800, true);
    const auto start = view.getPublishCount();

    // Stops after 20 new pictures or 400 rounds, whichever comes first, so a stalled thread cannot
    // hang the test.
    for (int i = 0; i < 400 && view.getPublishCount() < start + 20; ++i)
    {
        // The width repeats every 7 rounds and the height every 5, so 35 different sizes from 300
        // x 200 to 900 x 600 come up before one returns. All of them fit the 1200 x 800 canvas.
        view.setDisplaySize (300 + (i % 7) * 100, 200 + (i % 5) * 100);
        view.setHighlight (juce::Colours::orange, (float) (i % 10) / 10.0f, 0.1f);
        view.setGradient (FFTGraphView::makeDefaultGradient());
        view.setDiffMode (i % 3 == 0);
        view.setFade ((float) (i % 9) / 10.0f);
        juce::Graphics g (canvas);
        view.draw (g);
        runMessageLoopFor (5);
    }

    view.setDisplaySize (600, 300);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return view.getPublishCount() > start + 3; }, 5000));
}

TEST (FFTGraphView, AStoppedTapLetsTheThreadSleepUntilTheTapRunsAgain)
{
    auto owned = std::make_unique<FakeTap>();
    // The view takes ownership on the next line. The reference stays valid because the tap itself
    // does not move, and it may be used for as long as the view lives.
    auto& tap = *owned;
    FFTGraphView view (std::move (owned));
    ViewHost host (view);
    host.setSize (400, 200);
    OwnerRefresh refresh (view);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view.getPublishCount() > 5; }, 30000));

    // The tap stops: the trail fades, then the thread sleeps while the refresh keeps looking.
    tap.running = false;
    tap.ready = 0;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view.isResting(); }, 30000));

    const auto wakes = view.getThreadWakes();
    const auto ticks = refresh.ticks;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return refresh.ticks >= ticks + 20; }, 30000));
    // A thread that woke on every tick would add about 20 wakes here. The allowance of 2 covers a
    // wake already under way when the count was taken.
    EXPECT_LE (view.getThreadWakes(), wakes + 2) << "over " << refresh.ticks - ticks << " refresh ticks";

    // Audio again: the refresh wakes the thread and it publishes.
    const auto published = view.getPublishCount();
    // The samples are made ready before the tap runs, so it does not look active with nothing to
    // read.
    tap.ready = 4096;
    tap.running = true;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return view.getPublishCount() >= published + 5; }, 30000));
    EXPECT_FALSE (view.isResting());
}

TEST (FFTGraphView, ARunningTapThatHearsSilenceLetsTheThreadSleepUntilSoundComes)
{
    // A device that plays nothing: the tap runs and its samples keep arriving, all silent.
    FFTProcessor tap;
    tap.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    std::atomic<float> level { 0.5f };

    // Pushes one block of 512 samples through the processor on an audio thread, under its callback
    // lock. It always returns true, so it can stand first in a wait condition, and each check of
    // that condition then feeds another block.
    const auto play = [&]
    {
        runOnAudioThread ([&]
        {
            const juce::ScopedLock sl (tap.getCallbackLock());

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, level.load() * std::sin (0.2f * (float) i));

            juce::MidiBuffer midi;
            tap.processInternal (block, midi);
        });
        return true;
    };

    // The view gets a plain pointer to a processor it does not own. tap is declared first and is
    // therefore destroyed after the view that reads it.
    FFTGraphView view (&tap);
    ViewHost host (view);
    host.setSize (400, 200);
    OwnerRefresh refresh (view);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return play() && view.getPublishCount() > 5; }, 30000));

    // Blocks keep coming after this, so the tap's last process time stays fresh. The rest has to
    // come from the silence, unlike in the test above, where the tap stops.
    level = 0.0f;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return play() && view.isResting(); }, 30000))
        << "the thread still passes every 20 ms over a running tap that hears silence";

    const auto wakes = view.getThreadWakes();
    const auto ticks = refresh.ticks;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return play() && refresh.ticks >= ticks + 20; }, 30000));
    EXPECT_LE (view.getThreadWakes(), wakes + 2) << "over " << refresh.ticks - ticks << " refresh ticks";

    // Sound: the refresh wakes the thread and it publishes.
    const auto published = view.getPublishCount();
    level = 0.5f;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return play() && view.getPublishCount() >= published + 5; }, 30000));
    EXPECT_FALSE (view.isResting());
}

TEST (FFTGraphView, DrawShowsNothingBelowFiftyPixels)
{
    FFTGraphView view (std::make_unique<FakeTap>());
    view.setDisplaySize (49, 200);
    // The view publishes even at a width of 49, so the empty canvas below is the doing of draw and
    // not of a missing picture.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view.getPublishCount() > 0; }, 5000));

    juce::Image canvas (juce::Image::ARGB, 60, 200, true);
    {
        // The Graphics is destroyed before the pixels are read, so its drawing is finished by
        // then.
        juce::Graphics g (canvas);
        view.draw (g);
    }
    EXPECT_EQ (alphaSum (canvas), 0.0f);
}

TEST (FFTGraphView, LengthButtonsSetTheTapLengthWithoutReportingAChange)
{
    ScopedStyleSheet sheet;
    const EditorOnScreen onScreen;
    FFTGraphView::GraphOptions options (nullptr);
    options.setSize (170, 200);
    std::vector<std::pair<int, int>> changes;
    options.onChange = [&] (int t, int c) { changes.emplace_back (t, c); };
    MouseDriver mouse (options);

    // getBounds is relative to the parent, so this gives the right point only for direct children
    // of options, the component the mouse works on.
    auto centreOf = [] (juce::Component& b) { return b.getBounds().getCentre().toFloat(); };

    for (int i = 0; i < 3; ++i)
        mouse.click (centreOf (options.getLengthButton (i)));

    EXPECT_EQ (options.length, 2);
    // The three clicks changed only the length, which the callback has no argument for.
    EXPECT_TRUE (changes.empty());

    mouse.click (centreOf (options.getTypeButton (2)));
    mouse.click (centreOf (options.getColourButton (1)));
    ASSERT_EQ (changes.size(), 2u);
    // Each report carries both choices, the changed one and the one that stayed: type 2 with
    // colour 0, then colour 1 with type still 2.
    EXPECT_EQ (changes[0], std::make_pair (2, 0));
    EXPECT_EQ (changes[1], std::make_pair (2, 1));
    EXPECT_TRUE (options.getTypeButton (2).getToggleState());
    EXPECT_TRUE (options.getColourButton (1).getToggleState());
    EXPECT_FALSE (options.getTypeButton (0).getToggleState());

    EXPECT_TRUE (saveComponentSnapshot (options, getSnapshotFolder().getChildFile ("FFTGraphViewOptions.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (options, getSnapshotFolder().getChildFile ("FFTGraphViewOptions@2x.png"), 2.0f));
}

TEST (FFTGraphView, SnapshotOfALiveSpectrum)
{
    ScopedStyleSheet sheet;
    auto tapOwner = std::make_unique<FakeTap>();
    auto* tap = tapOwner.get();
    tap->shaped = true;
    FFTGraphView view (std::move (tapOwner));
    ViewHost host (view);
    host.setSize (600, 300);

    // Moves the level between 1 and 3 and waits for a new picture at each step, so that the trail
    // in the snapshot shows a moving spectrum and not one repeated line.
    for (int k = 0; k < 30; ++k)
    {
        tap->value = 2.0f + 1.0f * std::sin ((float) k * 0.3f);
        const auto count = view.getPublishCount();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return view.getPublishCount() > count; }, 5000));
    }

    EXPECT_TRUE (view.hasPublishedImage());
    EXPECT_TRUE (saveComponentSnapshot (host, getSnapshotFolder().getChildFile ("FFTGraphView.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (host, getSnapshotFolder().getChildFile ("FFTGraphView@2x.png"), 2.0f));
}
