// Plug-in windows on a real display (Xvfb in CI): one window per instance and kind, the generic
// editor for an instance without one, and closing only one instance's windows.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "TestBuildPaths.h"
#include "framework/hosting/PluginListWindow.h"
#include "framework/hosting/PluginWindow.h"
#include "support/MessageLoop.h"
#include "support/StubProcessor.h"

#include <optional>

namespace
{
    // The smallest parameter that an AudioPluginInstance accepts: hosted parameters must supply an
    // ID besides their value and texts. setValue stores what it is given without clamping.
    struct AmountParameter : public juce::AudioPluginInstance::HostedParameter
    {
        float getValue() const override                           { return value; }
        void setValue (float newValue) override                   { value = newValue; }
        float getDefaultValue() const override                    { return 0.5f; }
        juce::String getName (int) const override                 { return "Amount"; }
        juce::String getLabel() const override                    { return {}; }
        float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
        juce::String getParameterID() const override              { return "amount"; }

        float value = 0.5f;
    };

    /** A minimal instance with one parameter and, optionally, an editor of its own. */
    class TestInstance : public StubProcessor<juce::AudioPluginInstance>
    {
    public:
        explicit TestInstance (bool withEditor) : hasOwnEditor (withEditor)
        {
            addHostedParameter (std::make_unique<AmountParameter>());
        }

        /** Notes where its window stood when the window was first shown. */
        struct OwnEditor : public juce::AudioProcessorEditor,
                           private juce::ComponentListener
        {
            explicit OwnEditor (juce::AudioProcessor& p) : AudioProcessorEditor (p)    { setSize (300, 200); }

            // The listener must be removed if the window outlives the editor. If the window went
            // first, the SafePointer is already null and there is nothing to remove.
            ~OwnEditor() override
            {
                if (window != nullptr)
                    window->removeComponentListener (this);
            }

            // Becoming the window's content comes before the window is first shown.
            void parentHierarchyChanged() override
            {
                // This callback can come again whenever a parent changes, so the null test makes
                // sure that the listener is added once. While the editor has no parent its
                // top-level component would be itself, hence the second condition.
                if (window == nullptr && getParentComponent() != nullptr)
                {
                    window = getTopLevelComponent();
                    window->addComponentListener (this);
                }
            }

            void componentVisibilityChanged (juce::Component& c) override
            {
                // Keeps the first showing only; a later hide and show must not overwrite where the
                // window first appeared.
                if (c.isVisible() && ! shownAt.has_value())
                    shownAt = c.getBounds();
            }

            juce::Component::SafePointer<juce::Component> window;
            // Stays empty until the window is shown, which tells "not shown yet" apart from any
            // real position.
            std::optional<juce::Rectangle<int>> shownAt;
        };

        const juce::String getName() const override                  { return "Test Instance"; }
        void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = getName(); }
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        // Agrees with hasEditor(): an instance made with false offers no editor, which is how the
        // tests reach the generic one.
        juce::AudioProcessorEditor* createEditor() override           { return hasOwnEditor ? new OwnEditor (*this) : nullptr; }
        bool hasEditor() const override                               { return hasOwnEditor; }

    private:
        const bool hasOwnEditor;
    };

    class PluginWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Without a display no window can be opened, so the test is skipped before anything
            // touches the desktop.
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

            juce::Desktop::getInstance();   // opens the display (X errors are logged by the runner)
        }

        // Windows close before the instances they show are deleted.
        void TearDown() override
        {
            PluginWindow::closeAllWindows();
        }

        TestInstance withEditor { true }, withoutEditor { false };
        // A member and not a local of the test: if a check fails and the test returns early, the
        // instance still lives until TearDown has closed its window.
        std::unique_ptr<juce::AudioPluginInstance> hosted;
    };
}

TEST_F (PluginWindowTest, AskingTwiceForTheSameInstanceAndKindGivesTheSameWindow)
{
    auto& instance = withEditor;

    auto* first = PluginWindow::getWindowFor (&instance, PluginWindow::normal);
    ASSERT_NE (first, nullptr);
    runMessageLoopFor (50);

    // Asking again must return the existing window, not build a second one; the count of 1
    // confirms that no extra window was made.
    EXPECT_EQ (PluginWindow::getWindowFor (&instance, PluginWindow::normal), first);
    EXPECT_EQ (PluginWindow::getNumWindows(), 1);

    // The instance's own editor, in a window titled after the instance, on the desktop, on top.
    EXPECT_NE (dynamic_cast<TestInstance::OwnEditor*> (first->getContentComponent()), nullptr);
    EXPECT_EQ (first->getName(), "Test Instance");
    EXPECT_TRUE (first->isOnDesktop());
    EXPECT_TRUE (first->isAlwaysOnTop());
    EXPECT_EQ (first->getTitleBarHeight(), 15);

    // Another kind is another window: the generic editor.
    auto* generic = PluginWindow::getWindowFor (&instance, PluginWindow::generic);
    ASSERT_NE (generic, nullptr);
    EXPECT_NE (generic, first);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (generic->getContentComponent()), nullptr);
}

