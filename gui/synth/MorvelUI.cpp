/*
 * Builds the synthesiser's editor and keeps it in step with the processor. The constructor makes
 * the controls first, then the containers that borrow them, and sets the size last, because the
 * layout needs them all. The panel buttons' toggle states decide what is shown:
 * updatePanelLayout() turns them into bounds, sliding the panels after a click and placing them
 * directly from resized(). Filter choices pass from the graph to the voices and back into the
 * display filter. Processor changes are gathered into an asynchronous update, while a timer
 * catches up on a delayed refresh and on filter settings that moved.
 */
#include "gui/synth/MorvelUI.h"

#include "framework/chain/EffectsHost.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"
#include "gui/browser/SearchLayout.h"
#include "gui/editor/Screen.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "gui/graphs/FilterGraph.h"
#include "gui/keyboard/TW_MidiKeyboardComponent.h"
#include "gui/look/KeptLayer.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/EffectChainList.h"
#include "gui/racks/EffectsRack.h"
#include "gui/racks/ModRow.h"
#include "gui/synth/MPE_NoteDisplay.h"
#include "gui/synth/OscillatorEditor.h"
#include "gui/synth/PitchWheel.h"
#include "gui/synth/SynthDebugUI.h"
#include "gui/synth/SynthOscScope.h"
#include "gui/synth/XYSynthPad.h"
#include "synth/MorvelAP.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>

namespace
{
    constexpr int animationMs = 300;

    // This animator belongs to the desktop and serves every component in the application. Its
    // messages may therefore concern moves that are not the editor's, and its animations must be
    // cancelled when the editor goes.
    juce::ComponentAnimator& animator()      { return juce::Desktop::getInstance().getAnimator(); }

    /** A titled panel: translucent body, the title upper-cased in a small italic face. */
    void paintContainerPanel (juce::Graphics& g, juce::Component& c, juce::Rectangle<float> area, const juce::String& title)
    {
        g.setColour (c.findColour (StyleSheet::panelFillColourId));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (c.findColour (StyleSheet::lightPanelColourId));
        g.setFont (StyleSheet::makeKernedFont (10.0f).italicised());
        g.drawText (title.toUpperCase(), area.reduced (10.0f, 0.0f).withHeight (10.0f), juce::Justification::centred);
    }

    /** A word in a container's title strip that acts as a button: the title's font and colour,
        brighter while the mouse is over it.
    */
    class TitleButton : public juce::Button
    {
    public:
        explicit TitleButton (const juce::String& word) : juce::Button (word) {}

        void paintButton (juce::Graphics& g, bool over, bool down) override
        {
            // Pressed is tested before hovered, because the mouse is normally over a button while
            // it is held down.
            const auto brightness = down ? 1.6f : (over ? 1.3f : 1.0f);
            g.setColour (findColour (StyleSheet::lightPanelColourId).withMultipliedBrightness (brightness));
            g.setFont (StyleSheet::makeKernedFont (10.0f).italicised());
            g.drawText (getButtonText().toUpperCase(), getLocalBounds(), juce::Justification::centredRight);
        }
    };

    /** A knob group: body from 5 px left of and 15 px above its first knob to its last knob's
        right edge and 5 px below, with a 12 px title strip.
    */
    void paintKnobGroup (juce::Graphics& g, juce::Component& c, juce::Component* first, juce::Component* last, const juce::String& title)
    {
        // A width of zero means the knobs have not been laid out yet, and a body measured from
        // them would be a stray box in the corner.
        if (first == nullptr || last == nullptr || first->getWidth() == 0)
            return;

        // The body is measured from the knobs, so it follows them when the layout changes. With
        // the first knob at (6, 200) and the last one's bottom at 240, it starts at (1, 185) and
        // is 245 - 185 = 60 px high.
        const auto left = (float) first->getX() - 5.0f, top = (float) first->getY() - 15.0f;
        const juce::Rectangle<float> body (left, top, (float) last->getRight() - left, (float) last->getBottom() + 5.0f - top);

        g.setColour (c.findColour (StyleSheet::secondaryFillColourId).withAlpha (0.7f));
        g.fillRoundedRectangle (body, 4.0f);
        g.setColour (c.findColour (StyleSheet::lightPanelColourId));
        g.setFont (StyleSheet::makeKernedFont (10.0f).italicised());
        g.drawText (title.toUpperCase(), body.withHeight (12.0f).reduced (10.0f, 0.0f), juce::Justification::centred);
    }

    // One entry of the label table. The index picks the parameter and its slider alike, since
    // createSliders() makes them in the same order. A null tooltip leaves the slider's own tooltip
    // as it is.
    struct SliderLabel
    {
        int index;
        const char* label;
        const char* tooltip;
    };

