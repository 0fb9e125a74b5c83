// The synthesiser's editor in the standalone window answers a real click and a real key press at
// every size, from the smallest to the largest the display takes: event in (through the X
// server), state changed, picture on the screen changed. The time each took is printed and
// recorded; only the order is asserted (with generous waits). The test command also runs these
// on a 3840 x 2160 display.

#include "gui/RunningSynthEditor.h"
#include "gui/editor/AP_Editor.h"
#include "gui/keyboard/TW_MidiKeyboardComponent.h"
#include "gui/synth/MorvelUI.h"
#include "gui/windows/StrandedEventsWake.h"
#include "support/FakeInput.h"
#include "support/WindowPictures.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include <unistd.h>

namespace
{
    constexpr int generousMs = 30000;

    /** Whether two pictures differ inside an area (in the pictures' pixels). */
    bool differ (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return true;

        area = area.getIntersection (a.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    }

    struct Answer
    {
        bool stateChanged = false, pictureChanged = false;
        double stateMs = 0.0, pictureMs = 0.0;
    };

    /** Sends an event, then waits (bounded) for the state to change and then for the window's
        picture on the screen to change in an area (window coordinates).
    */
    Answer answerTo (const std::function<void()>& send, const std::function<bool()>& stateChanged,
                     X11Screen& screen, juce::Rectangle<int> area)
    {
        const auto before = screen.captureWindow ("Morvel", getpid());
        Answer answer;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        send();

        answer.stateChanged = runMessageLoopUntil (stateChanged, generousMs);
        answer.stateMs = juce::Time::getMillisecondCounterHiRes() - start;

        answer.pictureChanged = runMessageLoopUntil ([&] { return differ (before, screen.captureWindow ("Morvel", getpid()), area); }, generousMs);
        answer.pictureMs = juce::Time::getMillisecondCounterHiRes() - start;
        return answer;
    }

    /** Sizes the editor to a scale of its layout and puts its window at the screen's top left;
        true once the window is there.
    */
    bool placeAtScale (RunningSynthEditor& running, float scale)
    {
        auto& layout = dynamic_cast<AP_Editor&> (running.getEditor()).getLayout();
        const auto aspect = (double) layout.getWidth() / (double) (layout.getHeight() + AP_Editor::bottomMargin);
        const auto width = (int) std::ceil ((float) layout.getWidth() * scale);
        running.setEditorSize (width, (int) ((double) width / aspect));
        running.window->setTopLeftPosition (0, 0);
        running.followWindow();
        return runMessageLoopUntil ([&] { return running.window->getScreenPosition() == juce::Point<int>(); }, generousMs);
    }

    /** Runs the message loop over `count` more refreshes of a component's window, at most
        generousMs: each refresh is a chance for every animation in it to ask for a frame, and
        paints what was asked before (counted, not timed: a busy message thread runs fewer of
        them in the same time). False when they did not run.
    */
    bool runRefreshes (juce::Component& inWindow, int count)
    {
        int refreshes = 0;
        const juce::VBlankAttachment counter (&inWindow, [&] { ++refreshes; });
        return runMessageLoopUntil ([&] { return refreshes >= count; }, generousMs);
    }

    int anyNoteOn (const juce::MidiKeyboardState& state)
    {
        for (int n = 0; n < 128; ++n)
            if (state.isNoteOnForChannels (0xffff, n))
                return n;

        return -1;
    }
}

TEST (EditorInput, AClickAndAKeyAreAnsweredAtEverySize)
{
    FakeInput x;
    X11Screen screen;

    if (! x.isOpen() || ! screen.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    RunningSynthEditor running;
    auto* panel = dynamic_cast<MorvelUI*> (dynamic_cast<AP_Editor&> (running.getEditor()).getProcessorPanel());
    ASSERT_NE (panel, nullptr);

    // From the smallest scale up to 1.4 times the natural size (the window fits the display).
    for (const auto scale : { AP_Editor::minimumScale, 1.0f, 1.2f, 1.4f })
    {
        ASSERT_TRUE (placeAtScale (running, scale));
        runMessageLoopFor (300);

        const auto size = juce::String (running.window->getWidth()) + "x" + juce::String (running.window->getHeight());
        SCOPED_TRACE (size);

        // A click on "Poly" flips it.
        auto& poly = panel->getPolyButton();
        const auto wasPoly = poly.getToggleState();
        const auto polyArea = running.window->getLocalArea (&poly, poly.getLocalBounds());
        const auto click = answerTo ([&] { x.click (poly.getScreenBounds().getCentre()); },
                                     [&] { return poly.getToggleState() != wasPoly; }, screen, polyArea);

        EXPECT_TRUE (click.stateChanged);
        EXPECT_TRUE (click.pictureChanged);
        EXPECT_LE (click.stateMs, click.pictureMs);

        // A key of the computer keyboard plays a note on the on-screen keyboard.
        auto& keys = panel->getKeyboard();
        x.focus ((juce::uint64) (juce::pointer_sized_uint) running.window->getPeer()->getNativeHandle());
        keys.grabKeyboardFocus();
        runMessageLoopUntil ([&] { return keys.hasKeyboardFocus (false); }, generousMs);
        const auto keysArea = running.window->getLocalArea (&keys, keys.getLocalBounds());
        const auto key = answerTo ([&] { x.setKeyDown ('a', true); },
                                   [&] { return anyNoteOn (running.synth->keyboardState) >= 0; }, screen, keysArea);
        x.setKeyDown ('a', false);
        runMessageLoopUntil ([&] { return anyNoteOn (running.synth->keyboardState) < 0; }, generousMs);

        EXPECT_TRUE (key.stateChanged);
        EXPECT_TRUE (key.pictureChanged);
        EXPECT_LE (key.stateMs, key.pictureMs);

        const auto report = "window " + size + ": click answered in " + juce::String (click.stateMs, 1) + " ms (picture "
                          + juce::String (click.pictureMs, 1) + " ms), key in " + juce::String (key.stateMs, 1) + " ms (picture "
                          + juce::String (key.pictureMs, 1) + " ms)";
        std::cout << report << std::endl;
        ::testing::Test::RecordProperty (("answer_" + size).toStdString(), report.toStdString());

        // Poly back as it was.
        x.click (poly.getScreenBounds().getCentre());
        runMessageLoopUntil ([&] { return poly.getToggleState() == wasPoly; }, generousMs);
    }
}

//==============================================================================
// What a real click on the synthesiser's editor repaints: only what it changed. Whatever else a
// click repaints is painted in the same pass as the clicked button, and the window's picture of
// the click waits for all of it: at a large size a repaint of the filter graph and the panel
// buttons with it made that pass, and the picture, several times slower than the button alone.

namespace editor_input_repaints
{
    /** A see-through component over a whole window that notes, at each paint, the showing
        components without showing children whose areas the painted region crosses.
    */
    struct RegionProbe : public juce::Component
    {
        explicit RegionProbe (juce::Component& windowToWatch) : window (windowToWatch)
        {
            setInterceptsMouseClicks (false, false);
            window.addAndMakeVisible (this);
            setBounds (window.getLocalBounds());
        }

        void paint (juce::Graphics& g) override
        {
            std::string names;
            std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
            {
                const auto area = getLocalArea (&c, c.getLocalBounds());

                if (&c == this || dynamic_cast<PaintProbe*> (&c) != nullptr || ! c.isShowing() || ! g.clipRegionIntersects (area))
                    return;

                const auto before = names.size();

                for (auto* child : c.getChildren())
                    visit (*child);

                if (names.size() == before)
                    names += std::string (names.empty() ? "" : ", ") + typeid (c).name() + " '" + c.getName().toStdString() + "' " + area.toString().toStdString();
            };

            for (auto* child : window.getChildren())
                visit (*child);

            painted.push_back (names);
        }

        juce::Component& window;
        std::vector<std::string> painted;
    };
}

TEST (EditorInput, AClickOnPolyRepaintsOnlyThePolyButton)
{
    FakeInput input;

    if (! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    // The pointer waits off the window while it opens or changes its scale: where an earlier
    // test or size left it, it could hover a knob, whose label shows its value for half a second
    // and then paints its name again.
    const auto offTheWindow = input.moveOffTheWindows();

    RunningSynthEditor running;
    auto* panel = dynamic_cast<MorvelUI*> (dynamic_cast<AP_Editor&> (running.getEditor()).getProcessorPanel());
    ASSERT_NE (panel, nullptr);

    // At the natural size and under the editor's scale.
    for (const auto scale : { 1.0f, 1.3f })
    {
        input.moveTo (offTheWindow);
        ASSERT_TRUE (placeAtScale (running, scale));
        SCOPED_TRACE ("window " + running.window->getBounds().toString().toStdString());
        ASSERT_FALSE (running.window->getScreenBounds().contains (offTheWindow));

        auto& poly = panel->getPolyButton();
        const auto polyArea = running.window->getLocalArea (&poly, poly.getLocalBounds());
        const auto clickPoly = [&]
        {
            const auto was = poly.getToggleState();
            input.click (poly.getScreenBounds().getCentre());
            return runMessageLoopUntil ([&] { return poly.getToggleState() != was; }, generousMs);
        };

        // A first click brings the pointer over the button (what it leaves repaints too); then
        // nothing paints any more: the scope's trail has faded and the wave pictures are drawn.
        editor_input_repaints::RegionProbe regions (*running.window);
        ASSERT_TRUE (clickPoly());
        std::string unsettled;
        ASSERT_TRUE (running.settle (unsettled)) << "the editor still paints by itself: " << unsettled;

        regions.painted.clear();
        ASSERT_TRUE (clickPoly());

        // The click's refresh, then the one after the processor's change message and others
        // after it: whatever else the click repaints has had its chances to be painted.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! running.probe.areas.empty(); }, generousMs))
            << "the button's new state reached the screen";
        runMessageLoopFor (500);
        ASSERT_TRUE (runRefreshes (*running.window, 30));

        for (size_t i = 0; i < running.probe.areas.size(); ++i)
            EXPECT_TRUE (polyArea.expanded (2).contains (running.probe.areas[i]))
                << "a click on Poly " << polyArea.toString() << " painted " << running.probe.areas[i].toString()
                << " (" << (i < regions.painted.size() ? regions.painted[i] : std::string()) << ")";
    }
}

namespace editor_input_clicks
{
    /** Over a whole window, painted last in every paint: notes, for the first paint over a
        button once its state changed, whether that paint brought a new frame of the scope; and
        counts the window's display refreshes.
    */
    struct ClickProbe : public juce::Component
    {
        ClickProbe (juce::Component& windowToWatch, SynthOscScope& scopeToWatch, juce::Rectangle<int> buttonArea)
            : window (windowToWatch), scope (scopeToWatch), button (buttonArea)
        {
            setInterceptsMouseClicks (false, false);
            window.addAndMakeVisible (this);
            setBounds (window.getLocalBounds());
        }

        ~ClickProbe() override
        {
            window.removeChildComponent (this);
        }

        void paint (juce::Graphics& g) override
        {
            const auto composed = scope.getFramesComposed();

            if (! answered && stateChanged != nullptr && g.clipRegionIntersects (button) && stateChanged())
            {
                answered = true;
                withFrame = composed != composedBefore;
            }

            composedBefore = composed;
        }

        juce::Component& window;
        SynthOscScope& scope;
        juce::Rectangle<int> button;
        std::function<bool()> stateChanged;
        int composedBefore = 0, refreshes = 0;
        bool answered = false, withFrame = false;
        juce::VBlankAttachment refresh { this, [this] { ++refreshes; } };
    };

    /** The synthesiser's editor at 1.3x with a note held and the scope moving behind the whole
        editor, the clicks on Poly probed.
    */
    struct HeldNoteUnderPoly
    {
        /** Places the window, plays the note and waits for the scope to move: false (the failed
            step recorded) where one fails.
        */
        bool start()
        {
            if (panel == nullptr || scope == nullptr || ! placeAtScale (running, 1.3f))
            {
                ADD_FAILURE() << "the editor shows its panel and scope at 1.3x";
                return false;
            }

            probe = std::make_unique<ClickProbe> (*running.window, *scope, running.window->getLocalArea (&poly(), poly().getLocalBounds()));

            if (! running.playNote (57, true))
            {
                ADD_FAILURE() << "the synthesiser plays the note";
                return false;
            }

            const auto composed = scope->getFramesComposed();

            if (! runMessageLoopUntil ([&] { return scope->getFramesComposed() >= composed + 10; }, generousMs))
            {
                ADD_FAILURE() << "the scope moves";
                return false;
            }

            return true;
        }

        juce::Button& poly()                        { return panel->getPolyButton(); }

        RunningSynthEditor running;
        MorvelUI* panel = dynamic_cast<MorvelUI*> (dynamic_cast<AP_Editor&> (running.getEditor()).getProcessorPanel());
        SynthOscScope* scope = running.findScope();
        std::unique_ptr<ClickProbe> probe;
    };
}

// While a held note moves the scope behind the whole editor, a click's picture goes out in a paint
// of its own: the refresh that finds the click leaves the scope's next frame for the one after.
// (Painted together, the click waited for the whole scope's rows to be painted, and at a large
// size for the paint before as well.)
TEST (EditorInput, AClickWhileTheScopeMovesIsPaintedWithoutAFrameOfTheScope)
{
    FakeInput input;

    if (! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    editor_input_clicks::HeldNoteUnderPoly held;
    ASSERT_TRUE (held.start());
    auto& running = held.running;
    auto& poly = held.poly();
    auto* scope = held.scope;
    auto& probe = *held.probe;

    auto withFrame = 0;
    constexpr int clicks = 8;

    for (int k = 0; k < clicks; ++k)
    {
        // Each click at another moment of the scope's frame period (a frame's repaint was just
        // painted when the last wait ended).
        runMessageLoopFor (5 * k);

        const auto was = poly.getToggleState();
        probe.stateChanged = [&] { return poly.getToggleState() != was; };
        probe.answered = false;
        input.click (poly.getScreenBounds().getCentre());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return probe.answered; }, generousMs)) << "click " << k << " reached the screen";
        withFrame += probe.withFrame ? 1 : 0;

        // The scope still moves between the clicks.
        const auto before = scope->getFramesComposed();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return scope->getFramesComposed() >= before + 3; }, generousMs));
    }

    EXPECT_EQ (withFrame, 0) << "of " << clicks << " clicks, painted with a frame of the scope";
    ASSERT_TRUE (running.playNote (57, false)) << "the synthesiser ends the note";
}

