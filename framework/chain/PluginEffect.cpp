/*
 * Runs one effect slot: it keeps at most one plug-in instance, built-in or hosted, gives it a copy
 * of each audio block and cross-fades the result with the dry signal. A load builds and prepares
 * the new instance first, asks the audio thread to fade the slot out, exchanges the instances
 * under lock and only then tears the old one down. Where both locks are held, instanceLock is
 * taken before effectLock; process only tries effectLock and leaves the block dry if it is busy. A
 * restore moves hold from held out to rejoining to playing, and the slot is silent on its wet side
 * until the last step. Built-in processors share their parameter values with the slot, while
 * hosted ones are mirrored into its entries in both directions.
 */
#include "framework/chain/PluginEffect.h"

#include "core/realtime/MessageThread.h"
#include "framework/processor/ProcessorPanels.h"

#include "framework/chain/EffectsHost.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/MySharedData.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/hosting/HostedPluginCreation.h"
#include "framework/hosting/PluginWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    /** How many effects of the process hold a built-in processor (PluginEffect::setNativePresent). */
    std::atomic<int> effectsHoldingNativeProcessors { 0 };

    // Gold marks the enabled switch as a toggle, light blue marks it while Live makes it momentary
    // (see setLive).
    const juce::Colour goldColour { 0xffffd700u };
    const juce::Colour lightBlueColour { 0xffadd8e6u };

    /** Room for the MIDI of one block in the copy each effect gives its instance, and for the
        note-offs owed from blocks it sat out.
    */
    constexpr size_t midiCopyBytes = 4096 + HeldNotes::maxOwedPerBlock * 16;

    /** The longest a change waits for the slot to fade out, and how long without a processed
        block counts as "no audio running".
    */
    constexpr double fadeOutWaitMs = 100.0, noAudioMs = 50.0;

    /** How long a new or returning instance takes to fade in. */
    constexpr double fadeInSeconds = 0.1;

    // Made once, so that process builds no string on the audio thread for its MIDI calls.
    const juce::String noMidiDevice;

    //==============================================================================
    /** The product's services: the shared known list and plug-in formats, the shared rate,
        transport and alert windows.
    */
    class SharedDataServices final : public EffectChainServices
    {
    public:
        juce::KnownPluginList& getKnownPluginList() override      { return shared->knownPluginList; }

        std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::PluginDescription& description,
                                                                         double sampleRate, int blockSize,
                                                                         juce::String& error) override
        {
            // The stored device set-up first; the slot's rate and size where it holds 0.
            const auto rateAndBlock = HostedPluginCreation::choose (shared->getDeviceSetup(), sampleRate, blockSize);
            return HostedPluginCreation::createPluginInstanceWithSharedSettings (shared->formatManager, description, rateAndBlock, error);
        }

        InternalPlugin* createNativeProcessor (int typeId) override { return InternalPlugin::createProcessorOfType (typeId); }
        void loadDefaultPreset (InternalPlugin& p) override         { p.loadPresetByName (p.defaultPresetName, false); }
        double getSampleRate() override                             { return shared->getSampleRate(); }
        int getBlockSize() override                                 { return shared->getBlockSize(); }
        juce::AudioPlayHead* getPlayHead() override                 { return &shared->playHead; }

        void showMessage (const juce::String& title, const juce::String& message) override
        {
            // A load may fail on any thread, so the box is opened later on the message thread. The
            // strings are captured by value because this call returns before the box appears.
            juce::MessageManager::callAsync ([title, message]
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
            });
        }

    private:
        // Held for the life of the services, so the references handed out above stay valid as long
        // as this object does.
        std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    };
}

std::shared_ptr<EffectChainServices> EffectChainServices::createDefault()
{
    return std::make_shared<SharedDataServices>();
}

//==============================================================================
PluginEffect::PluginEffect (EffectsHost* hostToUse, std::shared_ptr<EffectChainServices> servicesToUse)
    : AudioNode (juce::String()),
      enabled ("enabled", juce::NormalisableRange<float> (0.0f, 1.0f)),
      mix ("Mix", juce::NormalisableRange<float> (0.0f, 100.0f)),
      live ("Live", juce::NormalisableRange<float> (0.0f, 1.0f)),
      host (hostToUse),
      services (servicesToUse != nullptr ? std::move (servicesToUse) : EffectChainServices::createDefault())
{
    configureParameters();

    // Both MIDI buffers get their room here, so that a normal block does not make the audio thread
    // allocate.
    localMidi.ensureSize (midiCopyBytes);
    midiScratch.ensureSize (midiCopyBytes);
    // The gain starts at 0, so the first instance is heard only as it fades in.
    mixGain.reset (mixRampSamples);
    mixGain.setCurrentAndTargetValue (0.0f);
}

