#include "online/JsonToJuceReader.h"

#include "core/threads/ThreadStopping.h"

JsonToJuceReader::JsonToJuceReader()
    : juce::Thread ("json reader thread")
{
}

JsonToJuceReader::~JsonToJuceReader()
{
    // The conversion stops at its next member and a thread waiting for the lock gives up, so the
    // wait ends even when the owner holds the lock while it destroys the reader.
    stopping = true;
    ThreadStopping::stopAndWait (*this);
}

//==============================================================================
bool JsonToJuceReader::isWithinLimits (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > maxTextBytes)
        return false;

    // Brackets inside strings do not nest; escapes inside strings may hide a quote.
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)            escaped = false;
            else if (c == '\\')     escaped = true;
            else if (c == '"')      inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
    }

    return true;
}

bool JsonToJuceReader::parse (const juce::String& text, juce::ValueTree tree)
{
    target = tree;

    if (! isWithinLimits (text))
        return false;

    juce::var result;

    if (juce::JSON::parse (text, result).failed())
        return false;

    parsed = result;
    convertObject (parsed, target, 0);
    return true;
}

bool JsonToJuceReader::enterLockUnlessStopped()
{
    // Not a plain enter: the owner may hold the lock while it destroys the reader, and the
    // destructor waits for this thread. The stop notifies the wait.
    while (! lock->tryEnter())
    {
        if (threadShouldExit() || stopping)
            return false;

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

        convertObject (parsed, target, 0);
        lock->exit();
    }
    else
    {
        convertObject (parsed, target, 0);
    }

    if (! stopping)
        sendChangeMessage();
}

//==============================================================================
bool JsonToJuceReader::convertObject (const juce::var& value, juce::ValueTree tree, int depth)
{
    if (auto* object = value.getDynamicObject())
    {
        const auto members = object->getProperties();   // a copy: the object may be shared

        for (int i = members.size(); --i >= 0;)
        {
            if (stopping.load (std::memory_order_relaxed))
                return true;

            const auto name = members.getName (i);
            const auto& member = *members.getVarPointerAt (i);

            if (member.isArray() || member.getDynamicObject() != nullptr)
            {
                juce::ValueTree child (name);
                tree.appendChild (child, nullptr);

                if (member.isArray())
                    convertArray (member, child, depth + 1);
                else
                    convertObject (member, child, depth + 1);
            }
            else
            {
                tree.setProperty (name, member, nullptr);
            }
        }

        return true;
    }

    if (value.isArray())
        return convertArray (value, tree, depth);

    return false;
}

bool JsonToJuceReader::convertArray (const juce::var& value, juce::ValueTree tree, int depth)
{
    const auto* items = value.getArray();

    if (items == nullptr)
        return false;

    for (int i = 0; i < items->size(); ++i)
    {
        if (stopping.load (std::memory_order_relaxed))
            return true;

        const auto& item = items->getReference (i);

        if (item.isArray())
        {
            juce::ValueTree child ("array");
            tree.appendChild (child, nullptr);
            convertArray (item, child, depth + 1);
        }
        else if (item.getDynamicObject() != nullptr)
        {
            juce::ValueTree child ("object");
            tree.appendChild (child, nullptr);
            convertObject (item, child, depth + 1);
        }
        else
        {
            tree.setProperty (juce::String (i), item.toString(), nullptr);
        }
    }

    return true;
}
