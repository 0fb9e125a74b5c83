/*
 * Renders wavetable grids from calculated shapes or audio files on a background thread and
 * publishes them through a locked map and a set of atomic pointers. Requests arrive as bits in an
 * atomic mask or as queue entries; the run loop moves the bits into the queue, takes one entry,
 * renders it with no lock held and installs it. A name passes from queue to inFlight to tables
 * under queueLock, which keeps a table from being rendered twice. buildTablesNow goes through the
 * same claim, render and install steps on the calling thread. Where both locks are needed,
 * queueLock is taken before tableLock.
 */
#include "dsp/WavetableManager.h"

#include "core/realtime/ExchangeIfDifferent.h"
#include "core/realtime/MessageThread.h"
#include "core/threads/ThreadStopping.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int fftOrder = 11;
    // Must equal WavetableGrid::defaultSamplesPerFrame: grids here are created with that default,
    // and the transforms copy exactly frameLength samples in and out of their frames.
    constexpr int frameLength = 1 << fftOrder;         // 2048
    constexpr int nyquistBin = frameLength / 2;        // 1024
    constexpr int centreFrame = 32;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double pi = juce::MathConstants<double>::pi;

    bool stopRequested (const std::function<bool()>& shouldStop)
    {
        return shouldStop != nullptr && shouldStop();
    }

    /** The warped phase of sample j of a frame with warp amount u, in [0, 2pi). */
    double warpedPhase (int j, double u)
    {
        const auto theta = std::fmod ((double) j / frameLength * twoPi, twoPi);

        if (u == 0.0)
            return theta;

        // fmod keeps the sign of its argument, so a negative sum has to be lifted by one turn.
        // With j = 0 and u = -1 the sum is -1, which becomes about 5.283. While u stays within
        // -1..1 the slope 1 - u * sin (theta) is never negative, so the phase doesn't run
        // backwards within a cycle.
        auto phi = std::fmod (theta + u * std::cos (theta), twoPi);
        return phi < 0.0 ? phi + twoPi : phi;
    }

    // Frame 0 gives -1, frame 16 gives -0.5 and frame 32 gives exactly 0, the unwarped cycle that
    // warpedPhase returns early for.
    double warpForFrame (int frame)     { return frame / (double) centreFrame - 1.0; }

    //==============================================================================
    /** Real-only transforms of one 2048-sample frame, bins interleaved re/im 0..1024. */
    class FrameTransform
    {
    public:
        // Loads a frame and replaces whatever spectrum was held. The buffer is shared by all
        // steps, so the order is forward, then bin changes, then inverseInto; the inverse
        // overwrites the spectrum, and another pass needs a new forward call.
        void forward (const float* frame)
        {
            std::fill (work.begin(), work.end(), 0.0f);
            std::copy (frame, frame + frameLength, work.begin());
            // The flag asks for the non-negative frequencies only. The inverse rebuilds the
            // mirrored half from them, so scaling bins 0..1024 is enough.
            fft.performRealOnlyForwardTransform (work.data(), true);
        }

        void inverseInto (float* frame)
        {
            fft.performRealOnlyInverseTransform (work.data());
            std::copy (work.begin(), work.begin() + frameLength, frame);
        }

        void scaleBin (int bin, float gain)   { work[(size_t) (2 * bin)] *= gain; work[(size_t) (2 * bin + 1)] *= gain; }
        void clearBin (int bin)               { scaleBin (bin, 0.0f); }

    private:
        juce::dsp::FFT fft { fftOrder };
        // Twice the frame length, because the real-only transforms work in place and need room for
        // 2048 complex values.
        std::vector<float> work = std::vector<float> ((size_t) (2 * frameLength), 0.0f);
    };

    // Falls from 1 at x = 0 through 0.5 at x = 0.5 to 0 at x = 1.
    float raisedCosine (double x)  { return (float) ((std::cos (x * pi) + 1.0) * 0.5); }

    //==============================================================================
    void applyStepCorrection (float* frame, double position, float height)
    {
        const auto i = (int) std::floor (position);
        const auto x = position - i;

        // A position near either end of the frame can put one of the two samples outside it. That
        // share is dropped, not wrapped round to the other end.
        if (i >= 0 && i < frameLength)
            frame[i] += (float) (height * ((x - 1.0) * (x - 1.0) * 0.5 + (x - 1.0) + 0.5));

        if (i + 1 >= 0 && i + 1 < frameLength)
            frame[i + 1] += (float) (height * (x - x * x * 0.5 - 0.5));
    }

    void applySlopeCorrection (float* frame, double position, float weight)
    {
        const auto i = (int) std::floor (position);
        const auto x = position - i;
        const auto y = x + 1.0;

        const double amounts[3] = { (x - 1.0) * (x - 1.0) * (x - 1.0) / 6.0,
                                    x * x / 2.0 - x * x * x / 3.0 + x / 2.0 + 1.0 / 6.0,
                                    y * y * y / 6.0 - y * y + y + 1.0 / 3.0 };

        for (int k = 0; k < 3; ++k)
            if (const auto index = i - 1 + k; index >= 0 && index < frameLength)
                frame[index] += (float) (weight * amounts[k]);
    }

    /** Zeroes DC and Nyquist and fades the upper half of the spectrum out. */
    void cleanUpFrame (FrameTransform& transform, float* frame)
    {
        transform.forward (frame);
        transform.clearBin (0);
        transform.clearBin (nyquistBin);

        // The gain is 1 at bin 512, 0.5 at bin 768 and almost 0 at bin 1023, so the spectrum runs
        // smoothly into the cleared Nyquist bin.
        for (int k = nyquistBin / 2; k < nyquistBin; ++k)
            transform.scaleBin (k, raisedCosine ((k - nyquistBin / 2) / (double) (nyquistBin / 2)));

        transform.inverseInto (frame);
    }

    /** Keeps bins up to g, fades the next h bins out with a raised cosine and clears the rest. */
    void bandLimitFrame (FrameTransform& transform, const float* source, float* dest, int g, int h)
    {
        transform.forward (source);

        // With g = 1 and h = 4, bins 2, 3 and 4 get gains of about 0.85, 0.5 and 0.15, and bins
        // from 5 up are cleared. Source and dest may be different frames, as the spectrum lives in
        // the transform's own buffer.
        for (int k = g + 1; k < nyquistBin; ++k)
            transform.scaleBin (k, k < g + h ? raisedCosine ((k - g) / (double) h) : 0.0f);

        transform.clearBin (nyquistBin);
        transform.inverseInto (dest);
    }

    // Derives levels 1 and up from level 0, which must be filled in first. Level 0 itself stays as
    // it was read, including any DC offset. A stop leaves the remaining levels at the zeros the
    // grid was created with.
    void renderFileLevels (WavetableGrid& grid, const std::function<bool()>& shouldStop)
    {
        FrameTransform transform;

        for (int level = 1; level < WavetableGrid::numLevels; ++level)
        {
            if (stopRequested (shouldStop))
                return;

            // Level 1 keeps 512 harmonics and level 10 keeps 1024 >> 10 = 1, so even the last
            // level still holds the fundamental. Unlike bandLimitFrame, the cut has no fade.
            const auto keep = std::max (1, nyquistBin >> level);

            for (int f = 0; f < grid.frameCount; ++f)
            {
                transform.forward (grid.getFrame (0, f));

                for (int k = keep + 1; k < nyquistBin; ++k)
                    transform.clearBin (k);

                transform.clearBin (0);
                transform.inverseInto (grid.getFrame (level, f));
            }
        }
    }
}

