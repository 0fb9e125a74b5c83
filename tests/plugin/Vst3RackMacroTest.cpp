// A knob of the effects rack turned with the mouse in the built Morvel.vst3's editor, hosted
// through JUCE's VST3 hosting: the host hears of the value of the synthesiser's parameter that
// shares the knob's macro, and a project saved and reopened keeps it.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "TestBuildPaths.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/processor/InternalPlugin.h"
#include "gui/racks/EffectPanel.h"
#include "gui/racks/EffectsRack.h"
#include "gui/controls/TW_Slider.h"
#include "support/EditorWindow.h"
#include "support/FakeInput.h"
#include "support/HostedPluginState.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace Vst3RackMacroTestFile
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int firstSlotParameter = 63;   // the host's index of the first slot's first macro

    std::unique_ptr<juce::AudioPluginInstance> loadMorvel()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (MORVEL_VST3_BUNDLE).getFullPathName());

        if (types.size() != 1)
            return {};

        juce::String error;
        return format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    }

    /** Plays silent blocks under the callback lock, as a host's audio thread does, with the
        message loop turning between them, until done() holds; false when it has not within 60 s.
    */
    bool playUntil (juce::AudioPluginInstance& p, const std::function<bool()>& done)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer none;

        return runMessageLoopUntil ([&]
        {
            buffer.clear();

            {
                const juce::ScopedLock sl (p.getCallbackLock());
                p.processBlock (buffer, none);
            }

            return done();
        }, 60000);
    }

    juce::ValueTree slotState (const juce::MemoryBlock& hostState, int slot)
    {
        return pluginStateInside (hostState).getChildWithName ("Morvel").getChildWithName ("effectsChain")
                                            .getChildWithName ("effect" + juce::String (slot));
    }

    /** The value the first slot's effect saves for its parameter named id, once the effect saves
        its own state (not the one the test handed over); NaN before.
    */
    float savedEffectValue (juce::AudioPluginInstance& p, const juce::Identifier& type, const juce::Identifier& id)
    {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto effect = slotState (saved, 0).getChildWithName (type);

        if (! effect.isValid() || effect.hasProperty ("handedOverByTheTest") || ! effect.getChildWithName (id).hasProperty ("value"))
            return std::numeric_limits<float>::quiet_NaN();

        return (float) (double) effect.getChildWithName (id)["value"];
    }

    /** A state of the instance with a new effect of the type alone in the first slot. */
    juce::MemoryBlock withEffectInFirstSlot (const juce::MemoryBlock& hostState, const NativeEffectList::Entry& entry)
    {
        const std::unique_ptr<InternalPlugin> effect (InternalPlugin::createProcessorOfType (entry.typeId));

        if (effect == nullptr)
            return {};

        juce::ValueTree slot ("effect0");
        effect->addStateTo (slot);
        slot.getChildWithName (effect->getStateTreeType()).setProperty ("handedOverByTheTest", true, nullptr);
        slot.setProperty ("pluginName", NativeEffectList::createDescription (entry.name, entry.typeId).createIdentifierString(), nullptr);

        auto state = pluginStateInside (hostState).createCopy();
        auto chain = state.getChildWithName ("Morvel").getChildWithName ("effectsChain");
        chain.removeAllChildren (nullptr);
        chain.setProperty ("numOfEffects", 1, nullptr);
        chain.appendChild (slot, nullptr);
        return withPluginState (hostState, state);
    }

    /** Where the first rack panel's knob of the macro sits in the synthesiser's editor at its
        natural size: the plug-in's editor is this one, built by the same code.
    */
    struct KnobPlace
    {
        juce::Point<int> centre;
        juce::Rectangle<int> editorBounds;
        int height = 0;
    };

    KnobPlace placeOfRackKnob (int macro)
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (rate, blockSize);

        KnobPlace place;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (synth->createEditor());
            juce::Component window;
            window.setSize (editor->getWidth(), editor->getHeight());
            window.addAndMakeVisible (*editor);
            window.addToDesktop (0);
            window.setVisible (true);

            std::function<EffectsRack* (juce::Component&)> findRack = [&] (juce::Component& c) -> EffectsRack*
            {
                if (auto* r = dynamic_cast<EffectsRack*> (&c))
                    return r;

                for (auto* child : c.getChildren())
                    if (auto* r = findRack (*child))
                        return r;

                return nullptr;
            };

            TW_Slider* knob = nullptr;

            runMessageLoopUntil ([&]
            {
                auto* rack = findRack (*editor);
                auto* panel = rack != nullptr ? rack->getPanel (0) : nullptr;
                knob = panel != nullptr && panel->getNumVisibleKnobs() > macro ? panel->getKnob (macro) : nullptr;
                return knob != nullptr && knob->isShowing() && ! knob->getBounds().isEmpty();
            }, 10000);

            if (knob != nullptr)
            {
                place.centre = editor->getLocalPoint (knob, knob->getLocalBounds().getCentre());
                place.height = knob->getHeight();
            }

            place.editorBounds = editor->getLocalBounds();
            window.removeChildComponent (editor.get());
            window.removeFromDesktop();
        }

        synth->releaseResources();
        return place;
    }
}

