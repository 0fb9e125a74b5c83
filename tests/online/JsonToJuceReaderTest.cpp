#include "online/JsonToJuceReader.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    /** A tree as one line: type, its properties in order (name=value:type), then its children in
        brackets (a value tree keeps properties and children apart).
    */
    juce::String describe (const juce::ValueTree& tree)
    {
        juce::String text = tree.getType().toString();

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            const auto& value = tree[name];
            const auto type = value.isString() ? "s" : value.isBool() ? "b" : value.isDouble() ? "d"
                            : (value.isInt() || value.isInt64()) ? "i" : value.isVoid() ? "v" : "?";
            text << " " << name.toString() << "=" << value.toString() << ":" << type;
        }

        for (const auto& child : tree)
            text << " [" << describe (child) << "]";

        return text;
    }

    struct Case
    {
        const char* json;
        bool accepted;
        const char* tree;
    };
}

TEST (JsonToJuceReader, MapsRepliesOntoTreesAsTheServiceClientReadsThem)
{
    const Case cases[] = {
        // Members last to first; arrays and objects as children, array scalars as their text
        // (a boolean item as "1").
        { R"({"a": 1, "b": {"c": "x"}, "d": [2, "y"]})", true, "response a=1:i [d 0=2:s 1=y:s] [b c=x:s]" },
        { R"([{"n": 1}, {"n": 2}])", true, "response [object n=1:i] [object n=2:i]" },
        { R"([[1, 2]])", true, "response [array 0=1:s 1=2:s]" },
        { "", true, "response" },
        { "   \n ", true, "response" },
        { "not json", false, "response" },
        { "42", false, "response" },
        { R"({"flag": true, "list": [true], "nothing": null, "real": 0.5})", true,
          "response real=0.5:d nothing=:v flag=1:b [list 0=1:s]" },
        // Brackets inside strings do not count as nesting.
        { R"({"text": "[[[[{{{{"})", true, "response text=[[[[{{{{:s" },
        // A member without a name is refused as a whole.
        { R"({"": 3, "o": {"": [1]}})", false, "response" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_EQ (reader.parse (c.json, tree), c.accepted) << c.json;
        EXPECT_EQ (describe (tree), juce::String (c.tree)) << c.json;
    }
}

TEST (JsonToJuceReader, RefusesNestingDeeperThanItsLimitAndOversizedText)
{
    const auto nested = [] (int levels)
    {
        return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels);
    };

    for (const auto& [levels, accepted] : { std::pair { JsonToJuceReader::maxDepth, true },
                                            std::pair { JsonToJuceReader::maxDepth + 1, false },
                                            std::pair { 200000, false } })   // would exhaust the parser's stack
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_EQ (reader.parse (nested (levels), tree), accepted) << levels;
        EXPECT_EQ (tree.getNumChildren(), accepted ? 1 : 0) << levels;
    }

    juce::String big ("{\"a\": \"");
    big << juce::String::repeatedString ("x", (int) JsonToJuceReader::maxTextBytes) << "\"}";
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    EXPECT_FALSE (reader.parse (big, tree));
    EXPECT_EQ (tree.getNumProperties(), 0);
}

TEST (JsonToJuceReader, ItsThreadConvertsTheLastParseUnderTheGivenLockAndSaysSo)
{
    juce::ValueTree scratch ("scratch"), target ("userData");
    JsonToJuceReader reader;
    ASSERT_TRUE (reader.parse (R"({"email": "a@b.c", "id": 7})", scratch));

    // A second parse into the target sets the target; the thread converts the same result again.
    ASSERT_TRUE (reader.parse (R"({"email": "a@b.c", "id": 7})", target));
    target.removeAllProperties (nullptr);

    juce::CriticalSection lock;
    reader.setLock (&lock);

    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { told = true; }
        bool told = false;
    } listener;

    reader.addChangeListener (&listener);
    reader.startThread();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.told; }, 5000));
    reader.removeChangeListener (&listener);

    const juce::ScopedLock sl (lock);
    EXPECT_EQ (target["email"].toString(), "a@b.c");
    EXPECT_EQ ((int) target["id"], 7);
}