//==============================================================================
WavetableManager::WavetableManager()
    : juce::Thread ("WavetableRenderThread"),
      defaultTable (makeSineTable())
{
}

WavetableManager::~WavetableManager()
{
    // A render checks the flag as it goes and the idle wait is notified: waited for, never killed.
    ThreadStopping::stopAndWait (*this);
}

// Holds only a weak reference, so the manager lives as long as some caller keeps the returned
// pointer, and a later call creates a fresh one with no tables installed. The lock keeps two
// simultaneous first calls from creating two managers. The thread isn't started here; that takes
// startWhenSafe.
std::shared_ptr<WavetableManager> WavetableManager::getInstance()
{
    static std::mutex instanceLock;
    static std::weak_ptr<WavetableManager> current;

    const std::scoped_lock lock (instanceLock);

    auto instance = current.lock();

    if (instance == nullptr)
    {
        instance = std::make_shared<WavetableManager>();
        current = instance;
    }

    return instance;
}

void WavetableManager::startWhenSafe()
{
    const auto self = weak_from_this();

    // The order matters: without an owning shared_ptr, as during construction, the call returns
    // before it sets started, so a later call can still start the thread.
    if (self.expired() || started.exchange (true))
        return;

    // The message holds a weak pointer, so a manager destroyed before delivery is neither kept
    // alive nor touched.
    const auto posted = juce::MessageManager::callAsync ([self]
    {
        if (auto manager = self.lock())
            if (! manager->isThreadRunning())
                manager->startThread (juce::Thread::Priority::background);
    });

    // Without a message loop (command-line tools, benchmarks) nothing would ever start it.
    if (! posted)
        startThread (juce::Thread::Priority::background);
}

