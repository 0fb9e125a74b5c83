#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "gui/graphs/DisplayFeed.h"
#include "gui/look/PictureDoubler.h"
#include "gui/look/SyncRepaintComponent.h"

#include <array>
#include <functional>
#include <vector>

/** A generative feedback scope: the newest output samples drawn as a spiral trace around the
    centre (a sample's value is its distance from the centre), over the previous pictures fed back
    slightly rotated, zoomed and faded, with slowly wandering colour and motion.

    Every paint:
    - the feedback pivot wanders by (r - 0.5) x 0.02 inside 0.45..0.55 of the picture;
    - on the first beat of a bar, or while the transport is stopped, the fade, hue, saturation,
      zoom, rotation and spiral speed wander inside their limits (see Motion);
    - up to 512 of the newest samples become the trace; the oldest of them follow the previous
      picture's motion, the newest sit where they are;
    - the new picture is the last one through the feedback transform at the fade's opacity, with
      the new trace on top, shown under a vignette (so a picture fades by the fade per paint).

    The random source and the drift gate are injectable, so a test can seed the wandering and
    drive it without a transport.

    Pictures are at most 1280 x 720 (stretched over a larger component); above 640 x 480 pixels
    they are rendered at half size and scaled up (on an unscaled screen laid together with the
    vignette and doubled in one pass), which keeps a 1280 x 720 frame within a few milliseconds. A scope whose picture has
    faded out and that receives only silence stops repainting until a signal arrives.

    Threads: message thread only; the samples come from the display queue (the audio thread is its
    producer) through the process's DisplayFeed of that queue.
*/
class CircleScope : public SyncRepaintComponent
{
public:
    /** A value in 0..1 per call. */
    using RandomSource = std::function<float()>;

    /** True while the motion may wander (first beat of a bar, or transport stopped). */
    using DriftGate = std::function<bool()>;

    /** The wandering parameters of the feedback and the trace. */
    struct Motion
    {
        float hueDrift = 0.0f;      // -0.025 .. 0.025, hue turn per paint (halved)
        float saturation = 0.3f;    // 0 .. 1
        float rotation = 0.03f;     // -0.04 .. 0.04, in quarter turns per paint
        float fade = 0.75f;         // 0.6 .. 0.9, alpha kept per feedback step
        float zoom = 0.03f;         // -0.02 .. 0.1, scale 1 + zoom per paint
        float speed = 0.2f;         // -0.05 .. 0.05 after the first drift, spiral turn per sample
        float pivotX = 0.5f, pivotY = 0.5f;   // 0.45 .. 0.55 of the picture
    };

    /** The pivot's step, every paint. */
    static void driftPivot (Motion&, const RandomSource&);

    /** The step of fade, hue, saturation, zoom, rotation and speed (only while the gate is open). */
    static void driftMotion (Motion&, const RandomSource&);

    /** A speed this close to 0 (|speed| <= 1e-4) is flipped and pushed away: -10 x speed. */
    static float unstallSpeed (float speed) noexcept;

    /** The feedback transform of a picture W x H for a motion. */
    static juce::AffineTransform feedbackTransform (const Motion&, float width, float height);

    //==============================================================================
    /** A scope on a display queue; without a random source it uses the system's, without a gate
        it asks the shared transport.
    */
    explicit CircleScope (LockFreeQueue::Ptr queue, RandomSource random = {}, DriftGate gate = {});
    ~CircleScope() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;

    /** Builds the trace of the samples taken, advancing the spiral's phase (paint's step 5);
        empty for 3 samples or fewer.
    */
    juce::Path buildTrace (const float* values, int count, float width, float height);

    const Motion& getMotion() const noexcept                { return motion; }
    juce::Colour getTraceColour() const noexcept            { return colour; }
    juce::Point<float> getLastPoint() const noexcept        { return lastPoint; }
    /** The picture the last paint showed. */
    const juce::Image& getPicture() const noexcept          { return images[(size_t) (flip ? 1 : 0)]; }
    int getLastTraceLength() const noexcept                 { return lastTraceLength; }

    static constexpr int maxSamples = 512;
    static constexpr int maxImageWidth = 1280, maxImageHeight = 720;

    /** Pictures larger than this (in pixels) are rendered at half size and scaled up. */
    static constexpr int fullSizeArea = 640 * 480;

    /** Whether the picture has faded out in silence (the scope then waits for a signal). */
    bool isSteady() const noexcept                          { return quietPaints >= quietPaintsUntilSteady; }

    /** Paints of silence after which the faded picture is steady. */
    static constexpr int quietPaintsUntilSteady = 64;

private:
    /** Takes the newest waiting samples (at most maxSamples) after those already pending. */
    void takeSamples();
    bool isLoud (const float* values, int count) const noexcept;
    void rebuildVignette();
    /** Draws the new picture under the vignette over the background, filling the scope. */
    void showPicture (juce::Graphics&, const juce::Image& picture, juce::Colour background);

    LockFreeQueue::Ptr queue;
    DisplayFeed::Ptr feed;
    DisplayFeed::Cursor cursor;
    std::vector<float*> destinations;
    RandomSource random;
    DriftGate gate;

    Motion motion;
    float phase = 0.0f;
    juce::Point<float> lastPoint;
    juce::AffineTransform feedback;
    juce::Colour colour { 0xff00008b };
    std::array<float, maxSamples> samples {}, incoming {};
    int pending = 0;
    int lastTraceLength = 0;
    int quietPaints = 0;

    std::array<juce::Image, 2> images;
    juce::Image vignette;
    juce::Image shown;          // background, picture and vignette together (half-size pictures)
    PictureDoubler doubler;
    bool flip = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleScope)
};
