#pragma once

#include "effects/processors/analysis/FFT_History.h"
#include "gui/look/SyncRepaintComponent.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The spectral history as a picture: frequency upwards on the shared mel-spaced 20..20000 Hz
    axis, time across. Each new history frame is written as a column into a ring-shaped image (one
    column group per frame of the history's ring, at most 720 rows), with a gold cursor at the
    newest frame, a frequency grid and a lit frame.

    A row's colour is purple turned in hue by its height proportion p, at brightness
    min (v / 2.5, 1) of the frame's value there (a negative value keeps the row below's).
    Frequencies map to bins by f x fftSize / sampleRate of the history's tap.

    Each paint catches up with the history: at most one ring's worth of frames; a newest index
    outside the ring (the history has no frame yet) writes nothing, and a missing frame is skipped.
    The values of a frame are read under the history's lock.

    A hidden mode selector (ids 1..7: "FFT Mag", "FFT Phase", "FFT Change", "Mel FFT",
    "Mel Change", "MFCC", "MFCC Change") chooses the value; id 7 shows the mel magnitudes as id 4.

    Threads: message thread only; the history computes its frames on its own thread.
*/
class Spectrogram : public SyncRepaintComponent
{
public:
    //==============================================================================
    /** What the display reads of a history; the real one or a stand-in for tests. */
    struct Source
    {
        virtual ~Source() = default;
        virtual int getRingSize() = 0;
        /** The index the next frame will be written to; the frames before it are complete. */
        virtual int getNewestIndex() = 0;
        /** Calls reader with the frame under the history's lock; false for a missing frame. */
        virtual bool readFrame (int index, const std::function<void (const SpectralFeatures&)>& reader) = 0;
        virtual int getFFTSize() = 0;
        virtual double getSampleRate() = 0;
    };

    enum Mode { fftMagnitude = 1, fftPhase, fftChange, melFFT, melChange, mfcc, mfccChange };

    /** One line of the frequency grid. */
    struct GridLine { float hertz; float proportion; bool labelled; };

    /** The grid's lines: 30..100 Hz in steps of 10, then 200..1000, 2000..10000, 12000..20000. */
    static const std::vector<GridLine>& getGridLines();

    /** The value of a frame at height proportion p (0 bottom .. 1 top) in a mode; 0 for an index
        outside its array.
    */
    static float sampleFrame (const SpectralFeatures& frame, float p, int mode, int fftSize, double sampleRate);

    /** The value of bin k of a frame in one of the bin modes (1..3); 0 outside the array. */
    static float sampleBin (const SpectralFeatures& frame, int k, int mode);

    /** The bin of a frequency for a transform size and rate. */
    static int binForFrequency (float hertz, int fftSize, double sampleRate) noexcept;

    /** The colour of a row at proportion p for a value v (brightness min (v / 2.5, 1)). */
    static juce::Colour rowColour (float p, float brightness);

    //==============================================================================
    Spectrogram (FFT_History& history, FFTProcessor& tap);
    explicit Spectrogram (std::unique_ptr<Source> source);
    ~Spectrogram() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;

    /** Writes the columns of the frames that arrived since the last look (paint's step 2);
        returns how many frames were written.
    */
    int catchUp();

    const juce::Image& getImage() const noexcept            { return image; }
    int getLastDrawn() const noexcept                       { return lastDrawn; }
    juce::ComboBox& getModeSelector() noexcept              { return modeSelector; }

    static constexpr int maxRows = 720;

private:
    struct HistorySource;

    void writeColumn (int frameIndex);
    void drawFrequencyGrid (juce::Graphics&);
    void drawLitFrame (juce::Graphics&);

    std::unique_ptr<Source> source;
    juce::Image image;
    juce::ComboBox modeSelector;
    int lastDrawn = 0;

    /** Rebuilds the per-row bins and colours when the rows, transform size or rate changed. */
    void prepareRows (int rows, int fftSize, double rate);

    // The column being written: one value per row, filled under the history's lock.
    std::vector<float> column;

    // Per row: its proportion, its bin and its colour at full brightness.
    std::vector<float> rowProportion;
    std::vector<int> rowBin;
    std::vector<std::array<float, 3>> rowRGB;
    int preparedRows = -1, preparedSize = -1;
    double preparedRate = -1.0;
    struct ColumnRequest { Spectrogram* owner; int mode, fftSize; double rate; };
    ColumnRequest request {};
    std::function<void (const SpectralFeatures&)> columnReader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spectrogram)
};
