/*
 * Checks how a parameter's gestures reach the host, with a parameter listener recording what a
 * host would hear. The tests open and close gestures on a value object through the gate, then
 * stand in for the timer by calling showMissedGesture with the object's gesture count, or for the
 * Value's listener by calling gestureValueChanged. A gesture end that the gate holds back arrives
 * while the message loop runs, so those tests pump the loop. The switch for direct gestures is
 * shared by the whole process, so each test sets it through an object that puts the old setting
 * back.
 */
#include <gtest/gtest.h>

#include "framework/parameters/ParameterGestureGate.h"
#include "support/MessageLoop.h"
#include "support/StubProcessor.h"

#include <thread>
#include <vector>

namespace
{
    /** A processor owning one host parameter, and what the host heard of its gestures. */
    struct GestureGateHost : StubProcessor<>,
                             juce::AudioProcessorParameter::Listener
    {
        GestureGateHost()
        {
            // addParameter hands ownership to the processor, so the member is a plain view of it.
            // It is still valid in the destructor below, because the base class deletes its
            // parameters afterwards.
            addParameter (parameter = new juce::AudioParameterFloat (juce::ParameterID { "knob", 1 }, "Knob", 0.0f, 1.0f, 0.0f));
            parameter->addListener (this);
        }

        ~GestureGateHost() override                         { parameter->removeListener (this); }

        const juce::String getName() const override         { return "GestureGateHost"; }
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

        void parameterValueChanged (int, float) override    {}
        void parameterGestureChanged (int, bool starting) override { heard.push_back (starting); }

        juce::AudioParameterFloat* parameter = nullptr;
        std::vector<bool> heard;     // true: a gesture began, false: one ended
    };

    /** Restores the process-wide switch whatever a test does to it. */
    struct DirectGesturesSetting
    {
        // The old setting is read in the initialiser list, before the body overwrites it.
        explicit DirectGesturesSetting (bool on) : saved (ParameterGestureGate::directGestures.load())
        {
            ParameterGestureGate::directGestures = on;
        }

        ~DirectGesturesSetting()                            { ParameterGestureGate::directGestures = saved; }

        bool saved;
    };

    /** A gate serving a host's parameter and a value object, with the switch set as asked. */
    struct GestureGateRig
    {
        explicit GestureGateRig (bool directGestures) : direct (directGestures)
        {
            gate.attach (*vo);
        }

        // The order of these members matters. The switch is set before the gate exists, and the
        // host comes before the gate that refers to its parameter. Destruction runs the other way,
        // so the switch is restored last. The constructor's body runs after all four are built,
        // which is why it can attach vo.
        DirectGesturesSetting direct;
        GestureGateHost host;
        ParameterGestureGate gate { *host.parameter };
        ParameterValueObject::Ptr vo { new ParameterValueObject() };
    };
}

TEST (ParameterGestureGate, OnTheMessageThreadTheHostHearsAGestureAtOnce)
{
    GestureGateRig rig (true);
    auto& host = rig.host;
    auto& gate = rig.gate;
    auto& vo = rig.vo;

    EXPECT_TRUE (gate.open (*vo));
    EXPECT_FALSE (gate.open (*vo));       // one gesture at a time
    EXPECT_TRUE (vo->isGestureOpen());
    EXPECT_EQ (host.heard, std::vector<bool> { true });

    EXPECT_TRUE (gate.close (*vo));
    EXPECT_FALSE (gate.close (*vo));
    EXPECT_FALSE (vo->isGestureOpen());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (host.heard, (std::vector<bool> { true, false }));

    // Seen at once, so the timer's visit has nothing more to show.
    gate.showMissedGesture (vo->gestureCount.load(), false, false);
    EXPECT_EQ (host.heard.size(), 2u);
    EXPECT_FALSE (gate.isHoldingHostGesture());
}

TEST (ParameterGestureGate, AGestureFromAnotherThreadReachesTheHostLateAndEndsWhenTheValueRests)
{
    GestureGateRig rig (true);
    auto& host = rig.host;
    auto& gate = rig.gate;
    auto& vo = rig.vo;

    std::thread audio ([&]
    {
        gate.open (*vo);
        gate.noteValueChange();
        gate.close (*vo);
    });
    // Joining before any check means the whole gesture, opened and closed, is over before this
    // thread looks at the gate or the host's record.
    audio.join();

    EXPECT_TRUE (host.heard.empty());     // never from the audio thread

    // The gesture has already ended, so the last argument is false. The host must still hear a
    // start, and the gate keeps its own hold on the end.
    gate.showMissedGesture (vo->gestureCount.load(), false, vo->isGestureOpen());
    EXPECT_EQ (host.heard, std::vector<bool> { true });
    EXPECT_TRUE (gate.isHoldingHostGesture());

    // No further call is made to the gate: running the message loop is enough to bring the held
    // end.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return host.heard.size() == 2; }, 30000));
    EXPECT_EQ (host.heard, (std::vector<bool> { true, false }));
    EXPECT_FALSE (gate.isHoldingHostGesture());

    gate.showMissedGesture (vo->gestureCount.load(), false, false);   // shown once only
    EXPECT_EQ (host.heard.size(), 2u);
}

TEST (ParameterGestureGate, AParameterOutsideAProcessorTellsNoHost)
{
    const DirectGesturesSetting direct (true);
    juce::AudioParameterFloat loose (juce::ParameterID { "loose", 1 }, "Loose", 0.0f, 1.0f, 0.0f);
    ParameterGestureGate gate (loose);
    ParameterValueObject::Ptr vo (new ParameterValueObject());

    // The switch is on here, so the refusal comes from the missing processor alone. Opening and
    // closing still succeed, as they concern the value object.
    EXPECT_FALSE (gate.sendsToHostNow());
    EXPECT_TRUE (gate.open (*vo));
    EXPECT_TRUE (gate.close (*vo));
    gate.showMissedGesture (vo->gestureCount.load(), false, false);
    EXPECT_FALSE (gate.isHoldingHostGesture());
}

TEST (ParameterGestureGate, WithoutDirectGesturesTheHostFollowsTheGestureValue)
{
    GestureGateRig rig (false);
    auto& host = rig.host;
    auto& gate = rig.gate;
    auto& vo = rig.vo;

    EXPECT_FALSE (gate.sendsToHostNow());
    gate.open (*vo);
    EXPECT_TRUE (host.heard.empty());

    gate.gestureValueChanged (true);
    EXPECT_EQ (host.heard, std::vector<bool> { true });

    gate.close (*vo);
    gate.gestureValueChanged (false);
    // Closing does not end the host's gesture at once on this path either: the gate holds it until
    // the message loop has run.
    EXPECT_TRUE (gate.isHoldingHostGesture());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return host.heard.size() == 2; }, 30000));
    EXPECT_EQ (host.heard, (std::vector<bool> { true, false }));

    // The Value showed it, so the timer's visit does not show it again.
    gate.showMissedGesture (vo->gestureCount.load(), true, false);
    EXPECT_EQ (host.heard.size(), 2u);
}
