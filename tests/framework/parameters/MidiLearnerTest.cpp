/*
 * Exercises how a MidiParam learns, stores and obeys MIDI and key mappings. Most tests use a
 * fixture that binds one parameter to a settings tree, records notifications, adds mappings
 * directly and feeds blocks of messages through processMidiMessage. Learning crosses threads: the
 * block that catches a message only ends the learning state, and the mapping appears once the
 * message loop runs. Further tests save and load settings trees, some of them built by hand with
 * duplicate or out-of-range entries. The last one destroys learners while the message thread is
 * walking over them.
 */
#include <gtest/gtest.h>

#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ParameterSyncRequest.h"
#include "framework/state/Notifications.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <thread>

namespace MidiLearnerTestFile
{
namespace
{
    // Bytes also depend on the order and types of the properties, so comparing them is stricter
    // than comparing trees by value.
    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** A parameter with its settings tree, and the notifications shown meanwhile. */
    struct LearnFixture : ::testing::Test
    {
        LearnFixture()
        {
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
            param.loadMidiSettings (settings);
        }

        // The sink captures this fixture, so it is replaced before the members it writes to are
        // destroyed.
        ~LearnFixture() override   { setNotificationSink ({}); }

        /** Runs one block of MIDI through the parameter, as the audio thread does. */
        bool process (std::initializer_list<juce::MidiMessage> messages, const juce::String& device = {})
        {
            juce::MidiBuffer midi, out;
            int position = 0;

            // Each message gets a later sample position than the one before, which fixes the order
            // in which the parameter sees them.
            for (const auto& m : messages)
                midi.addEvent (m, position++);

            // The result tells whether a message in the block reacted with a mapping; the tests
            // rely on it for messages that must be ignored.
            return param.processMidiMessage (midi, out, device, -1.0f);
        }

        // Goes around the learning steps and their wait for the message loop: the mapping is in
        // force when this returns.
        void map (const juce::MidiMessage& m, const juce::String& device = {})
        {
            param.addMidiMapping (MidiLearner::makeLearnedEntry (m, device));
        }

        // Declared before the parameter that is bound to it. Members are destroyed in reverse
        // order, so the tree goes last.
        juce::ValueTree settings { "settings" };
        MidiParam param { "Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f) };
        juce::StringArray notifications;
    };
}

TEST_F (LearnFixture, LearningHappensOnTheMessageThread)
{
    param.startLearning();
    EXPECT_EQ (notifications[0], " Waiting for Midi ");

    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    // Starts at 1, so the check for 0 also fails if the thread never stores its count.
    size_t allocations = 1;

    std::thread audio ([&]
    {
        juce::MidiBuffer midi, out;
        midi.addEvent (noteOn, 0);
        // Counting starts after the buffer is filled, since adding events to a MidiBuffer
        // allocates.
        AllocationCounter counting;
        param.processMidiMessage (midi, out, {}, -1.0f);
        allocations = counting.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    // The audio thread ends learning at once, although the mapping does not exist yet. A second
    // message arriving before the message loop runs therefore finds the parameter no longer
    // learning.
    EXPECT_FALSE (param.getLearningFlag());
    EXPECT_TRUE (param.getMappings().empty());           // nothing is learned on the audio thread
    // The settings sit two levels down, both named after the parameter. Looking up a missing child
    // gives an invalid tree with 0 children, so this holds whether midiMap is empty or not there
    // yet.
    EXPECT_EQ (settings.getChildWithName ("Cutoff").getChildWithName ("Cutoff").getChildWithName ("midiMap").getNumChildren(), 0);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! param.getMappings().empty(); }));
    EXPECT_EQ (notifications[1], "Mapped " + noteOn.getDescription());
    EXPECT_EQ (settings.getChildWithName ("Cutoff").getChildWithName ("Cutoff").getChildWithName ("midiMap").getNumChildren(), 1);

    // The learned note now drives the value: velocity / 127, and 0 on its note-off.
    EXPECT_TRUE (process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }));
    EXPECT_FLOAT_EQ (param.getValue(), 100.0f / 127.0f);
    EXPECT_TRUE (process ({ juce::MidiMessage::noteOff (1, 60) }));
    EXPECT_EQ (param.getValue(), 0.0f);
    // The same note on channel 2 is ignored, because a mapping belongs to the channel it was
    // learned on.
    EXPECT_FALSE (process ({ juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100) }));
}

