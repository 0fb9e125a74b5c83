#include "framework/processor/InternalPlugin.h"

#include "core/dsp/LookAheadLimiter.h"
#include "framework/chain/EffectsHost.h"
#include "framework/processor/ContentRescanner.h"
#include "framework/processor/PresetSearcher.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/processor/SettingsGroupWrites.h"
#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PlugLoadSave.h"

namespace
{
    const juce::Colour enabledColour { 0xffffd700u };
    const juce::Colour liveColour { 0xffadd8e6u };

    constexpr int loadSaveTimeoutMs = 6000;
    constexpr int presetSearcherTimeoutMs = 3000;

    /** Processors under construction or being restored, innermost last, per thread. */
    juce::Array<InternalPlugin*>& currentProcessors()
    {
        thread_local juce::Array<InternalPlugin*> stack;
        return stack;
    }

    /** The process-wide flag of the one account refresh. */
    std::atomic<bool> accountRefreshDone { false };

    /** The innermost build scope open on the calling thread, or null. */
    InternalPlugin::BuildScope*& innermostBuildScope()
    {
        thread_local InternalPlugin::BuildScope* scope = nullptr;
        return scope;
    }
}

//==============================================================================
InternalPlugin::InternalPlugin (const BusesProperties& buses)
    : juce::AudioPluginInstance (buses),
      sharedData (MySharedData::getInstance()),
      enabledParam ("intPlugEnabled", juce::NormalisableRange<float> (0.0f, 1.0f)),
      mixParam ("Mix", juce::NormalisableRange<float> (0.0f, 100.0f)),
      liveParam ("Live", juce::NormalisableRange<float> (0.0f, 1.0f))
{
    MySharedData::installLookAndFeel();

    limiter = std::make_unique<LookAheadLimiter>();
    limiter->setThreshold (0.0f);

    if (auto& stack = currentProcessors(); ! stack.isEmpty())
        parentProcessor = stack.getLast();

    configureBaseParameters();
    loadSaveThread = std::make_unique<PlugLoadSave> (*this);
    presetSearcher = std::make_unique<PresetSearcher> (*this);

    metaTree.addListener (this);
    stateTree.addListener (this);
    liveParam.addChangeListener (this);

    processorMidi.ensureSize (4096);
    chunkMidi.ensureSize (4096);
    midiOutput.ensureSize (4096);
    oversampledMidi.ensureSize (4096);
    scratchMidi.ensureSize (256);

    // Not live yet: the derived constructors have still to run.
    if (auto* scope = innermostBuildScope())
        scope->built.add (this);
}

InternalPlugin::~InternalPlugin()
{
    // A deleted processor left the live list before its derived parts went; one that is not
    // deleted (on the stack, a member of another) leaves it here.
    sharedData->unregisterPlugin (this);

    // Windows of this processor are closed by their owners (its editor goes with the framework
    // processor); windows of other instances in the same host are left alone.
    deleteDetachedWindowsOf (this);

    if (effectsHost != nullptr)
        effectsHost->removeChangeListener (this);

    if (webClient != nullptr)
        webClient->setReplyCallback (nullptr);

    restoring = false;

    // Embedded processors were stopped and taken off the list before they went.
    jassert (embeddedProcessors.isEmpty());
    stopWorkerThreads();

    masterReference.clear();
    metaTree.removeListener (this);
    stateTree.removeListener (this);
    liveParam.removeChangeListener (this);
    cancelPendingUpdate();

    for (auto* p : params)
    {
        p->removeListener (this);
        p->removeChangeListener (this);
    }

    if (isMaster)
        saveSettings();
}

void InternalPlugin::operator delete (InternalPlugin* processor, std::destroying_delete_t)
{
    // From here on no walk of the live list calls into the processor while its parts go.
    processor->leaveLive();
    processor->stopWorkerThreads();

    // The processor may sit inside the allocation behind another base: free the whole object.
    auto* allocation = dynamic_cast<void*> (processor);
    processor->~InternalPlugin();
    ::operator delete (allocation);
}

void InternalPlugin::stopWorkerThreads()
{
    WorkerThreads threads;
    addWorkerThreadsTo (threads);
    stopAndWaitFor (threads);
}

void InternalPlugin::addWorkerThreadsTo (WorkerThreads& threads)
{
    if (loadSaveThread != nullptr)
        threads.add ({ loadSaveThread.get(), loadSaveTimeoutMs });

    if (presetSearcher != nullptr)
        threads.add ({ presetSearcher->stopSearching(), presetSearcherTimeoutMs });

    if (contentRescanner != nullptr)
        threads.add ({ &contentRescanner->getThread(), ContentRescanner::stopTimeoutMs });

    for (auto* embedded : embeddedProcessors)
        embedded->addWorkerThreadsTo (threads);
}

void InternalPlugin::stopAndWaitFor (const WorkerThreads& threads)
{
    // Signal every thread first, so their time-outs run side by side instead of one after another.
    for (auto& t : threads)
        t.first->signalThreadShouldExit();

    // Never kill: a killed thread keeps its locks. The jobs check the exit flag between steps.
    for (auto& t : threads)
        if (! t.first->waitForThreadToExit (t.second))
            t.first->waitForThreadToExit (-1);
}