//==============================================================================
void WavetableManager::requestTable (int waveType) noexcept
{
    if (waveType < 0 || waveType >= numAlgorithmicTypes)
        return;

    // Asked for block after block: only a new request goes on.
    if (! exchangeIfDifferent (algorithmicRequested[(size_t) waveType], true))
        return;

    // The bit is set without a lock. Only the message thread also wakes the render thread; a
    // request from another thread is picked up when the run loop next comes round, after its 500
    // ms wait at the latest.
    pendingAlgorithmic.fetch_or (1u << waveType);

    if (MessageThread::isCurrent())
        notify();
}

// Drops a request whose name is already installed, being rendered or queued. The name alone
// decides: a second file under a name in use is ignored, even if its path differs.
void WavetableManager::enqueueRequest (const RenderRequest& request)
{
    // The queue lock is taken first everywhere, so an install cannot slip between the checks.
    const juce::ScopedLock queueScope (queueLock);

    {
        const juce::ScopedReadLock readScope (tableLock);

        if (tables.find (request.name) != tables.end())
            return;
    }

    if (inFlight.count (request.name) != 0)
        return;

    for (const auto& queued : queue)
        if (queued.name == request.name)
            return;

    queue.push_back (request);
    notify();
}

void WavetableManager::requestFile (const juce::String& name, const juce::File& audioFile)
{
    enqueueRequest ({ name, false, 0, audioFile.getFullPathName() });
}

//==============================================================================
void WavetableManager::buildTablesNow (const juce::Array<int>& waveTypes)
{
    juce::Array<int> renderedElsewhere;

    for (const auto type : waveTypes)
    {
        if (type < 0 || type >= numAlgorithmicTypes || getAlgorithmicTable (type) != nullptr)
            continue;

        if (! claimAlgorithmicRequest (type))
        {
            renderedElsewhere.addIfNotAlreadyThere (type);
            continue;
        }

        const RenderRequest request { algorithmicName (type), true, type, {} };
        install (request.name, render (request), type);
    }

    for (const auto type : renderedElsewhere)
        waitUntilInstalled (type);
}

void WavetableManager::buildRequestedTablesNow()
{
    juce::Array<int> requested;

    // The requested flags stay set after installation, so this list can include finished types;
    // buildTablesNow skips those.
    for (int type = 0; type < numAlgorithmicTypes; ++type)
        if (algorithmicRequested[(size_t) type].load())
            requested.add (type);

    buildTablesNow (requested);
}

