#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class GainProcessor;
class InternalPlugin;

/** Constructors of the editor side that processors call.

    The processor code never includes GUI headers; each function here is defined next to its
    component under gui/ and linked into the same library, so a processor can open its editor and
    build its panel without depending on the GUI code at compile time.
*/

/** The editor window around a processor's panel (takes ownership of the panel). */
juce::AudioProcessorEditor* createEditorWindow (juce::Component* processorPanel, juce::AudioPluginInstance& processor);

/** The gain processor's panel. */
juce::Component* createGainPanel (GainProcessor& processor);

/** Makes the product's look-and-feel the process default unless it already is. Message thread. */
void installProductLookAndFeel();

//==============================================================================
// Filter and equaliser editors

class FlowFilterProcessor;

/** The flow filter's panel. */
juce::Component* createFlowFilterPanel (FlowFilterProcessor& processor);

/** The flow filter's response graph, for editors that show an embedded flow filter. */
juce::Component* createFlowFilterGraph (FlowFilterProcessor& processor);

class TesselEQAP;

/** The parametric equaliser's panel. */
juce::Component* createParametricEQPanel (TesselEQAP& processor);

//==============================================================================
// Dynamics editors

class EnvFollowerProcessor;

/** The envelope follower's panel (at a size the editor window can open with). */
juce::Component* createEnvelopeFollowerPanel (EnvFollowerProcessor& processor);

class MBandCompressorProcessor;

/** The three-band compressor's panel (at a size the editor window can open with). */
juce::Component* createMultibandCompressorPanel (MBandCompressorProcessor& processor);

//==============================================================================
// Synthesiser editor

class MorvelAP;

/** The synthesiser's panel. */
juce::Component* createSynthPanel (MorvelAP& processor);

//==============================================================================
// Time-based and modulation effect panels
class RingModProcessor;
class GaterProcessor;
class GlitchProcessor;
class StutterProcessor;
class ChorusProcessor;
class FlangerProcessor;
class TremoloProcessor;
class VibratoProcessor;
class StereoizerProcessor;
class BitCrusherProcessor;
class Vocoder;
class DelayProcessor;
class ReverbProcessor;
class ConvolutionProcessor;

juce::Component* createRingModPanel (RingModProcessor& processor);
juce::Component* createGaterPanel (GaterProcessor& processor);
juce::Component* createGlitchPanel (GlitchProcessor& processor);
juce::Component* createStutterPanel (StutterProcessor& processor);
juce::Component* createChorusPanel (ChorusProcessor& processor);
juce::Component* createFlangerPanel (FlangerProcessor& processor);
juce::Component* createTremoloPanel (TremoloProcessor& processor);
juce::Component* createVibratoPanel (VibratoProcessor& processor);
juce::Component* createStereoizerPanel (StereoizerProcessor& processor);
juce::Component* createBitCrusherPanel (BitCrusherProcessor& processor);
juce::Component* createVocoderPanel (Vocoder& processor);
juce::Component* createDelayPanel (DelayProcessor& processor);
juce::Component* createReverbPanel (ReverbProcessor& processor);
juce::Component* createConvolutionPanel (ConvolutionProcessor& processor);

/** The seed of the editor about to open (unless one was saved): the master's editor seeds the
    program's colours with it, any other editor only its own window. Message thread.
*/
void seedEditorColourScheme (juce::Colour seed);

//==============================================================================
// Effect rows

/** Drops every editor the effect rows show of a built-in processor about to be deleted (it has
    already left its slot). Message thread.
*/
void releaseEditorsOf (InternalPlugin& processor);

//==============================================================================
// Compressor and curve dynamics editors

class CompressorProcessor;
class VorlaneAP;

/** The compressor's panel (at its natural size). */
juce::Component* createCompressorPanel (CompressorProcessor& processor);

/** The curve dynamics' panel (at its natural size). */
juce::Component* createVorlanePanel (VorlaneAP& processor);

//==============================================================================
// On-screen windows

/** Deletes the frames a processor's editor detached onto the desktop (its own, never another
    instance's). Called by the processor's destructor; posted when that is not on the message thread.
*/
void deleteDetachedWindowsOf (const void* processor);

/** Makes the toast window the sink of on-screen notifications, unless one is installed. Message thread. */
void installNotificationWindows();

//==============================================================================
// Analysis, equaliser and distortion panels
class GlimmoraAP;
class GraphicEQProcessor;
class MultiBandEQProcessor;
class OverdriveProcessor;
class BrascaProcessor;

juce::Component* createAnalyserPanel (GlimmoraAP& processor);
juce::Component* createGraphicEQPanel (GraphicEQProcessor& processor);
juce::Component* createMultiBandEQPanel (MultiBandEQProcessor& processor);
juce::Component* createOverdrivePanel (OverdriveProcessor& processor);
juce::Component* createBrascaPanel (BrascaProcessor& processor);

//==============================================================================
// Convolution reverb editor
class CaveglassProcessor;

/** The convolution reverb's panel (920 x 460). */
juce::Component* createCaveglassPanel (CaveglassProcessor& processor);