void InternalPlugin::goLive()
{
    sharedData->registerPlugin (this);
}

void InternalPlugin::leaveLive()
{
    sharedData->unregisterPlugin (this);

    for (auto* embedded : embeddedProcessors)
        embedded->leaveLive();
}

InternalPlugin::BuildScope::BuildScope()
    : outer (innermostBuildScope())
{
    innermostBuildScope() = this;
}

InternalPlugin::BuildScope::~BuildScope()
{
    innermostBuildScope() = outer;

    for (auto& processor : built)
        if (auto* p = processor.get())
            p->goLive();
}

bool InternalPlugin::embeds (const InternalPlugin& other) const
{
    for (auto* embedded : embeddedProcessors)
        if (embedded == &other || embedded->embeds (other))
            return true;

    return false;
}

void InternalPlugin::configureBaseParameters()
{
    enabledParam.setParamName ("Enabled", false);
    enabledParam.setNumSteps (0);
    enabledParam.setDefaultValue (1.0f, true);
    enabledParam.setPlainValue (1.0f);
    enabledParam.getValueObject()->setColour (enabledColour, true);

    mixParam.setUnits ("%");
    mixParam.setDefaultValue (1.0f, true);
    mixParam.setPlainValue (100.0f);

    liveParam.setNumSteps (0);
    liveParam.setDefaultValue (0.0f, true);
    liveParam.setPlainValue (0.0f);
    liveParam.getValueObject()->setColour (liveColour, true);
    liveParam.onValueChange = [this] { setLiveMode (liveParam.getPlainValue() != 0.0f); };
}

//==============================================================================
void InternalPlugin::pushCurrentProcessor (InternalPlugin* p)
{
    currentProcessors().add (p);
}

void InternalPlugin::popCurrentProcessor()
{
    auto& stack = currentProcessors();

    if (! stack.isEmpty())
        stack.removeLast();
}

//==============================================================================
void InternalPlugin::registerParameters()
{
    const auto& registered = getParameters();

    for (int i = registered.size(); i < params.size(); ++i)
    {
        auto* p = params[i];
        params.handOver (p);

        // Our parameters are not the hosting kind that AudioPluginInstance asks for; they are
        // handed to the processor base, which owns them from now on.
        static_cast<juce::AudioProcessor&> (*this).addParameter (p);
        p->addListener (this);
        p->addChangeListener (this);
    }

    if (sharedData->getUserEmail() != MySharedData::anonymousEmail && ! accountRefreshDone.exchange (true))
        refreshAccount (true);
}

void InternalPlugin::setAsMasterProcessor (bool shouldBeMaster)
{
    // A thread that sees the flag set asks the master what only a master is asked (isLoading
    // asks its effect host): all of that is in place before the flag is stored.
    if (shouldBeMaster && effectsHost == nullptr)
    {
        auto host = std::make_unique<EffectsHost> (this);
        host->setHostName ("FXHost");
        host->setDisplayName ("Effects Host");

        while (host->getNumSlots() < 4)
            host->addSlot();

        effectsHost = std::move (host);
    }

    for (auto* p : params)
        p->acceptsBlockModulation = true;

    isMaster.store (shouldBeMaster, std::memory_order_release);

    if (! shouldBeMaster)
        return;

    goLive();
    presetSteps.start();

    juce::WeakReference<InternalPlugin> weak (this);

    juce::MessageManager::callAsync ([weak]
    {
        if (auto* p = weak.get())
            p->startSettingsLoad();
    });
}

EffectsHost* InternalPlugin::getEffectsHost()
{
    return effectsHost.get();
}

//==============================================================================
bool InternalPlugin::addEffect (std::unique_ptr<juce::PluginDescription> description)
{
    if (auto* host = getEffectsHost())
        host->loadIntoFreeSlot (std::move (description));

    return true;
}

bool InternalPlugin::isLoading()
{
    // Other threads ask this of a live master: its load/save thread was made before it went live,
    // its effect host before it became the master, and neither is replaced.

    // A state handed over is loading from then on, also while its job waits to be started.
    if (postedStateJobs.load() > 0)
        return true;

    if (loadSaveThread != nullptr && loadSaveThread->hasLoadingJob())
        return true;

    return effectsHost != nullptr && effectsHost->isAnySlotLoading();
}

bool InternalPlugin::isSaving()
{
    return loadSaveThread != nullptr && loadSaveThread->hasSavingJob();
}

juce::Array<InternalPlugin::AudioSourceInfo> InternalPlugin::getAudioSources()
{
    juce::Array<AudioSourceInfo> sources;
    sources.add ({ "input", "Input", 0 });
    sources.add ({ "sidechain", "Sidechain", 2 });
    return sources;
}

//==============================================================================
void InternalPlugin::markStateAsSaved()
{
    savedStateTree = stateTree.createCopy();
    parameterChanged = false;
    watchingForFirstChange = true;
}

