#pragma once

#include "framework/modulation/ADSRMod.h"
#include "gui/look/SyncRepaintComponent.h"

#include <array>
#include <optional>

/** The picture of an envelope: its four stages as the envelope renders them, each timed stage
    taking its share of the width (with decay and sustain the sustain plateau always takes a fifth),
    the three slopes bent as the envelope bends them, and a glowing spot where the envelope is now.

    Dragging up or down over a stage bends its slope, or over the plateau moves the sustain level:
    100 pixels cover the whole range, dragging down bends downwards and lowers the sustain.

    The geometry is a cache of the envelope's parameters, rebuilt at the paint after a change
    message. The live position comes from the envelope's display atomics (stage, time in stage,
    last value); an idle envelope whose picture has not changed is not repainted, nor is a held
    one in its sustain (the plateau stays lit while the stage's clock runs). While only the spot
    moves, a refresh repaints the spot's old and new places, over a kept picture of the shape,
    and fades the graph's edges over a kept picture of the whole graph only there.

    Threads: message thread only.
*/
class ADSR_GenGraph : public SyncRepaintComponent,
                      public juce::ChangeListener
{
public:
    explicit ADSR_GenGraph (ADSRMod* envelope);
    ~ADSR_GenGraph() override;

    //==============================================================================
    /** One stage's quadratic curve in unscaled component pixels. */
    struct Segment
    {
        juce::Point<float> start, control, end;

        juce::Point<float> at (float t) const noexcept;
    };

    /** Rebuilds the shape from the envelope's parameters (done by paint when dirty). */
    void rebuild();

    /** The spot's centre for a stage (1 attack, 2 decay, 4 release) and time in it (ms), in
        drawn coordinates; none for the idle or sustain stage or a stage without length.
    */
    std::optional<juce::Point<float>> getMarkerPosition (int stage, float timeInStage) const;

    /** The stage a component x falls into (1..4), or 0 past the shape. */
    int stageAt (float x) const noexcept;

    const juce::Path& getDisplayPath() const noexcept         { return display; }
    const juce::AffineTransform& getFit() const noexcept       { return fit; }
    float getTotalTime() const noexcept                        { return totalTime; }
    float getSustainY() const noexcept                         { return sustainY; }
    std::array<float, 4> getFractions() const noexcept         { return { attackFraction, decayFraction, sustainFraction, releaseFraction }; }
    const std::array<Segment, 4>& getSegments() const noexcept { return segments; }
    int getHoverStage() const noexcept                         { return hoverStage; }
    bool isDirty() const noexcept                              { return dirty; }
    int getNumPaints() const noexcept                          { return numPaints; }
    /** How many frames the graph itself asked to be painted (paints of an area a parent
        repaints over it are not among them). */
    int getNumFramesAsked() const noexcept                     { return numFramesAsked; }
    ADSRMod* getEnvelope() const noexcept                      { return envelopeRef != nullptr ? envelope : nullptr; }

    /** How many times the still shape was drawn into its kept picture. */
    int getNumShapePictures() const noexcept                   { return numShapePictures; }

    /** The area (component coordinates) the last paint drew the graph into. */
    juce::Rectangle<int> getLastPaintedArea() const noexcept   { return lastPaintedArea; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;

    /** Where only the spot moved: the spot's old and new places; else the whole graph. The frame
        asked for here is the one the next paint shows, so the spot never lands outside the area.
        Nothing while the frame asked for last still waits for its paint.
    */
    juce::Rectangle<int> takeChangedArea() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    /** What a frame shows beside the shape: when it is unchanged, a refresh paints nothing. */
    struct FrameKey
    {
        int stage = 0;
        float time = 0.0f, value = 0.0f;
        int hover = 0;
        bool over = false;

        bool operator== (const FrameKey&) const = default;
    };

    FrameKey currentFrame() const;
    MidiParam* paramForStage (int stage) const noexcept;
    juce::Rectangle<int> markerBounds (const FrameKey&) const;
    void paintFrame (juce::Graphics&);
    void paintShape (juce::Graphics&);
    void paintMarker (juce::Graphics&);
    void paintHoverColumn (juce::Graphics&);

    juce::Path shape, display;
    juce::AffineTransform fit;
    bool dirty = true;
    float attackFraction = 0.0f, decayFraction = 0.0f, sustainFraction = 0.0f, releaseFraction = 0.0f;
    float dragStartValue = 0.0f;
    int dragStage = 0;
    float totalTime = 0.0f, sustainY = 0.0f;
    float attackTime = 0.0f, decayTime = 0.0f, releaseTime = 0.0f;
    bool withDecay = true;
    std::array<Segment, 4> segments {};
    int hoverStage = 0, paintedStage = 0;
    FrameKey painted;
    std::optional<FrameKey> asked;
    int numPaints = 0, numFramesAsked = 0;
    juce::Rectangle<int> lastPaintedArea;

    // The still shape, kept as a picture of the physical pixels it is painted at.
    juce::Image shapePicture;
    float shapeScale = 0.0f;
    juce::Colour shapeColour;
    bool shapeDirty = true;
    int numShapePictures = 0;
    juce::WeakReference<AutoMod> envelopeRef;
    ADSRMod* envelope = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_GenGraph)
};