// Reserves a type for the calling thread. On true the caller must render and install it, because
// the name stays in inFlight until install removes it and others may be waiting for the table.
bool WavetableManager::claimAlgorithmicRequest (int waveType)
{
    const auto name = algorithmicName (waveType);
    const juce::ScopedLock queueScope (queueLock);

    // Installed meanwhile, or the render thread has started it: nothing to build here.
    if (getAlgorithmicTable (waveType) != nullptr || inFlight.count (name) != 0)
        return false;

    // Marks the type as requested and removes it from the mask and the queue, so the render thread
    // doesn't pick it up too. A bit set again later does no harm, as enqueueRequest finds the name
    // in inFlight or tables.
    algorithmicRequested[(size_t) waveType].store (true);
    pendingAlgorithmic.fetch_and (~(1u << waveType));

    queue.erase (std::remove_if (queue.begin(), queue.end(), [&name] (const RenderRequest& r) { return r.name == name; }),
                 queue.end());

    inFlight.insert (name);
    return true;
}

void WavetableManager::waitUntilInstalled (int waveType)
{
    // The render thread finishes every table it has started, also when it is asked to stop.
    std::unique_lock<std::mutex> lock (installMutex);
    installCondition.wait (lock, [this, waveType] { return getAlgorithmicTable (waveType) != nullptr; });
}

// Leaves out mask bits not yet collected and the table being rendered; hasWorkPending covers those
// as well.
int WavetableManager::getNumQueued() const
{
    const juce::ScopedLock queueScope (queueLock);
    return (int) queue.size();
}

bool WavetableManager::hasWorkPending() const
{
    const juce::ScopedLock queueScope (queueLock);
    return pendingAlgorithmic.load() != 0 || ! queue.empty() || ! inFlight.empty();
}

//==============================================================================
std::shared_ptr<const WavetableGrid> WavetableManager::getTable (const juce::String& name) const
{
    const juce::ScopedReadLock readScope (tableLock);

    if (const auto found = tables.find (name); found != tables.end())
        return found->second;

    // An unknown or unfinished name gives the sine table, so the caller can't tell from the
    // pointer alone whether its table has arrived.
    return defaultTable;
}

const WavetableGrid* WavetableManager::getAlgorithmicTable (int waveType) const noexcept
{
    if (waveType < 0 || waveType >= numAlgorithmicTypes)
        return nullptr;

    // Pairs with the release store in install: a reader that sees the pointer also sees the
    // finished samples. The pointer doesn't own the grid, the tables map does, so the reader must
    // keep the manager alive while using it.
    return algorithmicTables[(size_t) waveType].load (std::memory_order_acquire);
}

//==============================================================================
void WavetableManager::run()
{
    while (! threadShouldExit())
    {
        queuePendingAlgorithmicRequests();

        RenderRequest request;

        if (! takeNextRequest (request))
        {
            // A notify sent just before this wait isn't lost, as the thread's event stays
            // signalled until a wait consumes it.
            wait (500);
            continue;
        }

        std::shared_ptr<const WavetableGrid> grid = render (request);
        install (request.name, std::move (grid), request.algorithmic ? request.waveType : -1);
    }
}

void WavetableManager::queuePendingAlgorithmicRequests()
{
    // Held across the hand-over, so hasWorkPending never sees a request in neither place.
    const juce::ScopedLock queueScope (queueLock);
    const auto pending = pendingAlgorithmic.exchange (0);

    // enqueueRequest takes queueLock again while it is held here, which works because
    // juce::CriticalSection is re-entrant.
    for (int type = 0; type < numAlgorithmicTypes; ++type)
        if ((pending & (1u << type)) != 0)
            enqueueRequest ({ algorithmicName (type), true, type, {} });
}

bool WavetableManager::takeNextRequest (RenderRequest& request)
{
    const juce::ScopedLock queueScope (queueLock);

    if (queue.empty())
        return false;

    // Oldest first. Leaving the queue and entering inFlight happen under one lock, so the
    // duplicate checks find the name in one place or the other.
    request = queue.front();
    queue.erase (queue.begin());
    inFlight.insert (request.name);
    return true;
}

