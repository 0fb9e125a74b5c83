/*
 * Checks the row that shows one slot's effect, as a knob grid for a hosted plug-in or as the
 * effect's own editor for a built-in one, and the card that shows a chain's extra controls.
 * RowFixture builds a one-slot chain on test services whose built-in effects are all
 * ProbeProcessor, so a load into the slot ends in a probe whose editor sizes the row. Loading and
 * clearing are awaited by running the message loop before their results are read. The probe's live
 * set and counters are static and carry over from test to test.
 */
#include "framework/chain/EffectChainTestServices.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/TW_Slider.h"
#include "gui/racks/ControlsContainer.h"
#include "gui/racks/EffectRowUI.h"
#include "gui/racks/RackTestSupport.h"

#include <set>

namespace
{
    /** A built-in processor whose editor is 300 x 200 and tells, when it goes, whether its
        processor still existed.
    */
    class ProbeProcessor final : public InternalPlugin
    {
    public:
        ProbeProcessor()
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
        {
            // The tests ask for this id through services->builtIn (43).
            processorTypeId = 43;
            loadDefaultPresetOnPrepare = false;
            alive().insert (this);
        }

        ~ProbeProcessor() override                              { alive().erase (this); }

        // The destructor only looks the owner's address up in alive() and does not follow it, so
        // the check still works once the processor has been deleted. An editor that goes first
        // adds 0 to outlivedProcessor, one that goes after its processor adds 1.
        struct Editor final : juce::Component
        {
            explicit Editor (ProbeProcessor* p) : owner (p)     { setSize (300, 200); }
            ~Editor() override                                  { ++editorsGone; outlivedProcessor += alive().count (owner) == 0 ? 1 : 0; }
            void paint (juce::Graphics& g) override             { g.fillAll (juce::Colours::darkslateblue); }
            ProbeProcessor* owner;
        };

        const juce::String getName() const override             { return "Probe"; }
        void prepareToProcess (double, int) override             {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override            { return new Editor (this); }

        static std::set<ProbeProcessor*>& alive()               { static std::set<ProbeProcessor*> s; return s; }
        static inline int editorsGone = 0, outlivedProcessor = 0;
    };

    struct RowFixture : ::testing::Test
    {
        // Members are built in this order and go in reverse: the services exist before the host
        // that takes them, and the host goes while the style sheet still exists.
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        std::shared_ptr<TestChainServices> services = std::make_shared<TestChainServices>();
        EffectsHost host { nullptr, services };

        RowFixture()
        {
            // The requested type id is ignored: each built-in effect this chain makes is a probe.
            services->makeNative = [] (int) -> InternalPlugin* { return new ProbeProcessor(); };
            host.addSlot();
        }

        // Runs the message loop until slot 0 holds an instance. A load that takes over five
        // seconds gives false, which the tests turn into a fatal failure.
        bool load (const juce::PluginDescription& d)
        {
            host.getSlot (0)->setPluginDescription (d, true);
            return runMessageLoopUntil ([this] { return host.getSlot (0)->hasPluginInstance(); }, 5000);
        }