TEST_F (LearnFixture, MappedControllersDriveTheValueWithoutAllocating)
{
    map (juce::MidiMessage::controllerEvent (1, 74, 0));
    process ({ juce::MidiMessage::controllerEvent (1, 74, 10) });   // the first change opens the state tree's property

    size_t allocations = 1;
    std::thread audio ([&]
    {
        juce::MidiBuffer midi, out;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 3), 1);
        // With its framing bytes this message is too long for the storage inside a
        // juce::MidiMessage, so making a message object from it would allocate. Neither it nor
        // controller 7 is mapped, and both must be passed over without that cost.
        midi.addEvent (juce::MidiMessage::createSysExMessage ("abcdefghijklmnop", 16), 2);
        AllocationCounter counting;
        param.processMidiMessage (midi, out, {}, -1.0f);
        allocations = counting.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (param.getValue(), 1.0f);
}

TEST_F (LearnFixture, ToggleFlipsOnEveryNonZeroValueAndIgnoresZero)
{
    // With 0 steps a mapped controller acts as a toggle; the next test sets 1 step for a momentary
    // switch.
    param.setNumSteps (0);
    map (juce::MidiMessage::controllerEvent (1, 20, 127));

    // Traced from off: 127 turns it on, 0 leaves it on, 64 turns it off, 0 leaves it off, and 1
    // turns it on again. Any value above 0 counts as a press, so there is no threshold in the
    // middle of the range.
    const struct { int value; float expected; } steps[] = { { 127, 1.0f }, { 0, 1.0f }, { 64, 0.0f }, { 0, 0.0f }, { 1, 1.0f } };

    for (const auto& s : steps)
    {
        process ({ juce::MidiMessage::controllerEvent (1, 20, s.value) });
        EXPECT_EQ (param.getPlainValue(), s.expected) << s.value;
    }
}

TEST_F (LearnFixture, MomentaryStaysOnWhileAnotherMappingHoldsIt)
{
    param.setNumSteps (1);
    map (juce::MidiMessage::noteOn (1, 36, 1.0f));
    map (juce::MidiMessage::noteOn (1, 38, 1.0f));

    process ({ juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127) });
    EXPECT_EQ (param.getPlainValue(), 1.0f);

    // The release comes in a block of its own, so the parameter has to remember from the earlier
    // block that note 38 is down.
    process ({ juce::MidiMessage::noteOff (1, 36) });
    EXPECT_EQ (param.getPlainValue(), 1.0f);      // note 38 is still held

    process ({ juce::MidiMessage::noteOff (1, 38) });
    EXPECT_EQ (param.getPlainValue(), 0.0f);
}

TEST_F (LearnFixture, CoarsePlusFineControllerAddsOneStepOfTheGrid)
{
    map (juce::MidiMessage::controllerEvent (1, 1, 0));
    map (juce::MidiMessage::controllerEvent (1, 33, 0));
    // Controller 33 now adds a fraction of one coarse step instead of setting the whole value.
    param.toggleFine (juce::MidiMessage::controllerEvent (1, 33, 0), true);

    process ({ juce::MidiMessage::controllerEvent (1, 1, 64), juce::MidiMessage::controllerEvent (1, 33, 127) });
    // Coarse 64 gives 64/127, and fine 127 adds 127/127 of a step of 1/127, which makes 65/127.
    EXPECT_FLOAT_EQ (param.getValue(), 65.0f / 127.0f);

    // Every coarse position keeps its grid step (a float remainder can land just under it).
    for (int coarse = 0; coarse < 127; ++coarse)
    {
        // Fine 64 adds about 0.504 of a step: coarse 10 gives 10.504/127, about 0.0827. The loop
        // stops at 126 because 127 plus a fraction would pass the top of the range.
        process ({ juce::MidiMessage::controllerEvent (1, 1, coarse), juce::MidiMessage::controllerEvent (1, 33, 64) });
        EXPECT_NEAR (param.getValue(), ((float) coarse + 64.0f / 127.0f) / 127.0f, 1.0e-6f) << coarse;
    }

    // In a later block the fine controller works from the parameter's own value.
    process ({ juce::MidiMessage::controllerEvent (1, 1, 64) });
    // No coarse message comes with this one, so the grid step is recovered from the current value:
    // 64/127 lies on step 64, and the result is 64.504/127, about 0.508.
    process ({ juce::MidiMessage::controllerEvent (1, 33, 64) });
    EXPECT_FLOAT_EQ (param.getValue(), (64.0f + 64.0f / 127.0f) / 127.0f);
}

