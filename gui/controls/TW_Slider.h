#pragma once

#include "framework/parameters/MidiParam.h"
#include "gui/controls/NameAndValueLabel.h"
#include "gui/controls/ParamLinkableComponent.h"
#include "gui/controls/SharedKnobCache.h"
#include "gui/controls/SliderStyle.h"
#include "gui/look/ColorShiftingComponent.h"

#include <array>
#include <limits>
#include <optional>

class ObjectWithParamArray;

/** The product's knob, bar, fader and switch: a view and editor of one MidiParam.

    It keeps no value of its own: it reads the parameter when painting, writes it inside host
    change gestures while the user drags, clicks or picks from its menus, and follows changes made
    elsewhere through the parameter's change broadcaster (an asynchronous update). A 33 ms timer
    records the extremes of the modulation for the trail drawn around the value and repaints a
    modulated value only when it moved (one poll shared by every slider, SliderPoll). The owned
    NameAndValueLabel shows the name and briefly the value.

    The automatic style chooses the shape from the aspect (knob, bar, or a tall bar drawn turned);
    the fader style is a vertical fader; the linear style draws a linear slider. A stepped 0..1
    parameter is a switch.

    Mouse: drag (300 px of knob drag cover the range, Shift/Ctrl/Alt a tenth as far; bars follow the
    pointer), Alt-click resets to the default, right click opens the parameter menu, Ctrl-click the
    modulation link viewer, a click on a parameter with menu choices opens its value menu, a
    double click types a value.

    Threads: message thread only.
*/
class TW_Slider : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public ParamLinkableComponent,
                  public juce::SettableTooltipClient,
                  public juce::Timer,
                  public juce::Label::Listener,
                  public juce::AsyncUpdater
{
public:
    explicit TW_Slider (MidiParam* parameter = nullptr);
    ~TW_Slider() override;

    //==============================================================================
    void setParam (MidiParam* parameter, bool copyName = false);
    MidiParam* getParam() const noexcept                      { return param.get(); }
    MidiParam* getParameter() const noexcept                  { return param.get(); }
    SliderStyle getStyle() const noexcept                     { return style; }

    void rename (const juce::String& newName);
    void updateNameLabel();
    void refreshFromParam();

    /** Whether the slider's editor lets it take input (its own rule: a knob that means nothing
        in the current mode). The slider is enabled while its editor lets it and its parameter is
        touched (in use, or inside a gesture); both are applied when they change, never in a paint.
        Editors call this rather than setEnabled, which the parameter's next change would undo.
    */
    void setEnabledByOwner (bool shouldBeEnabled);
    bool isEnabledByOwner() const noexcept                    { return enabledByOwner; }

    /** A stepped parameter whose maximum range is exactly 0..1. */
    bool isSwitch() const;

    /** The linked parameter when it is alive and has a value object, else null. */
    MidiParam* getLiveParam() const;

    NameAndValueLabel& getLabel() noexcept                    { return label; }

    //==============================================================================
    juce::PopupMenu showParameterMenu (MidiParam* p, bool developerItems);
    void handleMenuResult (int id);

    /** The value menu of a parameter's menu choices: item c (1..N) stands for the proportion
        (c - 1) / (N - 1) (0 for a single item), labelled with the value name at that proportion.
    */
    static juce::PopupMenu buildValueMenu (const MidiParam& p);
    static float valueMenuProportion (int id, int numItems) noexcept;
    static int valueNameIndex (float proportion, int numNames) noexcept;
    void handleValueMenuResult (int id);

    /** Typed text as a plain value: only digits, one point and a leading minus, at least one
        digit; a ratio parameter (prefix ":1") refuses 0 and turns x into 1 - 1 / x.
    */
    static std::optional<float> parseTypedValue (const juce::String& text, bool isRatio);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void setVisible (bool shouldBeVisible) override;
    void focusLost (FocusChangeType) override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void timerCallback() override;

    /** The shared poll's look at the modulation (SliderPoll): shows the modulated value as it
        moves and records its extremes for the trail. Returns whether what it shows may still
        move while no modulation starts anywhere (see ParameterValueObject::getDisplayModulationStarts).
    */
    bool pollModulation();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;

    void labelTextChanged (juce::Label*) override            {}
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    //==============================================================================
    // Drawing (TW_SliderDrawing.cpp)
    void drawKnob (juce::Graphics&);
    void drawBar (juce::Graphics&, float length, float thickness);
    void drawLinear (juce::Graphics&);
    void drawSwitch (juce::Graphics&);
    void loadKnobGraphics (bool force);
    void renderKnobLayer (int index, juce::Rectangle<float> box, float angle);
    const juce::Image& getKnobFrame (int frameIndex, juce::Rectangle<int> box);

    /** The knob box (where track and arc go) of a slider size; empty when too small to draw. */
    static juce::Rectangle<float> knobBoxFor (int width, int height);

    /** Where the automatic style puts the name label: a 12 px strip under the knob when the shape is kept as
        a knob, or when the slider is taller than 34 px with a width-to-height ratio strictly
        between 0.5 and 2; otherwise the whole slider (bars draw their text inside).
    */
    static juce::Rectangle<int> labelBoundsFor (int width, int height, bool keepKnobShape, bool textOnly);

    /** What the automatic style draws and how it drags at a size. */
    enum class Shape { knob, horizontalBar, verticalBar };
    static Shape shapeFor (int width, int height, bool keepKnobShape) noexcept;

    /** True when the knob shape is kept whatever the aspect: labelBelow or forceKnob is set. */
    bool keepsKnobShape() const noexcept                      { return labelBelow || forceKnob; }

    //==============================================================================
    /** Modulation extremes per timer tick: a ring while modulation runs, then a fading copy. */
    struct ModRing
    {
        static constexpr int size = 48;
        std::array<float, size> maxima {}, minima {};
        int count = 0;
        float fade = 0.0f;
    };

    const ModRing& getModHistory() const noexcept             { return modHistory; }
    const ModRing& getModTrail() const noexcept               { return modTrail; }
    const KnobLayer& getLayer (int index) const noexcept      { return layers[(size_t) index]; }

    ObjectWithParamArray* paramOwner = nullptr;
    SliderStyle style = SliderStyle::automatic;
    bool forceKnob = false;

    /** A rotary slider always draws its knob with the name label in a 12 px strip under it and
        never turns into a bar, however wide or tall it is laid out. When clear, the label strip
        is used only when the slider is taller than 34 px and less than twice as wide or tall.
        Editors set it after construction; forceKnob has the same effect.
    */
    bool labelBelow = false;
    bool textOnly = false;
    bool showLabel = true;
    bool followParamName = false;
    bool reversed = false;

protected:
    std::shared_ptr<SharedKnobCache> knobCache;
    std::array<KnobLayer, 4> layers;
    float lastAngle = -1.0f;
    int lastScreenX = 0, lastScreenY = 0;
    float shownModulatedValue = std::numeric_limits<float>::quiet_NaN();   // the timer's last look
    juce::Path valueArc;
    std::array<float, 4> valueArcKey { -1.0f, 0.0f, 0.0f, 0.0f };
    ModRing modHistory, modTrail;
    juce::WeakReference<MidiParam> param;
    float dragStartValue = 0.0f;
    NameAndValueLabel label;
    juce::Colour dark, mid, main;
    juce::Colour baseColour;

private:
    bool acceptsInput() const;
    void updateEnablement();
    void dragTo (const juce::MouseEvent&);
    void resetToDefault (MidiParam&);
    void toggleSwitch (MidiParam&);
    void openModLinkViewer (MidiParam&);
    void openParameterEditor (MidiParam&);
    void showValueMenu (MidiParam&);
    void applyValueName (MidiParam&, const juce::String& name);
    void copyColoursToLabel();
    void recordModulation (const ParameterValueObject&);
    void deriveColours (MidiParam&, bool hover);
    void drawModulationRing (juce::Graphics&, float d, const std::function<void (float lo, float hi, float alphaScale, int i, int n)>& draw) const;
    void drawLinkOverlay (juce::Graphics&, MidiParam&, bool hover);
    float displayValue (const MidiParam&) const;

    juce::Point<int> mouseDownScreenPosition;
    bool cursorHidden = false;
    bool enabledByOwner = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TW_Slider)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_Slider)
};

/** The graphic equaliser's band slider: its editor drives it, it only paints a filled column. */
class EQSlider : public TW_Slider
{
public:
    using TW_Slider::TW_Slider;

    void hideLabel();
    void mouseDown (const juce::MouseEvent&) override        {}
    void mouseDrag (const juce::MouseEvent&) override        {}
    void paint (juce::Graphics&) override;
};
