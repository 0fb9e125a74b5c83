/*
 * Shows an on/off parameter as a button and turns presses into host gestures on it. The button
 * keeps no on/off state of its own: mouseDown and mouseUp write to the parameter, and paint reads
 * its plain value afresh. Changes come back through changeListenerCallback to refreshAppearance,
 * which sets the glow and the button colours before asking for a repaint. These methods fetch the
 * parameter through getLiveParam, so a button without a usable parameter ignores the mouse and
 * draws nothing.
 */
#include "gui/controls/TW_Button.h"

#include "framework/state/MySharedData.h"
#include "gui/controls/PanelNames.h"
#include "gui/look/StyleSheet.h"

TW_Button::TW_Button (MidiParam* parameter)
{
    link (parameter);
    setRepaintsOnMouseActivity (true);

    if (isReadyToPaint())
        refreshAppearance();
}

TW_Button::~TW_Button()
{
    // The component holds only a pointer to its effect, and glow is a member destroyed before the
    // Component base, so it is detached first.
    setComponentEffect (nullptr);

    if (auto* p = param.get())
        p->removeChangeListener (this);

    // The weak reference may point at ownParam, so it is cleared before the owned parameter goes.
    param = nullptr;
    ownParam.reset();
}

void TW_Button::link (MidiParam* p)
{
    if (auto* old = param.get())
        old->removeChangeListener (this);

    param = p;

    // Linking to nothing leaves the tooltip and name as they were.
    if (p == nullptr)
        return;

    setTooltip (PanelNames::get (*p));

    if (p->getValueObject() != nullptr)
        setName (p->getName (1024));

    p->addChangeListener (this);
}

// A destroyed parameter reads as null through the weak reference, and one without a value object
// is treated alike, so callers may dereference getValueObject() on a non-null result.
MidiParam* TW_Button::getLiveParam() const
{
    auto* p = param.get();
    return p != nullptr && p->getValueObject() != nullptr ? p : nullptr;
}

MidiParam* TW_Button::getOrCreateParam()
{
    if (auto* p = param.get())
        return p;

    // The button owns this parameter, so the returned pointer is good only while the button lives.
    ownParam = std::make_unique<MidiParam> ("button", juce::NormalisableRange<float> (0.0f, 1.0f));
    link (ownParam.get());
    return ownParam.get();
}

void TW_Button::setSquare (bool shouldBeSquare)
{
    // squareStyle starts at 12, which matches neither 0 nor 1, so the first call repaints
    // whichever shape it asks for.
    if ((int) shouldBeSquare != squareStyle)
    {
        squareStyle = (int) shouldBeSquare;
        repaint();
    }

    getProperties().set (StyleSheet::squareProperty, shouldBeSquare);
}

void TW_Button::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshAppearance();
}

void TW_Button::refreshAppearance()
{
    auto* p = getLiveParam();

    if (p == nullptr || ! isReadyToPaint())
        return;

    // Learning takes precedence over modulation. The last branch removes the effect, or a glow
    // from an earlier state would stay.
    if (p->getLearningFlag())
    {
        glow.setGlowProperties (3.0f, StyleSheet::fixedColour (*this, p->hasMappings() ? StyleSheet::midiMappedColourId : StyleSheet::midiLearnColourId));
        setComponentEffect (&glow);
    }
    else if (p->isModulated())
    {
        glow.setGlowProperties (3.0f, StyleSheet::findColourOr (*this, StyleSheet::surfaceColourId, juce::Colours::grey).interpolatedWith (juce::Colours::blue, 0.5f));
        setComponentEffect (&glow);
    }
    else
    {
        setComponentEffect (nullptr);
    }

    const auto display = p->getValueObject()->colour;
    // Keeps both button colours visible yet dim: a display brightness of 1.0 gives 0.66 when on
    // and 0.33 when off, black gives 0.1 and 0.05.
    const auto v = juce::jlimit (0.1f, 0.66f, display.getBrightness());
    setColour (juce::TextButton::buttonOnColourId, display.withBrightness (v));
    setColour (juce::TextButton::buttonColourId, display.withBrightness (v * 0.5f));

    if (followParamName)
        setName (p->getName (1024));

    repaint();
}

//==============================================================================
void TW_Button::mouseDown (const juce::MouseEvent&)
{
    auto* p = getLiveParam();

    if (p == nullptr || ! isEnabled())
        return;

    // A press taken by the learn menu neither opens a gesture nor changes the value.
    if (p->showLearnMenu (this))
        return;

    sharedData->lastTouchedParam = p;
    p->beginGesture();

    // Other parameters flip between the ends of the range: 0 goes to 1, and anything else, such as
    // 0.3, goes to 0.
    if (isMomentary (*p) && p->getPlainValue() == 0.0f)
        p->setNormalisedValue (1.0f, true, 0.0f);
    else
        p->setNormalisedValue (p->getValue() == 0.0f ? 1.0f : 0.0f, true, 0.0f);

    // Runs on the press, not the release, after the value is set and while the gesture is still
    // open.
    if (onClick != nullptr)
        onClick();

    repaint();
}

void TW_Button::mouseUp (const juce::MouseEvent&)
{
    auto* p = getLiveParam();

    if (p == nullptr)
        return;

    if (p->showLearnMenu (this))
        return;

    // The return to 0 must come before endGesture to belong to the same gesture as the press.
    if (isMomentary (*p) && p->getPlainValue() != 0.0f)
        p->setNormalisedValue (0.0f, true, 0.0f);

    p->endGesture();
    repaint();
}

