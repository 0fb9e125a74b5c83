/*
 * Checks the processor base class through TestProcessor: bus rules, default description, live
 * mode, change messages, saved state, parameter registration, master set-up and parent tracking.
 * Each test builds its own processors, and two of them are used where state has to pass from one
 * to another. The account test also touches shared data and a static counter, so it resets the
 * counter first and takes its property out at the end. Results that arrive as messages or from a
 * load are read only after the message loop has run.
 */
#include "framework/processor/TestProcessors.h"

#include "framework/chain/EffectsHost.h"
#include "framework/state/MySharedData.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using Set = juce::AudioChannelSet;

    // Adds one bus per set, in list order. An empty list gives a layout with no bus at all, which
    // differs from one bus holding a disabled set; the layout test needs both.
    juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<Set> ins, std::initializer_list<Set> outs)
    {
        juce::AudioProcessor::BusesLayout layout;

        for (const auto& s : ins)    layout.inputBuses.add (s);
        for (const auto& s : outs)   layout.outputBuses.add (s);

        return layout;
    }

    struct ChangeCounter : public juce::ChangeListener
    {
        // JUCE delivers change messages on the message thread, so a plain int is enough, but the
        // count moves only while the test runs the message loop.
        void changeListenerCallback (juce::ChangeBroadcaster*) override    { ++count; }
        int count = 0;
    };
}

TEST (InternalPlugin, BusLayoutNeedsEqualMainBusesOfOneOrTwoChannels)
{
    TestProcessor p;

    // The text is printed on failure, since all layouts go through one expectation.
    struct Case { juce::AudioProcessor::BusesLayout layout; bool supported; const char* what; };

    // Equal sets are not enough: three channels to three and four to four are refused, as are
    // disabled buses, which are equal too but have no channels.
    const Case cases[] =
    {
        { layoutOf ({ Set::stereo() }, { Set::stereo() }), true, "stereo to stereo" },
        { layoutOf ({ Set::mono() }, { Set::mono() }), true, "mono to mono" },
        { layoutOf ({ Set::stereo() }, { Set::mono() }), false, "stereo to mono" },
        { layoutOf ({ Set::createLCR() }, { Set::createLCR() }), false, "three channels" },
        { layoutOf ({ Set::quadraphonic() }, { Set::quadraphonic() }), false, "four channels" },
        { layoutOf ({}, { Set::stereo() }), false, "no input bus" },
        { layoutOf ({ Set::disabled() }, { Set::disabled() }), false, "disabled buses" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.supported) << c.what;
}

TEST (InternalPlugin, BaseProcessorDescribesItselfAsNative)
{
    TestProcessor p;
    juce::PluginDescription d;
    p.fillInPluginDescription (d);

    EXPECT_EQ (d.name, "Plugin");
    EXPECT_EQ (d.fileOrIdentifier, "Plugin");
    EXPECT_EQ (d.uniqueId, -1);
    EXPECT_EQ (d.deprecatedUid, 0);
    EXPECT_EQ (d.category, "Native");
    EXPECT_EQ (d.pluginFormatName, "custom");
    EXPECT_EQ (d.manufacturerName, "Tarnwick Software");
    EXPECT_EQ (d.version, "9.37");
    EXPECT_FALSE (d.isInstrument);
}

TEST (InternalPlugin, FrameworkDefaults)
{
    TestProcessor p;

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 1.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    const auto sources = p.getAudioSources();
    // Asserted rather than expected because the lines below index both entries. The sidechain
    // starts at channel 2, behind channels 0 and 1.
    ASSERT_EQ (sources.size(), 2);
    EXPECT_EQ (sources[0].id, "input");
    EXPECT_EQ (sources[0].channel, 0);
    EXPECT_EQ (sources[1].id, "sidechain");
    EXPECT_EQ (sources[1].channel, 2);

    EXPECT_EQ (p.enabledParam.getParamName(), "Enabled");
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    EXPECT_EQ (p.mixParam.getPlainValue(), 100.0f);
    EXPECT_EQ (p.liveParam.getPlainValue(), 0.0f);
}

TEST (InternalPlugin, NullPlayHeadKeepsThePreviousOne)
{
    TestProcessor p;
    CustomPlayHead head;

    // A real play head goes in first, so that keeping it can be told apart from never having had
    // one.
    p.setPlayHead (&head);
    p.setPlayHead (nullptr);
    EXPECT_EQ (p.getPlayHead(), &head);
}

TEST (InternalPlugin, LiveModeEnablesWhileAControlIsHeld)
{
    // Two parameters are needed to show that live mode lasts until the last held control is
    // released, not the first.
    TestProcessor p (2);
    p.registerParameters();
    auto& a = *p.params[0];
    auto& b = *p.params[1];

    p.liveParam.setPlainValue (1.0f);
    EXPECT_EQ (p.enabledParam.buttonMode, MidiParam::ButtonMode::momentary);
    // Switched off by hand, so the 1 read after beginGesture() can only come from the gesture.
    // With a and b both held, ending a leaves 1 and ending b gives 0.
    p.enabledParam.setPlainValue (0.0f);

    a.beginGesture();
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    b.beginGesture();
    a.endGesture();
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    b.endGesture();
    EXPECT_EQ (p.enabledParam.getPlainValue(), 0.0f);

    // Leaving "Live" switches the processor on again, and a held control no longer moves it.
    p.liveParam.setPlainValue (0.0f);
    EXPECT_EQ (p.enabledParam.buttonMode, MidiParam::ButtonMode::toggle);
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);

    a.beginGesture();
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    a.endGesture();
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
}

