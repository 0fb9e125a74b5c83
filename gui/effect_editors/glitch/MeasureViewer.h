#pragma once

#include "framework/parameters/MidiParam.h"
#include "gui/effect_editors/glitch/CaptureViewRing.h"
#include "gui/look/ColorShiftingComponent.h"

class StutterProcessor;

/** The stutter's one-bar recording as a mirrored level picture that is played with the mouse:
    a press switches the stutter on (and, with "Live" on, a release switches it off again), the
    pointer's x sets the grain position and its height the grain size. Over the picture: the write
    cursor, the current grain, its play position and the window and grain-length grids.

    The picture (1.5 times the view's size) is drawn incrementally: each 50 ms tick drains the
    processor's display queue into the view's own ring and draws only the columns recorded since
    the last tick. A tick with nothing new draws and repaints nothing. What the picture looks like
    stretched and mirrored over the view is kept too (for unscaled contexts): a paint rescales
    only the part the new columns reach and blits the rest.

    Threads: message thread only; the processor's positions are read through its atomics.
*/
class MeasureViewer : public ColorShiftingComponent,
                      private juce::Timer,
                      private juce::ChangeListener
{
public:
    explicit MeasureViewer (StutterProcessor& processor);
    ~MeasureViewer() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** One tick: drains the queue, then draws up to the ring's write index. Returns whether it
        repainted.
    */
    bool update();

    /** Draws the picture up to ring position p (the bar's end first when p wrapped). Returns
        false when p is where the picture already stands (nothing drawn).
    */
    bool drawTo (int p);

    int getDrawnTo() const noexcept                           { return drawnTo; }
    const juce::Image& getPicture() const noexcept            { return picture; }
    CaptureViewRing& getRing() noexcept                       { return ring; }

    /** The samples per picture column for a ring of s values on a picture iw wide: at least 1,
        and enough that the whole ring fits the picture.
    */
    static int samplesPerColumn (int s, int iw) noexcept      { return iw > 0 ? juce::jmax (1, (s + iw - 1) / iw) : 1; }

    /** The picture columns a ring of s values takes. */
    static int columnsFor (int s, int iw) noexcept            { return (s + samplesPerColumn (s, iw) - 1) / samplesPerColumn (s, iw); }

    /** Grid rectangles of cell width cell on a view w wide (none for cells of 4 px or less). */
    static juce::Array<juce::Rectangle<float>> gridCells (float cell, float w, float y, float h);

private:
    /** The picture's columns stretched over the view, mirrored about its middle. */
    void paintPicture (juce::Graphics&) const;
    int shownColumns() const noexcept;
    juce::Rectangle<int> areaShowing (juce::Range<int> pictureColumns) const noexcept;
    void refreshShown();

    void timerCallback() override                              { update(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }
    void setGrainFromMouse (const juce::MouseEvent&, bool clamp);
    static void setInGesture (MidiParam*, float normalised);

    StutterProcessor& processor;
    CaptureViewRing ring;
    juce::Image picture;
    juce::Image shown;                     // paintPicture's result at the view's size
    juce::Range<int> staleColumns;         // picture columns drawn since shown was refreshed
    bool shownStale = true;                // shown needs a full refresh
    int drawnTo = 0;
    juce::Point<float> lastPoint;
    juce::WeakReference<MidiParam> positionParam, sizeParam, enableParam;
    int paintedGrainStart = -1;
    float paintedGrainOffset = -1.0f;
    bool paintedEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasureViewer)
};