// A window is placed before it is shown: shown first, it opens at the top left of the screen, over
// whatever is there (another program's window, which then repaints), and jumps.
TEST_F (PluginWindowTest, AWindowIsFirstShownWhereItIsPlaced)
{
    auto* window = PluginWindow::getWindowFor (&withEditor, PluginWindow::normal);
    ASSERT_NE (window, nullptr);
    auto* editor = dynamic_cast<TestInstance::OwnEditor*> (window->getContentComponent());
    ASSERT_NE (editor, nullptr);

    // Fatal, because the next line dereferences the optional. It is empty if the editor was not
    // yet inside the window when the window was shown.
    ASSERT_TRUE (editor->shownAt.has_value());
    // Equal bounds mean that the window was not moved or resized after it first appeared. The
    // check below rules out the case where both are simply the top left corner.
    EXPECT_EQ (*editor->shownAt, window->getBounds());
    EXPECT_NE (window->getPosition(), juce::Point<int>());
}

TEST_F (PluginWindowTest, AnInstanceWithoutAnEditorGetsTheGenericEditor)
{
    auto& instance = withoutEditor;

    // Asks for the normal kind; the fallback to the generic editor is the window's doing, as
    // hasEditor() is false here.
    auto* window = PluginWindow::getWindowFor (&instance, PluginWindow::normal);
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()), nullptr);
    EXPECT_GT (window->getContentComponent()->getWidth(), 0);
}

TEST_F (PluginWindowTest, AHostedFixtureWithoutAnEditorOpensTheGenericEditor)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (MORVEL_FIXTURE_DIR).getChildFile ("plugins/FixtureParams.vst3").getFullPathName());
    ASSERT_EQ (types.size(), 1);

    juce::String error;
    hosted = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (hosted, nullptr) << error;

    auto* window = PluginWindow::getWindowFor (hosted.get(), PluginWindow::normal);
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()), nullptr);
    runMessageLoopFor (50);

    // The window's editor refers to the instance, so it has to go while the instance is still
    // alive.
    PluginWindow::closeWindowsFor (hosted.get());
    EXPECT_EQ (PluginWindow::getNumWindows(), 0);
}

TEST_F (PluginWindowTest, ClosingTheWindowsOfOneInstanceLeavesTheOthersOpen)
{
    auto& a = withEditor;
    auto& b = withoutEditor;

    PluginWindow::getWindowFor (&a, PluginWindow::normal);
    PluginWindow::getWindowFor (&a, PluginWindow::generic);
    auto* windowOfB = PluginWindow::getWindowFor (&b, PluginWindow::normal);
    // Two windows for a, one of each kind, and one for b. Closing those of a must therefore take
    // the count from 3 to 1.
    ASSERT_EQ (PluginWindow::getNumWindows(), 3);

    PluginWindow::closeWindowsFor (&a);

    EXPECT_EQ (PluginWindow::getNumWindows(), 1);
    // The count is checked first, because getWindowFor opens a new window when it finds none.
    // Together the two checks show that b's window is the same one as before.
    EXPECT_EQ (PluginWindow::getWindowFor (&b, PluginWindow::normal), windowOfB);
    // Closing the normal window also deleted the instance's own editor, so the processor no longer
    // has an active one.
    EXPECT_EQ (a.getActiveEditor(), nullptr);

    PluginWindow::closeAllWindows();
    EXPECT_EQ (PluginWindow::getNumWindows(), 0);
}

//==============================================================================
TEST_F (PluginWindowTest, OnlyOnePluginListWindowIsOpenAtATime)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::KnownPluginList list;
    // The number in it is irrelevant; the test watches the use count to see how long the window
    // holds on to what it was given.
    auto keepAlive = std::make_shared<int> (0);

    auto* first = PluginListWindow::showWindow (keepAlive, formats, list);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (PluginListWindow::showWindow (keepAlive, formats, list), first);
    EXPECT_EQ (first->getName(), "Available Plugins");
    EXPECT_NE (dynamic_cast<juce::PluginListComponent*> (first->getContentComponent()), nullptr);
    // One reference is the test's and one the window's. The second showWindow call handed back the
    // open window and kept no further copy.
    EXPECT_EQ (keepAlive.use_count(), 2);
    EXPECT_EQ (PluginListWindow::getDeadMansPedalFile().getFileName(), "RecentlyCrashedPluginsList");
    EXPECT_EQ (PluginListWindow::getDeadMansPedalFile().getParentDirectory().getFileName(), "Settings");

    runMessageLoopFor (50);
    // Called directly, as a click on the close button would do. first is not used after this,
    // since the window is no longer open.
    first->closeButtonPressed();

    EXPECT_EQ (PluginListWindow::getOpenWindow(), nullptr);
    // Back to the test's own reference: closing has released what the window held, so the owner
    // behind such a pointer can go away.
    EXPECT_EQ (keepAlive.use_count(), 1);
}