    // Sliders without an entry keep the name they were made with. For the four knobs from
    // filterFreqIndex on, these names are only a start: relabelFilterKnobs() replaces each one for
    // which the current circuit supplies a label.
    const SliderLabel sliderLabels[] = {
        { MorvelAP::attackIndex, "A", "Attack Time\nhow quickly the sound builds" },
        { MorvelAP::decayIndex, "D", "Decay Time\nhow quickly the sound falls back" },
        { MorvelAP::sustainIndex, "S", "Sustain Level\nhow loud this is when held" },
        { MorvelAP::releaseIndex, "R", "Release Time\nhow quickly the sound fades away" },
        { MorvelAP::filterFreqIndex, "Freq", nullptr }, { MorvelAP::filterResIndex, "Res", nullptr },
        { MorvelAP::filterDriveIndex, "Drive", nullptr }, { MorvelAP::filterSlopeIndex, "Slope", nullptr },
        { MorvelAP::filterLfoFreqIndex, "Freq", nullptr }, { MorvelAP::filterLfoAmountIndex, "%", nullptr },
        { MorvelAP::filterLfoWarpIndex, "Warp", nullptr }, { MorvelAP::filterLfoPhaseIndex, "Phase", nullptr },
        { MorvelAP::filterEnvAttackIndex, "A", "Filter Attack\nhow quickly the filter sweeps up" },
        { MorvelAP::filterEnvDecayIndex, "D", "Filter Decay\nhow quickly the filter sweeps back" },
        { MorvelAP::filterEnvSustainIndex, "S", "Filter Sustain\nhow high the filter sits when the sound is held" },
        { MorvelAP::filterEnvReleaseIndex, "R", "Filter Release\nhow quickly the filter falls back" },
        { MorvelAP::filterEnvStrIndex, "%", "Filter Mod Strength\nhow far the filter sweeps" },
        { MorvelAP::detuneEnvIndex, "Amount", nullptr }, { MorvelAP::detuneDecayIndex, "Decay", nullptr },
        { MorvelAP::unisonStackIndex, "Stack", "Stack : Voice Count\nDetermines the number of unison layers (1-9). Higher values create a thicker, more complex sound." },
        { MorvelAP::unisonDetuneIndex, "Detune", "Detune : Frequency Offset\nSets the pitch distance between the unison layers. Used to create harmonic friction or chorus-like beating." },
        { MorvelAP::unisonSpreadIndex, "Spread", "Spread : Stereo Width\nExpands the unison layers across the stereo field from mono to full stereo immersive width." },
        { MorvelAP::unisonGravityIndex, "Gravity", "Gravity : Pitch Distribution\nPulls the pitch of the outer layers back toward the center fundamental. Keeps the sound solid and in-tune even with high detuning." },
        { MorvelAP::unisonFocusIndex, "Focus", "Focus : Phase Alignment\nAligns the starting phase of all layers. High focus creates a sharp, punchy attack; low focus creates a lush, smeared onset." },
        { MorvelAP::unisonDriftIndex, "Drift", "Drift : Pitch Instability\nAdds slow, random pitch fluctuations over time. Simulates the organic instability of vintage analog hardware." },
        { MorvelAP::unisonClarityIndex, "Clarity", "Clarity : Gain Balance\nControls the volume of detuned side-voices relative to the fundamental. Turn up to maintain a focused lead with a lush background." },
        { MorvelAP::pitchBendAmountIndex, "Bend", nullptr } };

    /** The sliders the layout places; every other one stays without bounds. */
    bool isPlaced (int index) noexcept
    {
        // The range tests depend on the order of the parameter enum: an index added between two
        // bounds counts as placed. This has to agree with the knobs handed to FilterContainer and
        // KeyboardContainer, because createSliders() stops the timer of every slider refused here,
        // and one that is laid out after all would no longer follow its modulation.
        return (index >= MorvelAP::filterMixIndex && index <= MorvelAP::filterSlopeIndex)
            || index == MorvelAP::detuneEnvIndex || index == MorvelAP::detuneDecayIndex
            || (index >= MorvelAP::unisonStackIndex && index <= MorvelAP::unisonClarityIndex)
            || index == MorvelAP::pitchBendAmountIndex || index == MorvelAP::portamentoIndex;
    }
}

//==============================================================================
/** The rack under the "Effects" title, whose "list" button opens the chain's list view with
    every effect's own editor.
*/
class MorvelUI::EffectsContainer : public juce::Component
{
public:
    explicit EffectsContainer (EffectsHost* host) : rack (std::make_unique<EffectsRack> (host))
    {
        addAndMakeVisible (*rack);

        listButton.setComponentID ("effectChainList");
        listButton.setTooltip ("Effect Chain\nEvery effect of the chain with its own editor");
        listButton.setWantsKeyboardFocus (false);
        // The host is asked for at the click, so the list opens on the chain the rack has at that
        // moment; without one the click does nothing.
        listButton.onClick = [this]
        {
            if (auto* chain = rack->getHost())
                EffectChainList::openFor (*chain);
        };
        addAndMakeVisible (listButton);
    }

    void resized() override
    {
        const auto h = getHeight();
        rack->setBounds (0, 10, getWidth(), h > 10 ? h - 10 : 0);
        // The button ends 8 px before the right edge: in a container 300 px wide it covers 256 to
        // 292. In a very narrow one it starts at 0 instead of a negative position.
        listButton.setBounds (juce::jmax (0, getWidth() - 44), 0, 36, 10);
    }

    void paint (juce::Graphics& g) override
    {
        paintContainerPanel (g, *this, getLocalBounds().toFloat().withHeight (10.0f), "Effects");
    }

    std::unique_ptr<EffectsRack> rack;
    TitleButton listButton { "list" };
};

//==============================================================================
class MorvelUI::OscillatorContainer : public juce::Component
{
public:
    explicit OscillatorContainer (MorvelAP* processor)
    {
        // The number passed on tells each editor which oscillator it edits, and it is also the
        // editor's position in the array that getOscillatorEditor() reads.
        for (int i = 0; i < 3; ++i)
            addAndMakeVisible (editors.add (new OscillatorEditor (processor, i)));
    }

    void resized() override
    {
        const auto w = getWidth(), h = getHeight();
        auto y = juce::jmin (h, 10);
        // Whole pixels are shared out and the remainder stays free at the bottom: a height of 312
        // gives 302 / 3 = 100 each, at 10, 110 and 210, with 2 px left over. A container shorter
        // than its title strip gives zero heights.
        const auto each = juce::jmax (0, (h - 10) / 3);

        for (auto* e : editors)
        {
            const auto height = juce::jmin (h - y, each);
            e->setBounds (0, y, w, height);
            y += height;
        }
    }

    void paint (juce::Graphics& g) override
    {
        paintContainerPanel (g, *this, getLocalBounds().toFloat().withHeight (10.0f), "Oscillators");
    }

    juce::OwnedArray<OscillatorEditor> editors;
};

//==============================================================================
class MorvelUI::FilterContainer : public juce::Component
{
public:
    // The controls stay the editor's property; this container only points to them. Adding a knob
    // here moves it out of the editor, where createSliders() first put it, so its bounds are from
    // then on relative to this container.
    FilterContainer (FilterGraph& g, std::array<TW_Slider*, 5> filterKnobs, std::array<TW_Slider*, 7> characterKnobs,
                     std::array<TW_Slider*, 2> detuneKnobs, AudioLevelIndicator& m)
        : graph (g), filter (filterKnobs), character (characterKnobs), detune (detuneKnobs), meter (m)
    {
        addAndMakeVisible (graph);

        for (auto* s : filter)    addAndMakeVisible (s);
        for (auto* s : character) addAndMakeVisible (s);
        for (auto* s : detune)    addAndMakeVisible (s);

        addAndMakeVisible (meter);
    }

