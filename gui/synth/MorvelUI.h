#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/editor/ModulationRackHolder.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PollTimer.h"

#include <array>
#include <memory>
#include <optional>

class AudioLevelIndicator;
class FilterGraph;
class ModRow;
class MorvelAP;
class MPE_NoteDisplay;
class OscillatorEditor;
class PitchWheel;
class ModWheel;
class SearchLayout;
class SynthOscScope;
class TW_MidiKeyboardComponent;
class XYSynthPad;

/** The synthesiser's own panel (1078 x 715 at first, resizable): the three oscillator editors,
    the filter section with its response graph and the unison ("Character") and detune knobs, the
    effect chain, the modulation rack, the preset browser, the keyboard with its wheels, the Poly
    switch and the note overlay, and the XY note pad, over the animated scope backdrop.

    Six toggle buttons choose the panels: "All", "Keys", "Controls", "Browse", "Mods", "Empty".
    "All" and "Empty" switch the four in between on or off and give back their previous states
    when switched off again. Panels slide and fade (300 ms) when the choice changes; with
    "Controls", "Browse" and "Mods" all off the XY pad fades in over the free area.

    Every parameter of the synthesiser has a slider; those without a place in the layout get no
    bounds and no timer work. The editor follows the processor through its change messages and a
    100 ms timer (which copies the display voice's filter into the display filter when it
    changed, and makes a refresh asked for before the editor could paint). Opening or refreshing the editor never changes a parameter: the filter knobs show
    the names of the display voice's circuit, and the parameters keep the names and ranges the
    processor gave them.

    Threads: message thread.
*/
class MorvelUI : public ColorShiftingComponent,
                 public juce::DragAndDropTarget,
                 public ModulationRackHolder,
                 private juce::Button::Listener,
                 private juce::ChangeListener,
                 private juce::AsyncUpdater,
                 private PollTimer
{
public:
    explicit MorvelUI (MorvelAP* processor);
    ~MorvelUI() override;

    enum PanelButton { allButton = 0, keysButton, controlsButton, browseButton, modsButton, emptyButton, numPanelButtons };

    //==============================================================================
    void resized() override;
    void lookAndFeelChanged() override;

    /** Places the panels for the panel buttons' states (sliding and fading them with animate). */
    void updatePanelLayout (bool animate);

    /** Brings the editor up to date with the processor; asked before the editor can paint, the
        refresh is made by the 100 ms timer once it can.
    */
    void refreshFromProcessor();

    /** What a click on panel button i does after its state flipped (the buttons' click action). */
    void panelButtonClicked (int index);

    /** The modulation rack follows the "mods" panel button (the frame's "Mix Mods" sets it). */
    bool isModulationRackShown() const override;
    void setModulationRackShown (bool shouldBeShown) override;

    //==============================================================================
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override                {}

    //==============================================================================
    // The parts, for the container layouts and the tests.
    juce::DrawableButton& getPanelButton (int index) const          { return *panelButtons[index]; }
    TW_Slider* getSlider (int parameterIndex) const                 { return parameterSliders[parameterIndex]; }
    juce::Component& getKeyboardContainer() const;
    juce::Component& getOscillatorContainer() const;
    juce::Component& getEffectsContainer() const;
    juce::Component& getFilterContainer() const;
    juce::Component& getModRack() const;
    juce::Component& getBrowser() const;
    XYSynthPad& getPad() const                                      { return *pad; }
    SynthOscScope& getScope() const                                 { return *scope; }
    FilterGraph& getFilterGraph() const                      { return *filterGraph; }
    TW_MidiKeyboardComponent& getKeyboard() const                   { return *keyboard; }
    PitchWheel& getPitchWheel() const                               { return *pitchWheel; }
    MPE_NoteDisplay& getNoteDisplay() const                         { return *noteDisplay; }
    OscillatorEditor& getOscillatorEditor (int index) const;
    juce::TextButton& getPolyButton() noexcept                      { return polyButton; }

    /** True while any panel is sliding or fading. */
    bool isAnimating() const;

    class EffectsContainer;
    class OscillatorContainer;
    class FilterContainer;
    class KeyboardContainer;

private:
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override                               { refreshFromProcessor(); }
    void timerCallback() override;

    void createSliders();
    void labelSliders();
    void createPanelButtons();
    void createKeyboardSection();
    void connectFilterGraph();
    void relabelFilterKnobs();
    void syncDisplayFilterWhenChanged();

    void place (juce::Component& c, juce::Rectangle<int> shown, juce::Point<int> hidden, bool show,
                float alpha, bool animate);
    void hideFadedPanels();
    bool panelButtonsAreInFront() const;
    juce::Array<juce::Component*> panels() const;

    MorvelAP* processor;
    juce::OwnedArray<TW_Slider> parameterSliders;
    std::unique_ptr<SynthOscScope> scope;
    std::unique_ptr<SearchLayout> browser;
    std::unique_ptr<XYSynthPad> pad;
    juce::TextButton polyButton { "Poly" };
    std::unique_ptr<FilterGraph> filterGraph;
    std::unique_ptr<TW_MidiKeyboardComponent> keyboard;
    std::unique_ptr<PitchWheel> pitchWheel;
    std::unique_ptr<ModWheel> modWheel;
    std::unique_ptr<EffectsContainer> effectsContainer;
    std::unique_ptr<MPE_NoteDisplay> noteDisplay;
    std::unique_ptr<AudioLevelIndicator> outputMeter;
    std::unique_ptr<KeyboardContainer> keyboardContainer;
    std::unique_ptr<OscillatorContainer> oscillatorContainer;
    std::unique_ptr<FilterContainer> filterContainer;
    std::array<bool, 4> appliedPanels { true, true, true, true };
    std::unique_ptr<ModRow> modRack;
    juce::TextButton waveButton { "Wave" }, filtersButton { "Filters" };
    juce::OwnedArray<juce::DrawableButton> panelButtons;
    std::array<bool, numPanelButtons> savedPanels { true, true, true, true, true, true };

    // What the display filter was last synced from: circuit, mode and the four knobs.
    std::array<float, 6> syncedFilter { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };

    // A refresh asked for before the editor could paint, made by the timer once it can.
    bool refreshWaiting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelUI)
};