// A busy X server finishes the window's pictures late, and JUCE paints nothing into the window
// until it has: what is repainted meanwhile goes out in one paint. Kept on its way on purpose
// here, the last picture holds the window's paints while the scope's thread draws its next frame,
// refreshes run and a click is answered; once it is there, the click's picture still goes out in a
// paint of its own.
TEST (EditorInput, AClickAnsweredWhileThePictureBeforeIsOnItsWayIsPaintedWithoutAFrameOfTheScope)
{
    FakeInput input;

    if (! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    editor_input_clicks::HeldNoteUnderPoly held;
    ASSERT_TRUE (held.start());
    auto& running = held.running;
    auto& poly = held.poly();
    auto* scope = held.scope;
    auto& probe = *held.probe;

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE ("click " + std::to_string (k));
        const auto was = poly.getToggleState();
        probe.stateChanged = [&] { return poly.getToggleState() != was; };
        probe.answered = false;

        {
            PictureKeptOnItsWay late (*running.window->getPeer());

            // The scope's thread draws a frame after the last one taken, and the refreshes that
            // would ask for its repaint run (counted, not timed).
            ASSERT_TRUE (runMessageLoopUntil ([&] { return scope->hasNewFrame(); }, generousMs)) << "the scope draws";
            const auto refreshes = probe.refreshes;
            ASSERT_TRUE (runMessageLoopUntil ([&] { return probe.refreshes >= refreshes + 10; }, generousMs));

            input.click (poly.getScreenBounds().getCentre());
            ASSERT_TRUE (runMessageLoopUntil ([&] { return poly.getToggleState() != was; }, generousMs)) << "the click is answered";

            const auto refreshesAfterClick = probe.refreshes;
            ASSERT_TRUE (runMessageLoopUntil ([&] { return probe.refreshes >= refreshesAfterClick + 10; }, generousMs));
            EXPECT_FALSE (probe.answered) << "painted while a picture was on its way";
        }

        ASSERT_TRUE (runMessageLoopUntil ([&] { return probe.answered; }, generousMs)) << "the click reached the screen";
        EXPECT_FALSE (probe.withFrame) << "painted with a frame of the scope";

        // The scope moves on between the clicks.
        const auto before = scope->getFramesComposed();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return scope->getFramesComposed() >= before + 3; }, generousMs));
    }

    ASSERT_TRUE (running.playNote (57, false)) << "the synthesiser ends the note";
}