void InternalPlugin::setLiveMode (bool live)
{
    // Leaving "Live" leaves the processor on: it was off only because no control was held.
    const auto leavingLive = ! live && enabledParam.buttonMode == MidiParam::ButtonMode::momentary;

    enabledParam.getValueObject()->setColour (live ? liveColour : enabledColour, true);
    liveParam.setPlainValue (live ? 1.0f : 0.0f);
    enabledParam.buttonMode = live ? MidiParam::ButtonMode::momentary : MidiParam::ButtonMode::toggle;
    enabledParam.setValueRange (0.0f, 1.0f);
    enabledParam.setRange (0.0f, 1.0f);
    enabledParam.getValueObject()->setSwitch (true);

    if (leavingLive && enabledParam.getPlainValue() == 0.0f)
    {
        enabledParam.beginGesture();
        enabledParam.setNormalisedValue (1.0f, true, 0.0f);
        enabledParam.endGesture();
    }
}

void InternalPlugin::updateLiveEnable()
{
    if (liveParam.getPlainValue() != 1.0f)
        return;

    const auto anyTouched = touchedCount.load() > 0;

    if ((enabledParam.getPlainValue() != 0.0f) != anyTouched)
    {
        enabledParam.beginGesture();
        enabledParam.setNormalisedValue (anyTouched ? 1.0f : 0.0f, true, 0.0f);
        enabledParam.endGesture();
    }
}

//==============================================================================
void InternalPlugin::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // "Live" is a setting, not a host parameter: its change goes into the settings group at once.
    if (source == static_cast<juce::ChangeBroadcaster*> (&liveParam))
    {
        SettingsGroupWrites::storeLive (*this);
        return;
    }

    triggerAsyncUpdate();

    if (effectsHost != nullptr && source == effectsHost.get())
    {
        if (auto* ph = getPlayHead())
            effectsHost->setPlayHead (ph);

        return;
    }

    // A parameter announced a change (always on the message thread). The first real value change
    // after a load or save marks the preset as modified; the audio thread only raised a flag.
    if (! watchingForFirstChange || ! parameterChanged.exchange (false) || isLoading() || isSaving())
        return;

    for (auto* p : params)
    {
        if (static_cast<juce::ChangeBroadcaster*> (p) == source && ! p->isMetaParameter())
        {
            watchingForFirstChange = false;
            sendChangeMessage();
            return;
        }
    }
}

void InternalPlugin::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
}

void InternalPlugin::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    sendChangeMessage();
}

void InternalPlugin::valueTreeParentChanged (juce::ValueTree&)
{
    sendChangeMessage();
}

void InternalPlugin::valueTreeRedirected (juce::ValueTree&)
{
    sendChangeMessage();
}

void InternalPlugin::parameterValueChanged (int, float)
{
    // Any thread, the audio thread included: only an atomic flag.
    parameterChanged.store (true, std::memory_order_relaxed);
}

void InternalPlugin::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Any thread, the audio thread included: one atomic bit per parameter, no lock.
    if (juce::isPositiveAndBelow (parameterIndex, maxTrackedGestures))
    {
        auto& word = touchedBits[(size_t) parameterIndex / 64];
        const auto bit = (juce::uint64) 1 << (parameterIndex % 64);
        const auto before = gestureIsStarting ? word.fetch_or (bit) : word.fetch_and (~bit);

        if (((before & bit) != 0) != gestureIsStarting)
            touchedCount.fetch_add (gestureIsStarting ? 1 : -1);
    }

    updateLiveEnable();
}

//==============================================================================
juce::AudioProcessorEditor* InternalPlugin::createEditor()
{
    return createEditorWindow (createProcessorUI(), *this);
}

void InternalPlugin::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    if (newPlayHead != nullptr && newPlayHead != getPlayHead())
        juce::AudioPluginInstance::setPlayHead (newPlayHead);
}

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses.getReference (0);
    const auto out = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses.getReference (0);

    if (in.size() > 2 || out.size() > 2)
        return false;

    return in == out && in.size() >= 1;
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = getName();
    d.fileOrIdentifier = getName();
    d.pluginFormatName = "custom";
    d.category = "Native";
    d.manufacturerName = "Tarnwick Software";
    d.version = "9.37";

    // A description persists the id the factory recreates the processor from; processors the
    // factory did not make report their own type id.
    d.uniqueId = factoryTypeId >= 0 ? factoryTypeId : processorTypeId;
    d.deprecatedUid = 0;
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    d.isInstrument = getTotalNumInputChannels() == 0 || wrapperType == wrapperType_Standalone;
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

const juce::String InternalPlugin::getParameterName (int index)
{
    auto* p = params[index];
    return p != nullptr ? p->getName (1024) : juce::String();
}

juce::String InternalPlugin::getParameterName (int index, int maximumLength)
{
    return getParameterName (index).substring (0, maximumLength);
}

const juce::String InternalPlugin::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String InternalPlugin::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
