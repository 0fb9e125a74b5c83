#include "gui/graphs/Spectrogram.h"

#include "core/dsp/MelScale.h"
#include "gui/look/ShowingCheck.h"
#include "gui/look/StyleSheet.h"
#include "gui/look/UnbackedNativeImage.h"

#include <cmath>

namespace
{
    template <typename Element>
    float valueAt (const juce::Array<Element>& array, int index, float Element::* member)
    {
        return juce::isPositiveAndBelow (index, array.size()) ? array.getReference (index).*member : 0.0f;
    }

    float valueAt (const juce::Array<float>& array, int index)
    {
        return juce::isPositiveAndBelow (index, array.size()) ? array.getUnchecked (index) : 0.0f;
    }
}

//==============================================================================
struct Spectrogram::HistorySource final : Source
{
    HistorySource (FFT_History& h, FFTProcessor& t) : history (h), tap (t) {}

    int getRingSize() override                              { return FFT_History::numFrames; }
    int getNewestIndex() override                           { return history.getCurrentFrame(); }
    int getFFTSize() override                               { return history.getFrameLength(); }
    double getSampleRate() override                         { return tap.getSampleRate(); }

    bool readFrame (int index, const std::function<void (const SpectralFeatures&)>& reader) override
    {
        return history.readFrame (index, reader);
    }

    FFT_History& history;
    FFTProcessor& tap;
};

//==============================================================================
const std::vector<Spectrogram::GridLine>& Spectrogram::getGridLines()
{
    static const std::vector<GridLine> lines = []
    {
        std::vector<GridLine> result;

        for (auto f = 20.0f;;)
        {
            const auto step = f >= 10000.0f ? 2000.0f : f >= 1000.0f ? 1000.0f : f >= 100.0f ? 100.0f : 10.0f;
            f += step;
            result.push_back ({ f, convertSpectrumNormalized_Mel (20.0f, 20000.0f, f),
                                f == 100.0f || f == 1000.0f || f == 10000.0f });

            if (f >= 20000.0f)
                return result;
        }
    }();

    return lines;
}

int Spectrogram::binForFrequency (float hertz, int fftSize, double sampleRate) noexcept
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    return (int) std::round ((double) hertz * (double) fftSize / rate);
}

float Spectrogram::sampleBin (const SpectralFeatures& frame, int k, int mode)
{
    switch (mode)
    {
        case fftChange:     return valueAt (frame.bins, k, &SpectralBin::magnitudeChange);
        case fftPhase:      return valueAt (frame.bins, k, &SpectralBin::magnitude) > 0.01f ? valueAt (frame.bins, k, &SpectralBin::phase) + 1.0f : 0.0f;
        case fftMagnitude:
        default:            return valueAt (frame.bins, k, &SpectralBin::magnitude);
    }
}

float Spectrogram::sampleFrame (const SpectralFeatures& frame, float p, int mode, int fftSize, double sampleRate)
{
    const auto band = [p] (const juce::Array<float>& a) { return valueAt (a, (int) (p * (float) a.size())); };

    switch (mode)
    {
        case fftMagnitude:
        case fftPhase:
        case fftChange:     return sampleBin (frame, binForFrequency (convertSpectrumFullRange_Mel (20.0f, 20000.0f, p), fftSize, sampleRate), mode);
        case melChange:     return band (frame.melChange);
        case mfcc:          return band (frame.mfcc) * 0.25f;
        case melFFT:
        case mfccChange:
        default:            return band (frame.melBands);
    }
}

juce::Colour Spectrogram::rowColour (float p, float brightness)
{
    return StyleSheet::fixedColour (StyleSheet::spectrumBaseColourId).withRotatedHue (p).withBrightness (brightness);
}

//==============================================================================
Spectrogram::Spectrogram (FFT_History& history, FFTProcessor& tap)
    : Spectrogram (std::make_unique<HistorySource> (history, tap))
{
}

