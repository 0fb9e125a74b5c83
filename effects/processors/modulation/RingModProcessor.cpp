/*
 * Multiplies the input by twice the carrier wave in a work buffer, runs the switched-on sections
 * over that buffer in place and copies the result back to the host. The constructor shares the
 * LFOs' and sections' own parameters into the host's list, and the audio code reads those
 * originals once per block. prepareToProcess must come first, as it sizes the work buffer and
 * prepares the LFOs, the DSP pieces and their mix frames. Loading splits the carrier's state into
 * what its LFO handles itself and a remaining frame, which is kept under a lock and merged back in
 * on saving.
 */
#include "effects/processors/modulation/RingModProcessor.h"

#include "effects/processors/modulation/ChorusProcessor.h"
#include "effects/processors/modulation/FlangerProcessor.h"
#include "effects/processors/spectral/StereoizerProcessor.h"
#include "framework/parameters/ParameterExactValues.h"
#include "framework/state/MySharedData.h"

#include <array>
#include <cmath>

namespace
{
    const juce::Identifier flangerChild ("flanger"), chorusChild ("chorus"), carrierChild ("LFO"), enabledChild ("intPlugEnabled"),
                           waveChild ("WaveGenProcessor");

    /** A section's own child of the state, or the state itself for older states that kept one
        LFO child for both sections.
    */
    juce::ValueTree sectionState (juce::ValueTree tree, const juce::Identifier& name)
    {
        const auto child = tree.getChildWithName (name);
        return child.isValid() ? child : tree;
    }

    /** A parameter's state as a processor saves it, for the default carrier frame below. */
    juce::ValueTree parameterState (const char* name, double min, double max, const char* units, double value)
    {
        // The same limits are written as current and as maximum range, so the parameter is stored
        // with its whole range in use: "Volume" gets -80 and 6 in both pairs.
        juce::ValueTree p (name);
        p.setProperty ("UnQ_Prop_CurrentRange_min", min, nullptr);
        p.setProperty ("UnQ_Prop_CurrentRange_max", max, nullptr);
        p.setProperty ("UnQ_Prop_MaxRange_min", min, nullptr);
        p.setProperty ("UnQ_Prop_MaxRange_max", max, nullptr);
        p.setProperty ("units", juce::String (units), nullptr);
        p.setProperty ("QIndex", 0, nullptr);
        p.setProperty ("pitch_QIndex", 1, nullptr);
        p.setProperty ("value", value, nullptr);
        p.appendChild (juce::ValueTree ("Automator"), nullptr);
        return p;
    }

    /** What a carrier state holds besides the LFO's parameters and wave, as a new carrier writes
        it: the enable switch, the in and out strips and the empty modulation of the processor the
        carrier used to run in.
    */
    juce::ValueTree defaultCarrierFrame()
    {
        // This frame serves until a state with a carrier child is loaded, so a ring modulator that
        // has loaded none still saves the enable switch, strips and modulation.
        juce::ValueTree frame (carrierChild);
        frame.setProperty ("numOfMods", 1, nullptr);
        frame.setProperty ("numOfMetaMods", 0, nullptr);
        frame.setProperty ("numOfMidiMods", 0, nullptr);
        frame.appendChild (parameterState ("intPlugEnabled", 0.0, 1.0, "", 1.0), nullptr);

        for (const auto* name : { "inNode", "outNode" })
        {
            juce::ValueTree node (name);
            node.appendChild (parameterState ("Volume", -80.0, 6.0, "dB", 0.0), nullptr);
            node.appendChild (parameterState ("Pan", -100.0, 100.0, "%", 0.0), nullptr);
            node.appendChild (parameterState ("Mute", 0.0, 1.0, "", 0.0), nullptr);
            node.appendChild (parameterState ("Solo", 0.0, 1.0, "", 0.0), nullptr);
            frame.appendChild (node, nullptr);
        }

        juce::ValueTree mod ("mod0");
        mod.setProperty ("modType", 0, nullptr);
        frame.appendChild (mod, nullptr);
        return frame;
    }
}

//==============================================================================
RingModProcessor::SectionControls::SectionControls()
    : enabled ("intPlugEnabled", juce::NormalisableRange<float> (0.0f, 1.0f)),
      mix ("Mix", juce::NormalisableRange<float> (0.0f, 100.0f))
{
    enabled.setParamName ("Enabled", false);
    enabled.setNumSteps (0);
    // The default is on, while the value set last below is off, so a new section does not sit at
    // its default.
    enabled.setDefaultValue (1.0f, true);
    enabled.setPlainValue (1.0f);
    enabled.getValueObject()->setColour (juce::Colour (0xffffd700u), true);

    mix.setUnits ("%");
    mix.setDefaultValue (1.0f, true);
    mix.setPlainValue (100.0f);

    // Sections start switched off and fully wet.
    enabled.setPlainValue (0.0f);
    mix.setNormalisedValue (1.0f, false, 0.0f);
}

