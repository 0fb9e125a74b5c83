#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "dsp/WavetableGrid.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

/** The process-wide store of band-limited wavetables.

    Oscillators and pickers ask for tables by name; tables are rendered on demand, oldest request
    first, on one background thread ("WavetableRenderThread") and installed in a map, after which a
    change message is sent. The six built-in tables "ALG_0" .. "ALG_5" hold 65 frames of a basic
    shape (sine, falling ramp, rising ramp, triangle, square, noise) whose phase is bent by a cosine
    warp; a file request turns an audio file into frames.

    A name is rendered once: a name that is installed, queued or being rendered is never queued
    again, and an installed grid is never replaced. So a grid, once handed out, stays owned by the
    manager for the manager's whole life, and an oscillator dropping its pointer never frees it.

    Lifetime: one manager at a time, shared by everyone through getInstance(). It lives while some
    owner holds it and its last owner destroys it, which stops the render thread (cooperatively,
    with a bounded wait); nothing is left to a static destructor after the message manager is gone.

    What a player needs at once is built where it is needed: buildTablesNow() and
    buildRequestedTablesNow() render missing built-in tables on the calling thread (a table the
    render thread has already started is waited for), so a processor has its tables before its
    first block and a state's tables before the state is applied.

    Threads:
    - requestTable() and getAlgorithmicTable() are lock-free and never allocate: the audio thread
      may call them.
    - enqueueRequest(), requestFile(), getTable() and the build calls take locks and allocate:
      message thread or workers only, never the audio thread.
    - startWhenSafe() may be called from any thread; the thread is started on the message thread.
*/
class WavetableManager final : public juce::ChangeBroadcaster,
                               public std::enable_shared_from_this<WavetableManager>,
                               private juce::Thread
{
public:
    static constexpr int numAlgorithmicTypes = 6;
    static constexpr int numAlgorithmicFrames = 65;
    static constexpr int maxFileFrames = 256;

    /** One render order: an algorithmic table (waveType 0..5) or an audio file (source = path). */
    struct RenderRequest
    {
        juce::String name;
        bool algorithmic = true;
        int waveType = 0;
        juce::String source;
    };

    //==============================================================================
    WavetableManager();
    ~WavetableManager() override;

    /** The manager of the process: the existing one, or a new one when nobody holds one. */
    static std::shared_ptr<WavetableManager> getInstance();

    /** Starts the render thread once, on the message thread (posted; does nothing when the
        manager is gone by then). Only managers owned by a shared_ptr can be started.
    */
    void startWhenSafe();

    bool isRendering() const      { return isThreadRunning(); }

    //==============================================================================
    /** The name of the built-in table of a wave type: "ALG_" followed by the type. */
    static juce::String algorithmicName (int waveType)   { return "ALG_" + juce::String (waveType); }

    /** Asks for the built-in table of a wave type (0..5; others are ignored).

        Real-time safe: each type is requested at most once per manager through an atomic flag;
        the render thread turns the request into a queue entry. Called on the message thread it
        also wakes the render thread; elsewhere the thread picks it up at its next idle check.
    */
    void requestTable (int waveType) noexcept;

    /** Queues a render unless the name is installed, queued or being rendered. Not for the audio thread. */
    void enqueueRequest (const RenderRequest& request);

    /** Queues a table made from an audio file under the given name. Not for the audio thread. */
    void requestFile (const juce::String& name, const juce::File& audioFile);

    /** Builds the built-in tables of these wave types (others are ignored) that are not installed
        yet, on the calling thread, and returns when every one of them is installed. A table the
        render thread is building already is waited for rather than built twice. Not for the audio
        thread.
    */
    void buildTablesNow (const juce::Array<int>& waveTypes);

    /** buildTablesNow() for every built-in table requested so far. */
    void buildRequestedTablesNow();

    //==============================================================================
    /** The grid stored under a name, or the default sine table when there is none yet.
        Takes the table lock for reading: not for the audio thread.
    */
    std::shared_ptr<const WavetableGrid> getTable (const juce::String& name) const;

    /** The installed built-in table of a wave type, or nullptr while it is not rendered.
        Lock-free; the grid stays valid while this manager lives.
    */
    const WavetableGrid* getAlgorithmicTable (int waveType) const noexcept;

    /** The one-frame sine table answered for unknown names. */
    std::shared_ptr<const WavetableGrid> getDefaultTable() const noexcept     { return defaultTable; }

    //==============================================================================
    /** Requests waiting in the queue (not counting the one being rendered). */
    int getNumQueued() const;

    /** True while any requested table is still to be rendered or installed (asked for, queued or
        being rendered).
    */
    bool hasWorkPending() const;

    /** Grids rendered and installed so far. */
    int getNumRendered() const noexcept    { return numRendered.load(); }

    //==============================================================================
    /** Renders the built-in table of a wave type. shouldStop is asked before every frame and
        level; when it says yes, what is not rendered yet stays 0.
    */
    static std::unique_ptr<WavetableGrid> renderAlgorithmicTable (int waveType,
                                                                  const std::function<bool()>& shouldStop = {});

    /** Renders a table from an audio file: up to maxFileFrames frames of its first channel, only
        as much of the file as those frames need is read. An unreadable or too short file gives
        the default sine table.
    */
    static std::unique_ptr<WavetableGrid> renderFileTable (const juce::File& audioFile,
                                                           const std::function<bool()>& shouldStop = {});

    /** A one-frame table whose every level holds one cycle of a sine. */
    static std::unique_ptr<WavetableGrid> makeSineTable();

    //==============================================================================
    /** The corrections the built-in renderer puts at the crossing of the warped phase through pi
        in one frame: fractional sample positions of steps (square) and slope changes (triangle).
    */
    struct FrameCorners
    {
        std::vector<double> stepPositions, slopePositions;
    };

    static FrameCorners findFrameCorners (int waveType, int frame);

    /** The basic cycle shape of a wave type at a phase in [0, 2pi); 0 for noise (type 5), which
        the renderer draws from a random generator.
    */
    static float shapeAt (int waveType, double phase) noexcept;

private:
    //==============================================================================
    void run() override;
    void queuePendingAlgorithmicRequests();
    bool takeNextRequest (RenderRequest& request);
    bool claimAlgorithmicRequest (int waveType);
    void waitUntilInstalled (int waveType);
    void install (const juce::String& name, std::shared_ptr<const WavetableGrid> grid, int algorithmicType);
    std::unique_ptr<WavetableGrid> render (const RenderRequest& request);

    //==============================================================================
    mutable juce::ReadWriteLock tableLock;
    juce::CriticalSection queueLock;
    std::map<juce::String, std::shared_ptr<const WavetableGrid>> tables;
    std::vector<RenderRequest> queue;
    std::set<juce::String> inFlight;               // dequeued but not yet installed (queue lock)
    std::atomic<bool> started { false };
    std::shared_ptr<const WavetableGrid> defaultTable;

    std::array<std::atomic<bool>, numAlgorithmicTypes> algorithmicRequested {};
    std::atomic<unsigned int> pendingAlgorithmic { 0 };
    std::array<std::atomic<const WavetableGrid*>, numAlgorithmicTypes> algorithmicTables {};
    std::atomic<int> numRendered { 0 };
    std::mutex installMutex;                        // with installCondition: builders waiting for the render thread
    std::condition_variable installCondition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableManager)
};
