/*
 * Hands out one shared object per process and keeps its processor list and processing spec. A
 * mutex-guarded static holder has only a weak pointer, so the callers' shared pointers decide the
 * lifetime. The spec getters fall back to device values until a positive one is stored.
 */
#include "framework/MySharedData.h"

#include <mutex>

namespace
{
    struct Holder
    {
        std::mutex lock;
        std::weak_ptr<MySharedData> instance;
    };

    Holder& holder()
    {
        // Built on first use, which C++ makes thread-safe.
        static Holder h;
        return h;
    }
}

std::shared_ptr<MySharedData> MySharedData::getInstance()
{
    auto& h = holder();
    const std::lock_guard<std::mutex> lg (h.lock);

    if (auto existing = h.instance.lock())
        return existing;

    // Still under the lock, so two threads cannot both create an object.
    auto created = std::make_shared<MySharedData>();
    h.instance = created;
    return created;
}

std::shared_ptr<MySharedData> MySharedData::getExistingInstance()
{
    auto& h = holder();
    const std::lock_guard<std::mutex> lg (h.lock);
    return h.instance.lock();
}

void MySharedData::registerPlugin (ObjectWithParamArray* processor)
{
    const juce::ScopedLock sl (liveProcessorsLock);
    liveProcessors.addIfNotAlreadyThere (processor);
}

void MySharedData::unregisterPlugin (ObjectWithParamArray* processor)
{
    const juce::ScopedLock sl (liveProcessorsLock);
    liveProcessors.removeAllInstancesOf (processor);
}

//==============================================================================
double MySharedData::getSampleRate() const noexcept
{
    const auto rate = hostSampleRate.load (std::memory_order_relaxed);
    return (double) (rate > 0.0f ? rate : deviceSampleRate);
}

int MySharedData::getBlockSize() const noexcept
{
    const auto size = processingBlockSize.load (std::memory_order_relaxed);
    return size > 0 ? size : deviceBlockSize;
}

void MySharedData::setProcessingSpec (double processingRate, int blockSize) noexcept
{
    // Two separate relaxed stores: a concurrent reader may pair the new rate with the old block
    // size.
    hostSampleRate.store ((float) processingRate, std::memory_order_relaxed);
    processingBlockSize.store (blockSize, std::memory_order_relaxed);
}

juce::String MySharedData::getUserEmail() const
{
    // A missing property reads as an empty string, so it also yields anonymousEmail.
    const auto email = userData.getProperty ("email").toString();
    return email.isNotEmpty() ? email : juce::String (anonymousEmail);
}