TEST (InternalPlugin, FirstParameterChangeAfterALoadSendsOneChangeMessage)
{
    TestProcessor p (2);
    p.registerParameters();

    ChangeCounter counter;
    p.addChangeListener (&counter);

    // Change messages are asynchronous, so the loop runs before each count is read; without that,
    // a 0 would prove nothing.
    p.params[0]->setNormalisedValue (0.2f, true, 0.0f);
    runMessageLoopFor (100);
    EXPECT_EQ (counter.count, 0) << "nothing was loaded or saved yet";

    // This arms the message: the next parameter change sends one and uses it up, so the later
    // change of the other parameter leaves the count at 1.
    p.markStateAsSaved();
    p.params[0]->setNormalisedValue (0.4f, true, 0.0f);
    runMessageLoopFor (100);
    EXPECT_EQ (counter.count, 1);

    p.params[1]->setNormalisedValue (0.6f, true, 0.0f);
    runMessageLoopFor (100);
    EXPECT_EQ (counter.count, 1);

    // The counter is declared after the processor and is destroyed first, so it must leave the
    // listener list before the scope ends.
    p.removeChangeListener (&counter);
}

TEST (InternalPlugin, StateChunkRoundTrips)
{
    TestProcessor p (2);
    p.params[1]->setNormalisedValue (0.3f, false, 0.0f);

    juce::MemoryBlock first, second;
    p.getStateInformation (first);

    TestProcessor q (2);
    q.setStateInformation (first.getData(), (int) first.getSize());
    q.getStateInformation (second);
    EXPECT_EQ (first, second);

    // Neither bad chunk may disturb the restored state: the first is readable memory that holds no
    // state, the second a null pointer with a size of 10.
    const char garbage[] = "no state";
    q.setStateInformation (garbage, (int) sizeof (garbage));
    q.setStateInformation (nullptr, 10);

    // A load may still be running or pending after setStateInformation() returns, so both flags
    // must clear before the value is compared with 0.3.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! q.isLoading() && ! q.stateLoadPending; }, 5000));
    EXPECT_NEAR (q.params[1]->getNormalisedValue(), 0.3f, 1e-6f);
}