    void resized() override
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        const auto a = (h - 16.0f) * 0.6f;
        // Seven knobs share the width after 48 px of gaps. At a width of 431 the span is 383 / 7,
        // about 54.7, so knobs are 54 px and the step p is about 60.7. Positions are computed from
        // the unrounded step, which keeps rounding errors from adding up along the row.
        const auto span = (w - 48.0f) / 7.0f;
        const auto s = (int) span;
        const auto p = span + 6.0f;

        graph.setBounds (0, 0, (int) w - 52, (int) a);

        const auto row1 = (int) (a + 22.0f);

        for (int k = 0; k < 5; ++k)
            filter[(size_t) k]->setBounds ((int) (6.0f + (float) k * p), row1, s, s);

        // This equals 6 + 5 * p, the place of the sixth knob in the row below, so the two detune
        // knobs stand exactly above the last two character knobs. At a width of 431 they begin at
        // 309 and 370.
        const auto x0 = 5.0f * (w - 48.0f) / 7.0f + 36.0f;
        detune[0]->setBounds ((int) x0, row1, s, s);
        detune[1]->setBounds ((int) (x0 + p), row1, s, s);

        // The 26 px between the rows hold the 5 px a group's body extends below its knobs and the
        // 15 px the next one extends above, which leaves about 6 px between the two bodies.
        const auto row2 = (int) (a + 22.0f + span + 26.0f);

        for (int k = 0; k < 7; ++k)
            character[(size_t) k]->setBounds ((int) (6.0f + (float) k * p), row2, s, s);

        meter.setBounds ((int) w - 46, 0, 40, (int) a);
    }

    void paint (juce::Graphics& g) override
    {
        // Each group is measured from its first and last array element only, so these have to be
        // the leftmost and rightmost knobs of the group.
        paintKnobGroup (g, *this, filter[0], filter[4], "Filter");
        paintKnobGroup (g, *this, character[0], character[6], "Character");
        paintKnobGroup (g, *this, detune[0], detune[1], "Detune");
    }

    FilterGraph& graph;
    std::array<TW_Slider*, 5> filter;
    std::array<TW_Slider*, 7> character;
    std::array<TW_Slider*, 2> detune;
    AudioLevelIndicator& meter;
};

//==============================================================================
class MorvelUI::KeyboardContainer : public juce::Component
{
public:
    KeyboardContainer (TW_MidiKeyboardComponent& k, PitchWheel& pw, ModWheel& mw, juce::TextButton& poly,
                       MPE_NoteDisplay& notes, TW_Slider& bend, TW_Slider& glide)
        : keyboard (k), pitchWheel (pw), modWheel (mw), polyButton (poly), noteDisplay (notes),
          bendSlider (bend), glideSlider (glide)
    {
        // The casts give the list one element type. The note display comes last because later
        // children lie in front, and its dots have to appear over the keys.
        for (juce::Component* c : { (juce::Component*) &keyboard, (juce::Component*) &pitchWheel, (juce::Component*) &modWheel,
                                    (juce::Component*) &polyButton, (juce::Component*) &bendSlider, (juce::Component*) &glideSlider,
                                    (juce::Component*) &noteDisplay })
            addAndMakeVisible (c);
    }

    void resized() override
    {
        const auto w = getWidth(), h = getHeight();
        pitchWheel.setBounds (0, 6, 30, h - 6);
        modWheel.setBounds (30, 6, 30, h - 6);

        // The right-hand column is 60 px wide. In a container of 1078 px it starts at 1018, and
        // the keyboard runs from 66 to 1012, leaving 6 px free on both sides.
        const auto xr = w - 60;
        polyButton.setBounds (xr, 6, 60, 20);
        const auto yb = polyButton.getBottom();
        bendSlider.setBounds (xr, yb, 30, h - yb);
        glideSlider.setBounds (xr + 30, yb, 30, h - yb);

        keyboard.setBounds (66, 6, xr - 72, h - 6);
        // The overlay uses the keyboard's key positions as its own coordinates, so the two bounds
        // must be identical or the dots would sit beside their keys.
        noteDisplay.setBounds (keyboard.getBounds());
        noteDisplay.toFront (false);
    }

    TW_MidiKeyboardComponent& keyboard;
    PitchWheel& pitchWheel;
    ModWheel& modWheel;
    juce::TextButton& polyButton;
    MPE_NoteDisplay& noteDisplay;
    TW_Slider& bendSlider;
    TW_Slider& glideSlider;
};