void WavetableManager::install (const juce::String& name, std::shared_ptr<const WavetableGrid> grid, int algorithmicType)
{
    {
        const juce::ScopedLock queueScope (queueLock);
        const auto* raw = grid.get();

        {
            const juce::ScopedWriteLock writeScope (tableLock);
            // If the name were already present, emplace would keep the old grid and the new one
            // would be freed, leaving raw dangling in the pointer store below. The checks in
            // enqueueRequest and claimAlgorithmicRequest rule that out.
            tables.emplace (name, std::move (grid));   // a name is never installed twice
        }

        if (algorithmicType >= 0 && algorithmicType < numAlgorithmicTypes)
            algorithmicTables[(size_t) algorithmicType].store (raw, std::memory_order_release);

        inFlight.erase (name);
    }

    {
        // The empty lock is needed. A waiter checks for the table under installMutex, but the
        // pointer is stored without it; passing through the mutex here means a waiter that saw no
        // table is already asleep when notify_all comes, so it can't miss the wake-up.
        const std::scoped_lock lock (installMutex);
    }

    installCondition.notify_all();
    ++numRendered;
    sendChangeMessage();
}

std::unique_ptr<WavetableGrid> WavetableManager::render (const RenderRequest& request)
{
    // Reads the render thread's exit flag even when buildTablesNow runs this on another thread, so
    // stopping the manager cuts both kinds of render short.
    const auto shouldStop = [this] { return threadShouldExit(); };

    auto grid = request.algorithmic ? renderAlgorithmicTable (request.waveType, shouldStop)
                                    : renderFileTable (juce::File (request.source), shouldStop);
    grid->ready = true;   // a partial grid (thread stopping) is still installed as it is
    return grid;
}

//==============================================================================
float WavetableManager::shapeAt (int waveType, double phase) noexcept
{
    switch (waveType)
    {
        case 0:  return (float) std::sin (phase);
        // Starts at 0, falls to -1 just before pi, jumps to 1 there and falls back to 0. Type 2 is
        // the same shape with its sign flipped.
        case 1:  return (float) -(std::fmod (phase + pi, twoPi) / pi - 1.0);
        case 2:  return (float) (std::fmod (phase + pi, twoPi) / pi - 1.0);
        case 3:
        {
            // The quarter-turn shift makes the shape start at 0 like the sine: phase 0 gives t =
            // 0.25 and 4 * 0.25 - 1 = 0, and phase pi / 2 gives t = 0.5 and the peak of 1.
            const auto t = std::fmod (phase + pi * 0.5, twoPi) / twoPi;
            return (float) (t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t);
        }
        case 4:  return phase >= pi ? -1.0f : 1.0f;
        default: return 0.0f;
    }
}

// Walks the warped phase sample by sample and records, as fractional sample positions, where it
// rises through pi. Types other than 3 and 4 return empty lists.
WavetableManager::FrameCorners WavetableManager::findFrameCorners (int waveType, int frame)
{
    FrameCorners corners;

    if (waveType != 3 && waveType != 4)
        return corners;

    constexpr size_t maxCornersPerFrame = 16;
    const auto u = warpForFrame (frame);
    auto previous = warpedPhase (0, u);

    for (int j = 1; j < frameLength; ++j)
    {
        const auto phi = warpedPhase (j, u);

        if (previous < pi && pi <= phi)
        {
            // Linear interpolation between the two samples; the test above guarantees phi >
            // previous, so the divisor isn't zero. In frame 32, sample 1024 lands exactly on pi,
            // giving 1023 + 1 = 1024.
            const auto position = j - 1 + (pi - previous) / (phi - previous);
            auto& list = waveType == 4 ? corners.stepPositions : corners.slopePositions;

            if (list.size() < maxCornersPerFrame)
                list.push_back (position);
        }

        previous = phi;
    }

    return corners;
}

