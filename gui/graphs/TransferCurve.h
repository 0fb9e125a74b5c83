#pragma once

#include "gui/graphs/DisplayFeed.h"
#include "gui/look/PictureDoubler.h"
#include "gui/look/SyncRepaintComponent.h"

#include <array>

class CompressorProcessor;

/** A compressor's static input/output curve with its live levels: the curve at the present
    Threshold, Ratio and Knee, a fading cloud of (input, output) level pairs, level strips at both
    edges, a marker for the newest pair and the threshold line. A press or drag sets Threshold
    (height) and Ratio (x), both inside host gestures.

    Both axes share one level scale from -60 dB to 0 dB: r(L) = (clamp (L, -60, 0) / -60)^(2/3)
    is the distance from the top (0 at 0 dB, 1 at -60 dB and below).

    Threads: message thread; the level pairs come through the compressor's transfer queues,
    read by a DisplayFeed.
*/
class TransferCurve : public SyncRepaintComponent
{
public:
    explicit TransferCurve (CompressorProcessor& processor);
    ~TransferCurve() override;

    //==============================================================================
    static constexpr float floorDb = -60.0f;
    static constexpr float scalePower = 1.5f;

    /** Distance from the top for a level, 0 (0 dB and above) .. 1 (-60 dB and below). */
    static float levelProportion (float db) noexcept;

    /** The level at a distance from the top (clamped to 0..1): the inverse of levelProportion. */
    static float proportionToLevel (float q) noexcept;

    /** 20 log10 of a linear level, floored at -100 dB. */
    static float toDb (float linear) noexcept;

    float levelToY (float db) const noexcept           { return (float) getHeight() * levelProportion (db); }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Takes the waiting pairs into the trail and strips (the paint's step 8); returns how many. */
    int consumePairs (juce::Graphics& backImage, float thresholdY);

    const std::array<float, 60>& getInputBins() const noexcept   { return inputBins; }
    const std::array<float, 60>& getOutputBins() const noexcept  { return outputBins; }
    juce::Point<float> getMarker() const noexcept                { return { markerX, markerY }; }

private:
    void setFromMouse (const juce::MouseEvent&);

    CompressorProcessor& processor;
    DisplayFeed::Ptr feed;
    DisplayFeed::Cursor cursor;
    std::array<juce::Image, 2> trails;     // half the component's size
    PictureDoubler doubler;
    bool front = false;
    std::array<float, 512> inputRing {}, outputRing {};
    std::array<float, 60> inputBins {}, outputBins {};
    juce::ColourGradient inputStrip, outputStrip;
    float markerX = 0.0f, markerY = 0.0f;
    juce::Path curvePath;
    int quietFrames = 0;
    float drawnThreshold = 1.0e9f, drawnRatio = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferCurve)
};