PluginEffect::~PluginEffect()
{
    // Stopped before anything is torn down, so that no further tick starts on a half-destroyed
    // slot.
    stopTimer();
    enabled.removeChangeListener (this);
    live.removeChangeListener (this);

    // Only the premade entries were given this listener; those mapHostedParametersOf adds later
    // were not.
    for (int i = 0; i < juce::jmin (numPremadeParams, params.size()); ++i)
        params[i]->removeChangeListener (this);

    // The instance is moved out under both locks but destroyed after they are released, so neither
    // lock is held through a plug-in's teardown.
    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        const juce::ScopedLock il (instanceLock);
        const juce::ScopedLock sl (effectLock);
        old = std::move (instance);
        nativeProcessor = nullptr;
        // Keeps the process-wide count right when a slot is destroyed while it still holds a
        // built-in.
        setNativePresent (false);
        instancePresent = false;
    }

    if (old != nullptr)
        old->suspendProcessing (true);

    retire (std::move (old));
}

void PluginEffect::configureParameters()
{
    configureSwitches();

    for (int i = 0; i < numPremadeParams; ++i)
    {
        auto* p = params.add (new MidiParam ("plugEffectParam" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f)));
        p->setParamName ("p" + juce::String (i), false);
        p->setParamName ({}, false);
        p->addChangeListener (this);
    }

    enabled.addChangeListener (this);
    live.addChangeListener (this);
}

// Runs at construction and again when a built-in leaves the slot, because the switches then have
// values of their own that need setting up afresh. The second call is made under the audio lock.
void PluginEffect::configureSwitches()
{
    enabled.setParamName ("enabled", true);
    enabled.setPlainValue (0.0f);
    enabled.buttonMode = MidiParam::ButtonMode::toggle;
    enabled.setValueRange (0.0f, 1.0f);
    enabled.setRange (0.0f, 1.0f);
    enabled.getValueObject()->setSwitch (true);
    enabled.getValueObject()->setColour (goldColour, true);
    enabled.setDefaultValue (1.0f, true);
    enabled.setValue (1.0f);
    enabled.setTouchedFlag (true);

    mix.setDefaultValue (1.0f, true);
    mix.setPlainValue (100.0f);
    mix.setUnits ("%");

    live.setPlainValue (0.0f);
    live.buttonMode = MidiParam::ButtonMode::toggle;
    live.setValueRange (0.0f, 1.0f);
    live.setRange (0.0f, 1.0f);
    live.getValueObject()->setSwitch (true);
    live.getValueObject()->setColour (lightBlueColour, true);
}

//==============================================================================
juce::String PluginEffect::getEffectName() const
{
    // The lock keeps the instance from being exchanged while it is asked. An empty slot answers
    // "Effect".
    const juce::ScopedLock il (instanceLock);
    return instance != nullptr ? instance->getName() : juce::String ("Effect");
}

juce::PluginDescription PluginEffect::getPluginDescription() const
{
    const juce::ScopedLock il (instanceLock);
    return instance != nullptr ? instance->getPluginDescription() : juce::PluginDescription();
}

juce::String PluginEffect::getIdentifier() const
{
    // Copied under the lock because a load or a release changes the string, perhaps on another
    // thread.
    const juce::ScopedLock il (instanceLock);
    return identifier;
}

int PluginEffect::getSlotIndex() const
{
    return host != nullptr ? host->indexOfEffect (this) : -1;
}

ParameterValueObject* PluginEffect::getParamValueObject (int index) const
{
    // An empty slot answers null even though its premade entries exist.
    if (! hasInstance() || ! juce::isPositiveAndBelow (index, params.size()))
        return nullptr;

    return params[index]->getValueObject();
}

// The rate from prepare wins; before that the services' rate is used. A built-in is never prepared
// below 44100: at a device rate of 22050 it gets 44100, while a hosted plug-in gets 22050.
double PluginEffect::effectRate (bool native) const
{
    const auto prepared = preparedRate.load();
    const auto rate = prepared > 0.0 ? prepared : services->getSampleRate();
    return native ? juce::jmax (rate, 44100.0) : rate;
}

int PluginEffect::effectBlockSize() const
{
    const auto prepared = preparedBlockSize.load();
    return prepared > 0 ? prepared : juce::jmax (1, services->getBlockSize());
}

