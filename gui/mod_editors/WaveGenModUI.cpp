/*
 * Lays out the LFO's knobs under its wave graph and tells the graph whether the LFO can be heard
 * at the moment. The graph asks through the isHeard callback set in the constructor; the answer
 * depends on playingSynth, which parentHierarchyChanged looks up again when the editor's parents
 * change.
 */
#include "gui/mod_editors/WaveGenModUI.h"

#include "gui/mod_editors/ModSlotHost.h"
#include "synth/MorvelAP.h"

WaveGenModUI::WaveGenModUI (WaveGenMod& lfo)
    : AutoModUI (lfo),
      freq (lfo.freq), amp (lfo.amp), skew (lfo.skew), phase (lfo.phase),
      sync (lfo.syncParam), range (lfo.rangeParam),
      graph (lfo.generator)
{
    const std::pair<TW_Slider*, const char*> knobs[] {
        { &freq, "Frequency\nAdjust the speed of the LFO." },
        { &amp, "Amplitude\nAdjust the depth of the modulation." },
        { &skew, "Skew\nAdjust the symmetry of the waveform." },
        { &phase, "Phase\nAdjust the starting point of the waveform." },
        { &sync, "Sync\nLock the LFO to host tempo." },
        { &range, "Range\nAdjust the vertical range of the modulation." } };

    for (const auto& [knob, tip] : knobs)
    {
        knob->setTooltip (tip);
        addAndMakeVisible (knob);
    }

    graph.setParameters (lfo.freq, lfo.amp);
    graph.isHeard = [this] { return isHeard(); };
    addAndMakeVisible (graph);
}

WaveGenModUI::~WaveGenModUI() = default;

bool WaveGenModUI::isHeard() const
{
    if (! mod->drivesAnyTarget())
        return false;

    // Outside a synthesiser's row there are no notes to wait for, so a linked LFO counts as heard.
    return playingSynth == nullptr || playingSynth->getNoteSnapshot().hasDisplayNote;
}

void WaveGenModUI::parentHierarchyChanged()
{
    // A missing host or a processor of another class ends as null, which also drops the old
    // synthesiser once the editor leaves its row.
    auto* host = findParentComponentOfClass<ModSlotHost>();
    playingSynth = dynamic_cast<MorvelAP*> (host != nullptr ? host->getModSlotProcessor() : nullptr);
}

void WaveGenModUI::paint (juce::Graphics&)
{
    shiftColoursFromParent();
}

void WaveGenModUI::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    graph.setBounds (juce::Rectangle<float> (4.0f, 0.0f, w - 8.0f, 0.6f * h).toNearestInt());

    // Four knobs, and a column for the two switches wide enough for "Range" over its icon.
    const auto column = juce::jmax (w / 9.0f, 38.0f);
    const auto b = (w - column) / 4.0f;

    // At 200 wide the column takes 38 and a knob 40.5; below 78, where (78 - 38) / 4 = 10, the
    // knobs keep their former bounds.
    if (b < 10.0f)
        return;

    const auto t = (float) graph.getBottom() + 4.0f;
    const auto r = h - t;
    TW_Slider* row[] { &freq, &amp, &skew, &phase };

    for (int i = 0; i < 4; ++i)
        row[i]->setBounds (juce::Rectangle<float> ((float) i * b, t, b, r).toNearestInt());

    sync.setBounds (juce::Rectangle<float> (4.0f * b + 2.0f, t, column - 2.0f, r / 2.0f).toNearestInt());
    range.setBounds (juce::Rectangle<float> (4.0f * b + 2.0f, t + r / 2.0f, column - 2.0f, r / 2.0f).toNearestInt());
}
