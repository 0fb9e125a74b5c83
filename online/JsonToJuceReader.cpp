/*
 * Parses JSON text into a detached value tree and moves the result into the caller's tree once the
 * whole text has been accepted. Parser works by recursive descent and throws Refused at the first
 * thing it cannot take, which its readInto turns into false. parse runs on the caller's thread and
 * also stores the text and the target; run reads that stored pair on the reader's own thread,
 * under the optional lock, and then sends a change message. These fields have no guard of their
 * own, so setLock and parse belong before the thread is started.
 */
#include "online/JsonToJuceReader.h"

#include "core/threads/ThreadStopping.h"

#include <unordered_set>
#include <vector>

//==============================================================================
/** One reading of one text into a detached tree. Every level it enters is a level of the text,
    so its recursion is as deep as the text's nesting, which it refuses beyond maxDepth.
*/
class JsonToJuceReader::Parser
{
public:
    // Keeps a pointer into the text, not a copy, so the string must outlive the parser.
    Parser (const juce::String& text, std::function<bool()> shouldStopNow)
        : p (text.getCharPointer()), shouldStop (std::move (shouldStopNow))
    {
    }

    /** Reads the text into the tree; false when it is refused or the reading was stopped. */
    bool readInto (juce::ValueTree root)
    {
        // Refused may come from any depth, and the tree can be partly filled by then. That is why
        // the caller passes a tree it can throw away.
        try
        {
            skipWhitespace();

            if (matchIf ('{'))
                readObject (root, 1);
            else if (matchIf ('['))
                readArray (root, 1);
            else if (! isEnd())
                return false;

            return true;   // what follows the top-level value is not read, as JUCE's parser does
        }
        catch (const Refused&)
        {
            return false;
        }
    }

private:
    struct Refused {};
    using Pointer = juce::String::CharPointerType;

    /** A member as read: a child (an object or an array) or a plain value. */
    struct Member
    {
        juce::Identifier name;
        juce::var value;
        juce::ValueTree child;
    };

    // Being noreturn lets readPlainValue end in a call to this without returning a value.
    [[noreturn]] static void refuse()     { throw Refused(); }

    void skipWhitespace()                 { p = p.findEndOfWhitespace(); }
    // Steps past the terminating zero when it reads it. Callers must therefore refuse on 0 or put
    // p back, as readNumber does; another read would leave the text.
    juce::juce_wchar readChar()           { return p.getAndAdvance(); }
    bool isEnd() const                    { return *p == 0; }

    bool matchIf (char c)
    {
        if (*p != (juce::juce_wchar) c)
            return false;

        ++p;
        return true;
    }

    bool matchString (const char* text)
    {
        while (*text != 0)
            if (! matchIf (*text++))
                return false;

        return true;
    }

    void checkStop()
    {
        // The flag is asked at every 256th item only, which keeps the check cheap. A stop leaves
        // by the same exception as bad text, so both end as false.
        if ((++steps & 255) == 0 && shouldStop())
            refuse();
    }

    /** Counts property look-ups: a value tree searches its properties one by one. */
    void spend (size_t lookups)
    {
        lookupsSpent += (juce::int64) lookups;

        if (lookupsSpent > maxPropertyLookups)
            refuse();
    }

    juce::Identifier nameOf (const juce::String& text)
    {
        if (text.isEmpty())
            refuse();

        juce::Identifier name (text);
        countName (name);
        return name;
    }

    // Fills the list up to the index asked for, so slot i holds the name "i" and later arrays
    // reuse it. The filled-in names count towards maxDistinctNames even if no property uses them.
    // The reference is good only until the list grows again.
    const juce::Identifier& indexName (int index)
    {
        while ((int) indexNames.size() <= index)
        {
            indexNames.emplace_back (juce::String ((int) indexNames.size()));
            countName (indexNames.back());
        }

        return indexNames[(size_t) index];
    }

    // Identifiers with equal text share one pooled string, so its address is enough to tell
    // whether a name is new.
    void countName (const juce::Identifier& name)
    {
        // Every new name is kept in JUCE's pool of names: their number is bounded per reply.
        if (names.insert (name.getCharPointer().getAddress()).second && (int) names.size() > maxDistinctNames)
            refuse();
    }

    static void enter (int depth)
    {
        // The top-level value has depth 1, so 64 levels are read and the 65th is refused.
        if (depth > maxDepth)
            refuse();
    }