int PluginEffect::channelsFor (const juce::AudioPluginInstance& p) noexcept
{
    // One buffer carries both input and output, so it needs the larger count: an instrument with 0
    // inputs and 2 outputs gets 2 channels.
    return juce::jmax (1, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}

//==============================================================================
bool PluginEffect::loadPlugin (const juce::PluginDescription& description, bool enable)
{
    // Returns true only when a new instance went in. Asking for the identifier already loaded
    // changes nothing, not even the enabled switch.
    const auto wanted = description.createIdentifierString();

    if (hasInstance() && wanted == getIdentifier())
        return false;

    // Only what the known list holds can be loaded; an unknown identifier returns false without a
    // message.
    const auto found = NativeEffectList::findTypeForIdentifierString (services->getKnownPluginList(), wanted);

    if (found == nullptr)
        return false;

    if (NativeEffectList::isNative (*found))
    {
        std::unique_ptr<InternalPlugin> processor (services->createNativeProcessor (found->uniqueId));

        if (processor == nullptr)
        {
            services->showMessage ("Error", "Sorry, \"" + found->name + "\" is not available as an effect.");
            return false;
        }

        // Set before setNativeProcessor calls prepareToPlay, so that the processor already has
        // both flags when it prepares.
        processor->inEffectSlot = true;
        processor->loadDefaultPresetOnPrepare = false;
        setNativeProcessor (std::move (processor));
    }
    else
    {
        auto created = createHostedInstance (*found);

        if (created == nullptr)
            return false;

        // The saved state goes in before the instance is live: the audio thread never sees it half set.
        applyHostedState (*created, getNodeState());
        // install takes ownership, so the pointer is kept for the notification that follows.
        auto* raw = created.get();
        install (std::move (created), nullptr, wanted, found->uniqueId);
        mapHostedParameters();
        // Comes back to this slot as audioProcessorChanged, because exchangeInstance made it a
        // listener, and goes on from there as a change message.
        raw->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    }

    // Comes after the mapping: a built-in's enabledParam is shared with this switch by then, so
    // the value reaches the processor too.
    enabled.setPlainValue (enable ? 1.0f : 0.0f);
    sendChangeMessage();
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> PluginEffect::createHostedInstance (const juce::PluginDescription& description)
{
    juce::String error;
    auto created = services->createPluginInstance (description, effectRate (false), effectBlockSize(), error);

    // An error text counts as failure even if an instance came with it; that instance is destroyed
    // on return.
    if (created == nullptr || error.isNotEmpty())
    {
        // A load on another thread fails without a box; its caller learns of it from the null
        // result.
        if (MessageThread::isCurrent())
            services->showMessage ("Error", "Sorry, Plugin cannot load.\n\n" + error);

        return nullptr;
    }

    juce::AudioProcessor::BusesLayout layout;

    // An instrument is given no input bus, an effect a stereo one.
    if (! description.isInstrument)
        layout.inputBuses.add (juce::AudioChannelSet::stereo());

    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be set before prepareToPlay. A plug-in may refuse it, which is why
    // exchangeInstance reads the channel counts from the instance rather than assuming two.
    created->setBusesLayout (layout);
    created->setPlayHead (services->getPlayHead());
    created->prepareToPlay (effectRate (false), effectBlockSize());
    return created;
}

void PluginEffect::setNativeProcessor (std::unique_ptr<InternalPlugin> processor)
{
    if (processor == nullptr)
        return;

    auto* raw = processor.get();
    raw->setPlayHead (services->getPlayHead());
    // Prepared before install, so the audio thread never meets an unprepared processor. This may
    // take time and runs with neither lock held by this method.
    raw->prepareToPlay (effectRate (true), effectBlockSize());

    juce::PluginDescription description;
    raw->fillInPluginDescription (description);

    // The identifier comes from the processor's own description, not from the list entry that was
    // asked for.
    install (std::move (processor), raw, description.createIdentifierString(), description.uniqueId);
    raw->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    mapHostedParameters();
}

void PluginEffect::install (std::unique_ptr<juce::AudioPluginInstance> newInstance, InternalPlugin* native,
                            const juce::String& newIdentifier, int uniqueId)
{
    // Has to be set before the wait: process fades out only while this flag or hold asks for it.
    // exchangeInstance clears it in the same locked step that puts the new instance in.
    changeFadeRequested = true;
    waitUntilFadedOut();

    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        const juce::ScopedLock il (instanceLock);
        old = exchangeInstance (std::move (newInstance), native, newIdentifier, uniqueId);
    }

    // Only now, with the new instance in place, does the old one lose its windows and listener.
    retire (std::move (old));
    enabled.setTouchedFlag (true);
}

// The caller holds instanceLock and passes a non-null, prepared instance. The old one is returned
// rather than destroyed, so that retire can run once both locks are free.
std::unique_ptr<juce::AudioPluginInstance> PluginEffect::exchangeInstance (std::unique_ptr<juce::AudioPluginInstance> newInstance,
                                                                           InternalPlugin* native,
                                                                           const juce::String& newIdentifier, int uniqueId)
{
    // Everything that allocates happens here, before the short exchange under the audio lock.
    const auto channels = channelsFor (*newInstance);
    // The work buffer only grows here: with 2 channels of 512 samples in place and a 6-channel
    // instance arriving at block size 512, a 6 by 512 buffer replaces it; a stereo instance would
    // keep the old one.
    const auto samples = juce::jmax (effectBlockSize(), workBuffer.getNumSamples());
    juce::AudioBuffer<float> newWork;
    const auto needsWork = juce::jmax (2, channels) > workBuffer.getNumChannels() || samples > workBuffer.getNumSamples();

    if (needsWork)
        newWork.setSize (juce::jmax (2, channels, workBuffer.getNumChannels()), samples);

    auto newDryDelay = makeDryDelayFor (newInstance->getLatencySamples());

    // Listening starts before the instance is reachable, so that no change it reports from then on
    // is missed.
    newInstance->addListener (this);

    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        // Only moves, swaps and small assignments happen under this lock. What is swapped out
        // lands in locals declared outside the block and is freed after the lock is released.
        const juce::ScopedLock sl (effectLock);
        old = std::move (instance);
        instance = std::move (newInstance);
        nativeProcessor = native;
        setNativePresent (native != nullptr);
        identifier = newIdentifier;
        loadedUniqueId = uniqueId;
        instanceChannels = channels;
        // These arrays refer to the old instance's parameters, so they are emptied in the same
        // step. clearQuick keeps the storage and so frees nothing under the lock.
        hostedParameters.clearQuick();
        entryForHostedParameter.clearQuick();

        if (needsWork)
            std::swap (workBuffer, newWork);

        if (newDryDelay != nullptr)
            std::swap (dryDelay, newDryDelay);
        else if (dryDelay != nullptr)
            dryDelay->reset();

        instancePresent = true;
        // Tells process to forget the old instance's notes and to fade the new one in.
        startOver = true;
        changeFadeRequested = false;
    }

    return old;
}

