#include "gui/MouseDriver.h"
#include "gui/synth/SynthEditorFixture.h"
#include "gui/synth/SynthOscScope.h"

namespace
{
    using SynthOscScopeTest = SynthEditorFixture;
}

TEST (SynthOscScopeGeometry, ImagesAreHalfTheSizeUpTo640By360)
{
    EXPECT_EQ (SynthOscScope::imageSizeFor (1078, 715), juce::Point<int> (539, 357));
    EXPECT_EQ (SynthOscScope::imageSizeFor (2000, 1000), juce::Point<int> (640, 360));
}

TEST (SynthOscScopeGeometry, TheTraceShortensWithPitch)
{
    struct Case { float pitch; int length; };
    const Case cases[] = { { 40.0f, 539 / 2 }, { 100.0f, 539 / 8 }, { 130.0f, 1 }, { -100.0f, 539 } };

    for (const auto& c : cases)
        EXPECT_EQ (SynthOscScope::traceLengthFor (539, c.pitch), c.length) << "pitch " << c.pitch;

    EXPECT_EQ (SynthOscScope::traceLengthFor (539, std::nullopt), 539 / 2);   // no note sounding
}

TEST (SynthOscScopeGeometry, AFrameChangesOnlyTheRowsThatDifferFromTheOneBefore)
{
    const auto frame = [] { juce::Image i (juce::Image::ARGB, 64, 40, true); juce::Graphics (i).fillAll (juce::Colours::black); return i; };
    const auto before = frame();

    struct Case { int top, bottom; };   // the rows drawn over (none: the same frame again)

    for (const auto& c : { Case { 10, 14 }, Case { 0, 1 }, Case { 39, 40 }, Case { 0, 40 }, Case { 5, 5 } })
    {
        auto after = frame();

        for (int y = c.top; y < c.bottom; ++y)
            after.setPixelAt ((y * 7) % 64, y, juce::Colours::white);

        const auto changed = SynthOscScope::changedRows (after, before);

        if (c.bottom == c.top)
            EXPECT_TRUE (changed.isEmpty()) << "equal frames";
        else
            EXPECT_EQ (changed, juce::Rectangle<int> (0, c.top, 64, c.bottom - c.top)) << c.top << ".." << c.bottom;
    }

    // A new size or format: every row.
    EXPECT_EQ (SynthOscScope::changedRows (juce::Image (juce::Image::ARGB, 64, 41, true), before), juce::Rectangle<int> (0, 0, 64, 41));
}

TEST (SynthOscScopeGeometry, LevelBrightnessRunsFromMinus24DecibelsToFullScale)
{
    EXPECT_FLOAT_EQ (SynthOscScope::levelBrightness (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (SynthOscScope::levelBrightness (juce::Decibels::decibelsToGain (-30.0f)), 0.0f);
    EXPECT_NEAR (SynthOscScope::levelBrightness (juce::Decibels::decibelsToGain (-12.0f)), 0.5f, 1.0e-4f);
    EXPECT_FLOAT_EQ (SynthOscScope::levelBrightness (1.0f), 1.0f);
}

TEST_F (SynthOscScopeTest, ResizingKeepsTheOutputQueuesSizeAndSizesTheRing)
{
    const auto capacity = synth->outNode.getMeterQueue (0)->getCapacity();

    SynthOscScope scope (synth.get());
    scope.setSize (1078, 715);

    EXPECT_EQ (scope.getImageSize(), juce::Point<int> (539, 357));
    EXPECT_EQ (scope.getRingSize(), 1078);
    EXPECT_EQ (synth->outNode.getMeterQueue (0)->getCapacity(), capacity);
}

TEST_F (SynthOscScopeTest, FramesAreDrawnOnlyWhileTheSynthesiserPlaysAndPaintedOnce)
{
    SynthOscScope scope (synth.get());
    scope.setSize (600, 400);
    MouseDriver window (scope, { 0, 0 }, { 600, 400 });
    runMessageLoopFor (100);

    // Stopped: nothing waits in the queue, nothing is drawn or repainted.
    const auto idleFrames = scope.getFramesDrawn();
    EXPECT_FALSE (scope.drawPass());
    EXPECT_FALSE (scope.hasNewFrame());

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    for (int i = 0; i < 8; ++i)
        playBlock();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return scope.getFramesDrawn() > idleFrames; }, 3000));
    EXPECT_GE (scope.getFade(), 0.84f);
    EXPECT_LE (scope.getFade(), 0.9f);

    // The thread may have drawn a first frame while the blocks were still being played (a busy
    // machine): it draws the rest of them in frames of their own. Once the queue holds too little
    // for a frame, a pass of this thread waits for one in progress and finds nothing to draw.
    const auto queue = synth->outNode.getMeterQueue (0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return queue->getNumReady() <= 9; }, 3000));
    EXPECT_FALSE (scope.drawPass());

    // The display refresh paints the new frame; after that the scope asks for nothing.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! scope.hasNewFrame(); }, 3000));
    runMessageLoopFor (100);
    EXPECT_FALSE (scope.hasNewFrame());
}