        bool clearSlot()
        {
            host.getSlot (0)->clearEffect();
            return runMessageLoopUntil ([this] { return host.getSlot (0)->getEffect()->getInstance() == nullptr; }, 5000);
        }
    };
}

//==============================================================================
TEST (EffectRowKnobGrid, ColumnsAndKnobBounds)
{
    struct Case { int params, w, h, columns; };
    // The width less 30 is divided into columns of 50, and half the parameter count plus one is
    // the upper limit. 20 knobs in 400 give min (11, 7) = 7, in 130 min (11, 2) = 2. With no
    // parameters the formula alone would give 1, so 0 is a case of its own.
    const Case cases[] = {
        { 3, 400, 150, 2 },     // min (3/2 + 1, 370/50)
        { 20, 400, 150, 7 },
        { 20, 130, 150, 2 },
        { 3, 400, 51, 0 },      // no cell: h/2 - 25 is 0
        { 3, 400, 50, 0 },
        { 3, 400, 30, 0 },      // negative cell
        { 0, 400, 150, 0 },
        { 3, 20, 150, 0 },      // no column fits
    };

    for (const auto& c : cases)
        EXPECT_EQ (EffectRowUI::columnsFor (c.params, c.w, c.h), c.columns) << c.params << " in " << c.w << " x " << c.h;

    EXPECT_EQ (EffectRowUI::knobBounds (0, 2, 150), juce::Rectangle<int> (25, 35, 45, 35));
    EXPECT_EQ (EffectRowUI::knobBounds (1, 2, 150), juce::Rectangle<int> (75, 35, 45, 35));
    // Two columns are full after knobs 0 and 1, so knob 2 starts the next line: back to x = 25 and
    // 60 lower.
    EXPECT_EQ (EffectRowUI::knobBounds (2, 2, 150), juce::Rectangle<int> (25, 95, 45, 35));
}

TEST_F (RowFixture, AHostedPluginGetsAKnobGrid)
{
    const auto fake = services->addFake ("Three Knobs", 1.0f, 5150);
    EffectRowUI row (host.getSlot (0));
    MouseDriver window (row, { 0, 0 }, { 600, 300 });
    ASSERT_TRUE (load (fake));

    auto* instance = host.getSlot (0)->getEffect()->getInstance();
    ASSERT_NE (instance, nullptr);

    // These parameters are added after the load, so the effect has to map them before the row can
    // show knobs for them. The instance takes ownership of the new objects.
    for (auto* name : { "Drive", "Tone", "Level" })
        static_cast<juce::AudioProcessor*> (instance)->addParameter (new juce::AudioParameterFloat (name, name, 0.0f, 1.0f, 0.5f));

    host.getSlot (0)->getEffect()->mapHostedParameters();
    row.setSize (400, 150);
    // setSize() calls resized() only when the size changes, so the layout is asked for explicitly
    // and happens in either case.
    row.resized();

    ASSERT_EQ (row.getNumParameterSliders(), 3);
    const juce::Point<int> expected[] = { { 25, 35 }, { 75, 35 }, { 25, 95 } };

    for (int i = 0; i < 3; ++i)
    {
        auto* knob = row.getParameterSlider (i);
        EXPECT_TRUE (knob->isVisible());
        EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (expected[i].x, expected[i].y, 45, 35)) << i;
        EXPECT_EQ (knob->getParam(), host.getSlot (0)->getEffect()->params[i]);
    }

    EXPECT_EQ (row.getParameterSlider (1)->getName(), "Tone");

    // Half the height less 25 is 5 at 60, 0 at 51 and 50, and negative at 43 and 30. The loop
    // asserts nothing: it only has to get through.
    for (auto h : { 60, 51, 50, 43, 30 })
    {
        row.setSize (400, h);     // no division by zero, no knob where none fits
        row.resized();
    }

    snapshotAtBothScales (row, "EffectRowHosted");
}

TEST_F (RowFixture, ABuiltInEffectSizesTheRowToItsEditor)
{
    EffectRowUI row (host.getSlot (0));
    MouseDriver window (row, { 0, 0 }, { 700, 700 });
    ASSERT_TRUE (load (services->builtIn (43)));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row.getContent() != nullptr; }, 3000));

    // The editor's 300 x 200 plus 20 each way gives the row, and 70 percent of it the minimum. The
    // content gets what is left inside the row: 320 - 20 - 20 = 280 wide and 220 - 22 - 8 = 190
    // high.
    EXPECT_EQ (row.getWidth(), 320);
    EXPECT_EQ (row.getHeight(), 220);
    EXPECT_EQ (row.getConstrainer().getMinimumWidth(), 210);
    EXPECT_EQ (row.getConstrainer().getMinimumHeight(), 140);
    EXPECT_EQ (row.getConstrainer().getMaximumWidth(), 600);
    EXPECT_EQ (row.getConstrainer().getMaximumHeight(), 600);
    EXPECT_EQ (row.getContent()->getBounds(), juce::Rectangle<int> (20, 22, 280, 190));
    EXPECT_EQ (EffectRowUI::getNumLiveRows(), 1);

    snapshotAtBothScales (row, "EffectRowNative");
}

TEST_F (RowFixture, TheAutomationButtonWidensAndNarrowsBy250)
{
    EffectRowUI row (host.getSlot (0));
    MouseDriver window (row, { 0, 0 }, { 900, 400 });
    ASSERT_TRUE (load (services->builtIn (43)));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row.getContent() != nullptr; }, 3000));

    const auto width = row.getWidth();
    auto& button = row.getAutomationButton();
    // The state is set silently and the handler called directly, so each flip takes effect before
    // the width is read. A row 320 wide goes to 570 and back.
    button.setToggleState (true, juce::dontSendNotification);
    row.buttonClicked (&button);
    EXPECT_EQ (row.getWidth(), width + 250);
    button.setToggleState (false, juce::dontSendNotification);
    row.buttonClicked (&button);
    EXPECT_EQ (row.getWidth(), width);
}

