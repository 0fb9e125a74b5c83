#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "dsp/WaveGenerator.h"
#include "gui/editor/WaveformComboBox.h"
#include "gui/graphs/XY_Graph.h"

#include <functional>
#include <memory>
#include <vector>

/** The picture of a WaveGenerator: a strip of its wave centred on its display phase (computed
    mode) or, with a live queue, the values its owner pushes as they arrive (oldest at the left).
    A wave-type picker fades in at the top-right corner while the mouse is over the graph; picker
    and generator keep the same wave type both ways. The Y parameter, when set, scales the wave.

    The line is drawn straight into each frame, at the screen's own pixels. While it moves, a
    refresh repaints only what its last and its next picture cover, column strip by column strip
    (the rows of both lines' strokes there, and between them the fill that changes side): the
    next picture is fixed when the refresh asks for those strips, so it never lands outside them.
    A paint for another reason shows the line already shown, until a whole picture is due.

    Threads: message thread only. The live queue's producer is the audio thread; the graph is its
    only reader and drops the oldest values when more wait than its ring holds.
*/
class WaveGeneratorGraph : public XY_Graph,
                           public juce::ChangeListener
{
public:
    explicit WaveGeneratorGraph (std::shared_ptr<WaveGenerator> generator);
    ~WaveGeneratorGraph() override;

    /** Editors' timers: moves the picker to the generator's wave type when they differ. */
    void refreshIfWaveChanged();

    void drawGraph() override;
    void drawPicture (juce::Graphics&) override;

    /** While only the line moved: the strips its shown and its next picture cover, the next
        picture fixed here; else the whole graph.
    */
    juce::RectangleList<int> takeChangedArea() override;

    /** A new picture while the live queue brings values or, computed, while the wave, its rate
        or the Y scaling changed since the last picture, or its phase moved the line by a visible
        step (visibleStep pixels at some point): a slow LFO's line is not drawn again for a move
        nobody sees. While the owner's isHeard says the wave reaches nothing one can hear, a
        moving phase draws nothing new: the line stands where it was last drawn.
    */
    bool needsRepaint() override;

    /** Asked (message thread) whenever only the phase moved: whether the wave is heard now, so
        that its line follows the phase. Unset, the line always follows it.
    */
    std::function<bool()> isHeard;

    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Fills the ring: from the live queue when there is one, else from the generator. */
    void updateValues();

    /** The thickness of the drawn line. */
    static constexpr float lineThickness = 1.75f;

    /** The smallest move of the line (pixels) that a computed graph draws again for. */
    static constexpr float visibleStep = 0.5f;

    /** The drawn line through the ring, for a graph of height h. */
    juce::Path buildPath (float h) const;

    /** The width of the column strips a moving line repaints. */
    static constexpr int stripWidth = 12;

    /** What a repainted area costs the window besides its pixels, in screen pixels: strips are
        joined while the box around them adds fewer.
    */
    static constexpr float pixelsPerArea = 2000.0f;

    /** The rows a line's stroke (with its joints: a sharp corner's mitre reaches past the line)
        covers in each column strip, top and bottom; a strip it misses has top > bottom.
    */
    struct StripSpans
    {
        std::vector<float> top, bottom;
    };

    /** The spans of a line of straight segments (as pathThrough builds it; curves are skipped),
        stroked lineThickness wide with mitred joints and flat (butt) ends.
    */
    StripSpans spansOf (const juce::Path& line) const;

    /** The areas that change from a picture with the first spans to one with the second: in each
        strip the rows between the highest and the lowest of both, with their antialiased edges.
    */
    juce::RectangleList<int> changedBetween (const StripSpans& shown, const StripSpans& next) const;

    /** The y of a value (after the Y parameter's scaling) on a graph of height h. */
    static float valueToY (float v, float h) noexcept         { return (v + 1.2f) / 2.4f * (h - 16.0f) + 8.0f; }

    const juce::Array<float>& getValues() const noexcept      { return values; }
    int getWriteIndex() const noexcept                        { return writeIndex; }
    WaveformComboBox& getPicker() noexcept                    { return wavePicker; }

    LockFreeQueue::Ptr liveQueue;

private:
    void syncPickerFromGenerator();

    /** Where the columns of a computed picture sample the wave: the phase of the first, the
        span across them and the index of the last.
    */
    struct ColumnPhases
    {
        float start = 0.0f, span = 0.0f;
        int last = 1;
    };

    ColumnPhases columnPhases() const;
    float valueAtColumn (const ColumnPhases&, int column) const;
    void computeValues (juce::Array<float>& into) const;
    bool lineWouldMove();
    juce::Path pathThrough (const juce::Array<float>& ring, int firstIndex, float h, bool withGuards) const;

    /** Adds the lone points above and below the graph's top that a drawn line carries. */
    static void addGuards (juce::Path&);
    float getYScale() const noexcept;

    /** What a computed picture shows. */
    struct WaveState
    {
        float phase = 0.0f, increment = 0.0f, skew = 0.0f, depth = 0.0f, scale = 0.0f;
        int type = -1;
        bool operator== (const WaveState& o) const noexcept
        {
            return phase == o.phase && increment == o.increment && skew == o.skew && depth == o.depth && scale == o.scale && type == o.type;
        }
    };

    WaveState readWaveState() const;

    std::shared_ptr<WaveGenerator> generator;
    WaveformComboBox wavePicker { "wave" };
    juce::ComponentAnimator animator;
    juce::Array<float> values;              // the drawn values
    WaveState drawnWave;

    // The shown line and what it covers; the next one, once a refresh asked for its strips.
    juce::Array<float> askedValues;
    juce::Path line, askedLine;
    StripSpans lineSpans, askedSpans;
    WaveState askedWave;
    bool hasLine = false, wholeUnshown = false;
    bool hasAskedLine = false;
    int writeIndex = 0;
    int ringLength = 512;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGeneratorGraph)
};
