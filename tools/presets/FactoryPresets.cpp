/*
 * Turns a table of sound recipes into preset files by driving a real instrument. For one recipe,
 * write takes the MorvelAP held by a new OfflineRenderer and edits it in a fixed order: prepare,
 * wave types, parameters, effects, then a test render whose peak decides the output volume. The
 * instrument then saves itself, and the saved file is copied into the output tree. Effects arrive
 * while the message loop runs, so the code waits for them before it touches their parameters.
 * Errors travel back as a juce::Result, and the first one ends the work on that preset.
 */
#include "tools/presets/FactoryPresets.h"

#include "framework/chain/EffectsHost.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/chain/PluginEffect.h"
#include "framework/processor/InternalPlugin.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"
#include "tools/render/OfflineRenderer.h"

namespace
{
    // Wave types of the oscillators.
    constexpr int sine = 0, saw = 1, triangle = 3, square = 4, keep = -1;

    // Built-in effects by their menu names and type ids.
    constexpr const char* reverb = "Reverb";           constexpr int reverbId = 10;
    constexpr const char* delay = "Delay";             constexpr int delayId = 4;
    constexpr const char* chorus = "Chorus";           constexpr int chorusId = 15;
    constexpr const char* flanger = "Flanger";         constexpr int flangerId = 8;
    constexpr const char* overdrive = "Overdrive 5";   constexpr int overdriveId = 18;
    constexpr const char* compressor = "Compressor";   constexpr int compressorId = 40;
    constexpr const char* tremolo = "Tremolo";         constexpr int tremoloId = 37;
    constexpr const char* crusher = "BitCrusher";      constexpr int crusherId = 17;

    /** Where the output of every preset peaks on one held note, before its effects' tails. */
    constexpr float targetPeakDb = -24.0f;

    // Entries follow the field order of FactoryPreset. Parameter names are plain strings, so a
    // misspelt one still compiles and shows up only when write fails on it. The order of the
    // effects is the order of the slots: "Crushed Drive" puts the crusher in slot 0, the overdrive
    // in slot 1 and the compressor in slot 2.
    const std::vector<FactoryPreset> presets {
        // Pads: slow envelopes, stacked voices, space.
        { "Warm Pad", "pad", "Detuned saws under a closing filter, slow in and out.",
          { saw, saw, keep },
          { { "Attack", 900 }, { "Release", 1800 }, { "Sustain", 90 }, { "Filter Freq", 1400 }, { "Filter Res", 2 },
            { "Unison Stack", 5 }, { "Unison Detune", 18 }, { "V2 Octave", -1 } },
          { { chorus, chorusId, {} }, { reverb, reverbId, { { "Size", 80 } } } } },
        { "Glass Pad", "pad", "Bright triangles an octave apart with a long shimmer.",
          { triangle, sine, keep },
          { { "Attack", 600 }, { "Release", 2500 }, { "Filter Freq", 6000 }, { "V2 Octave", 1 }, { "Unison Stack", 3 } },
          { { reverb, reverbId, { { "Size", 90 }, { "Damping", 20 } } } } },
        { "Slow Strings", "pad", "A string section that swells over a second.",
          { saw, square, keep },
          { { "Attack", 1200 }, { "Release", 1500 }, { "Filter Freq", 2500 }, { "Unison Stack", 7 }, { "Unison Detune", 12 } },
          { { chorus, chorusId, {} }, { reverb, reverbId, {} } } },
        { "Dark Drift", "pad", "A low, moving pad with a slow filter sweep.",
          { square, saw, keep },
          { { "Attack", 1500 }, { "Release", 3000 }, { "Filter Freq", 700 }, { "Filter Res", 4 }, { "V2 Octave", -1 },
            { "Unison Stack", 4 } },
          { { flanger, flangerId, {} }, { reverb, reverbId, { { "Size", 70 } } } } },

        // Leads: fast attack, one voice in front.
        { "Bright Lead", "lead", "A cutting saw lead with a short echo.",
          { saw, keep, keep },
          { { "Attack", 5 }, { "Release", 250 }, { "Filter Freq", 5000 }, { "Filter Res", 3 }, { "Unison Stack", 2 } },
          { { delay, delayId, {} } } },
        { "Square Lead", "lead", "A hollow square lead, slightly driven.",
          { square, keep, keep },
          { { "Attack", 3 }, { "Release", 200 }, { "Filter Freq", 3500 } },
          { { overdrive, overdriveId, {} } } },
        { "Soft Sine Lead", "lead", "A pure, gentle lead for melodies.",
          { sine, triangle, keep },
          { { "Attack", 30 }, { "Release", 400 }, { "V2 Octave", 1 } },
          { { reverb, reverbId, { { "Size", 40 } } } } },

        // Basses: low and dry.
        { "Deep Sub Bass", "bass", "A clean sine sub an octave down.",
          { sine, keep, keep },
          { { "Attack", 5 }, { "Release", 120 }, { "V1 Octave", -1 }, { "Filter Freq", 800 } },
          {} },
        { "Saw Bass", "bass", "A fat filtered saw bass with a plucky filter envelope.",
          { saw, square, keep },
          { { "Attack", 2 }, { "Decay", 400 }, { "Sustain", 70 }, { "Release", 150 }, { "Filter Freq", 600 },
            { "Filter Res", 5 }, { "V1 Octave", -1 }, { "V2 Octave", -1 } },
          { { compressor, compressorId, {} } } },
        { "Pluck Bass", "bass", "A short square pluck that sits under a mix.",
          { square, keep, keep },
          { { "Attack", 1 }, { "Decay", 250 }, { "Sustain", 20 }, { "Release", 100 }, { "Filter Freq", 900 },
            { "V1 Octave", -1 } },
          {} },

        // Keys: percussive, decaying.
        { "Soft Keys", "keys", "An electric-piano-like triangle with a gentle tremolo.",
          { triangle, sine, keep },
          { { "Attack", 2 }, { "Decay", 1200 }, { "Sustain", 30 }, { "Release", 500 }, { "V2 Octave", 1 } },
          { { tremolo, tremoloId, {} }, { reverb, reverbId, { { "Size", 35 } } } } },
        { "Bell Keys", "keys", "Bright bell tones that ring out.",
          { sine, sine, keep },
          { { "Attack", 1 }, { "Decay", 2000 }, { "Sustain", 0 }, { "Release", 1500 }, { "V2 Octave", 2 },
            { "V2 Semi", 7 } },
          { { reverb, reverbId, {} } } },
        { "Organ Keys", "keys", "A steady organ of three stacked octaves.",
          { sine, sine, sine },
          { { "Attack", 3 }, { "Release", 60 }, { "V2 Octave", 1 }, { "V3 Octave", -1 } },
          { { chorus, chorusId, {} } } },

        // Effects chains: what the rack does to a plain sound.
        { "Echo Hall", "fx", "A plain saw through a long delay and a large hall.",
          { saw, keep, keep },
          { { "Attack", 5 }, { "Release", 300 }, { "Filter Freq", 3000 } },
          { { delay, delayId, {} }, { reverb, reverbId, { { "Size", 95 } } } } },
        { "Crushed Drive", "fx", "Bit reduction and drive into a compressor.",
          { square, keep, keep },
          { { "Attack", 5 }, { "Release", 200 } },
          { { crusher, crusherId, {} }, { overdrive, overdriveId, {} }, { compressor, compressorId, {} } } },
        { "Jet Flange", "fx", "A sweeping flanger and chorus over a bright stack.",
          { saw, saw, keep },
          { { "Attack", 10 }, { "Release", 400 }, { "Unison Stack", 3 } },
          { { flanger, flangerId, {} }, { chorus, chorusId, {} } } },
    };

