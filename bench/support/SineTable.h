#pragma once

#include "dsp/WavetableManager.h"
#include "support/MessageLoop.h"

#include <memory>

/** The process's wavetable manager with the sine's table rendered (the render thread runs from the
    message loop). Hold the pointer while benchmarking: the tables go with the last holder.
*/
inline std::shared_ptr<WavetableManager> managerWithSineTable()
{
    auto manager = WavetableManager::getInstance();
    manager->startWhenSafe();
    manager->requestTable (0);
    runMessageLoopUntil ([&manager] { return manager->getAlgorithmicTable (0) != nullptr; }, 120000);
    return manager;
}