//==============================================================================
MorvelUI::MorvelUI (MorvelAP* p)
    : processor (p)
{
    // The processor must not be null: it is used from here on without a further test, and the
    // editor keeps only this pointer to it.
    jassert (processor != nullptr);
    setName ("Morvel");

    browser = std::make_unique<SearchLayout> (processor);
    pad = std::make_unique<XYSynthPad> (processor->keyboardState);
    // The graph starts from the circuit the voices play, not from what the display filter last held.
    processor->syncDisplayFilter (processor->getDisplayVoice());
    filterGraph = std::make_unique<FilterGraph> (&processor->getDisplayFilter());
    modRack = std::make_unique<ModRow> (processor);

    createPanelButtons();

    filterGraph->setParameters (processor->params[MorvelAP::filterFreqIndex], processor->params[MorvelAP::filterResIndex]);

    // The circuit and mode are reached only here: their selectors stay in view.
    filterGraph->fadeSelectors = false;
    filterGraph->modeSelector.setVisible (true);
    addChildComponent (*browser);
    browser->setAlpha (0.9f);

    // The sliders have to exist before the containers are made, since those take references and
    // pointers to them by parameter index.
    createSliders();

    scope = std::make_unique<SynthOscScope> (processor);
    addAndMakeVisible (*scope);
    scope->toBack();

    // The meter is not added to the editor here; FilterContainer makes it its child.
    outputMeter = std::make_unique<AudioLevelIndicator> (&processor->outNode, juce::String());
    addAndMakeVisible (*modRack);

    createKeyboardSection();

    addChildComponent (*pad);

    polyButton.setClickingTogglesState (true);
    polyButton.setToggleState (processor->getPolyMode() != 0, juce::dontSendNotification);
    polyButton.addListener (this);
    polyButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    polyButton.setTooltip ("Mono/Poly\nPoly mode uses multiple voices, mono is just one");
    polyButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::polyColourId));
    polyButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::polyColourId));
    polyButton.setColour (juce::TextButton::textColourOffId, StyleSheet::fixedColour (*this, StyleSheet::polyTextColourId));
    polyButton.setColour (juce::TextButton::textColourOnId, StyleSheet::fixedColour (*this, StyleSheet::polyTextColourId));

    oscillatorContainer = std::make_unique<OscillatorContainer> (processor);
    addAndMakeVisible (*oscillatorContainer);

    keyboardContainer = std::make_unique<KeyboardContainer> (*keyboard, *pitchWheel, *modWheel, polyButton, *noteDisplay,
                                                             *parameterSliders[MorvelAP::pitchBendAmountIndex],
                                                             *parameterSliders[MorvelAP::portamentoIndex]);
    addAndMakeVisible (*keyboardContainer);

    const auto slider = [this] (int i) { return parameterSliders[i]; };
    using P = MorvelAP::ParamIndex;
    // The order in each array is the order on screen from left to right, which need not be the
    // order of the parameters. The first and last entries also mark the edges of the painted
    // group.
    filterContainer = std::make_unique<FilterContainer> (
        *filterGraph,
        std::array<TW_Slider*, 5> { slider (P::filterMixIndex), slider (P::filterFreqIndex), slider (P::filterResIndex),
                                    slider (P::filterDriveIndex), slider (P::filterSlopeIndex) },
        std::array<TW_Slider*, 7> { slider (P::unisonStackIndex), slider (P::unisonDetuneIndex), slider (P::unisonGravityIndex),
                                    slider (P::unisonClarityIndex), slider (P::unisonSpreadIndex), slider (P::unisonFocusIndex),
                                    slider (P::unisonDriftIndex) },
        std::array<TW_Slider*, 2> { slider (P::detuneEnvIndex), slider (P::detuneDecayIndex) },
        *outputMeter);
    addAndMakeVisible (*filterContainer);

    // Both buttons start hidden. resized() shows them when the shared debug flag is set.
    for (auto* b : { &waveButton, &filtersButton })
    {
        addChildComponent (*b);
        b->setTooltip (b->getName());
        b->setColour (StyleSheet::strokeColourId, StyleSheet::fixedColour (*this, StyleSheet::panelSwitchColourId));
        b->setToggleState (true, juce::dontSendNotification);
    }

    waveButton.addListener (this);
    filtersButton.setClickingTogglesState (true);

    connectFilterGraph();

    effectsContainer = std::make_unique<EffectsContainer> (processor->getEffectsHost());
    addAndMakeVisible (*effectsContainer);

    // The panels over the scope keep their pictures: a new frame of the scope beneath blends
    // them instead of painting every control in them again.
    for (auto* c : panels())
        c->setCachedComponentImage (new KeptLayer (*c));

    // The scope lays those pictures over its frames itself, in the one pass that shows a frame.
    scope->layLayersOf (panels());

    setColourShift (-0.03f, 1.1f);
    labelSliders();

    // Ten times a second the timer retries a refresh that came before the editor could paint, and
    // looks for filter settings that changed.
    startTimer (100);
    processor->addChangeListener (this);
    animator().addChangeListener (this);

    // The first layout places the panels directly (there is nothing on screen to slide yet).
    setSize (1078, 715);
    refreshFromProcessor();
}

MorvelUI::~MorvelUI()
{
    // Callbacks are stopped before anything is taken down, so neither a tick nor a pending update
    // can reach an editor that is half destroyed.
    stopTimer();
    cancelPendingUpdate();
    processor->removeChangeListener (this);
    // The animator outlives the editor, so the registration has to be withdrawn and the panels'
    // moves dropped. They are cancelled where they are, without a jump to their goal.
    animator().removeChangeListener (this);

    for (auto* c : panels())
        animator().cancelAnimation (c, false);
}

//==============================================================================
void MorvelUI::createSliders()
{
    // One slider is made for each parameter, in the same order, including those never laid out.
    // The rest of the editor relies on this by using a parameter index directly as a slider index.
    for (int i = 0; i < processor->params.size(); ++i)
    {
        // No parameter owner: the sliders keep the labels the editor gives them.
        auto* s = parameterSliders.add (new TW_Slider (processor->params[i]));
        addAndMakeVisible (s);

        // A slider without bounds shows nothing: its modulation polling would be wasted.
        if (! isPlaced (i))
            s->stopTimer();
    }
}

void MorvelUI::labelSliders()
{
    for (const auto& entry : sliderLabels)
    {
        // An index beyond the array gives null here, so an entry for a parameter the processor
        // does not have is passed over.
        if (auto* s = parameterSliders[entry.index])
        {
            s->rename (entry.label);

            if (entry.tooltip != nullptr)
                s->setTooltip (entry.tooltip);
        }
    }
}

