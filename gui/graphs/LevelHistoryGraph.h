#pragma once

#include "gui/graphs/DisplayFeed.h"
#include "gui/look/SyncRepaintComponent.h"

#include <atomic>
#include <vector>

/** A scrolling level history, newest at the right edge: input and output levels in dB as filled
    areas on a skewed scale below a draggable separator, and a gain line in the strip above it.
    One column per history point the processor publishes (three queues read together through a
    DisplayFeed, so the three histories always advance by the same count: the smallest ready).

    The picture lives in one retained image that scrolls by the number of new points per frame;
    only the new columns are drawn unless a full redraw is due (resize, separator drag, a caller's
    request). An "i" button shows the scales and a readout; a zoom button sets the processor's
    history rate by dragging.

    Geometry, for height h and separator proportion s: the separator at h s; the level area from
    y0 = h s + 10 (0 dB) down to h - bottomMargin (-60 dB), L -> y0 + (bottom - y0) (L / -60)^(2/3).
    A level area of 0 px or less draws no level (and never divides by it).

    The two owners (the compressor's and the curve dynamics' histories) choose the gain scale,
    the freeze rule and the background.

    Threads: message thread only; the processor's audio thread writes the queues and reads the
    rate atomic.
*/
class LevelHistoryGraph : public SyncRepaintComponent
{
public:
    struct Setup
    {
        std::vector<LockFreeQueue::Ptr> queues;     // input dB, output dB, gain dB
        std::atomic<float>* rate = nullptr;         // history points per unit time
        float zoomPerPixel = 200.0f;                // rate change per pixel of zoom drag
        juce::ValueTree settings;                   // "infoEnabled", "graph_separator_prop"
        double defaultSeparator = 0.33;
        int minimumWaiting = 4;                     // values that must wait before a scroll
        float bottomMargin = 4.0f;                  // -60 dB lies this far above the bottom
    };

    explicit LevelHistoryGraph (Setup setup);
    ~LevelHistoryGraph() override;

    static constexpr float floorDb = -60.0f;
    static constexpr float minSeparator = 0.1f, maxSeparator = 0.7f;
    static constexpr float minRate = 20.0f, maxRate = 2000.0f;

    //==============================================================================
    float getSeparator() const noexcept                      { return separator; }
    void setSeparator (float proportion);

    float getSeparatorY() const noexcept                     { return (float) getHeight() * separator; }
    float getLevelTop() const noexcept                       { return getSeparatorY() + 10.0f; }
    float getLevelBottom() const noexcept                    { return (float) getHeight() - setup.bottomMargin; }
    bool hasLevelArea() const noexcept                       { return getLevelBottom() - getLevelTop() > 0.0f; }

    float levelToY (float db) const noexcept;
    float yToLevel (float y) const noexcept;

    /** y of a gain (dB) in the strip above the separator. */
    virtual float gainToY (float db) const noexcept = 0;

    //==============================================================================
    /** Reads what waits (unless frozen) and draws the new columns; the first step of every paint.
        Returns the number of columns drawn.
    */
    int updateHistory();

    /** updateHistory without the on-screen condition (for measurements off screen). */
    int scrollHistory();

    void requestFullRedraw() noexcept                        { needsFullRedraw = true; }
    bool isFullRedrawPending() const noexcept                { return needsFullRedraw; }

    /** The picture stands still: nothing is read (the queues keep filling). */
    virtual bool isFrozen() const;

    static bool isTransportPlaying (const MySharedData&);

    const std::vector<float>& getInputHistory() const noexcept   { return inputDb; }
    const std::vector<float>& getOutputHistory() const noexcept  { return outputDb; }
    const std::vector<float>& getGainHistory() const noexcept    { return gainDb; }
    int getWritePosition() const noexcept                    { return writePos; }
    const juce::Image& getHistoryImage() const noexcept      { return historyImage; }

    /** The ring index of the column at x (the column under the mouse). */
    int indexForColumn (int x) const noexcept;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;
    void lookAndFeelChanged() override                        { requestFullRedraw(); }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override        { hovering = true; repaint(); }
    void mouseExit (const juce::MouseEvent&) override         { hovering = false; repaint(); }

    /** The pointer rests on the graph itself (as its enter and exit events tell). */
    bool isHovered() const noexcept                          { return hovering; }

    //==============================================================================
    /** Drag right or up to raise the history rate; the icon grows with it. */
    class ZoomButton : public juce::Component
    {
    public:
        explicit ZoomButton (LevelHistoryGraph& owner);
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

        /** The rate for a drag of (dx, dy) pixels from a press at startRate. */
        static float rateForDrag (float startRate, float perPixel, float dx, float dy) noexcept;

    private:
        LevelHistoryGraph& owner;
        float rateAtDown = 0.0f;
    };

    ZoomButton zoomButton { *this };
    juce::TextButton infoButton { "i" };

protected:
    /** Paints what lies under the history image (the whole area). */
    virtual void paintBackground (juce::Graphics&) = 0;

    /** Vertical position (0..1) around which the history's colour bands turn. */
    virtual float colourBandPosition() const = 0;

    /** Whether the output area reads as lifted (upward dynamics) rather than cut. */
    virtual bool outputIsRaised() const                       { return false; }

    /** Draws the overlay's own additions (threshold line, gain grid...). */
    virtual void paintOverlayExtras (juce::Graphics&)        {}

    /** Whether the readout follows the mouse now. */
    virtual bool showsReadout() const;

    /** Whether the overlay shows now. */
    virtual bool showsOverlay() const;

    /** The gain marks of the grid (negative and positive dB) and whether each is major. */
    virtual void paintGainGrid (juce::Graphics&) = 0;

    bool isNearSeparator (juce::Point<float> p) const;
    void paintOverlay (juce::Graphics&);
    void paintLevelGrid (juce::Graphics&);

    static bool isMajorMark (int mark, int& lastMajor) noexcept;

    Setup setup;
    bool draggingSeparator = false;
    bool hovering = false;

private:
    void drawColumns (int e, int count);
    void resetHistories();

    DisplayFeed::Ptr feed;
    DisplayFeed::Cursor cursor;
    juce::Image historyImage;
    std::vector<float> inputDb, outputDb, gainDb;
    std::vector<float> scratchIn, scratchOut, scratchGain;
    int length = 500;
    int writePos = 0;
    float lastInputY = 100.0f, lastOutputY = 100.0f, lastGainY = 100.0f;
    bool needsFullRedraw = true;
    float separator = 0.33f;
    juce::Point<int> lastMouse { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelHistoryGraph)
};