// Callers hold neither lock here, because closing windows and waiting for jobs can take a while.
// The order matters: windows and editors go first, then jobs, and the processor they use is
// deleted last.
void PluginEffect::retire (std::unique_ptr<juce::AudioPluginInstance> old)
{
    if (old == nullptr)
        return;

    PluginWindow::closeWindowsFor (old.get());

    // No editor of a built-in processor outlives it: the rows drop theirs now.
    if (auto* native = dynamic_cast<InternalPlugin*> (old.get()))
    {
        releaseEditorsOf (*native);

        // Its jobs (a state load, a preset search) end before any of it goes: its own
        // destructor would wait for them only after its derived members had gone.
        ProcessorFactory::stopJobsBeforeDeletion (*native);
    }

    // The slot stops listening before teardown, so nothing the instance reports while releasing
    // its resources comes back here.
    old->removeListener (this);
    old->releaseResources();
    old.reset();
}

// Empties the slot along the same path as install, only with no successor. An already empty slot
// sends no change message.
void PluginEffect::releaseInstance()
{
    changeFadeRequested = true;
    waitUntilFadedOut();

    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        const juce::ScopedLock il (instanceLock);
        old = takeInstanceOut();
    }

    if (old == nullptr)
        return;

    // The instance is out of the audio thread's reach by now, so this cannot cut off a sounding
    // block.
    old->suspendProcessing (true);
    retire (std::move (old));
    sendChangeMessage();
}

// The caller holds instanceLock. Returns null, changing nothing, when the slot is already empty.
std::unique_ptr<juce::AudioPluginInstance> PluginEffect::takeInstanceOut()
{
    if (instance == nullptr)
        return nullptr;

    enabled.setPlainValue (0.0f);
    enabled.setTouchedFlag (false);

    std::unique_ptr<juce::AudioPluginInstance> old;
    bool wasNative = false;
    {
        const juce::ScopedLock sl (effectLock);
        old = std::move (instance);
        // Noted before the pointer is cleared, since the unlinking further down is done only for a
        // built-in.
        wasNative = nativeProcessor != nullptr;
        nativeProcessor = nullptr;
        setNativePresent (false);
        identifier.clear();
        loadedUniqueId = 0;
        instancePresent = false;
        startOver = true;
        changeFadeRequested = false;
        // An empty slot has no state to wait for, so a restore under way ends here; a later
        // finishRestore then finds nothing to do.
        hold = playing;
        hostedParameters.clearQuick();
        entryForHostedParameter.clearQuick();

        // Must happen before the caller deletes the processor, which owns the shared values, and
        // under the audio lock, because process reads these same parameters.
        if (wasNative)
        {
            // The switches and the mirrored parameters shared the processor's values: own ones again.
            for (auto* p : { &enabled, &mix, &live })
                p->shareValueWith (nullptr, false);

            configureSwitches();
            // configureSwitches has just set the switch to 1 and flagged it as touched; an empty
            // slot shows it off and untouched.
            enabled.setPlainValue (0.0f);
            enabled.setTouchedFlag (false);
            linkParamsTo (nullptr);
        }
    }

    return old;
}

void PluginEffect::suspendInstance()
{
    // Returns at once; the audio thread fades the slot out during its next block.
    hold = heldOut;
}

