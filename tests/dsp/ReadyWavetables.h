#pragma once

#include "dsp/WavetableManager.h"
#include "support/MessageLoop.h"

#include <initializer_list>
#include <memory>

/** The process's wavetable manager with the given built-in tables rendered (the message loop runs
    until they are installed). Hold the pointer for as long as the tables are needed.
*/
inline std::shared_ptr<WavetableManager> managerWithTables (std::initializer_list<int> waveTypes)
{
    auto manager = WavetableManager::getInstance();
    manager->startWhenSafe();

    for (auto type : waveTypes)
        manager->requestTable (type);

    runMessageLoopUntil ([&]
    {
        for (auto type : waveTypes)
            if (manager->getAlgorithmicTable (type) == nullptr)
                return false;

        return true;
    }, 30000);

    return manager;
}

/** Every built-in table rendered (the message loop runs until they are installed, at most two
    minutes); false when they did not all arrive.
*/
inline bool allTablesReady()
{
    auto manager = WavetableManager::getInstance();
    manager->startWhenSafe();

    for (int type = 0; type < WavetableManager::numAlgorithmicTypes; ++type)
        manager->requestTable (type);

    return runMessageLoopUntil ([&manager]
    {
        for (int type = 0; type < WavetableManager::numAlgorithmicTypes; ++type)
            if (manager->getAlgorithmicTable (type) == nullptr)
                return false;

        return true;
    }, 120000);
}
