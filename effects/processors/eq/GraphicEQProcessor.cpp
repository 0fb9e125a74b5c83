/*
 * Splits a stereo signal into parallel bands, scales them and sums them back over the input.
 * Filter data takes one route: updateCoefficients builds a table and posts it to the mailbox, and
 * installPendingCoefficients fits it into the filters at the start of a block. Band gains take
 * another: processChunk reads the parameters directly and moves the smoothers towards them.
 * prepareToProcess has to run first, because it supplies the sample rate, the ramp length, the
 * scratch buffers and the first installed table; until then processInternal leaves the audio as it
 * came.
 */
#include "effects/processors/eq/GraphicEQProcessor.h"

#include "framework/processor/ProcessorPanels.h"

#include "framework/parameters/SharedValueRanges.h"

#include <cmath>

namespace
{
    // 1/sqrt(2), the Q at which a second-order low-pass or high-pass is 3 dB down at its cutoff
    // and has no resonant peak.
    constexpr float butterworthQ = 0.70710677f;

    // The leading band index keeps the strings distinct even when two low bands truncate to the
    // same whole number of hertz, which can happen with a large band count.
    MidiParam* makeBandGain (int band, float hertz)
    {
        const auto hz = juce::String ((int) hertz);
        auto* p = new MidiParam (juce::String (band) + "Band " + hz, juce::NormalisableRange<float> (GraphicEQProcessor::muteDb, 20.0f));
        p->setParamName ("Freq " + hz, false);
        p->setUnits ("dB");
        // On a linear scale from -100 to 20 dB, 0 dB would sit at 100/120, about 0.83 of the
        // travel; the skew puts it in the middle.
        p->setSkewForCentre (0.0);
        p->setDefaultValue (0.0f, false);
        p->setPlainValue (0.0f);
        return p;
    }
}

//==============================================================================
GraphicEQProcessor::GraphicEQProcessor (int bandCount)
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      numBands (juce::jmax (1, bandCount)),
      bands ((size_t) numBands)
{
    processorTypeId = typeId;
    fftTap.loadDefaultPresetOnPrepare = false;

    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setDefaultValue (1.0f, true);
    mix->setNormalisedValue (1.0f, true, 0.0f);

    auto* q = params.add (new MidiParam ("Q", juce::NormalisableRange<float> (0.1f, 20.0f)));
    q->setSkewForCentre (butterworthQ);
    q->setDefaultValue (butterworthQ, false);
    q->setPlainValue (butterworthQ);

    for (int i = 0; i < numBands; ++i)
    {
        params.add (makeBandGain (i, bandFrequency (i, numBands)));
        // The outer bands are open-ended: the first has no high-pass and the last no low-pass.
        // With a single band neither filter exists and the band is a plain gain.
        bands[(size_t) i].hasLowPass = i < numBands - 1;
        bands[(size_t) i].hasHighPass = i > 0;
    }

    rebuilder.callback = [this] { updateCoefficients(); };
    registerParameters();
}

GraphicEQProcessor::~GraphicEQProcessor()
{
    // handleAsyncUpdate tests the callback, so a rebuild delivered during teardown finds it empty
    // and does nothing.
    rebuilder.callback = nullptr;
}

//==============================================================================
float GraphicEQProcessor::bandFrequency (int band, int count) noexcept
{
    // With 31 bands, band 0 sits at 1/31, about 0.032 of the range, and band 30 at 1.0. The count
    // must not be zero; the constructor keeps numBands at 1 or more.
    const auto position = juce::jlimit (0.0f, 1.0f, (float) (band + 1) / (float) count);
    return spectrumRange().convertFrom0to1 (position);
}

float GraphicEQProcessor::crossoverFrequency (int k, int count, double sampleRate) noexcept
{
    // At 44100 Hz the ceiling is 19845 Hz. At low sample rates several of the top crossovers can
    // land on the ceiling together.
    return juce::jmin (bandFrequency (k, count), maxCrossoverRatio * (float) sampleRate);
}

float GraphicEQProcessor::getCurrentBandGain (int band) const noexcept
{
    return bands[(size_t) band].gain.getCurrentValue();
}

bool GraphicEQProcessor::didBandRun (int band) const noexcept
{
    return bands[(size_t) band].ran;
}

