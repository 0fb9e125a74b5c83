#pragma once

#include <vector>

/** Plays band-limited step and slope corrections at fractional times.

    An event is a step (and a slope change) of given amounts on the left and right channels at a
    time measured in samples from the start of the next played block. From that instant on, the
    step residual times the step amount and the normalised ramp residual times the slope amount are
    added to the output, until the residual ends. The residual is chosen by a fractional level: the
    step tables of numbers floor(level) and floor(level) + 1 are blended (see BandLimitedStep).

    Levels whose residual would be longer than the player's maximum length are lowered until it
    fits, so every event ends in bounded time and frees its slot.

    Threads: the constructor allocates the slots; add(), play() and clear() never allocate and
    belong to one thread (the audio thread). getBandLimitedSteps() must have been called before.
*/
class StepEventPlayer
{
public:
    /** numSlots events may be pending or playing at once. */
    explicit StepEventPlayer (int numSlots = 128, int maxResidualLength = 16384);

    //==============================================================================
    /** Adds an event at `time` samples from the next block's start. A pending event within 0.001
        samples of it takes the amounts added to its own; otherwise a free slot takes it; when none
        is free, the slot that would start last is overwritten.
    */
    void add (double time, float stepLeft, float stepRight, float slopeLeft, float slopeRight, float level) noexcept;

    /** Adds the pending and playing events into the block. right may be null (mono: all goes to
        left). speed is how many residual samples pass per output sample. Events that have not
        started yet wait numSamples fewer samples afterwards.
    */
    void play (float* left, float* right, int numSamples, double speed = 1.0) noexcept;

    void clear() noexcept;

    //==============================================================================
    /** Events pending or playing. */
    int getNumActive() const noexcept           { return numActive; }

    /** The highest level whose residual fits the maximum length. */
    float getMaxLevel() const noexcept          { return maxLevel; }

private:
    struct Event
    {
        double delay = -1.0;       // samples until the event starts; -1 = not pending
        double position = -1.0;    // residual position while playing; -1 = not playing
        float stepLeft = 0, stepRight = 0, slopeLeft = 0, slopeRight = 0;
        float level = 0;
        float rampScale = 1.0f;

        bool isPending() const noexcept    { return delay >= 0.0 && position < 0.0; }
        bool isFree() const noexcept       { return delay < 0.0 && position < 0.0; }
        void release() noexcept            { delay = position = -1.0; }
    };

    void start (Event&) const noexcept;
    /** Plays the event into the block; false when it ended (and was released). */
    bool playEvent (Event&, float* left, float* right, int startSample, int numSamples, double speed) const noexcept;

    std::vector<Event> events;
    int numActive = 0;          // events not free, kept with every change of a slot
    float maxLevel = 0.0f;
};