//==============================================================================
RingModProcessor::RingModProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      flangerFeedback (FlangerProcessor::makeFeedback()),
      widenerWidth (StereoizerProcessor::makeWidth()),
      widenerMinFreq (StereoizerProcessor::makeMinFreq()),
      widenerMaxFreq (StereoizerProcessor::makeMaxFreq()),
      carrierFrame (defaultCarrierFrame())
{
    processorTypeId = typeId;

    // The carrier: a sine from 1/256 bar (audio rates) to two bars.
    auto* rate = carrier.freq;
    juce::NormalisableRange<float> measures (0.00390625f, 2.0f);
    // The skew puts a quarter bar at the middle of the control: (0.25 - 0.0039) / (2 - 0.0039) is
    // about 0.123, the skew comes to about 0.331, and 0.123 to that power is 0.5.
    measures.skew = (float) (std::log (0.5) / std::log ((0.25 - measures.start) / (measures.end - measures.start)));
    rate->setUnitRange (ParameterValueObject::beatMode, measures, 0, 1);
    rate->setQIndex (3);
    carrier.refreshUnits();

    // The quarter bar it starts on, set exactly on the new grid and skew: kept as the proportion
    // of the LFO's own range, a new ring modulator played 0.249999985 of a bar and saved 0.25.
    ParameterExactValues::setPlainValueExactly (*rate, 0.25f);

    carrier.toneDepth->setNormalisedValue (0.0f, false, 0.0f);

    FlangerProcessor::setUpLfo (flangerLfo);
    ChorusProcessor::setUpLfo (chorusLfo);

    // The order from here on must match ParameterIndex, since loadExtraState finds the two section
    // rates in params by index.
    params.add (new MidiParam ({}, &enabledParam));
    params.add (new MidiParam ("Mix", &mixParam));
    params.add (carrier.share (EmbeddedLFO::freqIndex, "Freq", "Freq"));
    params.add (carrier.share (EmbeddedLFO::warpIndex, "Warp", "Skew"));
    params.add (carrier.share (EmbeddedLFO::phaseIndex, "Phase", "Phase"));
    // The stored and shown names cross over here: the LFO's "Tone" is shown as "Tear", and its
    // "Tone Depth" is shown as "Tone". ParameterIndex follows the shown names.
    params.add (carrier.share (EmbeddedLFO::toneIndex, "Tone", "Tear"));
    params.add (carrier.share (EmbeddedLFO::toneDepthIndex, "Tone Depth", "Tone"));

    params.add (shareAs ("Flanger Enable", &flangerControls.enabled));
    params.add (shareAs ("Flanger Mix", &flangerControls.mix));
    auto* flangerRate = params.add (shareAs ("Flanger F", flangerLfo.freq));
    // The rate's unit is chosen before the value is quantised below, so that the rounding uses the
    // grid of the new unit.
    flangerRate->setQIndex (3);
    flangerLfo.refreshUnits();     // the flanger's rate now counts in measures

    // A quantised rate sits on its grid from the start, as it does once a saved state is loaded
    // again: otherwise an untouched section plays another rate after a project is reopened.
    flangerRate->setPlainValue (flangerRate->getValueObject()->quantise (flangerRate->getPlainValue()));
    // The default follows the quantised start value, so a new section's rate is at its default.
    flangerRate->setDefaultValue (flangerRate->getValue(), true);
    params.add (shareAs ("Flanger Feedback", flangerFeedback.get()));

    params.add (shareAs ("Chorus Enable", &chorusControls.enabled));
    params.add (shareAs ("Chorus Mix", &chorusControls.mix));
    params.add (shareAs ("Chorus F", chorusLfo.freq));
    params.add (shareAs ("Chorus Depth", chorusLfo.amp));

    params.add (shareAs ("Stereo Enable", &widenerControls.enabled));
    params.add (shareAs ("Stereo Mix", &widenerControls.mix));
    params.add (shareAs ("Stereo Width", widenerWidth.get()));
    params.add (shareAs ("Stereo Min", widenerMinFreq.get()));
    params.add (shareAs ("Stereo Max", widenerMaxFreq.get()));

    // Replaces the 5 % that makeFeedback starts with: 0.2 of the 0..50 range is 10 %.
    flangerFeedback->setNormalisedValue (0.2f, false, 0.0f);
    widenerWidth->setNormalisedValue (0.5f, false, 0.0f);
    chorusLfo.amp->setNormalisedValue (0.66f, false, 0.0f);

    // What the sections do not show.
    flanger.setDepthMs (juce::NormalisableRange<float> (0.1f, FlangerComb::maxDepthMs).convertFrom0to1 (0.03f));
    // runFlanger updates the feedback alone, so this spread and the depth above, 0.1 + 0.03 x 19.9
    // = 0.697 ms, stay as set here.
    flanger.setSpreadPercent (1.0f);
    chorus.setDelayMs (25.0f);
    chorus.setStereo (true);
}