TEST_F (RowFixture, DeleteOnTheFocusedRowClearsTheSlot)
{
    EffectRowUI row (host.getSlot (0));
    MouseDriver window (row, { 0, 0 }, { 700, 400 });
    ASSERT_TRUE (load (services->builtIn (43)));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row.isVisible(); }, 3000));

    row.grabKeyboardFocus();
    // With false, only focus on the row itself counts, not on a child of it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row.hasKeyboardFocus (false); }, 3000));
    EXPECT_TRUE (row.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &row));

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! host.getSlot (0)->hasPluginInstance(); }, 5000));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! row.isVisible(); }, 3000)) << "an empty slot's row hides";
    EXPECT_EQ (row.getContent(), nullptr);
}

TEST_F (RowFixture, NoEditorOutlivesItsProcessor)
{
    // The counters are static and never reset, so only the difference from here belongs to this
    // test.
    const auto goneBefore = ProbeProcessor::editorsGone;
    const auto outlivedBefore = ProbeProcessor::outlivedProcessor;

    {
        // Two rows on one slot give one processor two editors. The inner block makes both rows go
        // before the counters are read.
        EffectRowUI row (host.getSlot (0)), second (host.getSlot (0));
        MouseDriver window (row, { 0, 0 }, { 700, 400 });
        window.host.addAndMakeVisible (second);
        second.setTopLeftPosition (0, 250);
        ASSERT_TRUE (load (services->builtIn (43)));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return row.getContent() != nullptr && second.getContent() != nullptr; }, 3000));
        EXPECT_EQ (EffectRowUI::getNumLiveRows(), 2);

        ASSERT_TRUE (clearSlot());
        // There is no further wait: once the instance is gone, both rows must already have dropped
        // their editors. The live-row count falls to 0 although both row objects still exist, so
        // it does not count objects.
        EXPECT_EQ (ProbeProcessor::alive().size(), 0u);
        EXPECT_EQ (row.getContent(), nullptr);
        EXPECT_EQ (second.getContent(), nullptr);
        EXPECT_EQ (EffectRowUI::getNumLiveRows(), 0);
        EXPECT_FALSE (host.getSlot (0)->hasPluginInstance());
        window.host.removeChildComponent (&second);
    }

    EXPECT_EQ (ProbeProcessor::editorsGone - goneBefore, 2);
    EXPECT_EQ (ProbeProcessor::outlivedProcessor - outlivedBefore, 0);
}

//==============================================================================
namespace
{
    /** A chain that offers three named controls. */
    class ChainWithControls final : public EffectsHost
    {
    public:
        using EffectsHost::EffectsHost;

        void getControlNames (juce::StringArray& names) override  { names.addArray ({ "Width", "Depth", "Blend" }); }

        juce::Component* createControlComponent (int index) override
        {
            // The index goes into the component's name, which lets the test tell which control was
            // opened.
            auto* c = new juce::Label ("control" + juce::String (index), "control");
            c->setSize (150, 80);
            return c;
        }
    };
}

TEST (ControlsContainer, ButtonsShowControlsAndShortCardsDivideNothingByZero)
{
    ScopedStyleSheet sheet;
    ChainWithControls chain (nullptr, std::make_shared<TestChainServices>());
    ControlsContainer card (&chain);

    ASSERT_EQ (card.getNumItemButtons(), 3);
    EXPECT_EQ (card.getLoadButton().getWidth(), 0);

    for (auto h : { 150, 44, 43, 20, 5 })
    {
        card.setSize (120, h);
        EXPECT_GE (card.getItemButton (2)->getX(), 20) << h;
    }

    card.setSize (120, 150);
    card.buttonClicked (card.getItemButton (1));
    ASSERT_NE (card.getContent(), nullptr);
    EXPECT_EQ (card.getContent()->getName(), "control1");
    EXPECT_FALSE (card.getItemButton (0)->isVisible());

    // The load button is also the way back: pressed while a control shows, it closes that control.
    card.buttonClicked (&card.getLoadButton());
    EXPECT_EQ (card.getContent(), nullptr);
}
