#pragma once

#include "gui/KeptEditorSize.h"
#include "standalone/DummyAudioDeviceType.h"
#include "standalone/TW_Plugin_Standalone_Window.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** Records where its window paints: a transparent component over the whole window that takes
    no clicks. Every paint of the window that touches it paints it too, clipped to the area
    being painted.
*/
class PaintProbe : public juce::Component
{
public:
    PaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics& g) override
    {
        areas.push_back (g.getClipBounds());

        for (const auto& r : watched)
            if (g.clipRegionIntersects (r))
                ++watchedPaints;
    }

    /** Forgets what was recorded. */
    void clear()                                  { areas.clear(); watchedPaints = 0; }

    /** The painted areas (their bounds), in the window's coordinates, oldest first. */
    std::vector<juce::Rectangle<int>> areas;

    /** Areas (window coordinates) whose paints are counted in watchedPaints. */
    std::vector<juce::Rectangle<int>> watched;
    int watchedPaints = 0;
};

/** The synthesiser as the standalone program runs it: its processor played by a running silent
    audio device (the device's own thread at a device's pace), its editor in the standalone
    window on the display, and a PaintProbe over the window. The editor opens at its natural
    size, and the size it saves is forgotten when this goes.

    Threads: create, use and delete on the message thread.
*/
class RunningSynthEditor
{
public:
    explicit RunningSynthEditor (bool withDevice = true)
        : synth (dynamic_cast<MorvelAP*> (createPluginFilter()))
    {
        synth->loadDefaultPresetOnPrepare = false;

        if (withDevice)
        {
            devices.addAudioDeviceType (std::make_unique<DummyAudioDeviceType>());
            devices.initialiseWithDefaultDevices (0, 2);
            player.setProcessor (synth.get());
            devices.addAudioCallback (&player);
        }
        else
        {
            synth->prepareToPlay (48000.0, 512);
        }

        window = std::make_unique<TW_Plugin_Standalone_Window> ("Morvel", synth->createEditor());
        window->Component::addAndMakeVisible (probe);
        window->setVisible (true);
        followWindow();
        runMessageLoopUntil ([this] { return window->isShowing() && ! synth->isLoading(); }, 30000);
    }

    ~RunningSynthEditor()
    {
        window->removeChildComponent (&probe);
        window = nullptr;
        devices.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        devices.closeAudioDevice();
        synth = nullptr;
    }

    juce::AudioProcessorEditor& getEditor() const
    {
        return *dynamic_cast<juce::AudioProcessorEditor*> (window->getContentComponent());
    }

    /** Sizes the editor (the window follows it) and keeps the probe over the whole window. */
    void setEditorSize (int width, int height)
    {
        getEditor().setSize (width, height);
        followWindow();
    }

    void followWindow()
    {
        probe.setBounds (window->getLocalBounds());
        probe.toFront (false);
    }

    /** A note on or off as a MIDI input would send it (played at the device's next block). */
    void sendNote (int note, bool on)
    {
        const auto m = on ? juce::MidiMessage::noteOn (1, note, 0.8f) : juce::MidiMessage::noteOff (1, note);
        auto stamped = m;
        stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        player.getMidiMessageCollector().addMessageToQueue (stamped);
    }

    std::unique_ptr<MorvelAP> synth;
    KeptEditorSize keptSize { *synth };
    juce::AudioDeviceManager devices;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<TW_Plugin_Standalone_Window> window;
    PaintProbe probe;
};