// The caller must first set hold or changeFadeRequested, and must not hold effectLock, which
// process needs to make progress. The fade takes two blocks: one ramps the gain to 0, the next
// sees it at 0 and sets sittingOut. With 512 samples at 48000 that is about 21 ms.
void PluginEffect::waitUntilFadedOut()
{
    if (! instancePresent.load())
        return;

    // Waits for the audio thread to fade the slot out; a stalled or stopped audio thread is not
    // waited for.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto lastBlocks = blocksSeen.load();
    auto lastProgress = start;

    while (! sittingOut.load())
    {
        juce::Thread::sleep (1);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // Each processed block restarts the no-audio limit, but not the overall one.
        if (const auto blocks = blocksSeen.load(); blocks != lastBlocks)
        {
            lastBlocks = blocks;
            lastProgress = now;
        }

        // With audio stopped this leaves after about 50 ms, and after about 100 ms in any case.
        // The caller goes on regardless, and effectLock still keeps its exchange apart from
        // process.
        if (now - start > fadeOutWaitMs || now - lastProgress > noAudioMs)
            break;
    }
}

//==============================================================================
void PluginEffect::mapHostedParameters()
{
    const juce::ScopedLock il (instanceLock);

    // A loading thread that has been told to stop leaves the parameters unmapped.
    if (instance == nullptr || juce::Thread::currentThreadShouldExit())
        return;

    if (nativeProcessor != nullptr)
        mapNativeParameters (*nativeProcessor);
    else
        mapHostedParametersOf (*instance);
}

// The values are shared, not copied, so a built-in needs no mirroring; both parameter callbacks
// below return early for one.
void PluginEffect::mapNativeParameters (InternalPlugin& processor)
{
    {
        const juce::ScopedLock sl (effectLock);
        enabled.shareValueWith (&processor.enabledParam, true);
        live.shareValueWith (&processor.liveParam, true);
        mix.shareValueWith (&processor.mixParam, true);
        linkParamsTo (&processor);
    }

    // Sent once the audio lock is free, so that telling listeners does not cost the audio thread a
    // block.
    processor.sendChangeMessage();
}

void PluginEffect::mapHostedParametersOf (juce::AudioPluginInstance& hosted)
{
    // What one entry takes over from a hosted parameter, gathered before the audio lock is taken.
    struct Mapping
    {
        juce::String name, units;
        bool numeric = false;
        float low = 0.0f, high = 1.0f, defaultValue = 0.0f, value = 0.0f;
    };

    // The hosted parameters are read first, with the audio thread running on...
    const auto* bypass = hosted.getBypassParameter();
    juce::Array<juce::AudioProcessorParameter*> mirrored;
    juce::Array<int> entryFor;
    std::vector<Mapping> mappings;

    for (auto* p : hosted.getParameters())
    {
        // The bypass parameter gets no entry, but still takes a place in entryFor so that plug-in
        // indices keep matching. With parameters Gain, Bypass, Tone, entryFor is 0, -1, 1 and
        // mirrored holds Gain and Tone.
        if (p == bypass)
        {
            entryFor.add (-1);
            continue;
        }

        entryFor.add (mirrored.size());
        mirrored.add (p);

        Mapping m;
        m.name = p->getName (10);
        m.value = p->getValue();
        // The display range is read from the texts at both ends. "-60.0" and "12.0" give -60 to
        // 12; "-60 dB" contains letters, and "20000" down to "20" does not rise, so either keeps
        // the plain 0 to 1 range.
        const auto t0 = p->getText (0.0f, 10), t1 = p->getText (1.0f, 10);
        const auto numericText = [] (const juce::String& t) { return t.isNotEmpty() && t.containsOnly ("0123456789.-"); };

        if (numericText (t0) && numericText (t1) && t0.getFloatValue() < t1.getFloatValue())
        {
            m.numeric = true;
            m.low = t0.getFloatValue();
            m.high = t1.getFloatValue();
            m.defaultValue = p->getDefaultValue();
            m.units = p->getLabel();
        }

        mappings.push_back (m);
    }

    // ...then the array grows and the entries change under the audio lock, which also guards the
    // array while the audio thread offers MIDI to it.
    const juce::ScopedLock sl (effectLock);

    for (int e = 0; e < (int) mappings.size(); ++e)
    {
        const auto& m = mappings[(size_t) e];
        // Reuses the entries in place and adds one for each parameter beyond them; the array is
        // not shortened for a smaller plug-in.
        auto* param = e < params.size() ? params[e]
                                        : params.add (new MidiParam ("plugEffectParam" + juce::String (e + 1),
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f)));
        param->setParamName (m.name, true);
        param->setValueRange (m.low, m.high);
        param->setRange (m.low, m.high);
        param->setSkew (1.0);
        param->setUnits (m.units);

        if (m.numeric)
            param->setDefaultValue (m.defaultValue, true);

        // The entry starts at the plug-in's value, so that its first change message sends
        // nothing stale back to the plug-in.
        param->setNormalisedValue (m.value, false, 0.0f);
    }

    // Both tables change together under the lock, since the parameter callback reads one and the
    // change callback the other. The old contents are freed only after the lock is released,
    // because the locals were declared before it.
    hostedParameters.swapWith (mirrored);
    entryForHostedParameter.swapWith (entryFor);
}

void PluginEffect::setTouchedForAll (bool touched)
{
    for (auto* p : params)
        p->setTouchedFlag (touched);
}