TEST_F (LearnFixture, DeviceFilterTable)
{
    // A mapping is refused only when both names are given and differ. An entry without a device
    // listens to all of them, and a message without one reaches any entry.
    const struct { const char* entryDevice; const char* messageDevice; bool reacts; } cases[] = {
        { "Keys", "Keys", true }, { "Keys", "Pads", false }, { "Keys", "", true }, { "", "Pads", true },
    };

    for (const auto& c : cases)
    {
        // Mappings of the previous case would otherwise still be there and could react in place of
        // the new one.
        param.clearMappings();
        map (juce::MidiMessage::controllerEvent (1, 74, 0), c.entryDevice);
        EXPECT_EQ (process ({ juce::MidiMessage::controllerEvent (1, 74, 99) }, c.messageDevice), c.reacts)
            << c.entryDevice << " / " << c.messageDevice;
    }
}

TEST_F (LearnFixture, KeyTriggerWithoutModifiersAlsoFiresWithShift)
{
    param.setKeyTrigger (juce::KeyPress::createFromDescription ("A"));

    EXPECT_TRUE (param.handleKeyTrigger (juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 'A'), true));
    EXPECT_EQ (param.getValue(), 1.0f);
    // The second argument is true for a press and false for a release. The release matches
    // although shift is up by now and the character is lower case; otherwise the value would stay
    // at 1.
    EXPECT_TRUE (param.handleKeyTrigger (juce::KeyPress ('a', {}, 'a'), false));
    EXPECT_EQ (param.getValue(), 0.0f);
    // An unrelated key is reported as not handled and leaves the value alone.
    EXPECT_FALSE (param.handleKeyTrigger (juce::KeyPress ('B', {}, 'B'), true));
}

TEST_F (LearnFixture, KeyLearningTakesTheNextKey)
{
    // Passing in the menu's result starts key learning without a menu being opened.
    param.handleLearnMenuResult (223);
    EXPECT_TRUE (param.isLearning());
    // While learning, the press is taken as the new trigger and reported as handled, which also
    // ends learning.
    EXPECT_TRUE (param.handleKeyTrigger (juce::KeyPress ('Q', juce::ModifierKeys::ctrlModifier, 'q'), true));
    EXPECT_FALSE (param.isLearning());
    EXPECT_EQ (notifications.strings.getLast(), "Mapped Key: " + param.getKeyTrigger().getTextDescription());
    // The key is already in the settings tree here, with no call to saveMidiSettings.
    EXPECT_EQ (settings.getChildWithName ("Cutoff").getChildWithName ("Cutoff")["mappedKey"].toString(),
               param.getKeyTrigger().getTextDescription());
}