TEST_F (SynthOscScopeTest, AScopeUnderOpaquePanelsKeepsDrawingAndSettlesInSilence)
{
    // Panels over the whole scope: the window never calls its paint, yet each frame is taken.
    juce::Component holder, panel;
    holder.setSize (600, 400);
    panel.setOpaque (true);
    SynthOscScope scope (synth.get());
    holder.addAndMakeVisible (scope);
    holder.addAndMakeVisible (panel);
    scope.setBounds (holder.getLocalBounds());
    panel.setBounds (holder.getLocalBounds());
    MouseDriver window (holder, { 0, 0 }, { 600, 400 });
    runMessageLoopFor (100);
    EXPECT_TRUE (scope.isSettled());

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    const auto playing = [&] { for (int i = 0; i < 4; ++i) playBlock(); return true; };
    EXPECT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesDrawn() >= 5; }, scaledForSanitizers (30000)))
        << "frames drawn under the panels: " << scope.getFramesDrawn();
    EXPECT_FALSE (scope.isSettled());

    // Released: the trail fades out and the scope stops drawing.
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
    playBlock (off);
    // Sixty silent frames at 30 a second once the release has ended: each one a pass of the
    // scope's thread and a take by the display refresh, several times slower in a sanitized build.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.isSettled() && ! scope.hasNewFrame(); },
                                      scaledForSanitizers (60000)));

    const auto frames = scope.getFramesDrawn();
    for (int i = 0; i < 8; ++i)
        playing();

    runMessageLoopFor (300);
    EXPECT_EQ (scope.getFramesDrawn(), frames) << "a silent, faded scope draws nothing";
}

TEST_F (SynthOscScopeTest, ASettledScopeSleepsWhileTheDisplayRefreshRunsAndSoundWakesIt)
{
    // A graph beside the scope counts the display refresh's ticks.
    struct RefreshCounter : SyncRepaintComponent
    {
        int ticks = 0;
        bool hasNewFrame() override   { ++ticks; return false; }
    };

    juce::Component holder;
    holder.setSize (600, 400);
    SynthOscScope scope (synth.get());
    RefreshCounter counter;
    holder.addAndMakeVisible (scope);
    holder.addAndMakeVisible (counter);
    scope.setBounds (holder.getLocalBounds());
    counter.setBounds (0, 0, 20, 20);
    MouseDriver window (holder, { 0, 0 }, { 600, 400 });

    // A running device with nothing playing: silent blocks keep arriving.
    const auto playing = [&] { for (int i = 0; i < 4; ++i) playBlock(); return true; };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.isSettled() && ! scope.hasNewFrame(); }, 30000));

    const auto wakes = scope.getThreadWakes();
    const auto ticks = counter.ticks;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && counter.ticks >= ticks + 60; }, 30000));
    EXPECT_LE (scope.getThreadWakes(), wakes + 2) << "over " << counter.ticks - ticks << " refresh ticks";

    // A note wakes it and it draws.
    const auto frames = scope.getFramesDrawn();
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesDrawn() >= frames + 5; }, 30000))
        << "frames drawn: " << scope.getFramesDrawn() - frames;
    EXPECT_FALSE (scope.isSettled());
}