RingModProcessor::~RingModProcessor() = default;

MidiParam* RingModProcessor::shareAs (const juce::String& name, MidiParam* source, const juce::String& shownAs)
{
    // The new parameter is built on source under its own name, because several sections have an
    // "Enable" or a "Mix" and need distinct names in the host's list. Without shownAs the same
    // name is displayed. source has to outlive the result; here the sources are members of the
    // processor.
    auto* p = new MidiParam (name, source);
    p->setParamName (shownAs.isNotEmpty() ? shownAs : name, true);
    return p;
}

//==============================================================================
void RingModProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);

    // At least one sample, so the work buffer and the DSP pieces are not sized for an empty block
    // when the host announces zero.
    const auto block = juce::jmax (1, maximumBlockSize);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) block, 2 };
    // Read once and given to all three LFOs, so they are prepared from the same transport
    // position.
    const auto position = EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead);

    workBuffer.setSize (2, block);
    workBuffer.clear();
    carrier.prepare (sampleRate, maximumBlockSize, position);

    flanger.prepare (spec);
    flangerLfo.prepare (sampleRate, maximumBlockSize, position);
    flangerFrame.prepare (sampleRate, block, 0, mixOf (flangerControls));

    chorusLfo.setWaveMode (1);
    chorus.prepare (spec);
    chorusLfo.prepare (sampleRate, maximumBlockSize, position);
    chorusFrame.prepare (sampleRate, block, 0, mixOf (chorusControls));

    widener.prepare (spec);
    // The widener is asked for its latency after its own prepare, and its frame is the one given
    // such a value; the flanger's and chorus's frames get 0.
    widenerFrame.prepare (sampleRate, block, widener.getLatencySamples(), mixOf (widenerControls));
}

void RingModProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    // The shortest of the three lengths keeps reads and writes inside the host's buffer, the work
    // buffer and the carrier's wave. Samples beyond n stay as they came in.
    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples(), carrier.getBlockSize());

    if (channels == 0 || n <= 0)
        return;

    const auto position = EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead);
    carrier.run (n, position);

    std::array<float*, 2> work { workBuffer.getWritePointer (0), workBuffer.getWritePointer (1) };
    // The view refers to workBuffer's memory without allocating, with one or two channels as the
    // host's buffer has, so the sections below change workBuffer in place.
    juce::AudioBuffer<float> view (work.data(), channels, n);

    for (int c = 0; c < channels; ++c)
    {
        // The product of two sines holds their sum and difference frequencies at half amplitude
        // each, and the doubling below brings them back to full. For one sample, input 0.5 and
        // carrier 0.4 give 0.2, then 0.4.
        juce::FloatVectorOperations::multiply (work[(size_t) c], buffer.getReadPointer (c), carrier.getChannel (c), n);
        juce::FloatVectorOperations::multiply (work[(size_t) c], 2.0f, n);
    }

    // While a section is off, neither its DSP piece nor its LFO is run. The order of the three
    // blocks matters, as each section takes what the one before it left in view.
    if (isOn (flangerControls))
        flangerFrame.process (view, mixOf (flangerControls), [&] (auto& b) { runFlanger (b, position); });

    if (isOn (chorusControls))
        chorusFrame.process (view, mixOf (chorusControls), [&] (auto& b) { runChorus (b, position); });

    if (isOn (widenerControls))
        widenerFrame.process (view, mixOf (widenerControls), [&] (auto& b) { runWidener (b); });

    // The host's buffer keeps the dry input until here and is overwritten once all the sections
    // are done.
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, view, c, 0, n);
}

void RingModProcessor::runFlanger (juce::AudioBuffer<float>& work, const EmbeddedLFO::Position& position) noexcept
{
    // Feedback is the one flanger setting a user can move besides the rate, which the LFO reads
    // for itself, so it is passed on before the block is processed.
    flanger.setFeedbackPercent (flangerFeedback->getPlainValue());
    flanger.process (work, flangerLfo.run (work.getNumSamples(), position));
}

void RingModProcessor::runChorus (juce::AudioBuffer<float>& work, const EmbeddedLFO::Position& position) noexcept
{
    // The chorus has no depth parameter of its own: "Chorus Depth" in the host's list is shared
    // from this LFO's amp.
    chorus.setDepthPercent (chorusLfo.amp->getPlainValue());
    chorus.process (work, chorusLfo.run (work.getNumSamples(), position));
}

