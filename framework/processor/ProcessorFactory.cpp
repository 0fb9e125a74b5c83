#include "framework/processor/ProcessorFactory.h"

#include "framework/parameters/ParameterDefaults.h"

#include "effects/processors/BitCrusherProcessor.h"
#include "effects/processors/BrascaProcessor.h"
#include "effects/processors/CaveglassProcessor.h"
#include "effects/processors/ChorusProcessor.h"
#include "effects/processors/CompressorProcessor.h"
#include "effects/processors/DelayProcessor.h"
#include "effects/processors/EnvFollowerProcessor.h"
#include "effects/processors/FFTProcessor.h"
#include "effects/processors/FlangerProcessor.h"
#include "effects/processors/FlowFilterProcessor.h"
#include "effects/processors/GaterProcessor.h"
#include "effects/processors/GlimmoraAP.h"
#include "effects/processors/GlitchProcessor.h"
#include "effects/processors/GraphicEQProcessor.h"
#include "effects/processors/MBandCompressorProcessor.h"
#include "effects/processors/MultiBandEQProcessor.h"
#include "effects/processors/OverdriveProcessor.h"
#include "effects/processors/ReverbProcessor.h"
#include "effects/processors/RingModProcessor.h"
#include "effects/processors/StereoizerProcessor.h"
#include "effects/processors/StutterProcessor.h"
#include "effects/processors/TesselEQAP.h"
#include "effects/processors/TremoloProcessor.h"
#include "effects/processors/VibratoProcessor.h"
#include "effects/processors/Vocoder.h"
#include "effects/processors/VorlaneAP.h"
#include "framework/processor/GainProcessor.h"
#include "framework/processor/InternalPlugin.h"

namespace
{
    template <typename Processor>
    InternalPlugin* make()
    {
        return new Processor();
    }

    // Processors without a constructor here are built elsewhere and join the table with it.
    const ProcessorFactory::Entry table[] =
    {
        {  1, "Envelope Follower",    -1, &make<EnvFollowerProcessor> },
        {  2, "FlowFilter",            2, &make<FlowFilterProcessor> },
        {  3, "Multiband Compressor",  3, &make<MBandCompressorProcessor> },
        {  4, "Delay",                 4, &make<DelayProcessor> },
        {  5, "MultiBand EQ",          5, &make<MultiBandEQProcessor> },
        {  6, "Tessel EQ",             6, &make<TesselEQAP> },
        {  8, "Flanger",               8, &make<FlangerProcessor> },
        { 10, "Reverb",               10, &make<ReverbProcessor> },
        { 11, "Glitch Machine",       11, &make<GlitchProcessor> },
        { 12, "FFT Processor",        12, &make<FFTProcessor> },
        { 15, "Chorus",               15, &make<ChorusProcessor> },
        { 17, "BitCrusher",           17, &make<BitCrusherProcessor> },
        { 18, "Overdrive 5",          18, &make<OverdriveProcessor> },
        { 19, "Vorlane",              19, &make<VorlaneAP> },
        { 21, "Glimmora",             21, &make<GlimmoraAP> },
        { 31, "Vocoder",              31, &make<Vocoder> },
        { 32, "Chance Gate",          32, &make<GaterProcessor> },
        { 35, "RingMod",              35, &make<RingModProcessor> },
        { 37, "Tremolo",              37, &make<TremoloProcessor> },
        { 38, "Vibrato",              38, &make<VibratoProcessor> },
        { 39, "Caveglass",            36, &make<CaveglassProcessor> },
        { 40, "Compressor",           40, &make<CompressorProcessor> },
        { 41, "Brasca",               41, &make<BrascaProcessor> },
        { 42, "Graphic Equalizer",    42, &make<GraphicEQProcessor> },
        { 43, "Gain",                 43, &make<GainProcessor> },
        { 52, "Stutter",              52, &make<StutterProcessor> },
        { 54, "Stereoizer",           54, &make<StereoizerProcessor> },
    };
}

std::span<const ProcessorFactory::Entry> ProcessorFactory::getTable()
{
    return { table, std::size (table) };
}

const ProcessorFactory::Entry* ProcessorFactory::find (int typeId)
{
    for (const auto& e : table)
        if (e.typeId == typeId)
            return &e;

    return nullptr;
}

InternalPlugin* ProcessorFactory::create (int typeId)
{
    if (typeId == mainProcessorId)
        return nullptr;

    const auto* entry = find (typeId);

    if (entry == nullptr || entry->create == nullptr)
        return nullptr;

    auto* processor = entry->create();
    processor->factoryTypeId = typeId;
    processor->registerParameters();

    // What a host's reset gives back is what the new processor has.
    takeCurrentValuesAsDefaults (*processor);

    return processor;
}

InternalPlugin* InternalPlugin::createProcessorOfType (int typeId)
{
    return ProcessorFactory::create (typeId);
}
