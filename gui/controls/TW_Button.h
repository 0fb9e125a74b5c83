#pragma once

#include "framework/parameters/MidiParam.h"
#include "gui/controls/ParamLinkableComponent.h"
#include "gui/look/ColorShiftingComponent.h"

#include <functional>
#include <memory>

/** The product's on/off button: a view and editor of a MidiParam, pressed while the parameter's
    plain value is above 0. A parameter made with setNumSteps (1) is momentary (on while held);
    any other toggles on each press. Every press and release is one host change gesture.

    The parameter's value object supplies the icon (off and on drawings) and the colour; without a
    linked parameter the button can make a private 0..1 one (getOrCreateParam).

    Threads: message thread only; changes made elsewhere arrive through the parameter's change
    broadcaster.
*/
class TW_Button : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public juce::SettableTooltipClient,
                  public juce::KeyListener,
                  public ParamLinkableComponent
{
public:
    explicit TW_Button (MidiParam* parameter);
    ~TW_Button() override;

    MidiParam* getOrCreateParam();
    MidiParam* getParam() const noexcept                      { return param.get(); }

    void setSquare (bool shouldBeSquare);
    void refreshAppearance();

    /** A momentary parameter: two positions, made with MidiParam::setNumSteps (1). */
    static bool isMomentary (const MidiParam& p) noexcept      { return p.buttonMode == MidiParam::ButtonMode::momentary; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override           { return false; }
    bool keyStateChanged (bool, juce::Component*) override                       { return false; }

    /** The body: the look-and-feel's button drawing in this button's colours. */
    void drawBackground (juce::Graphics&, bool pointerOver, bool buttonDown, bool on);

    /** The colour of the name or icon (see paint). */
    juce::Colour foregroundColour (bool on, bool hasIconPath) const;

    bool followParamName = false;
    std::function<void()> onClick;

private:
    MidiParam* getLiveParam() const;
    void link (MidiParam*);

    juce::GlowEffect glow;
    int squareStyle = 12;
    juce::WeakReference<MidiParam> param;
    std::unique_ptr<MidiParam> ownParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_Button)
};