//==============================================================================
void PluginEffect::setLive (bool on)
{
    // Sets the Live value and then turns the enabled switch into a momentary button or back into a
    // toggle, with the colour to match.
    live.setNormalisedValue (on ? 1.0f : 0.0f, false, 0.0f);
    enabled.buttonMode = on ? MidiParam::ButtonMode::momentary : MidiParam::ButtonMode::toggle;
    enabled.setValueRange (0.0f, 1.0f);
    enabled.setRange (0.0f, 1.0f);
    enabled.getValueObject()->setSwitch (true);
    enabled.getValueObject()->setColour (on ? lightBlueColour : goldColour, true);
    enabled.sendChangeMessage();
}

//==============================================================================
void PluginEffect::prepare (double sampleRate, int blockSize)
{
    const juce::ScopedLock il (instanceLock);

    // Stored first, because effectRate and makeDryDelayFor below read these values.
    preparedRate = sampleRate;
    preparedBlockSize = juce::jmax (1, blockSize);
    AudioNode::prepare (sampleRate);

    const juce::ScopedLock sl (effectLock);
    // Sets the largest block process accepts; a longer one passes through dry.
    workBuffer.setSize (juce::jmax (2, instanceChannels), preparedBlockSize, false, true, false);
    localMidi.ensureSize (midiCopyBytes);
    midiScratch.ensureSize (midiCopyBytes);
    // reset also jumps the gain to its target, so no half-finished ramp survives a new set-up.
    mixGain.reset (mixRampSamples);

    if (instance != nullptr)
    {
        instance->setPlayHead (services->getPlayHead());
        instance->prepareToPlay (effectRate (nativeProcessor != nullptr), preparedBlockSize);
    }

    // makeDryDelayFor returns null only when a long enough delay exists, so the pointer in the
    // other branch is valid; that delay is just emptied of old audio.
    if (auto longer = makeDryDelayFor (instance != nullptr ? instance->getLatencySamples() : 0))
        dryDelay = std::move (longer);
    else
        dryDelay->reset();
}

std::unique_ptr<LatencyDelay> PluginEffect::makeDryDelayFor (int latency) const
{
    // At least half a second, so that a latency which grows later usually still fits: at 48000
    // that is 24000 samples, while a latency of 30000 would give 30000.
    const auto needed = juce::jmax (latency, (int) (preparedRate.load() * 0.5));

    if (dryDelay != nullptr && dryDelay->getMaxDelay() >= needed)
        return nullptr;

    auto delay = std::make_unique<LatencyDelay>();
    // Two channels are enough, as process mixes wet signal into the first two only.
    delay->prepare (2, needed);
    return delay;
}

