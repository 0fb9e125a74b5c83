#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "gui/look/KeptLayerStack.h"
#include "gui/look/SyncRepaintComponent.h"
#include "gui/synth/ScopeScreenFrames.h"
#include "gui/windows/InputBeforeAnimation.h"

#include <atomic>
#include <optional>
#include <vector>

class MorvelAP;

/** The animated backdrop of the synthesiser's editor: a thread ("synthoscope") draws the
    synthesiser's output as a trace into an image 30 times a second (what the eye needs of a
    drifting trail), over the previous frame zoomed, turned, shifted and faded, so older traces
    drift away as a glowing tunnel. The trace's length follows the pitch of the note the display
    voice plays; its colour and opacity the output level.

    The thread reads the output strip's channel-0 display queue (its owner's size; the scope never
    resizes it) into a ring of its own, the display pitch from the synthesiser's published note
    snapshot and the level from the strip's atomics; the colours it uses are copied on the message
    thread. Finished frames are handed over under frontLock; the component repaints (from the
    display refresh) only when a new frame is there. A silent output (a running device with
    nothing playing) is drawn only until the last trail has faded, and the thread draws the next
    frame only once the display refresh has taken the last one (asked for its repaint), so a
    silent synthesiser, or a scope that is hidden or minimised, costs no drawing and no repaints.
    (Taken, not painted: a frame that changed nothing, or rows that opaque panels cover, brings
    no call of paint, and the scope would wait for one forever.)

    Where the screen's physical pixels are exactly twice the frame's, the thread also doubles
    each frame up to them (only the rows the frames since changed), at the size, scale and colours
    of the last paint, into one of three pictures that change hands by exchange
    (`ScopeScreenFrames`): a paint only blits the picture of the newest frame, and a small repaint
    above the scope (a moving graph, a meter, a clicked button) blits the part of it under it.
    Only a paint at a new size, scale or colour doubles the frame itself, once, until the thread's
    next frame. At any other scale (a grown editor) the frame is handed over as drawn and the
    paint stretches it (bilinear, `ScopeFrameComposer::beginRows`) in the pass that lays the
    panels over it, only in the spans it writes: the stretched picture, many times the frame's
    size, is never stored nor copied. A new frame repaints only the rows in which it shows a
    change from the one before (not those in which the drift only moves pixels the fade has
    finished with), and of those only what no opaque control over the scope (the keyboard) hides.

    The thread never polls: it sleeps while a frame waits to be taken (the take wakes it) and
    while it has nothing to draw (settled in silence, no audio arriving), until the display
    refresh, which asks hasNewFrame each tick, finds audio waiting and a trail to fade or an
    output that sounds, or the scope is resized.

    The panels over the scope (kept layers, `KeptLayer`, whose backdrop it is) are flattened into
    one translucent picture (`KeptLayerStack`) with the editor's overlay where no panel lies,
    brought up to date where a panel repainted, and a paint into a window writes the frame's
    picture (or the frame stretched) with that laid over it straight into the window's image (`DirectPixelRenderer`,
    `LayeredRow`): one pass over the scope's pixels, after which neither the panels nor the
    overlay's owner blend anything over it. A panel that cannot be laid so (see-through, moved
    by a transform, or above something else over the scope that is not laid) blends itself.

    Threads: the component on the message thread; drawing passes on the scope's thread.
*/
class SynthOscScope : public SyncRepaintComponent,
                      public KeptLayer::Backdrop,
                      public KeptOverlay::OverlayBackdrop,
                      private juce::Thread
{
public:
    explicit SynthOscScope (MorvelAP* processor);
    ~SynthOscScope() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    bool hasNewFrame() override;

    /** Hands input waiting on the display to the windows before a frame's repaint, and leaves
        the frame for the next refresh when there was any or a press came since the last one, or
        while the window's last picture is still on its way to the display, so that a click's
        picture is not painted with a whole frame of the scope.
    */
    bool leavesFrameForInput() override;

    /** Repaints the part of the scope in which the frames drawn since the last call show a
        change (the rows of its picture that rowsShowingChange finds, across the whole width: the
        trace spans it) and what earlier calls asked that no paint has shown yet, less what opaque
        controls over the scope hide, and returns nothing more to repaint. Takes the frames: the
        thread may draw the next one.
    */
    juce::Rectangle<int> takeChangedArea() override;

    /** Becomes the backdrop of these components' kept layers (its siblings above it), which its
        paints then lay over its frames. Message thread.
    */
    void layLayersOf (const juce::Array<juce::Component*>&);

    juce::Rectangle<int> getPixelsLaidBy (const KeptLayer&, juce::Graphics&) override;
    juce::RectangleList<int> getPixelsOverlaidBy (juce::Graphics&, juce::uint64 overlayVersion, float scale) override;

    /** The flattened layers (for checks). */
    const KeptLayerStack& getLayerStack() const noexcept   { return layerStack; }

    /** One drawing pass (what the thread runs every passIntervalMs, once the last frame was
        painted); returns whether it drew a frame.
    */
    bool drawPass();

    /** Passes drawn after the output fell silent: enough for the trail to fade out (each pass
        keeps at most 0.9 of the last picture).
    */
    static constexpr int silentPassesToSettle = 60;

    static constexpr int framesPerSecond = 30;
    static constexpr int passIntervalMs = 1000 / framesPerSecond;
    static constexpr int minimumReadyValues = 9;      // fewer waiting: no audio arrives
    static constexpr float silentPeak = 1.0e-4f;       // at or below: the output is silent

    //==============================================================================
    /** The back images' size for a component size: half of it, at most 640 x 360. */
    static juce::Point<int> imageSizeFor (int width, int height) noexcept;

    /** The trace length in values for an image width and the display voice's pitch: pitch 40
        gives W / 2, pitch 100 W / 8, clamped to 1..W; W / 2 without a sounding note.
    */
    static int traceLengthFor (int imageWidth, std::optional<float> pitch) noexcept;

    /** The rows in which two frames differ, across their whole width (empty when they are
        equal; the whole picture when their sizes or formats differ).
    */
    static juce::Rectangle<int> changedRows (const juce::Image& a, const juce::Image& b);

    /** The rows in which a frame shows a change from the one before: as changedRows, less the
        differences between two pixels that the fade (a premultiplied colour laid over each pixel
        every frame) has finished with, both left as they are by it. The fade's whole steps end
        a few levels apart, short of the background, so a faded trail rests as a faint mottle
        that the drift then only moves around, frame after frame, across every row it reached.
    */
    static juce::Rectangle<int> rowsShowingChange (const juce::Image& a, const juce::Image& b, juce::PixelARGB fade);

    /** The level brightness 0..1 of an RMS value: -24 dB and below 0, 0 dB 1. */
    static float levelBrightness (float rms) noexcept;

    juce::Point<int> getImageSize() const;
    int getRingSize() const;
    int getFramesDrawn() const noexcept                    { return framesDrawn.load(); }

    /** True once a silent output's last trail has faded: no frame comes until the output sounds
        (any thread; set after the last frame was handed over).
    */
    bool isSettled() const noexcept                        { return settled.load(); }

    /** How many times the thread woke (any thread; tests of a resting scope). */
    int getThreadWakes() const noexcept                    { return threadWakes.load(); }

    /** How many new frames a paint brought to the screen (message thread). */
    int getFramesComposed() const noexcept                 { return numCompositions; }
    float getFade() const noexcept                         { return publishedFade.load(); }

    /** The frame the screen shows, as drawn (message thread; invalid before the first). */
    const juce::Image& getShownFrame() const noexcept      { return screenFrames.getShown().frame; }

    /** The parts of an area of the scope (its coordinates) that show: what no opaque component
        drawn over it hides (the showing, fully opaque descendants of the siblings above it, with
        no transform on the way). Message thread.
    */
    juce::RectangleList<int> getShowingParts (juce::Rectangle<int> area) const;

private:
    /** Takes from the showing parts what the component (its top left at origin, in the scope's
        coordinates) and its descendants certainly cover.
    */
    static void hideUnder (juce::RectangleList<int>& showing, const juce::Component&, juce::Point<int> origin);

    void run() override;
    void showPicture (juce::Graphics&, const juce::Image& picture, float scale);

    /** Writes the frame stretched to the layout, with the layers laid over it, straight into the
        window's image; false (nothing written) where the paint cannot write it so.
    */
    bool showStretched (juce::Graphics&, const juce::Image& frame, const ScopeFrameComposer::Layout&);

    /** Lays the layers over what writeSpans (given the flattened layers' picture, or an invalid
        one without layers) writes into the window's image, noting what it laid; false when the
        paint does not write into a window's image or writeSpans did not write.
    */
    template <typename WriteSpans>
    bool writeLaid (juce::Graphics&, juce::Point<int> size, float scale, WriteSpans&&);
    std::vector<KeptLayerStack::Entry> findLayersToLay (juce::Graphics&, float scale, juce::RectangleList<int>& notLaid);
    KeptLayerStack::Overlay findOverlayToLay (const std::vector<KeptLayerStack::Entry>&, const juce::RectangleList<int>& notLaid,
                                              float scale, juce::Point<int> size);
    void restUntil (juce::uint32 endMs);
    bool hasSomethingToDraw() const;
    void wakeIfSomethingToDraw();
    void refreshColours();
    bool buildTrace (int imageWidth, int imageHeight);
    bool traceIsSilent() const noexcept;


    /** An area of the frames in the component's coordinates, with the pixels a scaled draw
        spreads it over.
    */
    juce::Rectangle<int> pictureToComponent (juce::Rectangle<int> pictureArea, juce::Point<int> pictureSize) const;

    InputBeforeAnimation inputFirst;
    juce::Image backImageA, backImageB;
    ScopeScreenFrames screenFrames;   // the frames handed over, with their pictures at the screen's pixels

    // Message thread: the frame brought up to the screen's pixels by a paint that found no
    // picture of the thread's at its layout, and what it holds.
    ScopeFrameComposer composer;
    juce::Image kept;
    ScopeFrameComposer::Layout keptLayout, paintedLayout;
    int keptNumber = -1, shownNumber = 0;
    int numCompositions = 0;
    bool drawIntoA = false;
    juce::CriticalSection renderLock, frontLock;

    MorvelAP* processor;
    LockFreeQueue::Ptr queue;
    juce::Array<float> samples;
    int writeIndex = 0;

    juce::Path trace;
    float zoomOffsetX = 0.0f, zoomOffsetY = 0.0f, turnOffsetX = 0.0f, turnOffsetY = 0.0f;
    float turnAngle = 0.0f, fade = 0.95f;          // the render thread's own
    std::atomic<float> publishedFade { 0.95f };   // its last value, for any thread
    float smoothedLength = -1.0f, tracePeak = 0.0f;
    int silentPasses = silentPassesToSettle;       // the render thread's own: nothing to fade at first
    juce::Random random;

    // Under frontLock: what the frames drawn since changed, in the frames' pixels, for the next
    // repaint (screen: where they show a change) and since the frame the screen shows (picture:
    // where they differ at all); empty with nothing changed, the whole frame after a new size.
    // And the frames' size.
    juce::Rectangle<int> changedForScreen, changedForPicture;
    juce::Point<int> frameSize { 200, 50 };

    // Message thread: what the takes since the last composition asked the window to repaint (the
    // scope's coordinates); a paint that shows all of it brings the new frame in.
    juce::Rectangle<int> askedOfPaint;

    // Message thread: the panels laid over the frames, and what the last paint laid (its
    // renderer's paint number, 0: nothing; the layers and the picture's size).
    KeptLayerStack layerStack;
    juce::Array<juce::Component::SafePointer<juce::Component>> layerOwners;
    std::vector<KeptLayerStack::Entry> laidLayers;
    juce::uint64 laidPaint = 0;
    juce::Point<int> laidSize;
    KeptOverlay* overlayOwner = nullptr;       // the overlay this scope told it lays it
    KeptLayerStack::Overlay laidOverlay;
    float laidScale = 0.0f;

    std::atomic<juce::uint32> backgroundArgb { 0xff101010 }, traceArgb { 0xffe0e0e0 };
    std::atomic<int> framesDrawn { 0 };   // written under frontLock with the frame it counts
    std::atomic<int> framesTaken { 0 };   // the frames drawn when the screen last took (or painted) one
    std::atomic<bool> settled { true };
    std::atomic<bool> resting { false };      // the thread sleeps until there is something to draw
    std::atomic<int> threadWakes { 0 };
    float fps = 0.0f;
    double lastPaintTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthOscScope)
};