Spectrogram::Spectrogram (std::unique_ptr<Source> s)
    : source (std::move (s))
{
    image = makeUnbackedNativeImage (juce::Image::ARGB, juce::jmax (10, source->getRingSize()), 200, true);
    setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));

    addChildComponent (modeSelector);
    juce::StringArray names { "FFT Mag", "FFT Phase", "FFT Change", "Mel FFT", "Mel Change", "MFCC", "MFCC Change" };

    for (int i = 0; i < names.size(); ++i)
        modeSelector.addItem (names[i], i + 1);

    modeSelector.setSelectedId (fftMagnitude, juce::dontSendNotification);

    request.owner = this;
    columnReader = [r = &request] (const SpectralFeatures& frame)
    {
        auto& owner = *r->owner;
        const auto rows = (int) owner.column.size();
        const auto binMode = r->mode == fftMagnitude || r->mode == fftPhase || r->mode == fftChange;

        for (int i = 0; i < rows; ++i)
            owner.column[(size_t) i] = binMode ? sampleBin (frame, owner.rowBin[(size_t) i], r->mode)
                                               : sampleFrame (frame, owner.rowProportion[(size_t) i], r->mode, r->fftSize, r->rate);
    };

    setOpaque (true);
}

Spectrogram::~Spectrogram() = default;

void Spectrogram::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w > 20 && h > 20)
    {
        const auto ring = juce::jmax (10, source->getRingSize());
        const auto rows = juce::jmax (10, juce::jmin (h, maxRows));

        // A new size discards the picture but not the position in the ring.
        if (image.getWidth() != ring || image.getHeight() != rows)
            image = makeUnbackedNativeImage (juce::Image::ARGB, ring, rows, true);
    }

    modeSelector.setBounds (4, 4, 100, 20);
}

//==============================================================================
bool Spectrogram::hasNewFrame()
{
    if (! ShowingCheck::isShowing (*this))
        return false;

    const auto ring = source->getRingSize();
    const auto newest = source->getNewestIndex();
    return juce::isPositiveAndBelow (newest, ring) && newest != lastDrawn % juce::jmax (1, ring);
}

int Spectrogram::catchUp()
{
    const auto ring = source->getRingSize();
    const auto newest = source->getNewestIndex();

    if (ring <= 0 || ! juce::isPositiveAndBelow (newest, ring))
        return 0;

    lastDrawn = ((lastDrawn % ring) + ring) % ring;
    int written = 0;

    for (int steps = 0; lastDrawn != newest && steps < ring; ++steps)
    {
        writeColumn (lastDrawn);
        lastDrawn = (lastDrawn + 1) % ring;
        ++written;
    }

    return written;
}

void Spectrogram::prepareRows (int rows, int fftSize, double rate)
{
    if (rows == preparedRows && fftSize == preparedSize && rate == preparedRate)
        return;

    preparedRows = rows, preparedSize = fftSize, preparedRate = rate;
    column.resize ((size_t) rows);
    rowProportion.resize ((size_t) rows);
    rowBin.resize ((size_t) rows);
    rowRGB.resize ((size_t) rows);

    for (int i = 0; i < rows; ++i)
    {
        const auto p = 1.0f - (float) i / (float) rows;
        const auto colour = rowColour (p, 1.0f);
        rowProportion[(size_t) i] = p;
        rowBin[(size_t) i] = binForFrequency (convertSpectrumFullRange_Mel (20.0f, 20000.0f, p), fftSize, rate);
        rowRGB[(size_t) i] = { (float) colour.getRed(), (float) colour.getGreen(), (float) colour.getBlue() };
    }
}