void RingModProcessor::runWidener (juce::AudioBuffer<float>& work) noexcept
{
    widener.setWidth (widenerWidth->getPlainValue());
    widener.setBand (widenerMinFreq->getPlainValue(), widenerMaxFreq->getPlainValue());
    widener.process (work);
}

//==============================================================================
void RingModProcessor::loadExtraState (juce::ValueTree tree)
{
    loadCarrierState (tree);

    FlangerProcessor::loadSettings (flangerLfo, *flangerFeedback, sectionState (tree, flangerChild));
    ChorusProcessor::loadSettings (chorusLfo, sectionState (tree, chorusChild));

    for (auto index : { (int) flangerFreqIndex, (int) chorusFreqIndex })
    {
        // Read after both loads, so the range set again on the shared rate is the one in force
        // once the LFO states are in.
        const auto& range = params[index]->getCurrentRange();
        params[index]->setRange (range.start, range.end);
    }

    // Sent last, when the carrier and both sections have been restored, so listeners that refresh
    // find the new settings.
    sendChangeMessage();
}

void RingModProcessor::saveExtraState (juce::ValueTree tree)
{
    saveCarrierState (tree);
    // An existing child of that name is reused, so saving twice into one tree does not leave two
    // "flanger" children.
    flangerLfo.saveState (tree.getOrCreateChildWithName (flangerChild, nullptr));
    chorusLfo.saveState (tree.getOrCreateChildWithName (chorusChild, nullptr));
}

//==============================================================================
void RingModProcessor::loadCarrierState (juce::ValueTree tree)
{
    const auto state = tree.getChildWithName (carrierChild);

    // Without a carrier child the carrier and its kept frame stay as they are.
    if (! state.isValid())
        return;

    for (auto* p : carrier.params)
    {
        p->loadValue (state);
        p->loadState (state);
    }

    carrier.loadState (state);
    // Switched off after the load, so that a stereo setting in the state does not stay in force.
    carrier.generator->setStereo (false);

    // The rest is kept as it came, to be saved again unchanged.
    auto frame = state.createCopy();

    // Works on the deep copy, so the caller's tree keeps its children. Counting down means a
    // removal shifts only indices already visited.
    for (int i = frame.getNumChildren(); --i >= 0;)
        if (isCarrierOwnChild (frame.getChild (i).getType()))
            frame.removeChild (i, nullptr);

    // The filtering is done before the lock is taken, which is then held just for swapping in the
    // finished frame that saveCarrierState may be copying.
    const juce::ScopedLock sl (carrierFrameLock);
    carrierFrame = frame;
}

void RingModProcessor::saveCarrierState (juce::ValueTree tree)
{
    juce::ValueTree frame;

    {
        const juce::ScopedLock sl (carrierFrameLock);
        // A deep copy, because assigning a ValueTree would share its nodes. The rest of the save
        // can then run without the lock.
        frame = carrierFrame.createCopy();
    }

    // The layout of the processor the carrier used to be: its enable switch, its parameters, its
    // strips and modulation, then its wave.
    juce::ValueTree state (carrierChild);
    state.copyPropertiesFrom (frame, nullptr);

    // Put in first to keep the order of children. For the default frame that is intPlugEnabled,
    // the LFO's parameters, inNode, outNode, mod0, and last what the carrier's own saveState
    // writes.
    if (const auto enabled = frame.getChildWithName (enabledChild); enabled.isValid())
        state.appendChild (enabled.createCopy(), nullptr);

    for (auto* p : carrier.params)
        p->saveState (state);

    // A node can have only one parent, so copies are appended; adding the child itself would take
    // it out of frame during the loop.
    for (const auto& child : frame)
        if (! child.hasType (enabledChild))
            state.appendChild (child.createCopy(), nullptr);

    carrier.saveState (state);

    // Replaces everything the target held, so children from an earlier save into the same tree do
    // not pile up.
    auto target = tree.getOrCreateChildWithName (carrierChild, nullptr);
    target.copyPropertiesAndChildrenFrom (state, nullptr);
}

// Tells the children the LFO writes itself from those kept in the frame. A parameter's child not
// recognised here would stay in the frame and be saved twice, once by the parameter and once from
// the frame.
bool RingModProcessor::isCarrierOwnChild (const juce::Identifier& type) const
{
    if (type == waveChild)
        return true;

    for (auto* p : carrier.params)
        if (type == p->getChildName())
            return true;

    return false;
}

//==============================================================================
juce::AudioProcessorEditor* RingModProcessor::createEditor()
{
    // Seeded before the base class builds the editor. With brightness and saturation both set to
    // 0.1, the seed is a very dark grey with a trace of aquamarine's hue.
    seedEditorColourScheme (juce::Colour (0xff7fffd4).withBrightness (0.1f).withSaturation (0.1f));
    return InternalPlugin::createEditor();
}