    //==============================================================================
    void readObject (juce::ValueTree node, int depth)
    {
        enter (depth);
        // Members wait here until the closing brace, since repeats and the reversed order both
        // need the whole list. For {"a":1,"b":2,"a":3} the list ends as a = 3, b = 2, and the node
        // gets b first, then a.
        std::vector<Member> members;

        for (;;)
        {
            checkStop();
            skipWhitespace();
            const auto c = readChar();

            // Ends an empty object, and also one with a comma after its last member: {"a":1,}
            // reads like {"a":1}.
            if (c == '}')
                break;

            // Names need double quotes; single quotes are taken for values only.
            if (c != '"')
                refuse();

            Member member { nameOf (readString ('"')), {}, {} };
            skipWhitespace();

            if (readChar() != ':')
                refuse();

            skipWhitespace();

            if (matchIf ('{'))
            {
                // A ValueTree is a handle to shared data, so the nested call fills this same child
                // although it receives it by value.
                member.child = juce::ValueTree (member.name);
                readObject (member.child, depth + 1);
            }
            else if (matchIf ('['))
            {
                member.child = juce::ValueTree (member.name);
                readArray (member.child, depth + 1);
            }
            else
            {
                member.value = readPlainValue();
            }

            // A repeated member keeps its first place and takes the last value.
            spend (members.size());
            auto same = std::find_if (members.begin(), members.end(), [&] (const Member& m) { return m.name == member.name; });

            if (same != members.end())
                *same = std::move (member);
            else
                members.push_back (std::move (member));

            skipWhitespace();

            if (matchIf (','))  continue;
            if (matchIf ('}'))  break;

            refuse();
        }

        for (auto m = members.rbegin(); m != members.rend(); ++m)
        {
            // Only objects and arrays set the child, so its validity tells the two kinds apart. A
            // JSON null has none and becomes a property with a void value.
            if (m->child.isValid())
            {
                node.appendChild (m->child, nullptr);
            }
            else
            {
                // Second charge for the same members, after the search for repeats. An object of n
                // distinct plain members costs n * (n - 1) look-ups in total, so 5793 of them
                // still fit the budget of 33554432 and 5794 do not.
                spend ((size_t) node.getNumProperties());
                node.setProperty (m->name, std::move (m->value), nullptr);
            }
        }
    }

    void readArray (juce::ValueTree node, int depth)
    {
        enter (depth);
        static const juce::Identifier objectItem ("object"), arrayItem ("array");

        // The index counts every item, not just the plain ones: [7,{},"x"] gives property "0", a
        // child "object" and property "2".
        for (int index = 0;; ++index)
        {
            checkStop();
            skipWhitespace();

            // Reached after a comma as well, so [1,] is read as [1].
            if (matchIf (']'))
                break;

            if (isEnd())
                refuse();

            if (matchIf ('{'))
            {
                juce::ValueTree child (objectItem);
                readObject (child, depth + 1);
                node.appendChild (child, nullptr);
            }
            else if (matchIf ('['))
            {
                juce::ValueTree child (arrayItem);
                readArray (child, depth + 1);
                node.appendChild (child, nullptr);
            }
            else
            {
                const auto value = readPlainValue();
                const auto& name = indexName (index);
                // An array of n plain items costs n * (n - 1) / 2 look-ups. With 8192 items that
                // is 33550336, just inside the budget, and 8192 is also the limit on distinct
                // names.
                spend ((size_t) node.getNumProperties());
                // Stored as text whatever its type: true becomes "1" and null an empty string.
                node.setProperty (name, value.toString(), nullptr);
            }

            skipWhitespace();

            if (matchIf (','))  continue;
            if (matchIf (']'))  break;

            refuse();
        }
    }

    //==============================================================================
    juce::var readPlainValue()
    {
        const auto start = p;

        switch (readChar())
        {
            case '"':   return readString ('"');
            case '\'':  return readString ('\'');

            case '-':
                // White space between the sign and the digits is allowed, so "- 5" is -5.
                skipWhitespace();
                return readNumber (true);

            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                // Gives the digit back, because readNumber reads the first digit itself.
                p = start;
                return readNumber (false);

            // The first letter is already consumed, so only the rest is compared. Letters that
            // follow the word are refused by the container, which expects a comma or its closing
            // bracket.
            case 't':   if (matchString ("rue"))   return true;   break;
            case 'f':   if (matchString ("alse"))  return false;  break;
            case 'n':   if (matchString ("ull"))   return {};     break;

            default:
                break;
        }

        refuse();
    }

    juce::var readNumber (bool negative)
    {
        const auto start = p;
        const auto first = (int) readChar() - '0';

        if (! juce::isPositiveAndBelow (first, 10))
            refuse();

        auto magnitude = (juce::uint64) first;   // wraps as JUCE's parser does with very long digits

        for (;;)
        {
            const auto last = p;
            const auto c = readChar();
            const auto digit = (int) c - '0';

            if (juce::isPositiveAndBelow (digit, 10))
            {
                magnitude = magnitude * 10 + (juce::uint64) digit;
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
            {
                // A fraction or an exponent makes the number start again as a double. In "12.5"
                // the point sends p back to the 1; the sign lies before start, so it is applied
                // here.
                p = start;
                const auto value = juce::CharacterFunctions::readDoubleValue (p);
                return negative ? -value : value;
            }

            if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                // Hands the delimiter back, since the container's loop must see the comma, the
                // bracket or the end of the text.
                p = last;
                break;
            }

            refuse();
        }

        const auto value = (juce::int64) magnitude;
        // Negated as an unsigned value, where wrapping is defined, so no magnitude can cause a
        // signed overflow.
        const auto signedValue = negative ? (juce::int64) (0 - magnitude) : value;
        // The test looks at the magnitude without its sign: 2147483647 is kept as an int and
        // 2147483648 as an int64. For that reason -2147483648 is an int64 too, although an int
        // could hold it.
        return (value >> 31) != 0 ? juce::var (signedValue) : juce::var ((int) signedValue);
    }