void MorvelUI::createPanelButtons()
{
    struct Entry { const char* name; const char* tooltip; int icon; };
    const Entry entries[] = { { "All", "Show all panels", 43 }, { "Keys", "Show keyboard", 44 },
                              { "Controls", "Show controls", 85 }, { "Browse", "Browse presets", 41 },
                              { "Mods", "Show modulators", 84 }, { "Empty", "Hide panels", -1 } };

    // The position in the table is the button's index, so the entries must stay in the order of
    // the button constants: the layout looks a button up by constant, and the click handler
    // receives the same number.
    for (int i = 0; i < numPanelButtons; ++i)
    {
        auto* b = panelButtons.add (new juce::DrawableButton (entries[i].name, juce::DrawableButton::ImageFitted));
        b->setTooltip (entries[i].tooltip);
        b->setClickingTogglesState (true);
        // The editor starts with every panel button on except the one that hides everything, set
        // silently because there is nothing to lay out yet.
        b->setToggleState (i != emptyButton, juce::dontSendNotification);
        // The button has already toggled when this runs, so panelButtonClicked() reads the new
        // state from it.
        b->onClick = [this, i] { panelButtonClicked (i); };
        addAndMakeVisible (b);
    }

    // The pictures are made only there, so new buttons need this call to get their first ones.
    lookAndFeelChanged();
}

void MorvelUI::lookAndFeelChanged()
{
    const int icons[] = { 43, 44, 85, 41, 84, -1 };
    // Under another look and feel the buttons still work: the fallback colours apply and the icons
    // become plain squares. The loop below runs over the buttons that exist, so a call made before
    // there are any does nothing.
    auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel());
    const auto text = StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white);
    const auto accent = StyleSheet::findColourOr (*this, StyleSheet::accentColourId, juce::Colours::orange);

    for (int i = 0; i < panelButtons.size(); ++i)
    {
        juce::Path path;

        if (icons[i] >= 0 && sheet != nullptr)
            path = sheet->getIconPath (icons[i]);
        else
            path.addRectangle (1.0f, 1.0f, 18.0f, 18.0f);

        // Both pictures share the outline and have a clear fill, so the stroke's colour and slight
        // extra thickness alone show whether a panel is on. They can be locals because the button
        // makes its own copies.
        juce::DrawablePath normal, on;
        normal.setPath (path);
        normal.setFill (juce::Colours::transparentBlack);
        normal.setStrokeFill (text.withAlpha (0.6f));
        normal.setStrokeThickness (1.1f);
        on.setPath (path);
        on.setFill (juce::Colours::transparentBlack);
        on.setStrokeFill (accent);
        on.setStrokeThickness (1.2f);

        auto* b = panelButtons[i];
        b->setImages (&normal, nullptr, nullptr, nullptr, &on);
        b->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        b->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    }
}

void MorvelUI::createKeyboardSection()
{
    keyboard = std::make_unique<TW_MidiKeyboardComponent> (processor->keyboardState, TW_MidiKeyboardComponent::horizontalKeyboard);
    const auto text = StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white);
    keyboard->setColour (juce::MidiKeyboardComponent::whiteNoteColourId, text.withMultipliedBrightness (0.7f));
    // Captures the processor and not the editor, so the keyboard can ask for incoming notes
    // without going through the editor.
    keyboard->pullIncomingNotes = [p = processor] { p->keyboardFeed.showIncomingNotes(); };

    // The overlay keeps a reference to the keyboard, so the keyboard has to be made first.
    noteDisplay = std::make_unique<MPE_NoteDisplay> (*processor, *keyboard);

    // ModWheel ignores the name it is given, which is why the name is set again on the next line.
    modWheel = std::make_unique<ModWheel> ("Mod", processor->params[MorvelAP::modWheelIndex]);
    modWheel->setName ("Mod");
    pitchWheel = std::make_unique<PitchWheel> ("Pitch", processor->params[MorvelAP::pitchBendIndex], processor);
    pitchWheel->setName ("Pitch");
    // Unlike the sliders from createSliders(), the two wheels are given the processor as their
    // parameter owner.
    modWheel->paramOwner = pitchWheel->paramOwner = processor;
}

void MorvelUI::connectFilterGraph()
{
    // The graph applies a choice to the display filter first; the voices follow here.
    auto& topologySelector = filterGraph->topologySelector;
    // The graph's own handler is copied before it is replaced, and runs first inside the new one.
    // Call this once only: a second call would wrap the wrapper and send each choice to the voices
    // twice.
    topologySelector.onChange = [this, graphReaction = topologySelector.onChange]
    {
        if (graphReaction != nullptr)
            graphReaction();

        // Combo box ids start at 1, because 0 stands for no selection. The third circuit has id 3
        // and becomes type 2, while an empty selection becomes -1 and is turned away below.
        const auto t = filterGraph->topologySelector.getSelectedId() - 1;
        auto* voice = processor->getDisplayVoice();

        // The graph announces the circuit it opened with: only a different one is a choice.
        if (t < 0 || voice == nullptr || voice->getFilter().getEffectiveType() == t)
            return;

        // The order matters: the circuit goes to the voices, then the mode is adapted to it, and
        // only then is the display filter synchronised from the display voice, so it picks up both
        // changes. The editor's own refresh is posted, and so does not run inside the selector's
        // handler.
        processor->setTopologyForAllVoices (t);
        processor->adaptFilterModeToTopology (t);
        processor->syncDisplayFilter (processor->getDisplayVoice());
        triggerAsyncUpdate();
    };

    // Mode ids need no offset, unlike circuit ids: the selected id is compared with the filter's
    // mode as it stands.
    auto& modeSelector = filterGraph->modeSelector;
    modeSelector.onChange = [this, graphReaction = modeSelector.onChange]
    {
        if (graphReaction != nullptr)
            graphReaction();

        // The graph ignores a mode chosen from the items of a circuit changed since; so do the voices.
        const auto mode = juce::jmax (0, filterGraph->modeSelector.getSelectedId());

        if (processor->getDisplayFilter().filter.getFilterMode() != mode)
            return;

        processor->setFilterModeForAllVoices (mode);
        processor->syncDisplayFilter (processor->getDisplayVoice());
        triggerAsyncUpdate();
    };
}

//==============================================================================
juce::Component& MorvelUI::getModRack() const               { return *modRack; }
juce::Component& MorvelUI::getKeyboardContainer() const     { return *keyboardContainer; }
juce::Component& MorvelUI::getOscillatorContainer() const   { return *oscillatorContainer; }
juce::Component& MorvelUI::getEffectsContainer() const      { return *effectsContainer; }
juce::Component& MorvelUI::getFilterContainer() const       { return *filterContainer; }
juce::Component& MorvelUI::getBrowser() const               { return *browser; }
// The index has to be 0, 1 or 2, for the three editors the container makes; it is not checked
// here.
OscillatorEditor& MorvelUI::getOscillatorEditor (int index) const { return *oscillatorContainer->editors[index]; }