TEST_F (SynthOscScopeTest, RepaintsAtMostThirtyTimesASecondWhateverTheDisplayRate)
{
    // A scope with a new frame at every refresh tick, fed the time stamps of one second.
    struct EveryTick : SynthOscScope
    {
        using SynthOscScope::SynthOscScope;
        bool hasNewFrame() override   { return true; }
    };

    struct Case { double displayHz; int fewest, most; };

    for (const auto& c : { Case { 144.0, 28, 30 }, Case { 74.0, 24, 30 }, Case { 60.0, 20, 30 } })
    {
        EveryTick scope (synth.get());
        scope.setSize (300, 200);
        MouseDriver window (scope, { 0, 0 }, { 300, 200 });

        // Well after any refresh the display itself brought while the window opened.
        const auto start = TW_VBlankAttachment::now() + 1000.0;
        auto repaints = 0;

        for (int i = 0; i < (int) c.displayHz; ++i)
            repaints += scope.onVBlank (start + (double) i / c.displayHz) ? 1 : 0;

        EXPECT_GE (repaints, c.fewest) << c.displayHz << " Hz";
        EXPECT_LE (repaints, c.most) << c.displayHz << " Hz";
    }
}

TEST_F (SynthOscScopeTest, AnOpaqueControlOverTheScopeIsNotPaintedForItsFrames)
{
    // A translucent panel over the scope holding an opaque control (the keyboard in its panel).
    struct Counting : juce::Component
    {
        Counting()                                   { setOpaque (true); }
        void paint (juce::Graphics& g) override      { ++paints; g.fillAll (juce::Colours::white); }
        int paints = 0;
    };

    juce::Component holder, panel;
    Counting keys;
    holder.setSize (600, 400);
    SynthOscScope scope (synth.get());
    holder.addAndMakeVisible (scope);
    holder.addAndMakeVisible (panel);
    panel.addAndMakeVisible (keys);
    scope.setBounds (holder.getLocalBounds());
    panel.setBounds (0, 300, 600, 100);
    keys.setBounds (20, 10, 560, 80);
    MouseDriver window (holder, { 0, 0 }, { 600, 400 });

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    const auto playing = [&] { for (int i = 0; i < 4; ++i) playBlock(); return true; };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesDrawn() >= 3; }, 30000));
    runMessageLoopFor (100);

    // The frames that reach the screen from now on repaint around the control, never over it.
    keys.paints = 0;
    const auto composed = scope.getFramesComposed();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesComposed() >= composed + 10; }, 30000))
        << "the scope's frames reach the screen";
    EXPECT_LE (keys.paints, 1) << "painted again for " << scope.getFramesComposed() - composed << " frames of the scope";

    // Hidden, it hides nothing: the frames reach the whole scope again.
    panel.setVisible (false);
    runMessageLoopFor (100);
    const auto before = scope.getFramesComposed();

    struct Probe : juce::Component
    {
        Probe()                                      { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics& g) override      { area = area.getUnion (g.getClipBounds()); }
        juce::Rectangle<int> area;
    };

    Probe probe;
    holder.addAndMakeVisible (probe);
    probe.setBounds (holder.getLocalBounds());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesComposed() >= before + 5
                                                   && probe.area.contains (juce::Rectangle<int> (20, 310, 560, 80)); }, 30000))
        << "repainted " << probe.area.toString() << " once the panel is hidden";
}