void PluginEffect::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    // An empty slot costs the audio thread one atomic read and no lock.
    if (! instancePresent.load (std::memory_order_relaxed))
        return;

    const auto n = buffer.getNumSamples();
    // Only tried, because the audio thread must not wait for a load or a mapping.
    const juce::ScopedTryLock stl (effectLock);

    // Busy with a swap or a mapping: the block stays dry, its note-offs wait, and a slot that was
    // heard fades in again rather than jumping back to full wet.
    if (! stl.isLocked())
    {
        heldNotes.skip (midi);

        if (mixGain.getCurrentValue() > 0.0f)
            fadeInNext = true;

        return;
    }

    if (startOver)
    {
        // Another instance (or none): its notes are gone with it, and it fades in.
        heldNotes.forgetAll();
        startOver = false;
        fadeInNext = true;
    }

    // An empty slot, an empty block and a block longer than the work buffer all stay dry, with
    // their note-offs kept for later.
    if (instance == nullptr || n == 0 || n > workBuffer.getNumSamples())
    {
        heldNotes.skip (midi);
        return;
    }

    // The sign of life waitUntilFadedOut looks for; blocks that returned above are not counted.
    blocksSeen.fetch_add (1, std::memory_order_relaxed);
    // Comes before hold is read, so that a finished restore can rejoin in this very block.
    rejoinOnceStateApplied();

    // Held out of the chain (a restore, a change on its way): after one block of fading out, the
    // slot sits out, dry, and fades in again when it rejoins.
    const auto holding = hold.load() != playing || changeFadeRequested.load();

    // The first held block still has gain above 0, so it runs on and ramps down; the next one
    // finds 0 and stops here. A slot whose fade-in has not begun was not being heard and sits out
    // at once.
    if (holding && (fadeInNext || mixGain.getCurrentValue() == 0.0f))
    {
        heldNotes.skip (midi);
        fadeInNext = true;
        sittingOut.store (true);
        return;
    }

    sittingOut.store (false);

    // At 48000 the fade lasts 4800 samples, or mixRampSamples if that is longer.
    if (fadeInNext)
    {
        // A new or returning instance fades in from silence rather than jumping in.
        mixGain.reset (juce::jmax (mixRampSamples, (int) (preparedRate.load() * fadeInSeconds)));
        // Has to follow reset, which moves the gain to its previous target rather than to silence.
        mixGain.setCurrentAndTargetValue (0.0f);
        fadeInNext = false;
        fadingIn = true;
    }

    // The instance gets its own copy, because processBlock may change the MIDI buffer and the
    // chain's is read-only. deliver also adds the note-offs owed from blocks sat out.
    localMidi.clear();
    heldNotes.deliver (midi, localMidi, n);
    midiScratch.clear();
    mix.processMidiMessage (localMidi, midiScratch, noMidiDevice, -1.0f);
    enabled.processMidiMessage (localMidi, midiScratch, noMidiDevice, -1.0f);

    for (auto* p : params)
        p->processMidiMessage (localMidi, midiScratch, noMidiDevice, -1.0f);

    const auto blockChannels = buffer.getNumChannels();
    // An instance with more channels than the block finds silence in the extra ones: with a mono
    // block, a stereo plug-in gets an empty second channel.
    const auto channels = juce::jmin (instanceChannels, workBuffer.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        if (ch < blockChannels)
            workBuffer.copyFrom (ch, 0, buffer, ch, 0, n);
        else
            workBuffer.clear (ch, 0, n);
    }

    // A view of the work buffer with just this block's channels and length, so no samples are
    // copied.
    juce::AudioBuffer<float> wet (workBuffer.getArrayOfWritePointers(), channels, n);
    instance->processBlock (wet, localMidi);

    // The slot's strip shapes what the slot adds to the block, so its controls are heard.
    AudioNode::process (wet);

    // The dry channels wait as long as the instance delays the wet ones.
    if (const auto latency = instance->getLatencySamples(); latency > 0 && dryDelay != nullptr)
        dryDelay->process (buffer, n, latency);

    auto target = mix.getNormalisedValue();

    // Switched off or loading, the slot moves to dry through the normal ramp. The instance is
    // still run, so it goes on receiving audio and notes.
    if (enabled.getPlainValue() == 0.0f || (nativeProcessor != nullptr && nativeProcessor->isLoading()))
        target = 0.0f;

    const auto g0 = mixGain.getCurrentValue();
    auto g1 = 0.0f;

    // Held out: g1 stays 0, so the whole remaining gain is ramped away within this one block.
    if (holding)
    {
        mixGain.setCurrentAndTargetValue (0.0f);
    }
    else
    {
        // Advances the ramp by one block: in a 4800-sample fade to full wet, the first 480 samples
        // take wet from 0 to 0.1 and dry from 1 to 0.9.
        mixGain.setTargetValue (target);
        g1 = mixGain.skip (n);
    }

    // Once the long fade-in has arrived, later mix changes use the short ramp again. The gain is
    // at its target, so reset causes no jump.
    if (fadingIn && ! mixGain.isSmoothing())
    {
        mixGain.reset (mixRampSamples);
        fadingIn = false;
    }

    // Read once before the loop, because adding to the first channel unmarks the whole buffer. A
    // cleared buffer needs no dry gain.
    const auto wasClear = buffer.hasBeenCleared();

    for (int ch = 0; ch < juce::jmin (2, blockChannels, channels); ++ch)
    {
        if (! wasClear)
            buffer.applyGainRamp (ch, 0, n, 1.0f - g0, 1.0f - g1);

        buffer.addFromWithRamp (ch, 0, wet.getReadPointer (ch), n, g0, g1);
    }
}

//==============================================================================
void PluginEffect::setNodeState (const juce::ValueTree& tree)
{
    // A deep copy, made before the lock is taken, so that later edits to the caller's tree do not
    // reach the stored one.
    auto copy = tree.isValid() ? tree.createCopy() : juce::ValueTree();
    const juce::ScopedLock sl (nodeStateLock);
    nodeState = std::move (copy);
}

// The result refers to the stored tree itself, as ValueTree copies share their data, so callers
// should treat it as read-only.
juce::ValueTree PluginEffect::getNodeState() const
{
    const juce::ScopedLock sl (nodeStateLock);
    return nodeState;
}

// Without a "state" property, or with an empty one, the plug-in keeps the state it was created
// with.
void PluginEffect::applyHostedState (juce::AudioPluginInstance& hosted, const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasProperty ("state"))
        return;

    const auto text = tree["state"].toString();

    if (text.isEmpty())
        return;

    juce::MemoryBlock bytes;
    // Two hex digits make one byte, so 2048 characters become 1024 bytes.
    bytes.loadFromHexString (text);

    if (bytes.getSize() > 0)
        hosted.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

// Only raises the flag; beginChange also waits for the fade. Either one is ended by finishRestore.
void PluginEffect::beginRestore()
{
    hold = heldOut;
}

void PluginEffect::beginChange()
{
    beginRestore();
    waitUntilFadedOut();
}

void PluginEffect::finishRestore()
{
    // A failed exchange writes the current value into expected, so the second test also catches a
    // slot already rejoining. A slot that is playing, such as one emptied meanwhile, is left
    // alone.
    auto expected = (int) heldOut;

    // The timer is for an audio thread that does not run: a running one lets the effect rejoin itself.
    if (hold.compare_exchange_strong (expected, rejoining) || expected == rejoining)
        startTimer (20);
}

