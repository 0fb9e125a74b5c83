#pragma once

#include "framework/modulation/Curve.h"
#include "gui/look/SyncRepaintComponent.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

/** The point-and-bend editor of a Curve. Double-click adds or removes a point; click, Shift-click
    or a rubber band selects; dragging moves the selection or bends the segment under the press;
    Ctrl+C, Ctrl+V and Delete copy, paste and remove points.

    The editor names points by ids of its own, never by address: it keeps the curve's points with
    one id each and gives every point new ids when the curve changed behind its back (a preset
    load), which drops a selection that no longer exists. Every edit builds the new point list
    under the curve's lock and publishes it through the curve, so the audio thread only ever
    evaluates complete point sets. The editor never removes the last point.

    Threads: message thread only.
*/
class CurveEditor : public SyncRepaintComponent,
                    public juce::ChangeListener,
                    public juce::KeyListener
{
public:
    explicit CurveEditor (Curve* curve);
    ~CurveEditor() override;

    void setCurve (Curve* newCurve);
    Curve* getCurve() const noexcept                          { return curve; }

    //==============================================================================
    virtual void drawCurve (juce::Graphics&);
    virtual void drawUnderlay (juce::Graphics&) {}
    virtual void drawOverlay (juce::Graphics&) {}

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** Paints the editor with its edges faded, over a kept picture: only the area a paint
        reaches is painted and faded again.
    */
    void paint (juce::Graphics&) override;

    /** Shows the play line at a sweep position from now on (instead of the curve's last position
        as each paint finds it), repainting only the columns the line leaves and reaches.
    */
    void showPlayPosition (float position);

    /** The columns the play line covers at a sweep position, a pixel to spare each side. */
    juce::Rectangle<int> getPlayLineArea (float position) const;

    /** A new picture only when the curve changed since it was drawn, or was busy then. */
    bool hasNewFrame() override;

    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool, juce::Component*) override     { return false; }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    /** Index (in curve order) of the first point within 10 px of a pixel position, or -1. */
    int findPointAt (juce::Point<float>) const;
    /** The first segment within 12 px of a pixel position (straight lines), or -1. */
    int findSegmentAt (juce::Point<float>) const;

    juce::Point<float> pointToPixel (const CurvePoint&) const;
    float pixelToCurveX (float px) const;

    /** The selected points, in selection order, as they are in the curve now. */
    std::vector<CurvePoint> getSelectedPoints();
    int getNumSelected() const noexcept                       { return (int) selection.size(); }
    bool isLassoActive() const noexcept                       { return lassoActive; }
    juce::Point<float> getPressPosition() const noexcept      { return pressPosition; }

    static constexpr float pointRadius = 10.0f, segmentDistance = 12.0f;

private:
    using PointId = int;

    /** The curve's points with the editor's ids, kept equal to the curve's by sync(). */
    struct Model
    {
        std::vector<CurvePoint> points;
        std::vector<PointId> ids;
        int indexOf (PointId id) const;
    };

    void sync();
    void adoptCurvePoints (std::vector<CurvePoint> points);
    void commit (float from, float to);
    PointId addToModel (const CurvePoint&);
    void removeFromModel (int index);
    void removeFromSelection (PointId);
    bool isSelected (PointId) const;
    void refillDragStart();
    void copySelection();
    void paste();
    void deleteSelection();
    void bendSegmentsAt (juce::Point<float> press, juce::Point<float> mouse);
    void drawPoints (juce::Graphics&, const std::vector<CurvePoint>&, const std::vector<PointId>&, juce::Colour line);
    void drawBendHandles (juce::Graphics&, const std::vector<CurvePoint>&);
    void paintFrame (juce::Graphics&);
    float playLineX (float position) const;

    Curve* curve = nullptr;
    Model model;
    std::vector<CurvePoint> synced;     // the curve's points as the editor last saw or wrote them
    PointId nextId = 1;
    std::vector<PointId> selection;
    std::map<PointId, juce::Point<float>> dragStart;
    PointId pressedPoint = 0;           // 0: none
    juce::Point<float> pressPosition { -1.0f, -1.0f };
    juce::Rectangle<float> lasso;
    bool lassoActive = false;
    std::vector<CurvePoint> clipboard;
    float xMin = 0.0f, xMax = 1.0f;
    juce::Path lastPath;                // what the last drawing that got the curve saw
    std::uint64_t drawnGeneration = 0;  // the curve's generation then
    bool drawnOnce = false, drawnBusy = false;
    std::optional<float> shownPlayPosition;   // set by an owner that follows the sweep

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};