    // Accepts either of a parameter's two names, compared exactly, including case. The first match
    // in processor.params wins, and null entries are passed over. Callers must handle the null
    // that comes back when nothing matches.
    MidiParam* findParameter (InternalPlugin& processor, const juce::String& name)
    {
        for (auto* p : processor.params)
            if (p != nullptr && (p->getName (100) == name || p->getParamName() == name))
                return p;

        return nullptr;
    }

    // Sets the values in list order and stops at the first unknown name. Values set before that
    // point stay set; write then abandons the instrument without saving it. Serves both the synth
    // and the effects' own processors.
    juce::Result applySettings (InternalPlugin& processor, const std::vector<FactoryPreset::Setting>& settings)
    {
        for (const auto& s : settings)
        {
            auto* p = findParameter (processor, s.parameter);

            if (p == nullptr)
                return juce::Result::fail (processor.getName() + " has no parameter \"" + s.parameter + "\"");

            p->setPlainValue (s.plainValue);
        }

        return juce::Result::ok();
    }

    // Fills the chain from slot 0 upwards, finishing one effect, settings included, before
    // starting the next. An empty list still needs a host, but changes no slot.
    juce::Result loadEffects (MorvelAP& synth, const std::vector<FactoryPreset::Effect>& effects)
    {
        auto* host = synth.getEffectsHost();

        // Checked before any slot is touched, so a list that is too long leaves the chain as it
        // was.
        if (host == nullptr || (int) effects.size() > host->getNumSlots())
            return juce::Result::fail ("the chain has too few slots");

        for (int slot = 0; slot < (int) effects.size(); ++slot)
        {
            const auto& effect = effects[(size_t) slot];
            host->getSlot (slot)->setPluginDescription (NativeEffectList::createDescription (effect.name, effect.typeId), true);

            // The effect is not taken to exist when the call above returns. Running the message
            // loop lets the load finish, for up to 30 seconds. Both parts of the condition matter:
            // the native processor is dereferenced right after this wait.
            const auto loaded = runMessageLoopUntil ([host, slot]
            {
                auto* e = host->getEffect (slot);
                return e != nullptr && e->getNativeProcessor() != nullptr;
            }, 30000);

            if (! loaded)
                return juce::Result::fail (juce::String (effect.name) + " did not load");

            if (const auto applied = applySettings (*host->getEffect (slot)->getNativeProcessor(), effect.settings); applied.failed())
                return applied;
        }

        runMessageLoopUntil ([host] { return ! host->isAnySlotLoading(); }, 30000);
        return juce::Result::ok();
    }

