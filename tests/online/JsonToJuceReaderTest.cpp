#include "online/JsonToJuceReader.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace JsonToJuceReaderTestFile
{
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

namespace
{
    /** Reads the text on a thread of its own, so that a reading that never ends fails the test
        instead of hanging it. -1: not done within the bound; else whether it was accepted.
    */
    int readWithin (const juce::String& text, juce::ValueTree tree, int boundMs = 120000)
    {
        struct Shared
        {
            juce::WaitableEvent done;
            std::atomic<int> accepted { -1 };
        };

        auto shared = std::make_shared<Shared>();
        std::thread ([shared, text, tree]
        {
            JsonToJuceReader reader;
            shared->accepted = reader.parse (text, tree) ? 1 : 0;
            shared->done.signal();
        }).detach();

        return shared->done.wait (boundMs) ? shared->accepted.load() : -1;
    }

    juce::String repeated (const juce::String& head, const juce::String& item, int count, const juce::String& tail)
    {
        return head + item + juce::String::repeatedString ("," + item, count - 1) + tail;
    }

    /** An object of count members named by their number. */
    juce::String distinctMembers (int count)
    {
        juce::MemoryOutputStream text;
        text << "{";

        for (int i = 0; i < count; ++i)
            text << (i > 0 ? "," : "") << "\"" << i << "\":1";

        text << "}";
        return text.toUTF8();
    }
}

// The nesting that decides the parser's recursion is the nesting it parses: single-quoted
// strings, escapes and brackets inside either kind of string do not hide or fake levels.
TEST (JsonToJuceReader, BoundsTheDepthOfWhatItReallyParses)
{
    const auto deep = [] (int levels) { return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels); };

    struct Case { const char* what; juce::String json; bool accepted; };
    const Case cases[] = {
        { "a single-quoted quote hides the rest from a double-quote count",
          R"({"a": '"', "b": )" + deep (100000) + R"(, "c": '"'})", false },
        { "an escaped quote in a single-quoted string",
          R"({"a": '\"', "b": )" + deep (100000) + "}", false },
        { "deep nesting behind a single-quoted member value",
          R"({"a": 'x', "b": )" + deep (JsonToJuceReader::maxDepth) + "}", false },
        { "as deep as allowed behind a single-quoted value",
          R"({"a": '[[[{{"', "b": )" + deep (JsonToJuceReader::maxDepth - 1) + "}", true },
        { "brackets inside single-quoted strings do not nest",
          "[" + juce::String::repeatedString ("'[{', ", 5000) + "1]", true },
        { "objects nested past the limit",
          juce::String::repeatedString (R"({"a": )", 100000) + "1" + juce::String::repeatedString ("}", 100000), false },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("response");
        tree.setProperty ("kept", "as it was", nullptr);
        EXPECT_EQ (readWithin (c.json, tree), c.accepted ? 1 : 0) << c.what;

        if (! c.accepted)
            EXPECT_EQ (tree.getNumChildren() + tree.getNumProperties(), 1) << c.what << ": the tree is left as it was";
    }

    // What it accepts it reads as JUCE's parser reads it.
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    ASSERT_TRUE (reader.parse (R"({"s": 'it"s', "e": "\u00e9\/\x", "n": -12, "big": 4294967296, "d": 2.5, "r": 1, "r": 2})", tree));
    EXPECT_EQ (describe (tree), juce::String (juce::CharPointer_UTF8 ("response r=2:i d=2.5:d big=4294967296:i n=-12:i e=\xc3\xa9/x:s s=it\"s:s")));
}

// Every reply is read in time linear in its length: whatever it holds, a reply of the largest
// size is read or refused within a generous bound (a value tree's properties are found by a
// linear search, JUCE's name pool grows by insertion, and both are bounded per reply).
TEST (JsonToJuceReader, ReadsOrRefusesAnyReplyOfTheLargestSizeInLinearTime)
{
    const int items = (int) (JsonToJuceReader::maxTextBytes / 2) - 8;

    struct Case { const char* what; juce::String json; int accepted; int children; };
    const Case cases[] = {
        { "a flat array of numbers",         repeated ("[", "1", items, "]"), 0, 0 },
        { "a flat array of short strings",   repeated ("[", "''", items * 2 / 3, "]"), 0, 0 },
        { "an object of distinct members",   distinctMembers (1200000), 0, 0 },
        { "one member repeated",             repeated ("{", "\"a\":1", items / 4, "}"), 1, 0 },
        { "80,000 records",                  repeated ("[", R"({"id": 1, "name": "n", "tags": ["a", "b"]})", 80000, "]"), 1, 80000 },
    };

    for (const auto& c : cases)
    {
        ASSERT_LE ((size_t) c.json.getNumBytesAsUTF8(), JsonToJuceReader::maxTextBytes) << c.what;
        juce::ValueTree tree ("response");
        EXPECT_EQ (readWithin (c.json, tree), c.accepted) << c.what;

        if (c.accepted == 1)
            EXPECT_EQ (tree.getNumChildren(), c.children) << c.what;
    }

    // A list a pack may really hold is read whole.
    juce::ValueTree names ("response");
    EXPECT_EQ (readWithin (repeated (R"({"presets": [)", "\"Preset\"", 4000, "]}"), names), 1);
    EXPECT_EQ (names.getChildWithName ("presets").getNumProperties(), 4000);
}

// An owner's stop flag ends a reading at once, leaving the tree as it was.
TEST (JsonToJuceReader, AnOwnersStopEndsTheReading)
{
    std::atomic<bool> stop { true };
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    EXPECT_FALSE (reader.parse (repeated ("[", R"({"a": 1})", 100000, "]"), tree, &stop));
    EXPECT_EQ (tree.getNumChildren(), 0);

    stop = false;
    EXPECT_TRUE (reader.parse (repeated ("[", R"({"a": 1})", 1000, "]"), tree, &stop));
    EXPECT_EQ (tree.getNumChildren(), 1000);
}

} // namespace JsonToJuceReaderTestFile