float GraphicEQProcessor::bandGainTarget (int band) const noexcept
{
    const auto dB = params[firstBandIndex + band]->getPlainValue();
    // The bottom of the range gives exactly 0 instead of 0.00001, and processChunk relies on that
    // exact zero to skip a muted band. As an example above it, 6 dB gives 10^0.3, about 1.995.
    return dB > muteDb ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

//==============================================================================
void GraphicEQProcessor::updateCoefficients()
{
    // A "Q" change before the first prepare has no rate to work with; prepareToProcess calls this
    // again once it has one.
    if (sampleRateInt <= 0)
        return;

    const auto q = juce::jlimit (0.01f, 20.0f, params[qIndex]->getPlainValue());
    // A fresh table is built for each rebuild, since the audio thread may still be filtering with
    // the installed one. With a single band the table is empty but is still sent, because
    // processInternal needs a non-null installed table to run.
    auto table = std::make_unique<CoefficientTable>();

    for (int k = 0; k < numBands - 1; ++k)
    {
        const auto fc = crossoverFrequency (k, numBands, (double) sampleRateInt);
        table->lowPass.push_back (Coefficients::makeLowPass ((double) sampleRateInt, fc, q));
        table->highPass.push_back (Coefficients::makeHighPass ((double) sampleRateInt, fc, q));
    }

    mailbox.send (std::move (table));
}

void GraphicEQProcessor::installPendingCoefficients() noexcept
{
    auto table = mailbox.take();

    if (table == nullptr)
        return;

    // The filters take the new sets before the old table retires: the old sets are still held
    // by that table, so no set is freed here.
    for (int k = 0; k < numBands - 1; ++k)
    {
        for (int c = 0; c < 2; ++c)
        {
            // Entry k belongs to the crossover between bands k and k + 1, so it feeds the low-pass
            // of one and the high-pass of the other. Both channels point at the same coefficient
            // set, while each filter object keeps its own state.
            bands[(size_t) k].lowPass[(size_t) c].coefficients = table->lowPass[(size_t) k];
            bands[(size_t) k + 1].highPass[(size_t) c].coefficients = table->highPass[(size_t) k];
        }
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto& gain = bands[(size_t) b].gain;
        const auto target = gain.getTargetValue();

        // The last band gets no ramp length, so its smoother jumps to a new target at once while
        // the others glide.
        if (b < numBands - 1)
            gain.reset (rampSteps);

        gain.setCurrentAndTargetValue (target);
    }

    installed = std::move (table);
}

//==============================================================================
void GraphicEQProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    sampleRateInt = (int) sampleRate;
    // 441 steps at 44100 Hz. This must be set before installPendingCoefficients below, which
    // passes it to the smoothers.
    rampSteps = (int) std::floor ((double) sampleRateInt * rampSeconds);

    // Sending and installing back to back means the first block already finds a table. Installing
    // from here relies on the audio callback not running at the same time.
    updateCoefficients();
    installPendingCoefficients();

    // The reset comes after the coefficients are in place: a JUCE IIR filter sizes its state
    // memory from their order, so doing it here keeps that allocation out of the first block.
    for (auto& band : bands)
        for (auto* filters : { &band.lowPass, &band.highPass })
            for (auto& f : *filters)
                f.reset();

    fftTap.prepareToPlay (sampleRate, maximumBlockSize);

    const auto length = juce::jmax (1, maximumBlockSize);

    // bandBuffer is resized only together with sumBuffer, so checking one covers both.
    if (sumBuffer.getNumSamples() != length || sumBuffer.getNumChannels() != 2)
    {
        sumBuffer.setSize (2, length);
        bandBuffer.setSize (2, length);
    }
}

void GraphicEQProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    // Band gains need no rebuild, as processChunk reads them for itself.
    if (parameterIndex == qIndex)
        rebuilder.request();
}

//==============================================================================
void GraphicEQProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    installPendingCoefficients();

    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto capacity = sumBuffer.getNumSamples();

    if (installed == nullptr || channels == 0 || capacity == 0)
        return;

    std::array<float*, 2> pointers {};

    // Blocks longer than the prepared size are cut up: with a capacity of 512, a block of 1200
    // runs as 512, 512 and 176.
    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
    {
        const auto n = juce::jmin (capacity, buffer.getNumSamples() - start);

        for (int c = 0; c < channels; ++c)
            pointers[(size_t) c] = buffer.getWritePointer (c, start);

        processChunk (pointers.data(), channels, n);
    }

    // The tap only reads the block: its own frame (fades, strips) must not touch our output.
    fftTap.processInternal (buffer, midi);
}

void GraphicEQProcessor::processChunk (float* const* channels, int numChannels, int n) noexcept
{
    sumBuffer.clear (0, n);

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        const auto target = bandGainTarget (b);

        if (! juce::approximatelyEqual (target, band.gain.getTargetValue()))
            band.gain.setTargetValue (target);

        // The smoother is advanced by the whole chunk and its two end values become one linear
        // ramp. On a 441-step rise from 0 to 1, a chunk of 128 ends near 0.29; a chunk of 512
        // reaches 1, with the rise spread over all 512 samples.
        const auto g0 = band.gain.getCurrentValue();
        band.gain.skip (n);
        const auto g1 = band.gain.getCurrentValue();

        // Testing both ends lets a fade in or out still be heard; a band is skipped only when it
        // is silent throughout.
        band.ran = ! (g0 == 0.0f && g1 == 0.0f);

        if (! band.ran)
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            // The JUCE IIR filter handles one channel, hence a single-channel block for each side.
            auto* data = bandBuffer.getWritePointer (c);
            juce::FloatVectorOperations::copy (data, channels[c], n);

            juce::dsp::AudioBlock<float> block (&data, 1, (size_t) n);
            const juce::dsp::ProcessContextReplacing<float> context (block);

            if (band.hasLowPass)
            {
                band.lowPass[(size_t) c].process (context);
                band.lowPass[(size_t) c].snapToZero();
            }

            if (band.hasHighPass)
            {
                band.highPass[(size_t) c].process (context);
                band.highPass[(size_t) c].snapToZero();
            }

            sumBuffer.addFromWithRamp (c, 0, data, n, g0, g1);
        }
    }

    // Written back only now, because the bands above all read their input from these same
    // channels.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (channels[c], sumBuffer.getReadPointer (c), n);
}

juce::Component* GraphicEQProcessor::createProcessorUI()
{
    return createGraphicEQPanel (*this);
}