//==============================================================================
void TW_Button::drawBackground (juce::Graphics& g, bool pointerOver, bool buttonDown, bool on)
{
    // Under a look-and-feel that is not a StyleSheet the default sheet draws the body; with
    // neither, there is no body.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        sheet->drawButtonBody (g, *this, pointerOver, buttonDown, on);
    else if (auto* fallback = StyleSheet::getDefault())
        fallback->drawButtonBody (g, *this, pointerOver, buttonDown, on);
}

juce::Colour TW_Button::foregroundColour (bool on, bool hasIconPath) const
{
    // Needs a live parameter, which paint has checked before it calls this.
    auto* p = getLiveParam();
    auto* vo = p->getValueObject();

    auto f = StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white);

    if (hasIconPath)
        f = vo->fills[3].colour;

    // The value object's colour wins over the icon stroke and the theme's text colour unless it is
    // fully transparent.
    if (vo->colour.getAlpha() > 0)
        f = vo->colour;

    const auto dark = StyleSheet::findColourOr (*this, StyleSheet::seedColourId, juce::Colours::black).getBrightness() < 0.5f;
    // Keeps contrast with the theme: a brightness of 0.4 becomes 0.75 on a dark theme and 0.25 on
    // a light one.
    f = f.withBrightness (dark ? juce::jlimit (0.75f, 1.0f, f.getBrightness()) : juce::jlimit (0.0f, 0.25f, f.getBrightness()));

    if (! hasIconPath)
        f = f.withSaturation (juce::jmin (0.33f, f.getSaturation()));

    if (! on)
    {
        f = f.withMultipliedSaturation (0.6f);

        if (p->altColour)
            f = f.withRotatedHue (0.1f).withBrightness (0.8f);
    }

    return f;
}

void TW_Button::setIconWhenNone (const juce::Path& icon)
{
    iconWhenNone = icon;
    repaint();
}

void TW_Button::showPowerIconWhenNone()
{
    if (auto* sheet = StyleSheet::getDefault())
        setIconWhenNone (sheet->getIconPath (0));   // the icon of the editors' power switch too
}

void TW_Button::setShownName (const juce::String& name)
{
    shownName = name;
    repaint();
}

const juce::Path& TW_Button::iconToDraw (const MidiParam& p) const
{
    auto* vo = p.getValueObject();

    // An "on" parameter without an altIcon falls through to the ordinary icon. The result refers
    // into the value object or this button, so it must not outlive them.
    if (p.getPlainValue() > 0.0f && ! vo->altIcon.isEmpty())
        return vo->altIcon;

    return vo->icon.isEmpty() ? iconWhenNone : vo->icon;
}

juce::String TW_Button::getShownText() const
{
    auto* p = getLiveParam();

    // Tests the path's length as paint does, so the two agree on whether the name is written.
    if (p == nullptr || iconToDraw (*p).getLength() > 0.0f)
        return {};

    return shownName.isNotEmpty() ? shownName : p->getName (1024);
}

juce::Font TW_Button::getTextFont() const
{
    return juce::Font ((float) juce::jmin (getHeight() - 6, 14));
}

juce::Rectangle<int> TW_Button::getTextArea() const
{
    const auto w = getWidth(), h = getHeight();
    // A 50 by 20 button has m = 4, giving an area at (2, 2) of 46 by 16.
    const auto m = juce::jmin (h / 5, w / 5);
    return { m / 2, m / 2, w - m, h - m };
}

void TW_Button::paint (juce::Graphics& g)
{
    auto* p = getLiveParam();

    if (p == nullptr)
        return;

    shiftColoursFromParent();

    auto* vo = p->getValueObject();
    const auto on = p->getPlainValue() > 0.0f;
    const auto useAlt = on && ! vo->altIcon.isEmpty();
    const auto& path = iconToDraw (*p);
    const auto& iconFill = useAlt ? vo->fills[0] : vo->fills[1];
    const auto& iconStroke = useAlt ? vo->fills[2] : vo->fills[3];

    drawBackground (g, isMouseOver (true), isMouseButtonDown (true), on);

    const auto hasIconPath = path.getLength() > 0.0f;
    const auto f = foregroundColour (on, hasIconPath);
    const auto w = getWidth(), h = getHeight();

    if (w <= 9 || h <= 9)
        return;

    const auto m = juce::jmin (h / 5, w / 5);

    if (hasIconPath)
    {
        juce::DrawablePath icon;
        icon.setPath (path);
        icon.setStrokeFill (f.interpolatedWith (iconStroke.colour, 0.5f));
        // A transparent fill is passed on as it is, since mixing it half and half with f would
        // make it visible.
        icon.setFill (iconFill.colour.isTransparent() ? juce::FillType (juce::Colours::transparentBlack)
                                                      : juce::FillType (f.interpolatedWith (iconFill.colour, 0.5f)));
        icon.setStrokeType (juce::PathStrokeType (1.0f, juce::PathStrokeType::curved));
        icon.drawWithin (g, juce::Rectangle<int> (m, m, w - 2 * m, h - 2 * m).toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        // Takes the theme text's brightness but keeps the hue and saturation of f.
        g.setColour (f.withBrightness (StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white).getBrightness()));
        g.setFont (getTextFont());
        g.drawText (getShownText(), getTextArea(), juce::Justification::centred, true);
    }
}