    juce::String readString (juce::juce_wchar quote)
    {
        // One buffer serves all strings of the text. Each call clears it and returns a String of
        // its own, so an earlier result is not affected.
        scratch.reset();

        for (;;)
        {
            auto c = readChar();

            // Tested before escapes are decoded, so an escaped quote does not end the string.
            if (c == quote)
                break;

            if (c == '\\')
            {
                c = readChar();

                switch (c)
                {
                    case 'a':  c = '\a'; break;
                    case 'b':  c = '\b'; break;
                    case 'f':  c = '\f'; break;
                    case 'n':  c = '\n'; break;
                    case 'r':  c = '\r'; break;
                    case 't':  c = '\t'; break;

                    case 'u':
                    {
                        c = 0;

                        for (int i = 0; i < 4; ++i)
                        {
                            const auto digit = juce::CharacterFunctions::getHexDigitValue (readChar());

                            if (digit < 0)
                                refuse();

                            // Each hex digit moves the earlier ones up by 4 bits: "0041" goes 0,
                            // 0, 4, 65, which is 'A'.
                            c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digit);
                        }

                        break;
                    }

                    default:   // the character itself: quotes, '\\', '/' and any other
                        break;
                }
            }

            // Catches the end of the text inside a string, also right after a backslash, and an
            // escaped zero character, which a juce::String could not hold.
            if (c == 0)
                refuse();

            scratch.appendUTF8Char (c);
        }

        return scratch.toUTF8();
    }

    Pointer p;
    std::function<bool()> shouldStop;
    juce::MemoryOutputStream scratch { 256 };
    std::vector<juce::Identifier> indexNames;
    std::unordered_set<const void*> names;
    juce::int64 lookupsSpent = 0;
    juce::uint32 steps = 0;
};

//==============================================================================
JsonToJuceReader::JsonToJuceReader()
    : juce::Thread ("json reader thread")
{
}

JsonToJuceReader::~JsonToJuceReader()
{
    // The reading stops at its next item and a thread waiting for the lock gives up, so the
    // wait ends even when the owner holds the lock while it destroys the reader.
    stopping = true;
    ThreadStopping::stopAndWait (*this);
}

bool JsonToJuceReader::shouldStop() const noexcept
{
    // Relaxed loads are enough because the flags only ask for an early end and hand over no other
    // data.
    return stopping.load (std::memory_order_relaxed)
        || (ownerStop != nullptr && ownerStop->load (std::memory_order_relaxed));
}

//==============================================================================
bool JsonToJuceReader::parse (const juce::String& text, juce::ValueTree tree, const std::atomic<bool>* stop)
{
    // Kept for run, which reads them without a guard, so parse must not be called while the thread
    // is running.
    target = tree;
    lastText = text;
    ownerStop = stop;
    const auto read = readInto (text, tree);
    // The flag belongs to the caller and may be gone after this call, so the pointer is not kept.
    ownerStop = nullptr;
    return read;
}

bool JsonToJuceReader::readInto (const juce::String& text, juce::ValueTree tree)
{
    // Checked before any parsing; a text of exactly maxTextBytes is still accepted.
    if (text.getNumBytesAsUTF8() > maxTextBytes)
        return false;

    // Read into a tree of its own first: a refused text leaves the target as it was.
    juce::ValueTree result ("result");
    Parser parser (text, [this] { return shouldStop(); });

    if (! parser.readInto (result))
        return false;

    // Properties replace those of the same name in the target, while the children below are added
    // beside the ones already there.
    for (int i = 0; i < result.getNumProperties(); ++i)
    {
        const auto name = result.getPropertyName (i);
        tree.setProperty (name, result[name], nullptr);
    }

    // A tree node can have only one parent, so the children must leave the result before they are
    // appended. These handles keep them alive in between.
    std::vector<juce::ValueTree> children (result.begin(), result.end());
    result.removeAllChildren (nullptr);

    for (auto& child : children)
    {
        if (shouldStop())
            return false;

        tree.appendChild (child, nullptr);
    }

    return true;
}

bool JsonToJuceReader::enterLockUnlessStopped()
{
    // Not a plain enter: the owner may hold the lock while it destroys the reader, and the
    // destructor waits for this thread. The stop notifies the wait.
    while (! lock->tryEnter())
    {
        // The lock is not held when this returns false; after true the caller has to release it.
        if (threadShouldExit() || stopping)
            return false;

        // Sleeps for up to 5 ms between attempts.
        wait (5);
    }

    return true;
}

void JsonToJuceReader::run()
{
    if (lock != nullptr)
    {
        if (! enterLockUnlessStopped())
            return;

        readInto (lastText, target);
        lock->exit();
    }
    else
    {
        readInto (lastText, target);
    }

    // The result of the reading is not looked at, so the message says that it ended, not that the
    // tree changed. A reader under destruction sends none.
    if (! stopping)
        sendChangeMessage();
}
