#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class FFTProcessor;
class PictureDoubler;

/** A live spectrum picture of one analysis tap, rendered on its own thread.

    Every 20 ms the render thread reads a frame of mel-spaced bands from the tap, holds a falling
    peak per band, builds the outline and paints a fading, drifting trail image; it publishes both
    through a two-slot double buffer. The owning component calls draw from its paint routine to
    show the published slot stretched over the area it gave with setDisplaySize.

    With nothing to show and no audio coming in (the trail faded, or no display size yet) the
    render thread sleeps instead of passing every 20 ms; the owner's display refresh, which asks
    getPublishCount each tick, wakes it once the tap is active again, and setDisplaySize wakes it.

    Threads:
    - Message thread: construction, setDisplaySize, draw, the setters and the options panel. The
      setters only stage values under the lock; a pass copies them at its start, so the render
      thread never reads a member the message thread is writing.
    - Render thread ("FFT_Render_Thread"): owns its arrays and work image; takes the lock only to
      copy the settings, to look up the back slot and to publish it. It fills the back slot
      outside the lock (draw never reads it, and only this thread flips the slots): with the
      picture doubled to the display's size while the owner draws at 1:1 (so draw is one blit),
      otherwise with the half-size picture. draw holds the lock while it reads the published slot.
    - The tap: one view at a time reads a tap (a reader lock shared by every view, which the audio
      thread never takes), so two views of one tap never share its result buffer.
*/
class FFTGraphView : public juce::Thread
{
public:
    //==============================================================================
    /** What a pass reads of a tap; the real tap or a stand-in for tests. */
    struct Source
    {
        virtual ~Source() = default;
        virtual int getNumReady() = 0;
        virtual int getFFTSize() = 0;
        /** Copies a frame of numBins values into dest: log10 levels, or in diffMode the
            signed dB differences of signal and reference.
        */
        virtual void readFrame (float* dest, int numBins, bool diffMode) = 0;
        virtual juce::uint32 getLastProcessTime() = 0;
    };

    /** Sizes and looks a pass works with, copied from the staged values at its start. */
    struct Settings
    {
        int displayWidth = 300, displayHeight = 300;
        int imageWidth = 0, imageHeight = 0, numBins = 0;
        juce::ColourGradient trailGradient, curveGradient;
        float fade = 0.9f;
        bool diffMode = false;
        float minDb = -24.0f, maxDb = 24.0f;
        int sizeSerial = 0;
    };

    /** What one render pass keeps between passes (the render thread's own). */
    struct PassState
    {
        std::vector<float> magnitudes, peaks, scratch;
        juce::Path path;
        juce::Image workImage;
        float level = 0.0f;
        bool active = true;
        int sizeSerial = -1;
        int quietPasses = 0;

        /** Rebuilds the arrays and the work image when the settings' sizes changed. */
        void adopt (const Settings&);
    };

    /** Image and band counts for a display size. */
    struct Sizes { int imageWidth, imageHeight, numBins; };
    static Sizes sizesForDisplay (int width, int height) noexcept;

    /** One band's held value after a new frame value v. */
    static float holdPeak (float held, float v, bool diffMode) noexcept;

    /** The trail level after one pass, rising while the tap is active and falling after. */
    static float stepLevel (float level, bool active) noexcept;

    /** True when a tap's last block is at most 100 ms old at nowMs. */
    static bool isTapActive (juce::uint32 lastProcessTime, juce::uint32 nowMs) noexcept;

    /** One render pass into state; returns true when it produced a picture to publish. */
    static bool renderPass (PassState& state, const Settings& settings, Source& source,
                            juce::uint32 nowMs, float randomValue);

    static juce::ColourGradient makeDefaultGradient();

    static constexpr float levelMax = 100.0f;

    //==============================================================================
    explicit FFTGraphView (FFTProcessor* tap);

    /** A view on another source (tests); the source must outlive the view. */
    explicit FFTGraphView (std::unique_ptr<Source> source, FFTProcessor* tapForOptions = nullptr);

    ~FFTGraphView() override;

    //==============================================================================
    /** The owner's drawing area; the images and band arrays follow at the next pass. */
    void setDisplaySize (int width, int height);

    /** Draws the published picture into (0, 0, displayWidth, displayHeight). */
    void draw (juce::Graphics&);

    /** Both gradients take these colours and stops, spread over the image and display widths. */
    void setGradient (const juce::ColourGradient&);

    /** With the options' "Highlight" colour mode: a band of colour around centre (0..1). */
    void setHighlight (juce::Colour colour, float centre, float halfWidth);

    void setFade (float f);
    void setDiffMode (bool shouldShowDifference);
    void setDbRange (float minimumDb, float maximumDb);

    bool isDiffMode() const;
    Settings getSettings() const;

    /** The published slot (tests). */
    int getPublishedIndex() const noexcept                      { return publishedIndex.load(); }
    bool hasPublishedImage() const;

    /** Counts the pictures published; an owner repaints when it changed since its last look.
        Owners ask it from their display refresh: the call also wakes a resting render thread
        once its tap is active again (message thread).
    */
    int getPublishCount();

    /** How many passes the render thread woke for (tests of a resting view). */
    int getThreadWakes() const noexcept                         { return threadWakes.load(); }

    /** True while the render thread sleeps with nothing to show (tests). */
    bool isResting() const noexcept                             { return resting.load(); }

    //==============================================================================
    /** The options panel: type, colour and length rows. Owners add it as a child. */
    class GraphOptions : public ColorShiftingComponent
    {
    public:
        explicit GraphOptions (FFTProcessor* tap);
        ~GraphOptions() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void refreshButtons();

        std::function<void (int type, int colour)> onChange;

        int type = 0, colour = 0, length = 0;

        juce::TextButton& getTypeButton (int i)                  { return *typeButtons[i]; }
        juce::DrawableButton& getColourButton (int i)            { return *colourButtons[i]; }
        juce::TextButton& getLengthButton (int i)                { return *lengthButtons[i]; }

    private:
        void setLength (int index);

        FFTProcessor* processor;
        juce::OwnedArray<juce::TextButton> lengthButtons, typeButtons;
        juce::OwnedArray<juce::DrawableButton> colourButtons;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphOptions)
    };

    GraphOptions options;

    /** Render threads started since the process began (tests of the deferred start). */
    static int getNumThreadsStarted() noexcept                  { return threadsStarted.load(); }

private:
    void run() override;
    void startRenderThread();
    void publish (PassState&, PictureDoubler&);
    bool tapIsActive() const;

    std::unique_ptr<Source> source;

    juce::CriticalSection lock;
    Settings staged;                        // guarded by lock
    std::array<juce::Image, 2> images;      // guarded by lock
    std::array<juce::Path, 2> paths;        // guarded by lock
    std::array<int, 2> publishedWidth {}, publishedHeight {};      // the half-size picture's
    std::array<bool, 2> publishedDoubled {};                        // the slot holds it doubled
    std::array<juce::Rectangle<int>, 2> publishedCovered {};        // the doubled picture's drawn part
    std::atomic<bool> drawnOneToOne { true };                       // draw's last context and area
    std::atomic<int> publishedIndex { 0 };
    std::atomic<bool> stopRequested { false };
    std::atomic<int> publishCount { 0 };
    std::atomic<int> threadWakes { 0 };
    std::atomic<bool> resting { false };

    static std::atomic<int> threadsStarted;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FFTGraphView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTGraphView)
};
