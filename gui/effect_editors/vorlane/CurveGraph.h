#pragma once

#include "framework/modulation/Curve.h"
#include "gui/graphs/DisplayFeed.h"
#include "gui/look/PictureDoubler.h"
#include "gui/look/SyncRepaintComponent.h"

#include <array>
#include <optional>
#include <utility>

class VorlaneAP;

/** The curve dynamics' transfer-curve editor: the edited bank's curve on a skewed level scale,
    the other bank as a ghost while morphing, the curve the processor applies at the held "Morph"
    position, a fading scatter of live (input, output) level pairs and two level strips.

    Level scale (both axes): n = clamp (L / -60, 0, 1)^(2/3); x = w (1 - n), y = h n.

    Editing: drag a point (pinned to the edges), drag between two points to bend that segment,
    double-click empty space to add a point, a point to select it and the selected point again to
    delete it; Delete or Backspace deletes the selected point (no other key is consumed). The
    selection is kept as the point's index and value and looked up in the live points before
    every use, so a state load or a delete never leaves it dangling.

    Threads: message thread; every read and write of the points takes the curve's lock. The level
    pairs come through the processor's two level queues (a DisplayFeed).
*/
class CurveGraph : public SyncRepaintComponent,
                   public juce::ChangeListener,
                   public juce::AsyncUpdater,
                   public juce::KeyListener
{
public:
    explicit CurveGraph (VorlaneAP& processor);
    ~CurveGraph() override;

    static constexpr float floorDb = -60.0f;
    static constexpr float power = 1.5f;

    /** The skewed proportion of a level (0 at 0 dB, 1 at -60 dB and below). */
    static float levelProportion (float db) noexcept;
    /** The level at a proportion (the inverse). */
    static float proportionToLevel (float u) noexcept;

    /** Drawn position of a curve point (x, y in 0..1). */
    juce::Point<float> pointToScreen (float x, float y) const noexcept;
    /** The curve point (0..1 each) at a mouse position. */
    juce::Point<float> screenToPoint (juce::Point<float> p) const noexcept;

    void setBank (int bank);
    int getBank() const noexcept                           { return bank; }
    void rebuildPath();

    /** The live index of the selected point, or -1. */
    int getSelectedIndex() const;
    int getNumPoints() const;
    const juce::Path& getCurvePath() const noexcept       { return curvePath; }
    const juce::Path& getGhostPath() const noexcept       { return ghostPath; }

    /** Takes the waiting level pairs into the scatter (a paint step); returns how many. */
    int consumePairs (juce::Graphics& scatter);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override   { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override                      { rebuildPath(); }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool, juce::Component*) override { return false; }

private:
    struct Selection { int index; CurvePoint point; };

    Curve* shownCurve() const;
    int nearestPoint (juce::Point<float> p) const;
    void select (int index);
    void deleteSelected();
    void applyEdit();
    void fadeScatter();
    void paintBackdrop (juce::Graphics&, juce::Colour track, juce::Colour stroke);
    void paintPoints (juce::Graphics&);

    VorlaneAP& processor;
    std::optional<Selection> selected;
    int bank = -1;
    juce::Point<float> mouseDownPos;
    juce::Image scatterImage, scatterCopy;   // half the component's size
    PictureDoubler doubler;
    juce::Image backdrop;                    // the shading under the scatter, at the component's size
    std::pair<juce::uint32, juce::uint32> backdropColours;
    juce::Path curvePath, ghostPath, morphPath;
    DisplayFeed::Ptr feed;
    DisplayFeed::Cursor cursor;
    std::array<float, 512> inputRing {}, outputRing {};
    std::array<float, 60> inputBins {}, outputBins {};
    juce::ColourGradient inputStrip, outputStrip;
    int quietFrames = 0;
    bool pressedSelectedPoint = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveGraph)
};
