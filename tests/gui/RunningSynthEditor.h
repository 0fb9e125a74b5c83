#pragma once

#include "dsp/WavetableManager.h"
#include "gui/KeptEditorSize.h"
#include "gui/synth/SynthOscScope.h"
#include "standalone/DummyAudioDeviceType.h"
#include "standalone/TW_Plugin_Standalone_Window.h"
#include "support/MessageLoop.h"
#include "support/PaintProbe.h"
#include "synth/MorvelAP.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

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

    /** Sizes the editor to this width at its natural proportions. */
    void setEditorWidth (int width)
    {
        const auto natural = getEditor().getBounds();
        setEditorSize (width, (int) ((double) width * natural.getHeight() / natural.getWidth()));
    }

    void followWindow()
    {
        probe.setBounds (window->getLocalBounds());
        probe.toFront (false);
    }

    /** The oscilloscope of the synthesiser's panel, or null. */
    SynthOscScope* findScope() const
    {
        std::function<SynthOscScope* (juce::Component&)> find = [&] (juce::Component& c) -> SynthOscScope*
        {
            if (auto* s = dynamic_cast<SynthOscScope*> (&c))
                return s;

            for (auto* child : c.getChildren())
                if (auto* s = find (*child))
                    return s;

            return nullptr;
        };

        return find (getEditor());
    }

    /** Runs the message loop until the editor stops drawing by itself, at most timeoutMs: the
        scope's silent trail has faded and its last frame is on the screen, no wavetable waits to
        be made (a table finishing late on a loaded machine draws the wave pickers again), no
        voice sounds (a released note's tail still moves what its LFOs drive), and then half a
        second passes in which the window paints nothing that `allowed` does not accept. True once settled; else `why` says what still moved at the last look (each painted
        area described by `describe`, when given).
    */
    bool settle (std::string& why, const std::function<bool (juce::Rectangle<int>)>& allowed = {},
                 const std::function<std::string (juce::Rectangle<int>)>& describe = {}, int timeoutMs = 30000)
    {
        auto* scope = findScope();

        return runMessageLoopUntil ([&]
        {
            const auto drawn = (scope == nullptr || (scope->isSettled() && ! scope->hasNewFrame()))
                             && ! WavetableManager::getInstance()->hasWorkPending()
                             && ! synth->getNoteSnapshot().hasDisplayNote;
            const auto frames = scope != nullptr ? scope->getFramesDrawn() : 0;
            probe.clear();
            runMessageLoopFor (500);

            const auto newFrames = (scope != nullptr ? scope->getFramesDrawn() : 0) - frames;
            why = "frames " + std::to_string (newFrames) + (drawn ? "" : ", the trail, the tables or a note's release not done");
            auto still = drawn && newFrames == 0;

            for (const auto& area : probe.areas)
            {
                if (allowed != nullptr && allowed (area))
                    continue;

                still = false;
                why += "; painted " + area.toString().toStdString() + (describe != nullptr ? " (" + describe (area) + ")" : std::string());
            }

            return still;
        }, timeoutMs);
    }

    /** A note on or off as a MIDI input would send it (played at the device's next block). */
    void sendNote (int note, bool on)
    {
        const auto m = on ? juce::MidiMessage::noteOn (1, note, 0.8f) : juce::MidiMessage::noteOff (1, note);
        auto stamped = m;
        stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        player.getMidiMessageCollector().addMessageToQueue (stamped);
    }

    /** Sends a note on or off as sendNote does and waits, at most timeoutMs, until the
        synthesiser holds the note (on) or no longer does (off); true once it does. JUCE's MIDI
        collector drops what reaches the device's block more than about a third of a second late,
        as a loaded machine can make it: a note the synthesiser has not followed after a few
        seconds is sent again.
    */
    bool playNote (int note, bool on, int timeoutMs = 30000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (auto now = juce::Time::getMillisecondCounter(); now < deadline; now = juce::Time::getMillisecondCounter())
        {
            sendNote (note, on);

            if (runMessageLoopUntil ([&] { return holdsNote (note) == on; }, (int) juce::jmin ((juce::uint32) 5000, deadline - now)))
                return true;
        }

        return holdsNote (note) == on;
    }

    /** Whether the synthesiser's published notes hold a note (any thread's last block). */
    bool holdsNote (int note) const
    {
        const auto notes = synth->getNoteSnapshot();

        for (int i = 0; i < notes.numNotes; ++i)
            if (std::abs (notes.notes[(size_t) i].pitch - (float) note) < 0.5f)
                return true;

        return false;
    }

    std::unique_ptr<MorvelAP> synth;
    KeptEditorSize keptSize { *synth };
    juce::AudioDeviceManager devices;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<TW_Plugin_Standalone_Window> window;
    PaintProbe probe;
};
