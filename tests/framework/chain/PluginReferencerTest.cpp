/*
 * Drives the first slot of an EffectsHost through its PluginReferencer and checks what a choice
 * does to the effect and to the slot's macros. A choice arrives as a description or a menu number
 * and takes effect on the message loop, so the tests wait for a visible result before they
 * compare. Macros are tied to a processor's parameters by sharing value objects, which is why
 * those pointers are compared. The shared TestChainServices supplies descriptions and records
 * creations, messages and preset loads.
 */
#include "framework/chain/PluginReferencer.h"
#include "framework/processor/GainProcessor.h"
#include "support/MessageLoop.h"

#include "framework/chain/EffectChainTestServices.h"

#include <gtest/gtest.h>

namespace
{
    struct SlotFixture
    {
        SlotFixture()
        {
            host.prepareToPlay (48000.0, 512);
        }

        // Looked up again on each use and dereferenced without a check, so the host must have a
        // slot 0 with an effect in it.
        PluginReferencer& slot()                                  { return *host.getSlot (0); }
        PluginEffect& effect()                                    { return *slot().getEffect(); }

        bool choose (const juce::PluginDescription& d)
        {
            slot().setPluginDescription (d, true);
            // Waits for the unique id, and returns false after three seconds. If an effect with
            // that id is already loaded the wait ends at once, so a test that chooses the same
            // effect again has to wait for something else.
            return runMessageLoopUntil ([&] { return effect().getLoadedUniqueId() == d.uniqueId; }, 3000);
        }

        std::shared_ptr<TestChainServices> services = std::make_shared<TestChainServices>();
        EffectsHost host { nullptr, services };
    };
}

//==============================================================================
TEST (PluginReferencer, ChoosingGainLinksTheMacrosToItsParameters)
{
    SlotFixture f;
    auto changes = 0;
    f.slot().onEffectChanged = [&] { ++changes; };

    ASSERT_TRUE (f.choose (f.services->builtIn (GainProcessor::typeId)));
    EXPECT_EQ (changes, 1);

    auto* gain = dynamic_cast<GainProcessor*> (f.effect().getNativeProcessor());
    ASSERT_NE (gain, nullptr);
    EXPECT_TRUE (gain->inEffectSlot);

    // The processor's parameters, "Enabled" passed over, appear in order on the macros.
    juce::Array<MidiParam*> mirrored;

    for (auto* p : gain->params)
        if (p->getParamName() != "Enabled")
            mirrored.add (p);

    // Without this the loop below could run zero times and pass.
    ASSERT_FALSE (mirrored.isEmpty());

    for (int i = 0; i < mirrored.size(); ++i)
        EXPECT_EQ (f.slot().params[i]->getValueObject(), mirrored[i]->getValueObject()) << i;

    // Both directions are checked without running the message loop, since a shared value needs no
    // message to carry it across.
    f.slot().params[0]->setNormalisedValue (0.3f, true, 0.0f);
    EXPECT_FLOAT_EQ (mirrored[0]->getNormalisedValue(), 0.3f);

    mirrored[0]->setNormalisedValue (0.6f, true, 0.0f);
    EXPECT_FLOAT_EQ (f.slot().params[0]->getNormalisedValue(), 0.6f);

    // No saved state: the default preset is asked for.
    EXPECT_EQ (f.services->defaultPresetLoads, 1);
}

TEST (PluginReferencer, ChoosingTheSameEffectAgainKeepsTheInstanceAndRestoresItsState)
{
    SlotFixture f;
    ASSERT_TRUE (f.choose (f.services->addFake ("Invert", -1.0f, 9001)));
    auto* instance = f.effect().getInstance();

    juce::ValueTree saved ("effect0");
    // Saved while the mix is still 100. The change to 25 afterwards is what the restore has to
    // undo.
    f.effect().saveState (saved);
    f.effect().mix.setPlainValue (25.0f);

    // The state is set first, so that it is there when the description is chosen again.
    f.effect().setNodeState (saved);
    f.slot().setPluginDescription (f.slot().getPluginDescription(), false);
    runMessageLoopUntil ([&] { return f.effect().mix.getPlainValue() == 100.0f; }, 2000);

    EXPECT_EQ (f.effect().getInstance(), instance);
    EXPECT_FLOAT_EQ (f.effect().mix.getPlainValue(), 100.0f);
    EXPECT_EQ (f.services->creations, 1);
}