    /** The peak of one held A4, in dB. */
    float peakOfOneNote (OfflineRenderer& renderer)
    {
        // With 4 seconds, makePattern holds the note for 4 * 0.75 = 3 seconds, which gives slow
        // attacks time to rise; the last second covers the release.
        OfflineRenderer::Options options;
        options.seconds = 4.0;

        juce::MidiMessageSequence midi;
        OfflineRenderer::makePattern ("a440", options.seconds, midi);
        // The peak is a linear gain. Zero becomes -200 dB instead of minus infinity, which write
        // can compare with its silence limit. render prepares the processor again and releases its
        // resources afterwards.
        return juce::Decibels::gainToDecibels (renderer.render (options, midi).peak, -200.0f);
    }
}

const std::vector<FactoryPreset>& FactoryPresets::getAll()
{
    return presets;
}

juce::Result FactoryPresets::write (const FactoryPreset& preset, const juce::File& presetsRoot)
{
    OfflineRenderer renderer;
    // The cast also gives null when the renderer has no InternalPlugin at all, so one check covers
    // both cases. The renderer keeps ownership, so the pointer is good only until write returns.
    auto* synth = dynamic_cast<MorvelAP*> (renderer.getInternalPlugin());

    if (synth == nullptr)
        return juce::Result::fail ("the entry function made no instrument");

    // Comes before the edits because the first prepare can start a load of the processor's
    // settings. prepare waits for that load to end, so it cannot run over the values set below.
    if (const auto prepared = renderer.prepare ({}); prepared.failed())
        return prepared;

    // Negative entries leave the oscillator alone. For { saw, saw, keep } this sets oscillators 0
    // and 1 to wave type 1 and makes no call for oscillator 2.
    for (int n = 0; n < (int) std::size (preset.waveTypes); ++n)
        if (preset.waveTypes[n] >= 0)
            synth->setWaveTypeForAllVoices (n, preset.waveTypes[n]);

    if (const auto applied = applySettings (*synth, preset.settings); applied.failed())
        return applied;

    // Must come before the level is measured: an effect added later would change the output after
    // the volume had been fitted to it.
    if (const auto loaded = loadEffects (*synth, preset.effects); loaded.failed())
        return loaded;

    // Every preset plays at the same level: the output volume makes up the difference.
    auto* volume = findParameter (*synth, "Volume");

    if (volume == nullptr)
        return juce::Result::fail ("no \"Volume\"");

    const auto peak = peakOfOneNote (renderer);

    // Without this check a silent preset would be turned up as far as the limit allows: 0 - 24 +
    // 200 = 176, cut to 6.
    if (peak < -100.0f)
        return juce::Result::fail ("silent");

    // Volume is in dB, so the distance to the target is simply added to its present value. At 0 dB
    // with a measured peak of -18 dB the result is 0 - 24 + 18 = -6 dB. The limits bound the
    // correction for very quiet or very loud recipes.
    volume->setPlainValue (juce::jlimit (-60.0f, 6.0f, volume->getPlainValue() + targetPeakDb - peak));

    // The render has just prepared and released the processor, so loads and held-out effects are
    // waited for again before the state is saved.
    if (! renderer.waitForBackgroundWork())
        return juce::Result::fail ("the instrument stayed busy");

    // The description has to reach the synth through updatePresetEntry before savePreset runs,
    // because savePreset takes no arguments and works from what the synth holds. The nullptr
    // arguments mean that no undo history is kept.
    auto meta = synth->getLoadedPresetTree();
    meta.setProperty ("name", preset.name, nullptr);
    meta.setProperty ("preset_name", preset.name, nullptr);
    meta.setProperty ("tags", preset.family, nullptr);
    meta.setProperty ("comments", preset.comments, nullptr);
    meta.setProperty ("pack", packName, nullptr);
    meta.setProperty ("group", juce::String(), nullptr);
    meta.setProperty ("shared", false, nullptr);
    synth->updatePresetEntry (meta, false);

    // The instrument chooses where it saves and what the file is called. An empty File signals
    // failure, and the reason is then read from the synth.
    const auto written = synth->savePreset();

    if (written == juce::File())
        return juce::Result::fail ("not saved: " + synth->getLastStateError());

    const auto target = presetsRoot.getChildFile (synth->getName()).getChildFile (packName).getChildFile (written.getFileName());

    // A folder that already exists counts as success, and copyFileTo replaces an earlier file of
    // the same name, so the tool can be run repeatedly on one folder. The copy is not tried when
    // the folder cannot be made.
    if (! target.getParentDirectory().createDirectory() || ! written.copyFileTo (target))
        return juce::Result::fail ("could not write " + target.getFullPathName());

    // Removes the instrument's own copy only after the target has been written; if the copy fails,
    // the saved file stays where it is.
    written.deleteFile();
    return juce::Result::ok();
}
