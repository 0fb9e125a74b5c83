#pragma once

#include "framework/parameters/MidiParam.h"
#include "framework/processor/InternalPlugin.h"
#include "gui/look/SyncRepaintComponent.h"

#include <array>

/** Base of the interactive two-parameter graphs. A subclass renders into a pair of off-screen
    images in drawGraph; a child canvas shows them in step with the display refresh, and the
    graph maps mouse positions to its X and Y parameters (through the four mappings, which a
    subclass may override, e.g. for logarithmic axes) and draws their handles and modulation trail.

    Either parameter may be missing (no processor, an index of -1 or out of range): clicks then
    change nothing and no handle is drawn.

    Threads: message thread only. Subclasses read audio data in drawGraph through SPSC queues or
    atomic values.
*/
class XY_Graph : public ColorShiftingComponent
{
public:
    /** Where a subclass draws its pictures. */
    enum class Pictures
    {
        inImages,   ///< into the pair of off-screen images, which the graph keeps at its size
        inFrame     ///< straight into each frame (drawPicture overridden): the graph keeps no images
    };

    XY_Graph (InternalPlugin* processor, int xIndex, int yIndex, Pictures pictures = Pictures::inImages);
    ~XY_Graph() override;

    //==============================================================================
    /** Renders the graph into the images (the back one: see getBackImage). */
    virtual void drawGraph() = 0;

    /** Whether the picture would change: by default, while the X or Y parameter (value or
        modulation) moved since the last picture, or, with either parameter missing, always.
        Subclasses add what else their picture shows and override it when they have no parameters.
    */
    virtual bool needsRepaint();

    /** Whether the canvas's next refresh should paint: a picture is due (never drawn, asked for,
        or needsRepaint()) while the graph can paint. An idle graph answers false.
    */
    bool wantsNewPicture();

    /** Asks for a new picture at the next refresh (size, colours or content changed). */
    void requestPicture() noexcept                             { pictureRequested = true; }

    /** The parts of the graph the next frame changes, asked by the refresh once it repaints:
        the whole graph by default. A subclass that knows where its next picture differs from the
        shown one gives those areas, and its next picture must then stay inside them.
    */
    virtual juce::RectangleList<int> takeChangedArea()         { return getLocalBounds(); }

    /** Shows the last picture in a frame: by default the front image stretched over the graph.
        A subclass that draws its picture straight into the frame overrides it.
    */
    virtual void drawPicture (juce::Graphics&);

    /** Drawn over the picture while the "i" toggle is on. */
    virtual void drawOverlay (juce::Graphics&) {}

    virtual float xToNorm (float x) const;
    virtual float yToNorm (float y) const;
    virtual float normToX (float v) const;
    virtual float normToY (float v) const;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void drawParameterHandles (juce::Graphics&);
    void drawHandle (juce::Graphics&, float nx, float ny, juce::Colour);

    /** Sets the X and Y parameters (either may be null). */
    void setParameters (MidiParam* x, MidiParam* y);
    MidiParam* getXParam() const noexcept                      { return xParam.get(); }
    MidiParam* getYParam() const noexcept                      { return yParam.get(); }

    /** The image shown now, and the one a new picture is drawn into (both empty for a graph
        that draws its pictures into the frame).
    */
    juce::Image& getFrontImage() noexcept                      { return images[frontIndex ? 1 : 0]; }
    juce::Image& getBackImage() noexcept                       { return images[frontIndex ? 0 : 1]; }
    const std::array<juce::Image, 2>& getImages() const noexcept { return images; }
    bool isFrontIndexSet() const noexcept                      { return frontIndex; }

    /** Copies the pixels of one image into another of the same size and format without
        allocating (a plain copy otherwise).
    */
    static void copyImagePixels (const juce::Image& source, juce::Image& dest);

    /** One frame of the canvas, as the display refresh paints it. */
    void paintFrame (juce::Graphics&);

