#include "effects/processors/modulation/EmbeddedLFO.h"

#include <array>

EmbeddedLFO::EmbeddedLFO()
{
    processor.loadDefaultPresetOnPrepare = false;
    processor.generator->setWaveType (0);
    processor.generator->setStereo (false);
    processor.setWaveMode (1);
    output.clear();
}

//==============================================================================
void EmbeddedLFO::prepare (double sampleRate, int blockSize)
{
    preparedBlockSize = juce::jmax (1, blockSize);
    output.setSize (2, preparedBlockSize, false, false, false);
    output.clear();
    processor.prepareToPlay (sampleRate, preparedBlockSize);
}

const float* EmbeddedLFO::run (int numSamples) noexcept
{
    const auto n = juce::jlimit (0, preparedBlockSize, numSamples);

    if (n > 0)
    {
        // The LFO's frame works on a view of the first n samples; the storage never changes size.
        std::array<float*, 2> channels { output.getWritePointer (0), output.getWritePointer (1) };
        juce::AudioBuffer<float> view (channels.data(), 2, n);
        noMidi.clear();
        processor.processBlock (view, noMidi);
    }

    return output.getReadPointer (0);
}

//==============================================================================
MidiParam* EmbeddedLFO::share (int index, const juce::String& identifier, const juce::String& displayName)
{
    auto* p = new MidiParam (identifier, processor.params[index]);

    if (displayName.isNotEmpty())
        p->setParamName (displayName, true);

    return p;
}

void EmbeddedLFO::setRateRanges (juce::NormalisableRange<float> hz, juce::NormalisableRange<float> measures,
                                 float centre, int beatQIndex, bool inMeasures)
{
    auto* freq = processor.freq;
    auto* vo = freq->getValueObject();

    measures.skew = (float) (std::log (0.5) / std::log ((centre - measures.start) / (measures.end - measures.start)));
    freq->setUnitRange (ParameterValueObject::beatMode, measures, 0, 1);
    freq->setUnitRange (ParameterValueObject::unqMode, hz, 0, 1);
    vo->setUnitName (ParameterValueObject::unqMode, "Hz");

    freq->setQIndex (inMeasures ? beatQIndex : 0);

    processor.refreshUnits();
}