TEST (InternalPlugin, RegisteringParametersIsIncremental)
{
    TestProcessor p (3);

    p.registerParameters();
    EXPECT_EQ (p.getParameters().size(), 3);

    p.registerParameters();
    EXPECT_EQ (p.getParameters().size(), 3);

    // Only the new parameter is added on the third call: the list goes 3, 3, 4. Once registered,
    // it belongs to the JUCE processor, so params must give up ownership or it would be deleted
    // twice.
    p.params.add (new MidiParam ("Extra", juce::NormalisableRange<float> (0.0f, 1.0f)));
    p.registerParameters();
    ASSERT_EQ (p.getParameters().size(), 4);
    EXPECT_EQ (p.getParameters()[3], p.params[3]);
    EXPECT_FALSE (p.params.owns (3));
}

TEST (InternalPlugin, AccountIsRefreshedOncePerProcessForARealAccount)
{
    auto shared = MySharedData::getInstance();
    TestProcessor::refreshes = 0;

    {
        // Without an email no refresh happens, and this registration does not use up the single
        // refresh either: the count still reaches 1 further down.
        TestProcessor anonymous (1);
        anonymous.registerParameters();
        EXPECT_EQ (TestProcessor::refreshes.load(), 0);
    }

    shared->userData.setProperty ("email", "someone@example.com", nullptr);

    {
        TestProcessor a (1), b (1), later (1);
        // Two registrations race for the one refresh. Both threads are joined before the count is
        // read, and a later processor must not raise it.
        std::thread ta ([&] { a.registerParameters(); });
        std::thread tb ([&] { b.registerParameters(); });
        ta.join();
        tb.join();

        EXPECT_EQ (TestProcessor::refreshes.load(), 1);

        later.registerParameters();
        EXPECT_EQ (TestProcessor::refreshes.load(), 1);
    }

    // The property lives in shared data, not in a processor, so it is removed to leave later tests
    // without an account.
    shared->userData.removeProperty ("email", nullptr);
}

TEST (InternalPlugin, NonMasterMarkingOnlyTouchesTheParameters)
{
    TestProcessor p (2);
    p.setAsMasterProcessor (false);

    EXPECT_FALSE (p.isMasterProcessor());
    EXPECT_EQ (p.getEffectsHost(), nullptr);
    EXPECT_TRUE (p.getParameters().isEmpty());

    // Marking as non-master still reaches the processor's own params, although none of them is in
    // the JUCE list yet.
    for (auto* param : p.params)
        EXPECT_TRUE (param->acceptsBlockModulation);
}

TEST (InternalPlugin, MasterGetsAnEffectHostWithFourSlots)
{
    TestProcessor p (1);
    p.setAsMasterProcessor (true);

    EXPECT_TRUE (p.isMasterProcessor());
    auto* host = p.getEffectsHost();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getHostName(), "FXHost");
    EXPECT_EQ (host->getDisplayName(), "Effects Host");
    EXPECT_EQ (host->getNumSlots(), 4);

    // Marking twice must keep the same host, so pointers held elsewhere stay valid, and must not
    // add slots: 4, not 8.
    p.setAsMasterProcessor (true);
    EXPECT_EQ (p.getEffectsHost(), host);
    EXPECT_EQ (p.getEffectsHost()->getNumSlots(), 4);
}

TEST (InternalPlugin, ProcessorsTakeTheProcessorUnderConstructionAsParent)
{
    TestProcessor outer;
    // A constructor takes its parent from the processor pushed last, so each push needs its pop;
    // the processor built after the pop gets no parent.
    InternalPlugin::pushCurrentProcessor (&outer);
    TestProcessor inner;
    InternalPlugin::popCurrentProcessor();
    TestProcessor unrelated;

    EXPECT_EQ (inner.parentProcessor.get(), &outer);
    EXPECT_EQ (unrelated.parentProcessor.get(), nullptr);
}