// Called by process under effectLock and by the timer under instanceLock; either lock keeps
// nativeProcessor alive here. A built-in rejoins only when no state load is pending or running, a
// hosted plug-in or an empty slot at once.
void PluginEffect::rejoinOnceStateApplied() noexcept
{
    if (hold.load() != rejoining)
        return;

    if (nativeProcessor != nullptr && (nativeProcessor->stateLoadPending.load() || nativeProcessor->isLoading()))
        return;

    // Exchanged rather than stored, so that a new restore which set heldOut in the meantime is not
    // overwritten.
    auto expected = (int) rejoining;
    hold.compare_exchange_strong (expected, playing);
}

void PluginEffect::timerCallback()
{
    // A load may hold the lock for a while; the next tick, 20 ms later, tries again instead of
    // blocking.
    const juce::ScopedTryLock il (instanceLock);

    if (! il.isLocked())
        return;

    rejoinOnceStateApplied();

    // Also stops when a new restore has begun; its finishRestore starts the timer again.
    if (hold.load() != rejoining)
        stopTimer();
}

// Callers hold effectLock, so the test and the change belong together. The count rises before the
// flag is set and falls after it is cleared, so it is never lower than the number of flags set.
void PluginEffect::setNativePresent (bool present) noexcept
{
    if (present == nativePresent.load())
        return;

    if (present)
    {
        effectsHoldingNativeProcessors.fetch_add (1);
        nativePresent = true;
    }
    else
    {
        nativePresent = false;
        effectsHoldingNativeProcessors.fetch_sub (1);
    }
}

bool PluginEffect::anyHoldsNativeProcessor() noexcept
{
    return effectsHoldingNativeProcessors.load() > 0;
}

bool PluginEffect::isNativeLoading() noexcept
{
    // A slot holding no processor of ours (empty, or another plug-in) is never loading.
    if (! nativePresent.load (std::memory_order_acquire))
        return false;

    // The instance lock keeps the processor alive while it is asked; the audio lock is left to
    // the audio thread, which would otherwise pass a block dry for every question.
    const juce::ScopedTryLock il (instanceLock);

    // While a load or a mapping holds the lock, the last known answer is given instead of waiting.
    if (! il.isLocked())
        return lastNativeLoading.load();

    const auto loading = nativeProcessor != nullptr && nativeProcessor->isLoading();
    lastNativeLoading = loading;
    return loading;
}

bool PluginEffect::isHeldOut() const noexcept
{
    // True while rejoining as well, not only while fully held out.
    return hold.load() != playing;
}

//==============================================================================
void PluginEffect::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // Called inside the instance's processBlock (under the audio lock) or on the message thread,
    // the threads the mapping runs on.
    if (nativeProcessor != nullptr || ! juce::isPositiveAndBelow (parameterIndex, entryForHostedParameter.size()))
        return;

    // The bypass parameter has entry -1, for which the array returns null, so its changes are
    // ignored.
    const auto entry = entryForHostedParameter.getUnchecked (parameterIndex);

    // An equal value ends the round trip when the change came from this entry in the first place.
    if (auto* p = params[entry]; p != nullptr && p->getValue() != newValue)
        p->setNormalisedValue (newValue, true, 0.0f);
}

void PluginEffect::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    sendChangeMessage();
}

void PluginEffect::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Handled before the instance check, so Live also works on an empty slot.
    if (source == &live)
    {
        const auto on = live.getPlainValue() != 0.0f;

        // setLive changes the live value itself and may bring this callback round again; by then
        // the mode matches and it stops.
        if (enabled.buttonMode != (on ? MidiParam::ButtonMode::momentary : MidiParam::ButtonMode::toggle))
            setLive (on);

        return;
    }

    if (! hasInstance())
        return;

    if (source == &enabled)
    {
        // Switching the slot on or off marks its entries as touched or untouched to match.
        setTouchedForAll (enabled.getNormalisedValue() != 0.0f);
        return;
    }

    // Keeps the hosted parameters alive while a value is passed to one of them.
    const juce::ScopedLock il (instanceLock);

    if (nativeProcessor != nullptr || instance == nullptr)
        return;

    // Entry i belongs to hostedParameters[i], because the mapping filled both in the same order. A
    // premade entry beyond the plug-in's parameters matches nothing and sends nothing.
    for (int i = 0; i < juce::jmin (numPremadeParams, params.size(), hostedParameters.size()); ++i)
    {
        if (source != static_cast<juce::ChangeBroadcaster*> (params[i]))
            continue;

        auto* hostedParameter = hostedParameters.getUnchecked (i);
        const auto value = params[i]->getValue();

        // Sends only real differences, so a value that came from the plug-in is not sent back to
        // it.
        if (hostedParameter->getValue() != value)
            hostedParameter->setValue (value);

        return;
    }
}
