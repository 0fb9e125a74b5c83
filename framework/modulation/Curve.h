#pragma once

#include "core/realtime/PublishedSnapshot.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** One point of a Curve. Its curve type and bend shape the segment that starts at it. */
struct CurvePoint
{
    bool active = false;
    float x = 0.5f;
    float y = 0.5f;
    float curveX = 0.5f;        // stored and restored only
    float bend = 0.5f;          // the control value of a bent segment; 0.5 is straight
    int curveType = 1;          // 0 straight, 1 bent (quadratic)

    bool operator== (const CurvePoint&) const = default;
};

//==============================================================================
/** An editable transfer or envelope shape: points in the unit square joined by straight or bent
    segments. Modulation sources read it sample by sample; the curve editor edits the points and
    draws the display path.

    Threads: the points are edited on the message thread (or the load thread while a state loads),
    serialised by the curve's own lock. Every edit publishes an immutable, sorted copy of the
    points, which evaluate() reads without locking or waiting, so the audio thread may evaluate
    while the editor moves points. Evaluation is for one thread at a time (the thread that renders
    the curve's owner); editors draw from getPath() or getPoints(). A thread evaluating many values
    in one block opens a Reader once and evaluates through it.

    A curve without points evaluates to 0. Loading keeps between 1 and maxPoints points.
*/
class Curve : public juce::ChangeBroadcaster
{
public:
    static constexpr int maxPoints = 256;
    static constexpr int numPathSamples = 500;

    /** The immutable point set that evaluation reads, sorted by x. */
    struct PointSet
    {
        std::vector<CurvePoint> points;

        /** The curve's y at x: the end points' y outside them, the segment's shape inside. */
        float evaluate (float x) const noexcept;
    };

    Curve();
    ~Curve() override;

    //==============================================================================
    /** The curve's y at x. Real-time safe: reads the published points without waiting.
        With remember set, x becomes the last position (the editor draws a marker there).
    */
    float evaluate (float x, bool remember);

    /** A view for evaluating many values in one block from one thread; never locks or allocates. */
    class Reader
    {
    public:
        explicit Reader (const Curve& c) noexcept : curve (c), snapshot (c.published) {}

        float evaluate (float x) const noexcept           { return snapshot->evaluate (x); }
        void remember (float x) const noexcept            { curve.remember (x); }

    private:
        const Curve& curve;
        PublishedSnapshot<PointSet>::Reader snapshot;
    };

    Reader read() const noexcept                          { return Reader (*this); }

    /** Moves on with every publication of new points, to a value no other curve of the process
        takes: a thread that keeps a value it evaluated can tell without reading the points that
        they changed since. Read it before evaluating.
    */
    std::uint64_t getGeneration() const noexcept         { return generation.load (std::memory_order_acquire); }

    /** Makes x the last position (the editor draws a marker there), as Reader::remember. */
    void remember (float x) const noexcept                { lastPosition.store (x, std::memory_order_relaxed); }

    float getLastPosition() const noexcept                { return lastPosition.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Editing thread: a copy of the points in their edited order. */
    std::vector<CurvePoint> getPoints() const;
    int getNumPoints() const;

    /** Editing thread: replace, add, change or remove points; each publishes the new points. */
    void setPoints (std::vector<CurvePoint> newPoints);
    void addPoint (const CurvePoint& point);
    void setPoint (int index, const CurvePoint& point);
    void removePoint (int index);

    /** Sorts the points by x, publishes them and rebuilds the display path from `from` to `to`
        (500 samples, y flipped for drawing); sends a change message. Nothing with no points.
    */
    void updatePath (float from, float to);

    /** Message thread: a copy of the display path. */
    juce::Path getPath() const;

    float getWindowLength() const;
    void setWindowLength (float length);

    //==============================================================================
    /** Replaces the points from the saved form ("numPts", "windowLength", "pt<i>"). The point
        count is clamped to 1..maxPoints; missing children and fields keep the current values.
    */
    void loadState (juce::ValueTree state);

    /** Writes the saved form, replacing every child of the tree. */
    void saveState (juce::ValueTree state) const;

    /** The lock that serialises edits (never taken by evaluation). */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    void publishPoints();

    juce::CriticalSection lock;
    std::vector<CurvePoint> points;
    juce::Path path;
    float windowLength = 1.0f;
    mutable std::atomic<float> lastPosition { 0.0f };
    PublishedSnapshot<PointSet> published;
    std::atomic<std::uint64_t> generation { 0 };
    static inline std::atomic<std::uint64_t> publications { 0 };     // of every curve: generations never repeat

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Curve)
};