    /** The modulated handle is drawn beyond this distance from its base (pixels), the link line
        beyond the second.
    */
    static constexpr float modulatedHandleDistance = 8.0f;
    static constexpr float linkLineDistance = 14.0f;
    static constexpr int maxImageWidth = 1280, maxImageHeight = 720;
    static constexpr int trailLength = 48;

    bool showHandles = true;
    bool showInfo = true;

    //==============================================================================
    /** Shows the images; clicks fall through to the graph. Repaints only while the graph has a
        new picture, and only the areas the graph says it changes: the paint that shows them
        paints and fades only those areas (not the box around them), and whatever else it
        reaches shows the faded picture kept from the paints before. In those areas the
        spotlight is laid over the frame in the fade's pass.
    */
    class GraphCanvas : public SyncRepaintComponent
    {
    public:
        explicit GraphCanvas (XY_Graph& owner);
        void paint (juce::Graphics&) override;
        bool hasNewFrame() override                            { return graph.wantsNewPicture(); }

        /** Asks for a repaint of each area the graph changes; returns none more. */
        juce::Rectangle<int> takeChangedArea() override;

    private:
        /** The spotlight as the frame paints it into a picture of the faded painting's size at
            this scale (inside: the graphics of that painting), kept while the spotlight's own
            kept picture and the size stay; invalid when there is none.
        */
        juce::Image spotlightInFrame (juce::Graphics& inside, juce::Rectangle<int> bounds, float scale);

        XY_Graph& graph;
        juce::Image spotlightPicture, spotlightSource;

        // The areas the last refresh asked for, until the paint that shows them; whether the
        // edge fade's kept picture is whole at this size and scale (nothing drawn since that
        // the paints did not reach).
        juce::RectangleList<int> askedAreas;
        bool hasAskedAreas = false, keptWhole = false;
        float keptScale = 0.0f;
        juce::Rectangle<int> keptBounds;
    };

protected:
    juce::WeakReference<InternalPlugin> processor;
    juce::WeakReference<MidiParam> xParam, yParam;
    std::array<juce::Image, 2> images;
    const bool keepsImages;
    bool frontIndex = false;
    bool hasImage = false;

    /** Whether the next picture must be drawn whole: none shown yet, none drawn on screen, or
        one asked for.
    */
    bool isWholePictureDue() const noexcept                    { return ! hasImage || ! drawnOnScreen || pictureRequested; }

    /** Whether the paint under way reaches the whole graph on the screen (always off screen). */
    bool doesPaintReachWholeGraph() const noexcept             { return paintReachesAll; }

    /** Called by drawGraph when it keeps the picture shown (nothing new was drawn). */
    void keepShownPicture() noexcept                           { shownPictureKept = true; }

    /** Both parameters, or false (and nulls) when either is missing. */
    bool getBothParams (MidiParam*& x, MidiParam*& y) const noexcept;

private:
    /** What the handles show: base and modulated values of both parameters. */
    struct HandleState
    {
        float x = -1.0f, y = -1.0f, modX = 0.0f, modY = 0.0f;
        bool operator== (const HandleState& o) const noexcept
        {
            return x == o.x && y == o.y && modX == o.modX && modY == o.modY;
        }
    };

    HandleState readHandleState() const;
    void setFromMouse (const juce::MouseEvent&);
    void drawTrail (juce::Graphics&, MidiParam& x, MidiParam& y, float mx, float my);

    HandleState drawnHandles;
    juce::uint32 picturesDrawn = 0;
    bool paintReachesAll = true, shownPictureKept = false;
    bool spotlightLaidApart = false;   // a frame's spotlight is laid by the canvas, not painted
    bool pictureRequested = false, drawnOnScreen = false;
    juce::Time lastFrameTime;
    float fps = 0.0f;
    juce::TextButton infoButton { "i" };
    std::unique_ptr<GraphCanvas> canvas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XY_Graph)
};