// The one list of what slides and fades above the scope. Layer caching, the scope's compositing,
// animation checks, hiding after a fade and the clean-up in the destructor all go through it, so a
// new panel has to be added here to take part in them.
juce::Array<juce::Component*> MorvelUI::panels() const
{
    juce::Array<juce::Component*> list;

    for (juce::Component* c : { (juce::Component*) keyboardContainer.get(), (juce::Component*) modRack.get(),
                                (juce::Component*) oscillatorContainer.get(), (juce::Component*) effectsContainer.get(),
                                (juce::Component*) filterContainer.get(), (juce::Component*) browser.get(),
                                (juce::Component*) pad.get() })
        if (c != nullptr)
            list.add (c);

    return list;
}

bool MorvelUI::isAnimating() const
{
    // Asks about the editor's panels one by one, since the shared animator may be busy with
    // components that belong to others.
    for (auto* c : panels())
        if (animator().isAnimating (c))
            return true;

    return false;
}

//==============================================================================
void MorvelUI::resized()
{
    if (scope != nullptr)
    {
        scope->setBounds (getLocalBounds());
        scope->toBack();
    }

    updatePanelLayout (false);

    // The flag is read at each layout, so a change shows at the next resize or refresh;
    // refreshFromProcessor() ends in resized() and so picks it up too.
    const auto debug = sharedData->showDebug.load();
    waveButton.setBounds (10, 53, 60, 28);
    filtersButton.setBounds (10, 81, 60, 28);
    waveButton.setVisible (debug);
    filtersButton.setVisible (debug);
}

void MorvelUI::place (juce::Component& c, juce::Rectangle<int> shown, juce::Point<int> hidden, bool show,
                      float alpha, bool animate)
{
    // A hidden panel keeps its size and only moves away. In an editor of 1078 by 715 the keyboard
    // is shown at (0, 572) with a height of 143 and hidden at (0, 715), just below the bottom
    // edge.
    const auto target = show ? shown : shown.withPosition (hidden);

    // Direct placement also happens at every refresh. Without the test below, a refresh during a
    // slide would throw the panel to its end and cut the movement short.
    if (! animate)
    {
        // Panels on their way are left to the animator.
        if (animator().isAnimating (&c))
            return;

        c.setBounds (target);
        c.setAlpha (show ? alpha : 0.0f);
        c.setVisible (show);
        return;
    }

    // Hiding something already invisible needs no animation. It is only parked at its hidden
    // place, so that its next entrance starts from there.
    if (! show && ! c.isVisible())
    {
        if (! animator().isAnimating (&c))
            c.setBounds (target);

        return;
    }

    // The fade needs a visible component. The opposite step cannot be taken here: a panel on its
    // way out must stay visible until its alpha reaches zero, and hideFadedPanels() switches it
    // off afterwards.
    if (show)
        c.setVisible (true);

    animator().animateComponent (&c, target, show ? alpha : 0.0f, animationMs, false, 1.0, 0.5);
}

void MorvelUI::updatePanelLayout (bool animate)
{
    // Sizes set before the constructor has finished are ignored. The effects container is the last
    // panel made, so once it exists the others do too.
    if (keyboardContainer == nullptr || effectsContainer == nullptr || filterContainer == nullptr)
        return;

    const auto keys = panelButtons[keysButton]->getToggleState();
    const auto controls = panelButtons[controlsButton]->getToggleState();
    const auto browse = panelButtons[browseButton]->getToggleState();
    const auto mods = panelButtons[modsButton]->getToggleState();

    // Changes are measured against what the last layout applied, so an animated pass starts only
    // the moves that are needed. The array's order is keys, mods, controls, browse, which is not
    // the order of the buttons.
    const auto keysChanged = keys != appliedPanels[0];
    const auto modsChanged = mods != appliedPanels[1];
    const auto controlsChanged = controls != appliedPanels[2];
    appliedPanels = { keys, mods, controls, browse };

    // At a height of 715 the keyboard's top K is 572 and the rack's height D is 161.6. The rack's
    // top E is 410.4 above the keyboard, or 553.4 when the keyboard is hidden. G, where the upper
    // panels must end, is 410.4 with rack and keys, 553.4 with the rack alone, 572 with the keys
    // alone and 715 with neither.
    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto K = 0.8f * H;
    const auto D = 0.8f * H - 0.56f * H - 10.0f;
    const auto E = keys ? 0.56f * H + 10.0f : H - D;
    const auto G = mods ? (keys ? 0.56f * H + 10.0f : H - D) : (keys ? K : H);

    // The side columns reach down to what is shown below them (the rack, the keys or the edge).
    const auto T = (int) (G - 3.0f);

    // Keyboard.
    {
        const juce::Rectangle<int> shown (0, (int) K, (int) W, (int) (H - K));

        // A keyboard that has faded out is first put below the bottom edge, so that it slides up.
        // One still in the middle of fading out turns round from where it is.
        if (animate && keysChanged && keys && keyboardContainer->getAlpha() < 0.1f)
            keyboardContainer->setTopLeftPosition (0, (int) H);

        if (! animate || keysChanged)
            place (*keyboardContainer, shown, { 0, (int) H }, keys, 1.0f, animate);
    }

    // Modulation rack.
    if (! animate || modsChanged || (mods && keysChanged))
        place (*modRack, { 0, (int) E, (int) W, (int) D }, { 0, (int) H }, mods, 1.0f, animate);

    // Oscillators and effects follow "Controls".
    if (! animate || controlsChanged || (controls && (keysChanged || modsChanged)))
    {
        // Each side column takes 30 % of the width less a 6 px gap towards the middle. At 1078 px
        // the oscillators cover 0 to 317 and the effects start at 760. Each hides beyond its own
        // edge.
        const auto oscWidth = (int) (0.3f * W - 6.0f);
        place (*oscillatorContainer, { 0, 0, oscWidth, T }, { -oscWidth, 0 }, controls, 1.0f, animate);
        place (*effectsContainer, { (int) (0.7f * W + 6.0f), 0, (int) (W - 0.7f * W - 6.0f), T }, { (int) W, 0 },
               controls, 1.0f, animate);
    }

    // The middle column: the filter section or the browser.
    const auto x = controls ? (int) (0.3f * W) : 0;
    // At 1078 px with the controls shown, the middle column starts at 323 and is 431 wide; without
    // them it takes the full width. It begins at 31, below the panel buttons, and its hidden place
    // lies one full height above the top edge.
    const auto width = controls ? (int) (0.7f * W - 0.3f * W) : (int) W;
    const auto n = (int) (G - 31.0f - 6.0f);
    const juce::Rectangle<int> column (x, 31, width, n);
    const juce::Point<int> above (x, -n);

    // The filter section and the browser share this column, and the browser wins when both are
    // wanted. They are placed on every pass because their shared area depends on the controls, the
    // rack and the keys together.
    place (*filterContainer, column, above, controls && ! browse, 1.0f, animate);
    // Beside the side columns the browser is opaque; spread over the full width it is slightly
    // translucent.
    place (*browser, column, above, browse, (float) width < W - 5.0f ? 1.0f : 0.9f, animate);

    // The note pad takes the free area when nothing else is shown there.
    const auto padHeight = keys ? juce::jmax (0, (int) K - 12) : (int) (H - 12.0f);
    const juce::Rectangle<int> padArea (6, 6, (int) (W - 12.0f), padHeight);

    // The pad is animated even in a direct layout, unlike the panels. On its way out only its
    // alpha changes, and hideFadedPanels() makes it invisible at the end.
    if (! mods && ! browse && ! controls)
    {
        pad->setVisible (true);
        animator().animateComponent (pad.get(), padArea, 1.0f, animationMs, false, 1.0, 0.5);
    }
    else if (pad->isVisible())
    {
        animator().animateComponent (pad.get(), padArea, 0.0f, animationMs, false, 1.0, 0.5);
    }

    // Panel buttons, centred over the middle of the editor.
    const auto count = panelButtons.size();

    // A step of 27 px is a 25 px button and a 2 px gap, and the last gap is not counted: six
    // buttons take 160 px. At a width of 1078 the row starts at about 459, which centres it on
    // 539.
    for (int i = 0; i < count; ++i)
        panelButtons[i]->setBounds ((int) (0.3f * W + (0.7f * W - 0.3f * W - (float) (27 * count - 2)) * 0.5f + (float) (27 * i)),
                                    3, 25, 25);

    // Above every panel (below those that stay on top). Each move of a child repaints it, and
    // this runs at every refresh (a click): the buttons move only when something came above them.
    if (! panelButtonsAreInFront())
        for (auto* b : panelButtons)
            b->toFront (false);
}

