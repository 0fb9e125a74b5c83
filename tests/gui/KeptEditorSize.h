#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"

#include <array>

/** A processor's editors open at their natural size while it lives, and the size they had saved
    comes back when it goes. An editor reopens at the width the last editor of its processor
    saved (AP_Editor): without this, a test that resized one would change the size at which the
    editors of every later test in the same process open.

    Threads: message thread.
*/
class KeptEditorSize
{
public:
    explicit KeptEditorSize (const InternalPlugin& processor)
        : settings (MySharedData::getInstance()->getSettings (processor.getName()))
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            kept[i] = settings.getProperty (names[i]);
            settings.removeProperty (names[i], nullptr);
        }
    }

    ~KeptEditorSize()
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (kept[i].isVoid())
                settings.removeProperty (names[i], nullptr);
            else
                settings.setProperty (names[i], kept[i], nullptr);
        }
    }

private:
    const std::array<juce::Identifier, 2> names { juce::Identifier ("width"), juce::Identifier ("height") };
    juce::ValueTree settings;
    std::array<juce::var, 2> kept;

    JUCE_DECLARE_NON_COPYABLE (KeptEditorSize)
};
