#pragma once

#include "framework/state/MySharedData.h"
#include "gui/KeptEditorSize.h"
#include "gui/ScopedStyleSheet.h"
#include "support/AudioThread.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <optional>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** A prepared synthesiser and the shared flags an open editor sets, for the synthesiser's editor
    and its parts. Its editors open at their natural size, whatever an earlier test saved.
*/
struct SynthEditorFixture : ::testing::Test
{
    SynthEditorFixture()
        : synth (dynamic_cast<MorvelAP*> (createPluginFilter()))
    {
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (48000.0, 512);
        onScreen.emplace();
        runMessageLoopUntil ([] { return juce::Time::getMillisecondCounter() > 600; }, 2000);

        // A loading synthesiser plays nothing (and takes no queued input) until its load ends.
        runMessageLoopUntil ([this] { return ! synth->isLoading(); }, 5000);
    }

    ~SynthEditorFixture() override
    {
        onScreen.reset();
        runMessageLoopFor (10);
    }

    /** One block on an audio thread under the processing lock. */
    void playBlock (const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi (events);
        midi.ensureSize (4096);

        runOnAudioThread ([&]
        {
            const juce::ScopedLock sl (synth->getCallbackLock());
            buffer.clear();
            synth->processBlock (buffer, midi);
        });
    }

    ScopedStyleSheet sheet;
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    std::optional<EditorOnScreen> onScreen;
    std::unique_ptr<MorvelAP> synth;
    KeptEditorSize keptSize { *synth };
};