TEST (PluginReferencer, ChoosingLimiterChangesNothingAndSaysSo)
{
    SlotFixture f;
    ASSERT_TRUE (f.choose (f.services->addFake ("Invert", -1.0f, 9002)));
    auto* instance = f.effect().getInstance();

    // The menu no longer offers it; an older list or chain may still name it.
    f.slot().setPluginDescription (NativeEffectList::createDescription ("Limiter", 16), true);
    // No load will happen here, so the message is the only sign that the choice was handled.
    runMessageLoopUntil ([&] { return ! f.services->messages.isEmpty(); }, 2000);

    ASSERT_EQ (f.services->messages.size(), 1);
    EXPECT_TRUE (f.services->messages[0].contains ("Limiter"));
    EXPECT_EQ (f.effect().getInstance(), instance);
    EXPECT_EQ (f.slot().getPluginDescription().uniqueId, 9002);
}

TEST (PluginReferencer, ADescriptionWithoutANameChangesNothing)
{
    SlotFixture f;
    auto nameless = f.services->builtIn (GainProcessor::typeId);
    // Everything else in the description is a valid built-in, so the missing name is the only
    // reason to refuse it.
    nameless.name = {};
    f.slot().setPluginDescription (nameless, true);
    // A choice that is ignored gives nothing to wait for. Running the loop for a while gives an
    // unwanted load the chance to show.
    runMessageLoopFor (50);

    EXPECT_FALSE (f.effect().hasInstance());
    EXPECT_EQ (f.slot().getPluginDescription().uniqueId, 0);
}

TEST (PluginReferencer, AnEmptiedSlotNamesItsMacrosByIndex)
{
    SlotFixture f;
    ASSERT_TRUE (f.choose (f.services->builtIn (GainProcessor::typeId)));

    f.slot().clearEffect();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! f.effect().hasInstance(); }, 2000));

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (f.slot().params[i]->getParamName(), "p." + juce::String (i));
        EXPECT_FALSE (f.slot().params[i]->isTouched());
    }
}

TEST (PluginReferencer, MacrosOfAnEmptySlotKeepTheirHostValuesWhenTheSlotEmptiesAgain)
{
    // A state restore empties every slot it finds empty in the state; the host's values of the
    // slot's macros, loaded with the owner's parameters just before, must stay.
    SlotFixture f;
    ASSERT_TRUE (f.choose (f.services->builtIn (GainProcessor::typeId)));
    f.slot().clearEffect();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! f.effect().hasInstance(); }, 2000));

    // Only compared, not dereferenced. A different value object on macro 0 shows that the second
    // clearing has been carried out; checking the values any earlier would pass without testing
    // anything.
    const auto* before = f.slot().params[0]->getValueObject();

    // Sets 0.2, 0.3, 0.4 and 0.5, all different, so that values mixed up between macros would be
    // noticed as well.
    for (int i = 0; i < 4; ++i)
        f.slot().params[i]->setValueNotifyingHost (0.2f + 0.1f * (float) i);

    f.slot().clearEffect();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.slot().params[0]->getValueObject() != before; }, 2000));

    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (f.slot().params[i]->getValue(), 0.2f + 0.1f * (float) i, 1.0e-6f) << "macro " << i;
}

TEST (PluginReferencer, MenuResultsSortOrChooseEffects)
{
    SlotFixture f;
    // The sort method is static and outlives a test, so it starts from a known value that differs
    // from the expected 3.
    PluginReferencer::setMenuSortMethod (1);

    // 0 is what a JUCE menu returns when it is dismissed, and 204 is the command for managing
    // plug-ins. Neither may load an effect.
    for (const auto ignored : { 0, 204 })
        f.slot().handleEffectMenuChoice (ignored);

    f.slot().handleEffectMenuChoice (1003);
    runMessageLoopFor (30);
    EXPECT_EQ (PluginReferencer::getMenuSortMethod(), 3);
    EXPECT_FALSE (f.effect().hasInstance());

    // A choice from the effect menu: the index of the effect types, offset as KnownPluginList menus are.
    const auto effects = NativeEffectList::getEffectPluginTypes (f.services->known);

    juce::PopupMenu menu;
    juce::KnownPluginList::addToMenu (menu, effects, juce::KnownPluginList::sortAlphabetically);
    auto menuId = 0;

    // Reads the number from a real menu instead of computing it; the true makes the iterator enter
    // submenus too. menuId stays 0 if no item is called "Gain", and the ASSERT below then stops
    // the test.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == "Gain")
            menuId = it.getItem().itemID;

    ASSERT_NE (menuId, 0);
    f.slot().handleEffectMenuChoice (menuId);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return f.effect().getLoadedUniqueId() == GainProcessor::typeId; }, 3000));
}
