/*
 * Checks that a parameter's state tree shares nothing with the trees passed in or handed out, and
 * that a value changed on another thread is only marked there. The thread that takes the mark gets
 * it once, and the stored value changes through replace or writeValue.
 */
#include <gtest/gtest.h>

#include "framework/parameters/ParameterStateTree.h"

#include <thread>

TEST (ParameterStateTree, ReplaceAndCopyTakeCopiesWhole)
{
    ParameterStateTree state;
    EXPECT_EQ (state.copy().getType(), juce::Identifier ("paramState"));

    juce::ValueTree child ("Cutoff");
    child.setProperty ("value", 0.25, nullptr);
    child.getOrCreateChildWithName ("Automator", nullptr);
    // A ValueTree is a handle to shared data, so plain assignment here would let the edit below
    // show through.
    state.replace (child);

    child.setProperty ("value", 0.75, nullptr);     // the loaded tree's later edits stay out
    auto copied = state.copy();
    EXPECT_TRUE (copied.hasType ("Cutoff"));
    EXPECT_DOUBLE_EQ ((double) copied["value"], 0.25);
    EXPECT_TRUE (copied.getChildWithName ("Automator").isValid());

    copied.setProperty ("value", 1.0, nullptr);     // nor do the copy's
    EXPECT_DOUBLE_EQ ((double) state.copy()["value"], 0.25);

    state.writeValue (0.5);
    EXPECT_DOUBLE_EQ ((double) state.copy()["value"], 0.5);
}

TEST (ParameterStateTree, AValueMarkedOnAnotherThreadIsTakenOnce)
{
    ParameterStateTree state;
    EXPECT_FALSE (state.takePendingValue());

    std::thread audio ([&] { state.markValuePending(); });
    audio.join();

    EXPECT_FALSE (state.copy().hasProperty ("value"));     // marking writes nothing
    EXPECT_TRUE (state.takePendingValue());
    EXPECT_FALSE (state.takePendingValue());
}