//==============================================================================
TEST (MidiLearnerSettings, MappingsAndKeyRoundTripByteForByte)
{
    const auto range = juce::NormalisableRange<float> (0.0f, 1.0f);

    juce::ValueTree settingsA ("settings");
    MidiParam a ("Cutoff", range);
    a.loadMidiSettings (settingsA);
    // The two entries differ in message type, channel, device and fine flag, so a field lost or
    // mixed up on the way shows in the comparison below.
    a.addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 90), "Keys"));
    a.addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, 33, 64), {}));
    a.toggleFine (juce::MidiMessage::controllerEvent (1, 33, 0), true);
    a.setKeyTrigger (juce::KeyPress::createFromDescription ("A"));
    a.saveMidiSettings (settingsA);
    const auto saved = toBytes (settingsA);

    // Reloaded into a fresh parameter: the same mappings, fine flag, values and key.
    auto settingsB = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    // The name has to match, because the settings are looked up under it.
    MidiParam b ("Cutoff", range);
    b.loadMidiSettings (settingsB);

    const auto expected = a.getMappings();
    const auto loaded = b.getMappings();
    ASSERT_EQ (loaded.size(), expected.size());

    for (size_t i = 0; i < loaded.size(); ++i)
    {
        EXPECT_EQ (loaded[i].device, expected[i].device);
        EXPECT_EQ (loaded[i].midiValueNormalized, expected[i].midiValueNormalized);
        EXPECT_EQ (loaded[i].fine, expected[i].fine);
        // juce::MidiMessage has no equality operator, so the messages are compared by their
        // descriptions.
        EXPECT_EQ (loaded[i].message.getDescription(), expected[i].message.getDescription());
    }

    EXPECT_EQ (b.getKeyTrigger(), a.getKeyTrigger());

    // Written out anew from what was loaded, the settings are the same bytes.
    juce::ValueTree settingsC ("settings");
    MidiParam c ("Cutoff", range);
    c.loadMidiSettings (settingsC);

    // toggleFine is not called for this parameter. The flag travels inside the entry, and the
    // bytes would differ if adding the entry dropped it.
    for (const auto& e : loaded)
        c.addMidiMapping (e);

    c.setKeyTrigger (b.getKeyTrigger());
    c.saveMidiSettings (settingsC);
    EXPECT_EQ (toBytes (settingsC), saved);
}