// Later children lie in front, so the buttons are in place when they form one unbroken run, in
// their own order, with nothing after it but components that always stay on top. If the browser
// follows the last button, the answer is false.
bool MorvelUI::panelButtonsAreInFront() const
{
    const auto& children = getChildren();
    const auto first = children.indexOf (panelButtons.getFirst());

    // Guards the comparison below, which would otherwise read past the end of the child list when
    // the first button is missing or sits too close to the end.
    if (first < 0 || first + panelButtons.size() > children.size())
        return false;

    if (! std::equal (panelButtons.begin(), panelButtons.end(), children.begin() + first))
        return false;

    return std::all_of (children.begin() + first + panelButtons.size(), children.end(),
                        [] (const juce::Component* c) { return c->isAlwaysOnTop(); });
}

// Runs whenever the animator reports a change. The animation test matters because a panel about to
// fade in is also visible with an alpha of zero, and without the test it would be hidden before it
// appeared.
void MorvelUI::hideFadedPanels()
{
    // A panel faded out stays hidden (an invisible panel must not take the mouse).
    for (auto* c : panels())
        if (c->isVisible() && c->getAlpha() <= 0.0f && ! animator().isAnimating (c))
            c->setVisible (false);
}

void MorvelUI::panelButtonClicked (int index)
{
    auto& all = *panelButtons[allButton];
    auto& empty = *panelButtons[emptyButton];

    // Remembers the four panel buttons before overriding them, so that switching All or Empty off
    // again can bring them back. With Keys and Mods on, Empty turns all four off and a second
    // click returns those two. All followed by Empty remembers the state All had set, so all four
    // come back.
    const auto saveAndSet = [this] (bool state)
    {
        for (int i = keysButton; i <= modsButton; ++i)
        {
            savedPanels[(size_t) i] = panelButtons[i]->getToggleState();
            panelButtons[i]->setToggleState (state, juce::dontSendNotification);
        }
    };

    const auto restore = [this]
    {
        for (int i = keysButton; i <= modsButton; ++i)
            panelButtons[i]->setToggleState (savedPanels[(size_t) i], juce::dontSendNotification);
    };

    if (index == allButton)
    {
        if (all.getToggleState())
        {
            saveAndSet (true);
            empty.setToggleState (false, juce::dontSendNotification);
        }
        else
        {
            restore();
        }
    }
    else if (index == emptyButton)
    {
        if (empty.getToggleState())
        {
            saveAndSet (false);
            all.setToggleState (false, juce::dontSendNotification);
        }
        else
        {
            restore();
        }
    }
    else
    {
        // A click on a single panel ends both collective states, because neither describes the
        // mixture any longer. The remembered states are left alone.
        all.setToggleState (false, juce::dontSendNotification);
        empty.setToggleState (false, juce::dontSendNotification);
    }

    updatePanelLayout (true);
}

bool MorvelUI::isModulationRackShown() const
{
    return panelButtons[modsButton]->getToggleState();
}

void MorvelUI::setModulationRackShown (bool shouldBeShown)
{
    if (shouldBeShown == isModulationRackShown())
        return;

    // The click handler reads the button's state and does not toggle it, so the state is set
    // first, silently, and the handler is then run as if the button had been clicked.
    panelButtons[modsButton]->setToggleState (shouldBeShown, juce::dontSendNotification);
    panelButtonClicked (modsButton);
}