TEST (EditorInput, TheWindowBecomingActiveRepaintsOnlyItsTitleBar)
{
    // The first click on the window makes it active: only its title bar shows that. (JUCE's own
    // repaint of the title bar and the four borders, which draw nothing, spans the whole window.)
    struct ActivatedWindow : public TW_Plugin_Standalone_Window
    {
        using TW_Plugin_Standalone_Window::TW_Plugin_Standalone_Window;
        using TW_Plugin_Standalone_Window::activeWindowStatusChanged;
    };

    auto* content = new juce::Component();
    content->setSize (800, 600);
    ActivatedWindow window ("Morvel", content);

    // As the editor does: the exposes of the window's first showing that the windowing code's
    // requests leave in Xlib's queue are painted now, not with the next event that arrives
    // (which the title bar's own paint would bring).
    StrandedEventsWake strandedEvents (*content);

    PaintProbe probe;
    window.Component::addAndMakeVisible (probe);
    probe.setBounds (window.getLocalBounds());
    window.setVisible (true);

    // Nothing more paints over 300 ms and 20 refreshes (on a busy machine a late paint of the
    // first showing comes after more than 300 ms).
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        probe.clear();
        runMessageLoopFor (300);
        return runRefreshes (window, 20) && window.isShowing() && probe.areas.empty();
    }, generousMs));

    window.activeWindowStatusChanged();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! probe.areas.empty(); }, generousMs)) << "the title bar is painted";
    runMessageLoopFor (300);
    ASSERT_TRUE (runRefreshes (window, 20));

    const auto titleBar = window.getLocalBounds().removeFromTop (window.getContentComponentBorder().getTop());

    for (const auto& area : probe.areas)
        EXPECT_TRUE (titleBar.contains (area)) << "painted " << area.toString() << ", the title bar is " << titleBar.toString();
}