TEST (MidiLearnerSettings, OldValueKeyIsReadAndDuplicatesAreSkipped)
{
    juce::ValueTree settings ("settings");
    auto map = settings.getOrCreateChildWithName ("Cutoff", nullptr)
                       .getOrCreateChildWithName ("Cutoff", nullptr)
                       .getOrCreateChildWithName ("midiMap", nullptr);

    // Writes an entry in the stored format by hand. The key of the value is an argument so that
    // both spellings can be tried. The map is a shared handle, so what is appended here is visible
    // through settings.
    auto addEntry = [&map] (int number, const char* valueKey, double value)
    {
        juce::ValueTree e ("mapEntry");
        e.setProperty ("type", "NoteOn", nullptr).setProperty ("channel", 1, nullptr)
         .setProperty ("number", number, nullptr).setProperty (valueKey, value, nullptr);
        map.appendChild (e, nullptr);
    };

    addEntry (60, "midiValueNormalized", 0.5);
    addEntry (60, "midiValueNormalized", 0.7);    // the same note: skipped
    addEntry (62, "value", 0.25);                 // written by older versions; still loads

    MidiParam p ("Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f));
    p.loadMidiSettings (settings);

    const auto mappings = p.getMappings();
    ASSERT_EQ (mappings.size(), 2u);
    // Of two entries for the same note the first one wins, so the value is 0.5 and not 0.7.
    EXPECT_EQ (mappings[0].midiValueNormalized, 0.5f);
    EXPECT_EQ (mappings[1].message.getNoteNumber(), 62);
    EXPECT_EQ (mappings[1].midiValueNormalized, 0.25f);
    EXPECT_TRUE (mappings[1].message.isNoteOn());     // not turned into a note-off by a lost velocity
}

TEST (MidiLearnerSettings, BadEntriesLoadWithoutCrashing)
{
    juce::ValueTree settings ("settings");
    auto map = settings.getOrCreateChildWithName ("Cutoff", nullptr)
                       .getOrCreateChildWithName ("Cutoff", nullptr)
                       .getOrCreateChildWithName ("midiMap", nullptr);

    juce::ValueTree wild ("mapEntry");
    wild.setProperty ("type", "Control", nullptr).setProperty ("channel", 99, nullptr)
        .setProperty ("number", -5, nullptr).setProperty ("controllerValue", 1000, nullptr);
    map.appendChild (wild, nullptr);
    // An entry without a single property still counts as a mapping, which is why two are expected
    // below.
    map.appendChild (juce::ValueTree ("mapEntry"), nullptr);

    MidiParam p ("Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f));
    p.loadMidiSettings (settings);

    const auto mappings = p.getMappings();
    ASSERT_EQ (mappings.size(), 2u);
    // Numbers outside the MIDI range are moved to the nearest valid one: channel 99 becomes 16 and
    // controller -5 becomes 0.
    EXPECT_EQ (mappings[0].message.getChannel(), 16);
    EXPECT_EQ (mappings[0].message.getControllerNumber(), 0);
}

TEST (MidiLearner, EditorEntriesUseTheFullPitchWheelRange)
{
    // The wheel has 14 bits, so 16383 is its highest position and has to give exactly 1.
    EXPECT_EQ (MidiLearner::makeMappingEntry (juce::MidiMessage::pitchWheel (1, 16383), nullptr).midiValueNormalized, 1.0f);
    EXPECT_EQ (MidiLearner::makeMappingEntry (juce::MidiMessage::controllerEvent (1, 7, 3), nullptr).midiValueNormalized, 0.0f);
    EXPECT_EQ (MidiLearner::makeMappingEntry (juce::MidiMessage::controllerEvent (1, 7, 64), nullptr).midiValueNormalized, 64.0f);
}

namespace
{
    /** Counts the timer's visits; on its first visit it may destroy other learners. */
    struct VisitedLearner : MidiLearner
    {
        explicit VisitedLearner (std::function<void()> onFirstVisit = {}) : firstVisit (std::move (onFirstVisit))
        {
            registerForMessageThreadSync();
        }

        // Leaves the walk here, while the override and its members still exist; by the time the
        // base destructor runs they are gone.
        ~VisitedLearner() override   { unregisterFromMessageThreadSync(); }

        void syncToMessageThread() override
        {
            MidiLearner::syncToMessageThread();
            ParameterSyncRequest::request();   // work is left: the timer walks again at its next turn

            // The count goes up before the callback runs, so the callback is started once at most.
            if (visits++ == 0 && firstVisit)
                firstVisit();
        }

        std::function<void()> firstVisit;
        int visits = 0;
    };
}

TEST (MidiLearner, TheMessageThreadVisitsEveryLearnerWhileVisitsDestroyOthers)
{
    // Learners leave in the middle of the timer's walk, from before and after the visiting one,
    // and one registers twice: every survivor goes on being visited, a destroyed one never again.
    std::vector<std::unique_ptr<VisitedLearner>> learners;

    for (int i = 0; i < 40; ++i)
        learners.push_back (std::make_unique<VisitedLearner>());

    const auto destroyEvery = [&] (int first, int step)
    {
        // The indices are copied because the returned function runs long after this call has
        // ended. Resetting leaves a null in place, so positions do not shift and hitting one twice
        // does no harm.
        return [&learners, first, step]
        {
            for (int k = first; k < (int) learners.size(); k += step)
                learners[(size_t) k].reset();
        };
    };

    learners.push_back (std::make_unique<VisitedLearner> (destroyEvery (1, 7)));
    learners.push_back (std::make_unique<VisitedLearner> (destroyEvery (4, 9)));
    // The insertion moves the last two to indices 41 and 42, and this one sits at 10 although it
    // registered after them. None of the three index series contains 10, 41 or 42, so no callback
    // destroys a learner that has one.
    learners.insert (learners.begin() + 10, std::make_unique<VisitedLearner> (destroyEvery (25, 5)));

    struct Twice : VisitedLearner
    {
        // The base constructor has already registered this object, so this is the second time.
        Twice()   { registerForMessageThreadSync(); }
    };

    auto twice = std::make_unique<Twice>();
    juce::MessageManager::getInstance();

    const auto allSurvivorsVisited = [&] (int visits)
    {
        return std::all_of (learners.begin(), learners.end(), [&] (const auto& l) { return l == nullptr || l->visits >= visits; })
               && twice->visits >= visits;
    };

    // Three visits each mean that the walks went on after the first visits had destroyed their
    // targets.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return allSurvivorsVisited (3); }));

    const auto destroyed = std::count (learners.begin(), learners.end(), nullptr);
    // The three series hit 6, 5 and 4 indices. Indices 22 and 40 each occur in two of them, which
    // leaves 13 destroyed learners.
    EXPECT_GT (destroyed, 10);

    // Each survivor is visited once a tick, the one registered twice too.
    for (const auto& l : learners)
        if (l != nullptr)
            EXPECT_LE (std::abs (l->visits - twice->visits), 2);
}

} // namespace MidiLearnerTestFile
