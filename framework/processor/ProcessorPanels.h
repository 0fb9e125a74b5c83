#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class GainProcessor;
class InternalPlugin;

/** Constructors of the editor side that processors call.

    The processor code never includes GUI headers; each function here is defined next to its
    component under gui/ and linked into the same library, so a processor can open its editor and
    build its panel without depending on the GUI code at compile time.
*/

/** The editor window around a processor's panel (takes ownership of the panel). */
juce::AudioProcessorEditor* createEditorWindow (juce::Component* processorPanel, juce::AudioPluginInstance& processor);

/** The gain processor's panel. */
juce::Component* createGainPanel (GainProcessor& processor);

/** Makes the product's look-and-feel the process default unless it already is. Message thread. */
void installProductLookAndFeel();

// Effect rows ------------------------------------------------------------------

/** Drops every editor the effect rows show of a built-in processor about to be deleted (it has
    already left its slot). Message thread.
*/
void releaseEditorsOf (InternalPlugin& processor);