// Works in two passes: all level 0 frames first, then the lower-bandwidth levels, which are
// filtered from the finished level 0. A stop returns the grid as far as it got, with zeros in the
// frames not reached, so the result is never null.
std::unique_ptr<WavetableGrid> WavetableManager::renderAlgorithmicTable (int waveType, const std::function<bool()>& shouldStop)
{
    auto grid = std::make_unique<WavetableGrid> (numAlgorithmicFrames);
    FrameTransform transform;
    juce::Random noise;

    for (int n = 0; n < numAlgorithmicFrames; ++n)
    {
        if (stopRequested (shouldStop))
            return grid;

        const auto u = warpForFrame (n);
        auto* frame = grid->getFrame (0, n);

        // Type 5 draws new random values for each sample, so its frames differ from each other and
        // from one render to the next; the warp has no effect on it.
        for (int j = 0; j < frameLength; ++j)
            frame[j] = waveType == 5 ? 2.0f * noise.nextFloat() - 1.0f
                                     : shapeAt (waveType, warpedPhase (j, u));

        const auto corners = findFrameCorners (waveType, n);

        for (auto p = corners.stepPositions.rbegin(); p != corners.stepPositions.rend(); ++p)
            applyStepCorrection (frame, *p, -2.0f);

        for (auto p = corners.slopePositions.rbegin(); p != corners.slopePositions.rend(); ++p)
            applySlopeCorrection (frame, *p, -1.0f / 256.0f);

        cleanUpFrame (transform, frame);
    }

    for (int level = 1; level < WavetableGrid::numLevels; ++level)
    {
        const auto g = nyquistBin >> level;
        // The fade is half as wide as the kept band, within 4 to 64 bins: g = 512 gives 64, g = 64
        // gives 32 and g = 4 gives 4.
        const auto h = juce::jlimit (4, 64, g / 2);

        for (int f = 0; f < numAlgorithmicFrames; ++f)
        {
            if (stopRequested (shouldStop))
                return grid;

            bandLimitFrame (transform, grid->getFrame (0, f), grid->getFrame (level, f), g, h);
        }
    }

    return grid;
}

std::unique_ptr<WavetableGrid> WavetableManager::renderFileTable (const juce::File& audioFile, const std::function<bool()>& shouldStop)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (audioFile));

    // A file that can't be opened or holds less than one frame yields a one-frame sine. It is
    // installed under the requested name, so later requests for that name are dropped and the file
    // isn't tried again.
    if (reader == nullptr || reader->lengthInSamples < frameLength)
        return makeSineTable();

    // Only what the largest grid can hold is read, never the whole file.
    const auto numFrames = (int) std::min<juce::int64> (reader->lengthInSamples / frameLength, maxFileFrames);
    // A leftover shorter than a frame is ignored: 5000 samples give 2 frames, or 4096 samples. The
    // file's sample rate plays no part in where frames are cut.
    const auto numSamples = numFrames * frameLength;

    auto grid = std::make_unique<WavetableGrid> (numFrames);
    juce::AudioBuffer<float> samples (1, numSamples);
    samples.clear();

    constexpr int chunk = 32 * frameLength;

    for (int start = 0; start < numSamples; start += chunk)
    {
        // Checked once per 32 frames, so a long read can be abandoned. The part not read stays
        // silent because the buffer was cleared.
        if (stopRequested (shouldStop))
            break;

        reader->read (&samples, start, std::min (chunk, numSamples - start), start, true, true);
    }

    // One copy fills all of level 0, since the frames of a level lie next to each other in the
    // grid.
    std::copy (samples.getReadPointer (0), samples.getReadPointer (0) + numSamples, grid->getFrame (0, 0));
    renderFileLevels (*grid, shouldStop);
    return grid;
}

std::unique_ptr<WavetableGrid> WavetableManager::makeSineTable()
{
    auto grid = std::make_unique<WavetableGrid> (1);

    // The same cycle serves for each level, as a sine has one harmonic and even level 10 keeps
    // that one.
    for (int level = 0; level < WavetableGrid::numLevels; ++level)
    {
        auto* frame = grid->getFrame (level, 0);

        for (int i = 0; i < frameLength; ++i)
            frame[i] = (float) std::sin (twoPi * i / frameLength);
    }

    // Set here because the default table doesn't go through render, which marks the other grids.
    grid->ready = true;
    return grid;
}