//==============================================================================
void MorvelUI::buttonClicked (juce::Button* b)
{
    if (b == &polyButton)
        processor->setPolyMode (polyButton.getToggleState() ? 1 : 0);
    else if (b == &waveButton)
        new Screen (new SynthDebugUI (processor), nullptr);

    // Reads the state back, so the button shows the mode the processor actually holds.
    refreshFromProcessor();
}

void MorvelUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Two broadcasters report here. The animator's messages are handled at once, while the
    // processor's may come in bursts, which the asynchronous update merges into one.
    if (source == &animator())
        hideFadedPanels();
    else
        triggerAsyncUpdate();
}

void MorvelUI::refreshFromProcessor()
{
    // Before the editor can paint (its first paint, its window), the refresh waits for the
    // timer: a click or a change message that came that early would otherwise leave the editor
    // out of date until the next one (the glide knob shown active at its maximum, and then
    // greyed by whatever click came next).
    refreshWaiting = ! isReadyToPaint();

    if (refreshWaiting)
        return;

    // Set without notification, since a notified change would come back through buttonClicked()
    // and write the mode to the processor again.
    polyButton.setToggleState (processor->getPolyMode() != 0, juce::dontSendNotification);

    // Setting the graph's parameters asks it for a new picture: only when they are others.
    auto* freq = processor->params[MorvelAP::filterFreqIndex];
    auto* res = processor->params[MorvelAP::filterResIndex];

    if (filterGraph->getXParam() != freq || filterGraph->getYParam() != res)
        filterGraph->setParameters (freq, res);

    // No bend under MPE, no glide at its maximum (a slider repaints only when its enablement
    // changes, so a refresh at every click costs nothing here).
    auto* glide = processor->params[MorvelAP::portamentoIndex];
    parameterSliders[MorvelAP::pitchBendAmountIndex]->setEnabledByOwner (! processor->isMPEMode());
    parameterSliders[MorvelAP::portamentoIndex]->setEnabledByOwner (glide->getPlainValue() != glide->getNormalisableRange().end);

    relabelFilterKnobs();

    // The graph's selectors follow the display filter, a copy of the display voice's; following
    // repaints the whole graph, so only when the filter's circuit or mode is not the one shown.
    const auto& shown = processor->getDisplayFilter();

    // The circuit's id is one above its type, while the mode's id is the mode itself, as in
    // connectFilterGraph(). The null source stands for a call made by hand and not by a
    // broadcaster.
    if (filterGraph->topologySelector.getSelectedId() != shown.getTopology() + 1
         || filterGraph->modeSelector.getSelectedId() != shown.filter.getFilterMode())
        filterGraph->changeListenerCallback (nullptr);

    // Places the panels again without animation; place() leaves those still sliding to the
    // animator.
    resized();
}

void MorvelUI::relabelFilterKnobs()
{
    auto* voice = processor->getDisplayVoice();

    if (voice == nullptr)
        return;

    // Only the knobs take the circuit's names: the parameters' names and ranges are the
    // processor's, which it sets when the circuit or the mode changes or a state loads. A range
    // set here would move what a knob plays (a new processor's "Filter Res" of 1 would play 0.58
    // once an editor had opened), and a rename would announce a change nobody made.
    for (int k = 0; k < 4; ++k)
    {
        // The number k picks both the circuit's parameter and the slider k places after
        // filterFreqIndex, so frequency, resonance, drive and slope have to stay adjacent in the
        // enum and in this order.
        const auto descriptor = voice->getFilter().getParameterInfo (k);
        const auto label = descriptor.getLabel();

        // A parameter the circuit gives no label for keeps the knob's present name and tooltip.
        if (label.isEmpty())
            continue;

        auto* s = parameterSliders[MorvelAP::filterFreqIndex + k];

        if (s->getName() != label)
            s->rename (label);

        s->setTooltip (descriptor.getHelp());
    }
}

void MorvelUI::syncDisplayFilterWhenChanged()
{
    auto* voice = processor->getDisplayVoice();

    if (voice == nullptr)
        return;

    // These six values are compared exactly with those of the last synchronisation. Turning the
    // frequency knob changes the third, and the next tick, at most about 100 ms later, updates the
    // display filter. While nothing moves, a tick costs only the comparison. Circuit and mode are
    // small whole numbers, which a float holds exactly.
    const std::array<float, 6> now { (float) voice->getFilter().getEffectiveType(), (float) voice->getFilter().getFilterMode(),
                                     processor->params[MorvelAP::filterFreqIndex]->getPlainValue(),
                                     processor->params[MorvelAP::filterResIndex]->getPlainValue(),
                                     processor->params[MorvelAP::filterDriveIndex]->getPlainValue(),
                                     processor->params[MorvelAP::filterSlopeIndex]->getPlainValue() };

    if (now != syncedFilter)
    {
        syncedFilter = now;
        processor->syncDisplayFilter (voice);
    }
}

void MorvelUI::timerCallback()
{
    // The refresh clears the waiting flag itself once the editor can paint, so a delayed refresh
    // runs once and not at every tick.
    if (refreshWaiting && isReadyToPaint())
        refreshFromProcessor();

    syncDisplayFilterWhenChanged();
}

//==============================================================================
bool MorvelUI::isInterestedInDragSource (const SourceDetails& details)
{
    // Accepts three fixed descriptions, an absolute file path or text that starts like a web
    // address. The prefixes are compared with case, so an address in capitals is refused.
    const auto description = details.description.toString();

    return description == "File Tree" || description == "sample" || description == "drum"
        || juce::File::isAbsolutePath (description)
        || description.startsWith ("http://") || description.startsWith ("https://") || description.startsWith ("www.");
}

//==============================================================================
juce::Component* createSynthPanel (MorvelAP& processor)
{
    // The editor is handed over as a plain pointer, so the caller has to delete it, and must do so
    // while the processor still exists, because the destructor unregisters from it.
    return new MorvelUI (&processor);
}
