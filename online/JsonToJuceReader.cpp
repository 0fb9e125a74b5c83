#include "online/JsonToJuceReader.h"

JsonToJuceReader::JsonToJuceReader()
    : juce::Thread ("json reader thread")
{
}

JsonToJuceReader::~JsonToJuceReader()
{
    stopThread (2000);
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

void JsonToJuceReader::run()
{
    if (lock != nullptr)
    {
        const juce::ScopedLock sl (*lock);
        convertObject (parsed, target, 0);
    }
    else
    {
        convertObject (parsed, target, 0);
    }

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
