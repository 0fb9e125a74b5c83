/*
 * Checks the processor table against what createProcessorOfType builds from it: which ids give
 * null, how the rows are ordered, and whether a processor can be made again from its own
 * description. The last two tests skip rows that give null and compare parameter values, first
 * with their defaults, then across a save and a reload. The caller owns each pointer that comes
 * back, so a unique_ptr takes it at once.
 */
#include "framework/processor/ProcessorFactory.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

TEST (ProcessorFactory, UnknownAndReservedIdsGiveNoProcessor)
{
    // 36 is the id that the row of type 39 reports, yet it creates nothing itself: only a row's
    // typeId can be used for creation.
    for (const auto id : { 34, 16, 0, 55, -3, 9, 36, 7, 1000 })
        EXPECT_EQ (std::unique_ptr<InternalPlugin> (InternalPlugin::createProcessorOfType (id)), nullptr) << id;
}

TEST (ProcessorFactory, MakesTheGainProcessorRegisteredAndNotMaster)
{
    const std::unique_ptr<InternalPlugin> p (InternalPlugin::createProcessorOfType (43));
    ASSERT_NE (p, nullptr);

    EXPECT_EQ (p->getName(), "Gain");
    EXPECT_EQ (p->processorTypeId, 43);
    EXPECT_EQ (p->getFactoryTypeId(), 43);
    EXPECT_FALSE (p->isMasterProcessor());
    ASSERT_EQ (p->getParameters().size(), 1);
    // Compares pointers: the host's list and params must hold the same object, not two parameters
    // with equal values.
    EXPECT_EQ (p->getParameters()[0], p->params[0]);
}

TEST (ProcessorFactory, TableNamesEveryBuiltInProcessor)
{
    const auto table = ProcessorFactory::getTable();
    EXPECT_EQ (table.size(), 27u);

    // Strictly less, so a duplicate id fails here as well as a wrong order.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT (table[i - 1].typeId, table[i].typeId);

    EXPECT_EQ (ProcessorFactory::find (1)->reportedId, -1);
    EXPECT_EQ (ProcessorFactory::find (39)->reportedId, 36);
    EXPECT_STREQ (ProcessorFactory::find (42)->name, "Graphic Equalizer");
    EXPECT_EQ (ProcessorFactory::find (34), nullptr);
    EXPECT_EQ (ProcessorFactory::find (16), nullptr);
}

TEST (ProcessorFactory, EveryBuiltInProcessorIsRecreatedFromItsDescription)
{
    for (const auto& entry : ProcessorFactory::getTable())
    {
        const std::unique_ptr<InternalPlugin> p (InternalPlugin::createProcessorOfType (entry.typeId));

        // A row without a create function still has its place in the table, but asking for its id
        // must give null.
        if (entry.create == nullptr)
        {
            EXPECT_EQ (p, nullptr) << entry.name;
            continue;
        }

        ASSERT_NE (p, nullptr) << entry.name;
        EXPECT_EQ (p->getName(), entry.name);
        // The two ids may differ: processorTypeId follows reportedId, while the description's
        // uniqueId must carry typeId, the one that creates the processor again.
        EXPECT_EQ (p->processorTypeId, entry.reportedId);

        juce::PluginDescription description;
        p->fillInPluginDescription (description);
        EXPECT_EQ (description.uniqueId, entry.typeId) << entry.name;

        const std::unique_ptr<InternalPlugin> again (InternalPlugin::createProcessorOfType (description.uniqueId));
        ASSERT_NE (again, nullptr) << entry.name;
        EXPECT_EQ (again->getName(), p->getName());
    }
}

TEST (ProcessorFactory, EveryParameterDefaultsToTheValueANewProcessorHas)
{
    // A host's "reset to default" gives back what the new processor has, also on skewed ranges.
    for (const auto& entry : ProcessorFactory::getTable())
    {
        const std::unique_ptr<InternalPlugin> p (InternalPlugin::createProcessorOfType (entry.typeId));

        if (p == nullptr)
            continue;

        // Both values are normalised to 0..1, so the tolerance is a share of the range and not in
        // the parameter's own unit.
        for (auto* parameter : p->getParameters())
            EXPECT_NEAR (parameter->getDefaultValue(), parameter->getValue(), 1.0e-4f)
                << entry.name << ": " << parameter->getName (64);
    }
}

TEST (ProcessorFactory, ANewProcessorsStateLoadsBackToTheSameValuesAndBytes)
{
    // A project saved with an untouched effect must sound the same when it is opened again.
    for (const auto& entry : ProcessorFactory::getTable())
    {
        const std::unique_ptr<InternalPlugin> fresh (InternalPlugin::createProcessorOfType (entry.typeId));

        if (fresh == nullptr)
            continue;

        fresh->loadDefaultPresetOnPrepare = false;
        const auto saved = chunkOf (*fresh);

        const std::unique_ptr<InternalPlugin> reopened (InternalPlugin::createProcessorOfType (entry.typeId));
        reopened->loadDefaultPresetOnPrepare = false;
        reopened->setStateInformation (saved.getData(), (int) saved.getSize());
        // Loading may go on after setStateInformation returns, so nothing is compared before the
        // wait succeeds.
        ASSERT_TRUE (waitUntilLoaded (*reopened, 30000)) << entry.name;

        const auto& before = fresh->getParameters();
        const auto& after = reopened->getParameters();
        // Must stop the test on a mismatch, as the loop below uses the indices of one list on the
        // other.
        ASSERT_EQ (before.size(), after.size()) << entry.name;

        for (int i = 0; i < before.size(); ++i)
            EXPECT_EQ (before[i]->getValue(), after[i]->getValue())
                << entry.name << ": " << before[i]->getName (64) << " " << before[i]->getText (before[i]->getValue(), 32)
                << " comes back as " << after[i]->getText (after[i]->getValue(), 32);

        // Also catches a difference in saved state that no parameter value shows.
        EXPECT_TRUE (chunkOf (*reopened) == saved) << entry.name << ": saves back other bytes";
    }
}
