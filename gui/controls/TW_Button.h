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

    /** The icon drawn while the parameter's value object has none of its own (a slot's switch
        shows the power icon before and after its effect's editor gave it one).
    */
    void setIconWhenNone (const juce::Path& icon);

    /** The look-and-feel's power icon as the icon drawn while the parameter has none. */
    void showPowerIconWhenNone();

    /** The name written where there is no icon, instead of the parameter's own (a panel's short
        name for its switch); empty gives the parameter's name back.
    */
    void setShownName (const juce::String& name);

    /** The name paint writes where there is no icon to draw (empty when it draws one), and the
        font and area it writes it in: on one line, with an ellipsis where it is cut.
    */
    juce::String getShownText() const;
    juce::Font getTextFont() const;
    juce::Rectangle<int> getTextArea() const;

    bool followParamName = false;
    std::function<void()> onClick;

private:
    MidiParam* getLiveParam() const;
    void link (MidiParam*);

    /** The icon paint draws for the parameter's state (empty: paint writes the name). */
    const juce::Path& iconToDraw (const MidiParam&) const;

    juce::GlowEffect glow;
    int squareStyle = 12;
    juce::Path iconWhenNone;
    juce::String shownName;
    juce::WeakReference<MidiParam> param;
    std::unique_ptr<MidiParam> ownParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_Button)
};
