#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PresetFiles.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <functional>
#include <map>

/** A processor with a name of the test's choosing, a few parameters, and hooks that count
    settings loads and can slow down the extra-state step of a state job.
*/
class NamedProcessor : public InternalPlugin
{
public:
    explicit NamedProcessor (const juce::String& processorName = "Tessel EQ", int numParams = 3)
        : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
          name (processorName)
    {
        for (int i = 0; i < numParams; ++i)
            params.add (new MidiParam ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));

        loadDefaultPresetOnPrepare = false;
    }

    ~NamedProcessor() override
    {
        // Jobs call the hooks below: stop them while this object is still whole.
        stopWorkerThreads();
    }

    const juce::String getName() const override              { return name; }
    void prepareToProcess (double, int) override             {}
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (process != nullptr)
            process (buffer, midi);
    }
    juce::Component* createProcessorUI() override             { return nullptr; }

    void loadSettings() override
    {
        ++settingsLoads;
        InternalPlugin::loadSettings();
    }

    void loadExtraState (juce::ValueTree tree) override
    {
        for (int waited = 0; waited < extraStateDelayMs && ! juce::Thread::currentThreadShouldExit(); waited += 5)
            juce::Thread::sleep (5);

        extraStateSeen = tree["extra"].toString();
        ++extraStateLoads;
    }

    void saveExtraState (juce::ValueTree tree) override
    {
        if (extraState.isNotEmpty())
            tree.setProperty ("extra", extraState, nullptr);
    }

    using InternalPlugin::stopWorkerThreads;

    juce::String name;
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)> process;
    std::atomic<int> settingsLoads { 0 }, extraStateLoads { 0 };
    std::atomic<int> extraStateDelayMs { 0 };
    juce::String extraState, extraStateSeen;
};

/** Records the parameter values a processor announces to its host, from any thread. */
class HostParameterLog : public juce::AudioProcessorListener
{
public:
    explicit HostParameterLog (juce::AudioProcessor& p) : processor (p)   { processor.addListener (this); }
    ~HostParameterLog() override                                        { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock sl (lock);
        last[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The last value announced for a parameter, or -1 when none was. */
    float lastValue (int index) const
    {
        const juce::ScopedLock sl (lock);
        const auto found = last.find (index);
        return found != last.end() ? found->second : -1.0f;
    }

private:
    juce::AudioProcessor& processor;
    juce::CriticalSection lock;
    std::map<int, float> last;
};

/** Runs the message loop until the processor has no state or settings job left. */
inline bool waitUntilLoaded (InternalPlugin& p, int timeoutMs = 5000)
{
    return runMessageLoopUntil ([&p] { return ! p.isLoading() && ! p.stateLoadPending.load(); }, timeoutMs);
}

inline juce::MemoryBlock chunkOf (InternalPlugin& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

/** Empties the preset and settings folders of the test's application data around each test. */
class AppDataFolders
{
public:
    AppDataFolders()    { clear(); }
    ~AppDataFolders()   { clear(); }

    static void clear()
    {
        PresetFiles::getUserPresetsFolder().deleteRecursively();
        PresetFiles::getCommonPresetsFolder().deleteRecursively();
        MySharedData::getSettingsFolder().deleteRecursively();
    }

    /** Writes a preset file with the state of p under folder / product / pack. */
    static juce::File writePreset (const juce::File& presetsRoot, InternalPlugin& p, const juce::String& pack,
                                   const juce::String& presetName, const juce::String& version = "9.37")
    {
        juce::ValueTree preset ("Preset");
        preset.appendChild (juce::ValueTree ("asset"), nullptr);
        preset.setProperty ("name", presetName, nullptr);
        preset.setProperty ("product_name", p.getName(), nullptr);
        preset.setProperty ("product_version", version, nullptr);
        preset.setProperty ("pack", pack, nullptr);
        preset.appendChild (p.createStateTree (false), nullptr);

        const auto file = presetsRoot.getChildFile (p.getName()).getChildFile (pack).getChildFile (presetName + ".fx");
        file.getParentDirectory().createDirectory();
        preset.createXml()->writeTo (file);
        return file;
    }
};
