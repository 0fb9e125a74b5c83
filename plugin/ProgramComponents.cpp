/*
 * Fills the framework's registries with the program's own effects, modulation source editors,
 * content services and preset scanner. install leads to installOnce, which walks the table of type
 * ids and makers and then installs the rest. Effects and services are handed over as functions
 * rather than objects, so an effect is built when its maker is called.
 */
#include "plugin/ProgramComponents.h"

#include "core/realtime/MessageThread.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "effects/processors/analysis/GlimmoraAP.h"
#include "effects/processors/distortion/BitCrusherProcessor.h"
#include "effects/processors/distortion/BrascaProcessor.h"
#include "effects/processors/distortion/OverdriveProcessor.h"
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "effects/processors/dynamics/EnvFollowerProcessor.h"
#include "effects/processors/dynamics/MBandCompressorProcessor.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "effects/processors/eq/GraphicEQProcessor.h"
#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "effects/processors/glitch/GaterProcessor.h"
#include "effects/processors/glitch/GlitchProcessor.h"
#include "effects/processors/glitch/StutterProcessor.h"
#include "effects/processors/modulation/ChorusProcessor.h"
#include "effects/processors/modulation/FlangerProcessor.h"
#include "effects/processors/modulation/RingModProcessor.h"
#include "effects/processors/modulation/TremoloProcessor.h"
#include "effects/processors/modulation/VibratoProcessor.h"
#include "effects/processors/reverb/CaveglassProcessor.h"
#include "effects/processors/reverb/ReverbProcessor.h"
#include "effects/processors/spectral/StereoizerProcessor.h"
#include "effects/processors/spectral/Vocoder.h"
#include "effects/processors/time/DelayProcessor.h"
#include "effects/processors/vorlane/VorlaneAP.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "gui/mod_editors/ModSourceEditors.h"
#include "library/LibraryManager.h"
#include "library/Preset_Scanner.h"
#include "online/API_Adaptor.h"

#include <mutex>

namespace
{
    // Gives each processor type a function of the same signature, whose address the table can
    // hold. The caller receives a new object and has to take ownership of it.
    template <typename Processor>
    InternalPlugin* make()
    {
        return new Processor();
    }

    struct Maker
    {
        int typeId;
        ProcessorFactory::Maker create;
    };

    // The ids have gaps (7 and 9 are absent, for example), so an effect is known by its number and
    // not by its place in the table.
    const Maker builtInEffects[] =
    {
        {  1, &make<EnvFollowerProcessor> },
        {  2, &make<FlowFilterProcessor> },
        {  3, &make<MBandCompressorProcessor> },
        {  4, &make<DelayProcessor> },
        {  5, &make<MultiBandEQProcessor> },
        {  6, &make<TesselEQAP> },
        {  8, &make<FlangerProcessor> },
        { 10, &make<ReverbProcessor> },
        { 11, &make<GlitchProcessor> },
        { 12, &make<FFTProcessor> },
        { 15, &make<ChorusProcessor> },
        { 17, &make<BitCrusherProcessor> },
        { 18, &make<OverdriveProcessor> },
        { 19, &make<VorlaneAP> },
        { 21, &make<GlimmoraAP> },
        { 31, &make<Vocoder> },
        { 32, &make<GaterProcessor> },
        { 35, &make<RingModProcessor> },
        { 37, &make<TremoloProcessor> },
        { 38, &make<VibratoProcessor> },
        { 39, &make<CaveglassProcessor> },
        { 40, &make<CompressorProcessor> },
        { 41, &make<BrascaProcessor> },
        { 42, &make<GraphicEQProcessor> },
        { 52, &make<StutterProcessor> },
        { 54, &make<StereoizerProcessor> },
    };

    /** A processor's own web client, speaking for the program's account: it follows the shared
        account tree (on the message thread, which owns that tree), so its requests carry the
        signed-in email as the browser's and the library's do.
    */
    std::shared_ptr<StoreClient> makeAccountStoreClient()
    {
        auto client = std::make_shared<API_Adaptor>();

        // Holds the client weakly, because a queued call may run after the last user has dropped
        // it; it then does nothing.
        auto follow = [weak = std::weak_ptr<API_Adaptor> (client)]
        {
            if (auto c = weak.lock())
                c->setUserData (MySharedData::getInstance()->getUserData());
        };

        // From another thread the client is returned without waiting for follow, so it receives
        // the account tree once the message thread gets to the call.
        if (MessageThread::isCurrent())
            follow();
        else
            juce::MessageManager::callAsync (std::move (follow));

        return client;
    }

    void installOnce()
    {
        for (const auto& m : builtInEffects)
        {
            // The call stands outside jassert because a release build drops the assertion's
            // expression, and the maker has to be set there too.
            [[maybe_unused]] const auto known = ProcessorFactory::setMaker (m.typeId, m.create);
            jassert (known);
        }

        installModSourceEditors();

        ContentServices::install (makeAccountStoreClient,
                                  [] { return std::make_unique<LibraryManager>(); });
        Preset_Scanner::install();
    }
}

void ProgramComponents::install()
{
    static std::once_flag once;
    // A thread that calls install while another is still inside installOnce waits for it to
    // finish. createPluginFilter relies on this, as it goes on to build a processor straight
    // afterwards, and hosts may create instances from several threads.
    std::call_once (once, installOnce);
}