void Spectrogram::writeColumn (int frameIndex)
{
    const auto w = image.getWidth(), h = image.getHeight();
    const auto ring = source->getRingSize();

    request.mode = modeSelector.getSelectedId();
    request.fftSize = source->getFFTSize();
    request.rate = source->getSampleRate();
    prepareRows (h, request.fftSize, request.rate);

    if (! source->readFrame (frameIndex, columnReader))
        return;

    const auto x0 = juce::jlimit (0, w - 1, (int) ((juce::int64) frameIndex * w / ring));
    const auto x1 = juce::jlimit (0, w - 1, (int) ((juce::int64) (frameIndex + 1) * w / ring));

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    auto brightness = 0.0f;

    for (int i = 0; i < h; ++i)
    {
        const auto v = column[(size_t) i];

        if (v >= 0.0f)
            brightness = juce::jmin (v / 2.5f, 1.0f);

        // A row's hue at full brightness, scaled: brightness scales red, green and blue alike.
        const auto& rgb = rowRGB[(size_t) i];
        const juce::PixelARGB pixel (255, (juce::uint8) (rgb[0] * brightness + 0.5f), (juce::uint8) (rgb[1] * brightness + 0.5f),
                                     (juce::uint8) (rgb[2] * brightness + 0.5f));
        auto* row = data.getLinePointer (i) + x0 * data.pixelStride;

        for (int x = x0; x <= x1; ++x, row += data.pixelStride)
            *reinterpret_cast<juce::PixelARGB*> (row) = pixel;
    }
}

//==============================================================================
void Spectrogram::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.0f,
                                             findColour (StyleSheet::secondaryFillColourId), 0.0f, h, false));
    g.fillAll();

    catchUp();
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto ring = juce::jmax (1, source->getRingSize());
    const auto newest = source->getNewestIndex();

    if (juce::isPositiveAndBelow (newest, ring))
    {
        const auto x = (float) newest / (float) ring * w;
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::goldColourId).withAlpha (0.5f));
        g.drawLine (x, 4.0f, x, h - 4.0f, 2.5f);
    }

    drawFrequencyGrid (g);
    paintSpotlight (g, *this);
    drawLitFrame (g);
}

void Spectrogram::drawFrequencyGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setFont (juce::Font (11.0f));

    for (const auto& line : getGridLines())
    {
        const auto y = (int) (h * (1.0f - line.proportion));
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId).withAlpha (0.07f));
        g.drawHorizontalLine (y, 30.0f, w - 4.0f);

        if (line.labelled)
        {
            g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId).withAlpha (0.3f));
            g.drawText (juce::String ((int) line.hertz), 4, (int) (h * (1.0f - line.proportion) - 10.0f), 26, 20,
                        juce::Justification::centred);
        }
    }
}

void Spectrogram::drawLitFrame (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    auto angle = 0.0f, strength = 0.0f;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
    {
        const auto centre = getScreenBounds().getCentre().toFloat();
        const auto monitor = display->userArea.getCentre().toFloat();
        angle = std::atan2 (centre.x - monitor.x, monitor.y - centre.y);
        strength = juce::jlimit (0.0f, 1.0f, centre.getDistanceFrom (monitor) / 200.0f) * 0.5f;
    }

    const auto base = findColour (StyleSheet::secondaryFillColourId);
    const auto edge = [&] (float facing, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
    {
        juce::Path p;
        p.addQuadrilateral (a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
        g.setColour (base.withMultipliedBrightness (1.0f + strength * std::cos (angle - facing)));
        g.fillPath (p);
    };

    constexpr auto pi = juce::MathConstants<float>::pi;
    edge (0.0f, { -2.0f, 0.0f }, { w + 2.0f, 0.0f }, { w - 2.0f, 2.0f }, { 2.0f, 2.0f });
    edge (pi * 0.5f, { w, -2.0f }, { w, h + 2.0f }, { w - 2.0f, h - 2.0f }, { w - 2.0f, 2.0f });
    edge (pi, { w + 2.0f, h }, { -2.0f, h }, { 2.0f, h - 2.0f }, { w - 2.0f, h - 2.0f });
    edge (-pi * 0.5f, { 0.0f, h + 2.0f }, { 0.0f, -2.0f }, { 2.0f, 2.0f }, { 2.0f, h - 2.0f });
}