// The rack's knob of the first slot's Width (the stereoizer's second macro, over 0..1) dragged up
// with the mouse: the host's "synthFX01" reads the value the knob set, the value the plug-in saves
// (a host told nothing shows, saves and sends back the value it knew), and a project saved and
// reopened in a new instance has it again.
TEST (Vst3RackMacro, AKnobTurnedInTheRackReachesTheHostAndAReopenedProjectKeepsIt)
{
    constexpr int width = 1;
    const auto& entries = NativeEffectList::getEntries();
    const auto stereoizer = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return juce::String (e.name) == "Stereoizer"; });
    ASSERT_NE (stereoizer, entries.end());
    const auto type = std::unique_ptr<InternalPlugin> (InternalPlugin::createProcessorOfType (stereoizer->typeId))->getStateTreeType();

    FakeInput mouse;
    ASSERT_TRUE (mouse.isOpen()) << "no display with the XTest extension";

    const auto place = placeOfRackKnob (width);
    ASSERT_GT (place.height, 0) << "the rack shows the knob";

    // The host reads what the effect saves once the state has been applied.
    const auto hostReadsWhatIsSaved = [&] (juce::AudioPluginInstance& p)
    {
        return std::abs (p.getParameters()[firstSlotParameter + width]->getValue() - savedEffectValue (p, type, "Width")) < 1.0e-6f;
    };

    auto instance = loadMorvel();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, blockSize);
    ASSERT_TRUE (playUntil (*instance, [] { return true; }));

    juce::MemoryBlock start;
    instance->getStateInformation (start);
    const auto handed = withEffectInFirstSlot (start, *stereoizer);
    ASSERT_GT (handed.getSize(), 0u);
    instance->setStateInformation (handed.getData(), (int) handed.getSize());
    ASSERT_TRUE (playUntil (*instance, [&] { return hostReadsWhatIsSaved (*instance); }));

    auto* hostParameter = instance->getParameters()[firstSlotParameter + width];
    const auto before = hostParameter->getValue();

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getLocalBounds(), place.editorBounds);

        juce::Component window;
        ASSERT_TRUE (showInWindow (window, *editor));

        // Pressed on the knob and dragged up by its height in steps, as the host plays blocks,
        // until the host has heard of the move (at most 60 s). Until the plug-in's own window has
        // mapped inside the host's, a press lands on the host's: another drag follows a second later.
        const auto centre = editor->localPointToGlobal (place.centre);
        const auto dragUp = [&]
        {
            mouse.moveTo (centre);
            mouse.setButtonDown (true);

            for (int step = 1; step <= 8; ++step)
                mouse.moveTo (centre - juce::Point<int> (0, step * place.height / 8));

            mouse.setButtonDown (false);
        };

        juce::uint32 lastDrag = 0;
        const auto heard = playUntil (*instance, [&]
        {
            if (hostParameter->getValue() != before)
                return true;

            if (const auto now = juce::Time::getMillisecondCounter(); now - lastDrag > 1000)
            {
                lastDrag = now;
                dragUp();
            }

            return false;
        });

        mouse.moveOffTheWindows();
        EXPECT_TRUE (heard) << "the host still reads " << before;

        window.removeChildComponent (editor.get());
        window.removeFromDesktop();
    }

    // The host's value comes back to the plug-in with its next blocks: the value played and saved.
    EXPECT_TRUE (playUntil (*instance, [&] { return hostReadsWhatIsSaved (*instance); }))
        << "the host reads " << hostParameter->getValue() << ", the plug-in saves " << savedEffectValue (*instance, type, "Width");
    const auto told = hostParameter->getValue();
    EXPECT_NE (told, before);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    instance->releaseResources();
    instance.reset();

    auto reopened = loadMorvel();
    ASSERT_NE (reopened, nullptr);
    reopened->prepareToPlay (rate, blockSize);
    ASSERT_TRUE (playUntil (*reopened, [] { return true; }));
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (playUntil (*reopened, [&] { return hostReadsWhatIsSaved (*reopened); }));
    EXPECT_NEAR (reopened->getParameters()[firstSlotParameter + width]->getValue(), told, 1.0e-6f);
    reopened->releaseResources();
}

} // namespace Vst3RackMacroTestFile
