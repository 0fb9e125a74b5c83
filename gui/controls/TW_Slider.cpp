/*
 * Turns drags, clicks, typed values and menu choices into host gestures on a parameter, and brings
 * the parameter's changes and modulation back to the screen. A drag keeps one gesture open from
 * mouseDown to mouseUp; resets, switches, typed values and value menus go through setWithGesture
 * instead. Change messages are gathered into one asynchronous refresh. SliderPoll calls
 * pollModulation, whose result decides whether the slider goes on being polled, and
 * recordModulation turns the recent extremes into a fading trail once modulation stops. EQSlider
 * draws the value as a plain column.
 */
#include "gui/controls/TW_Slider.h"

#include "framework/parameters/ObjectWithParamArray.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/controls/PanelNames.h"
#include "gui/controls/ParameterEditor.h"
#include "gui/controls/SliderDragStep.h"
#include "gui/controls/SliderPoll.h"
#include "gui/editor/CustomMenuItem.h"
#include "gui/editor/ModLinkViewer.h"
#include "gui/editor/Screen.h"
#include "gui/effect_editors/QuantizationMenu.h"
#include "gui/look/StyleSheet.h"
#include "gui/windows/SettingsWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr float knobDragPixels = 300.0f;

    juce::String nameOf (const MidiParam& p)
    {
        return PanelNames::get (p);
    }

    std::unique_ptr<juce::Drawable> iconDrawable (int slot)
    {
        auto d = std::make_unique<juce::DrawablePath>();

        if (auto* sheet = StyleSheet::getDefault())
        {
            const auto& icon = sheet->getIcon (slot);
            d->setPath (icon.getPath());
            d->setFill (icon.getFill());
            d->setStrokeFill (icon.getStrokeFill());
            d->setStrokeType (icon.getStrokeType());
        }

        return d;
    }

    std::unique_ptr<CustomMenuItem> customItem (int iconSlot, const juce::String& text, bool ticked)
    {
        auto icon = iconDrawable (iconSlot);
        // The cast holds because iconDrawable makes a DrawablePath even when there is no style
        // sheet; the two must change together.
        return std::make_unique<CustomMenuItem> (*static_cast<juce::DrawablePath*> (icon.get()), text, ticked);
    }

    /** A menu item shows a count of value names; the integer form keeps labels exact. */
    int nameIndexForItem (int item, int numItems, int numNames) noexcept
    {
        // Also keeps the division below from dividing by zero. Items 1 to 5 over 3 names give
        // indices 0, 0, 1, 1, 2.
        if (numItems <= 1 || numNames <= 1)
            return 0;

        return (int) ((long long) (numNames - 1) * (item - 1) / (numItems - 1));
    }

    void setWithGesture (MidiParam& p, const std::function<void()>& change)
    {
        // Closes only a gesture it opened itself, so a change made during a drag does not end the
        // drag's gesture.
        const auto opened = ! p.isInGesture();

        if (opened)
            p.beginGesture();

        change();

        if (opened)
            p.endGesture();
    }
}

//==============================================================================
TW_Slider::TW_Slider (MidiParam* parameter)
    : knobCache (SharedKnobCache::getInstance()),
      label (*this, "name")
{
    if (parameter != nullptr)
    {
        juce::Component::setName (nameOf (*parameter));
        label.setName (nameOf (*parameter));
    }

    setRepaintsOnMouseActivity (true);
    setOpaque (false);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setWantsKeyboardFocus (false);
    label.addListener (this);

    // The name is already set above, so it is not copied again. A null parameter equals the empty
    // reference, so setParam skips the linking and names the slider "-".
    setParam (parameter, false);

    if (isReadyToPaint() && getLiveParam() != nullptr)
        refreshFromParam();

    SliderPoll::get().add (*this);
}

TW_Slider::~TW_Slider()
{
    // The poll holds bare pointers, so the slider must leave it before anything is torn down.
    SliderPoll::get().remove (*this);
    cancelPendingUpdate();

    if (auto* p = param.get())
        p->removeChangeListener (this);

    label.removeListener (this);
    label.listenTo (nullptr);
    masterReference.clear();
}

//==============================================================================
MidiParam* TW_Slider::getLiveParam() const
{
    // A parameter without a value object counts as none, so callers may dereference
    // getValueObject() on a non-null result.
    auto* p = param.get();
    return p != nullptr && p->getValueObject() != nullptr ? p : nullptr;
}

bool TW_Slider::isSwitch() const
{
    auto* p = getLiveParam();

    if (p == nullptr || ! p->getValueObject()->isSwitchValue())
        return false;

    // The value object's flag is not enough: a parameter ranging from -1 to 1 is still dragged,
    // not toggled.
    const auto& r = p->getMaxRange();
    return r.start == 0.0f && r.end == 1.0f;
}

void TW_Slider::setParam (MidiParam* p, bool copyName)
{
    if (param.get() != p)
    {
        if (auto* old = param.get())
            old->removeChangeListener (this);

        param = p;

        if (p != nullptr)
        {
            p->addChangeListener (this);

            if (auto* vo = p->getValueObject())
            {
                p->setValueObject (vo);
                refreshFromParam();
            }
            else
            {
                rename ({});
            }
        }

        refreshFromParam();
        updateEnablement();
        // The poll may have dropped this slider while its old parameter was still, and the new one
        // may already be modulated.
        SliderPoll::get().wake (*this);
    }

    // Runs for an unchanged parameter too, so calling again with copyName brings the name up to
    // date.
    if (p != nullptr && param.get() != nullptr)
    {
        if (copyName)
            rename (nameOf (*p));
    }
    else
    {
        rename ("-");
    }

    updateNameLabel();
}

void TW_Slider::rename (const juce::String& newName)
{
    if (getName() != newName)
    {
        juce::Component::setName (newName);
        updateNameLabel();
    }
}

void TW_Slider::updateNameLabel()
{
    auto* p = param.get();
    // The slider's own name comes first, then the parameter's; with neither, the label is empty.
    const auto text = getName().isNotEmpty() ? getName() : (p != nullptr ? nameOf (*p) : juce::String());

    label.setName (text);
    label.listenTo (p);
    label.setVisible (showLabel && isVisible());
    copyColoursToLabel();
}

void TW_Slider::refreshFromParam()
{
    auto* p = getLiveParam();

    if (p == nullptr || ! isReadyToPaint())
        return;

    // Other sliders keep the name they were given when the parameter changes.
    if (paramOwner != nullptr || followParamName)
    {
        rename (nameOf (*p));
        updateNameLabel();
    }

    repaint();
}

void TW_Slider::copyColoursToLabel()
{
    // Only colours set on the slider itself are handed on; for the rest the label keeps its own.
    for (auto id : { (int) juce::Label::textColourId, (int) juce::TextEditor::textColourId, (int) StyleSheet::textColourId })
        if (isColourSpecified (id))
            label.setColour (id, findColour (id));
}

void TW_Slider::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Messages that arrive before the update runs are merged, so a burst of changes costs one
    // refresh.
    triggerAsyncUpdate();
}

void TW_Slider::handleAsyncUpdate()
{
    // The parameter's touched flag comes with its change message.
    updateEnablement();
    refreshFromParam();
}

void TW_Slider::setEnabledByOwner (bool shouldBeEnabled)
{
    // The owner's wish is stored apart from the enabled state, so it still holds when the
    // parameter's touched flag changes later.
    enabledByOwner = shouldBeEnabled;
    updateEnablement();
}

void TW_Slider::updateEnablement()
{
    auto* p = getLiveParam();
    // Without a live parameter the owner's wish alone decides.
    setEnabled (enabledByOwner && (p == nullptr || p->isTouched()));
}

//==============================================================================
void TW_Slider::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w == 0 || h == 0)
        return;

    if (style == SliderStyle::automatic)
    {
        for (auto index : { 0, 2, 3 })
            layers[(size_t) index].dirty = true;

        layers[1].lastFrameIndex = -1;
        layers[3].lastFrameIndex = -1;

        label.setBounds (labelBoundsFor (w, h, keepsKnobShape(), textOnly));
        label.setJustificationType (juce::Justification::centredBottom);
    }
    else
    {
        // Styles other than automatic keep the label in a 15 pixel strip at the top.
        label.setBounds (0, 0, w, 15);
    }
}

void TW_Slider::moved()
{
    layers[2].dirty = true;
    repaint();
}

void TW_Slider::lookAndFeelChanged()
{
    copyColoursToLabel();

    for (auto& layer : layers)
        layer.dirty = true;

    repaint();
}

void TW_Slider::enablementChanged()
{
    setAlpha (isEnabled() ? 1.0f : 0.5f);
}

void TW_Slider::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    label.setVisible (shouldBeVisible && showLabel);
}

void TW_Slider::focusLost (FocusChangeType)
{
    // Focus can be lost in the middle of a drag, so the gesture is ended here as well as in
    // mouseUp.
    if (auto* p = getLiveParam())
        p->endGesture();
}

//==============================================================================
bool TW_Slider::acceptsInput() const
{
    auto* p = getLiveParam();
    // The touched flag is asked directly, because the enabled state follows it only after the
    // asynchronous update.
    return p != nullptr && p->isTouched() && isEnabled();
}

void TW_Slider::mouseEnter (const juce::MouseEvent&)
{
    // A disabled knob (an empty effect slot's) has no value to show: its label keeps its name.
    if (isEnabled())
        label.showValueFor (500);
}

void TW_Slider::mouseDown (const juce::MouseEvent& e)
{
    auto* p = getLiveParam();

    if (p == nullptr || ! acceptsInput())
        return;

    sharedData->lastTouchedParam = p;

    // In link mode a press only records which parameter was touched; the value stays as it is.
    if (sharedData->linkModeActive)
        return;

    mouseDownScreenPosition = e.getScreenPosition();

    // JUCE counts a ctrl-click on macOS as a pop-up click, so the second test lets it through to
    // the menu. Alt is tested before the pop-up, so alt with the right button resets the value.
    if (e.mods.isCtrlDown() && ! e.mods.isPopupMenu())
        openModLinkViewer (*p);
    else if (e.mods.isAltDown())
        resetToDefault (*p);
    else if (e.mods.isPopupMenu())
    {
        auto menu = showParameterMenu (p, sharedData->isDeveloperAccount());
        // The menu outlives this call, and the slider may be deleted while it is open; the safe
        // pointer then drops the result.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safe = juce::Component::SafePointer<TW_Slider> (this)] (int result)
                            {
                                if (safe != nullptr)
                                    safe->handleMenuResult (result);
                            });
    }
    else if (p->getLearningFlag())
        p->startLearning();
    else if (isSwitch())
        toggleSwitch (*p);
    else
    {
        p->beginGesture();
        // Must be set before dragTo, which measures relative and fine movement from it. The press
        // itself counts as a drag: a bar or fader jumps to the pointer, while a knob has a
        // distance of 0.
        dragStartValue = p->getValue();
        dragTo (e);
    }
}

void TW_Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (acceptsInput() && ! sharedData->linkModeActive && ! isSwitch() && ! e.mods.isPopupMenu())
        dragTo (e);
}

void TW_Slider::dragTo (const juce::MouseEvent& e)
{
    auto* p = getLiveParam();

    // A press that opened no lasting gesture, such as an alt-click reset, leaves the drags after
    // it without effect.
    if (p == nullptr || ! p->isInGesture())
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto x = e.position.x, y = e.position.y;
    const auto knobShape = keepsKnobShape();
    // Knobs move relative to the press, bars and faders follow the pointer. In a style other than
    // fader, 40 by 40 is a knob, 100 by 40 a horizontal bar and 20 by 60 a vertical one, unless
    // keepsKnobShape makes them knobs.
    const auto relative = style != SliderStyle::fader && ! (w >= 2.0f * h && ! knobShape) && (h < 2.0f * w || knobShape);
    float v;

    if (relative)
    {
        // Right and up both raise the value; y grows downwards, hence the minus. Moving 30 pixels
        // right and 30 up gives 60 / 300 = 0.2 of the range.
        const auto delta = (float) (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY()) / knobDragPixels;
        v = juce::jlimit (0.0f, 1.0f, dragStartValue + (reversed ? -delta : delta));
    }
    else
    {
        // At x = 25 a bar 100 wide gives 0.25, and at y = 15 a fader 60 high gives 0.75. The
        // pointer may leave the slider, so the result is limited next.
        v = (style != SliderStyle::fader && w >= 2.0f * h && ! knobShape) ? x / w : (h - y) / h;
        v = juce::jlimit (0.0f, 1.0f, v);

        if (reversed)
            v = 1.0f - v;
    }

    // A modifier makes the movement ten times finer: from a start of 0.5, a target of 0.8 becomes
    // 0.53.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        v = (v - dragStartValue) / 10.0f + dragStartValue;

    // A slider without a drag step has step 0, for which snap returns v unchanged.
    p->setNormalisedValue (SliderDragStep::snap (*p, v, SliderDragStep::of (*this)), true, 0.0f);

    // Only a relative drag hides the cursor, since its position does not show the value there.
    if (relative && ! cursorHidden)
    {
        setMouseCursor (juce::MouseCursor::NoCursor);
        cursorHidden = true;
    }

    repaint();
}

void TW_Slider::mouseUp (const juce::MouseEvent& e)
{
    if (sharedData->linkModeActive)
        return;

    auto* p = getLiveParam();

    if (p == nullptr)
        return;

    const auto dragged = e.mouseWasDraggedSinceMouseDown();

    // The menu is asynchronous, so this returns at once, the press's gesture ends below, and a
    // later choice is wrapped in a gesture of its own.
    if (! dragged && p->numMenuChoices > 0 && ! e.mods.isPopupMenu() && ! e.mods.isAltDown() && ! e.mods.isCtrlDown())
        showValueMenu (*p);

    p->endGesture();

    // Puts the hidden cursor back where the press began, or it would reappear wherever the drag
    // had carried it.
    if (dragged && cursorHidden)
        juce::Desktop::setMousePosition (mouseDownScreenPosition);

    setMouseCursor (juce::MouseCursor::NormalCursor);
    cursorHidden = false;
}

void TW_Slider::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* p = getLiveParam();

    if (p == nullptr || ! isEnabled() || ! label.isVisible())
        return;

    // The editor starts from the bare number without units, because parseTypedValue rejects any
    // text containing them.
    label.setText (juce::String (p->getPlainValue()), juce::dontSendNotification);
    label.showEditor();
    repaint();
}

void TW_Slider::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    auto* p = getLiveParam();

    if (p == nullptr)
        return;

    // Text that cannot be parsed leaves the parameter as it was.
    if (const auto plain = parseTypedValue (editor.getText(), p->valueFormat == ":1"))
        setWithGesture (*p, [p, v = *plain] { p->setPlainValue (v); });

    label.startTimer (1000);
}

std::optional<float> TW_Slider::parseTypedValue (const juce::String& text, bool isRatio)
{
    const auto t = text.trim();

    // Rejects the whole text rather than reading part of it: "3 dB" and "1e5" fail on their
    // letters, "-" for want of a digit.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-") || ! t.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto body = t.startsWithChar ('-') ? t.substring (1) : t;

    // Allows a minus only in front and at most one point: "-1.5" passes, "1-2" and "1.2.3" do not.
    // Without a point both searches give -1 and agree.
    if (body.containsChar ('-') || body.indexOfChar ('.') != body.lastIndexOfChar ('.'))
        return std::nullopt;

    const auto x = t.getDoubleValue();

    // A long enough row of digits overflows to infinity.
    if (! std::isfinite (x))
        return std::nullopt;

    if (isRatio)
    {
        if (x == 0.0)
            return std::nullopt;

        // A ratio is turned into 1 - 1/x: 4 gives 0.75 and 1 gives 0. Zero has no reciprocal and
        // was refused above.
        return (float) (1.0 - 1.0 / x);
    }

    return (float) x;
}

//==============================================================================
void TW_Slider::resetToDefault (MidiParam& p)
{
    // The default is a host value: where the (possibly skewed) range puts it.
    const auto hostValue = juce::jlimit (0.0f, 1.0f, p.getDefaultValue());

    setWithGesture (p, [&p, hostValue] { p.setNormalisedValue (hostValue, true, 0.0f); });
    repaint();
}

void TW_Slider::toggleSwitch (MidiParam& p)
{
    // Any value above 0 counts as on, so 0.4 goes to 0.
    const auto target = p.getValue() <= 0.0f ? 1.0f : 0.0f;
    setWithGesture (p, [&p, target] { p.setNormalisedValue (target, true, 0.0f); });
    repaint();
}

//==============================================================================
juce::PopupMenu TW_Slider::showParameterMenu (MidiParam* p, bool developerItems)
{
    // Only builds the menu; the caller shows it. The ids have to agree with the branches of
    // handleMenuResult, where 1111 to 1117 have none because those items just display information.
    juce::PopupMenu menu;

    if (p == nullptr || p->getValueObject() == nullptr)
        return menu;

    auto* vo = p->getValueObject();

    if (developerItems)
    {
        const auto& maxRange = p->getMaxRange();
        const auto& range = p->getCurrentRange();
        const auto internal = p->getParamName().isNotEmpty() ? p->getParamName() : juce::String ("invalid");

        menu.addItem (1111, nameOf (*p).substring (0, 10) + "(" + internal + ")");
        menu.addItem (1112, "range: [" + juce::String (maxRange.start) + " " + juce::String (maxRange.end) + "] / ["
                              + juce::String (range.start) + " " + juce::String (range.end) + "]");
        menu.addItem (1113, "units: " + p->getUnits());
        menu.addItem (1114, "skew: " + juce::String (range.skew));
        menu.addItem (1115, "val: " + juce::String (p->getPlainValue()) + " Prop: " + juce::String (p->getNormalisedValue()));

        if (auto* d = p->getDelegate())
            menu.addItem (1117, "master: " + (d->getParamName().isNotEmpty() ? d->getParamName() : juce::String ("invalid")));

        menu.addItem (1120, "DEBUG Param", true, vo->debug);
        menu.addSeparator();
    }

    juce::PopupMenu learn;
    p->addLearnItemsToMenu (learn);
    menu.addSubMenu ("Learn", learn, true, iconDrawable (58));

    const auto units = vo->readRanges();
    const auto beats = units->beat.available;
    const auto pitch = units->pitch.available;

    // The longer titles are needed only when both kinds of quantization are offered; a single one
    // is simply "Quantization".
    if (beats)
        menu.addSubMenu (pitch ? "Beat Quantization" : "Quantization",
                         buildQuantizationMenu (vo->getQIndex(), false), true, iconDrawable (60));

    if (pitch)
    {
        menu.addSubMenu (beats ? "Pitch Quantization" : "Quantization",
                         buildQuantizationMenu (vo->getPitchQIndex(), true), true, iconDrawable (60));

        if (units->pitch.baseKeyMenu != 0)
        {
            static const char* keys[] = { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " };
            juce::PopupMenu baseKey;

            for (int k = 0; k < 12; ++k)
                baseKey.addColouredItem (60000 + k, keys[k], StyleSheet::fixedColour (*this, StyleSheet::menuHueColourId).withRotatedHue (0.02f * (float) k),
                                         true, k == units->pitch.baseKey);

            menu.addSubMenu ("Base Key", baseKey);
        }
    }

    menu.addCustomItem (11, customItem (94, "Mix Mods", false), nullptr, "Mods");

    if (nameOf (*p).equalsIgnoreCase ("Crossfade"))
        menu.addItem (12, "Hamster Style (inverted)", true, p->isOrientationInverted());
    else
        menu.addCustomItem (12, customItem (35, "Invert", p->isOrientationInverted()), nullptr, "Invert");

    menu.addItem (13, "Parameter Editor");

    if (paramOwner != nullptr)
        if (auto sub = paramOwner->buildParamMenu (p); sub.getNumItems() > 0)
            menu.addSubMenu ("Parameter", sub, true, iconDrawable (89));

    return menu;
}

void TW_Slider::handleMenuResult (int id)
{
    auto* p = getLiveParam();

    // A dismissed menu gives 0, and the parameter may have gone while the menu was open.
    if (id <= 0 || p == nullptr)
        return;

    if (id == 221 || id == 222 || id == 223)
    {
        p->handleLearnMenuResult (id);
    }
    else if (id >= 30000 && id < 40000)
    {
        if (paramOwner != nullptr)
            if (auto* source = paramOwner->getOrCreateParam (id - 30000); source != nullptr && source != p)
                p->shareValueWith (source, ! nameOf (*p).startsWith ("Mod"));

        refreshFromParam();
    }
    else if (id >= 50000 && id < 60000)
    {
        p->setQIndex (id - 50000);
        refreshFromParam();
    }
    else if (id >= 40000 && id < 50000)
    {
        p->setPitchQIndex (id - 40000);
        refreshFromParam();
    }
    else if (id >= 60000 && id < 70000)
    {
        // Subtracting 59988 leaves the key plus 12, which the remainder removes: 60003 gives 15 %
        // 12 = 3, the menu's "Eb".
        p->setPitchQuantisation ((id - 59988) % 12);
    }
    else if (id == 11)
    {
        openModLinkViewer (*p);
    }
    else if (id == 12)
    {
        p->setInverted (! p->isOrientationInverted());
        repaint();
    }
    else if (id == 13)
    {
        openParameterEditor (*p);
    }
    else if (id == 1120)
    {
        p->getValueObject()->debug = ! p->getValueObject()->debug;
    }
}

//==============================================================================
float TW_Slider::valueMenuProportion (int id, int numItems) noexcept
{
    // Spreads the items evenly from 0 to 1: five items give 0, 0.25, 0.5, 0.75 and 1.
    return numItems > 1 ? (float) (id - 1) / (float) (numItems - 1) : 0.0f;
}

int TW_Slider::valueNameIndex (float proportion, int numNames) noexcept
{
    // The cast cuts off the fraction, so the small addition keeps a product that rounding left
    // just under a whole number from losing an index. Three names at 0.5 give 1.0001, index 1.
    return numNames > 1 ? juce::jlimit (0, numNames - 1, (int) ((float) (numNames - 1) * proportion + 1.0e-4f)) : 0;
}

juce::PopupMenu TW_Slider::buildValueMenu (const MidiParam& p)
{
    juce::PopupMenu menu;
    const auto n = p.numMenuChoices;
    const auto& names = p.valueNames;

    for (int c = 1; c <= n; ++c)
    {
        // Without names each item shows the value at its own proportion of the range, the
        // proportion handleValueMenuResult uses for the same id.
        const auto text = names.isEmpty()
                              ? NameAndValueLabel::formatPlainValue (p.getCurrentRange().convertFrom0to1 (valueMenuProportion (c, n)),
                                                                     p.getUnits(), p.valueFormat, 0, p.getCurrentRange())
                              : names[nameIndexForItem (c, n, names.size())];
        menu.addItem (c, text);
    }

    return menu;
}

void TW_Slider::showValueMenu (MidiParam& p)
{
    buildValueMenu (p).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                      [safe = juce::Component::SafePointer<TW_Slider> (this)] (int result)
                                      {
                                          if (safe != nullptr)
                                              safe->handleValueMenuResult (result);
                                      });
}

void TW_Slider::handleValueMenuResult (int id)
{
    auto* p = getLiveParam();

    // The number of choices is checked against the parameter as it is now, since it may have
    // changed while the menu was open.
    if (p == nullptr || id < 1 || id > p->numMenuChoices)
        return;

    const auto n = p->numMenuChoices;
    const auto b = valueMenuProportion (id, n);

    if (p->valueNamesFlag && ! p->valueNames.isEmpty())
    {
        // Uses the same index mapping as buildValueMenu, so the name applied is the one the item
        // showed.
        const auto name = p->valueNames[nameIndexForItem (id, n, p->valueNames.size())];
        applyValueName (*p, name);
    }
    else
    {
        setWithGesture (*p, [p, b] { p->setNormalisedValue (b, true, 0.0f); });
    }

    repaint();
}

// Reads the value from the name itself: "off" is 0, "1/4" is 0.25, and otherwise the leading
// number counts, so "12 dB" is 12.
void TW_Slider::applyValueName (MidiParam& p, const juce::String& name)
{
    float plain;

    if (name.trim().equalsIgnoreCase ("off"))
        plain = 0.0f;
    else if (name.trim().startsWith ("1/"))
    {
        const auto denominator = name.trim().substring (2).getFloatValue();

        // "1/" or "1/x" has no usable denominator, so the value is left alone.
        if (denominator == 0.0f)
            return;

        plain = 1.0f / denominator;
    }
    else
        plain = name.getFloatValue();

    setWithGesture (p, [&p, plain] { p.setPlainValue (plain); });
}

//==============================================================================
void TW_Slider::openModLinkViewer (MidiParam& p)
{
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    auto* processor = editor != nullptr ? dynamic_cast<InternalPlugin*> (editor->getAudioProcessor()) : nullptr;

    // The viewer needs the plugin, so nothing opens for a slider outside an InternalPlugin's
    // editor.
    if (processor == nullptr)
        return;

    auto* viewer = new ModLinkViewer (processor, &p);
    viewer->setVisible (true);

    const auto bounds = getScreenBounds();
    // Centred 2 pixels below the slider, in screen coordinates because the viewer becomes a
    // desktop window of its own.
    viewer->setTopLeftPosition (bounds.getCentreX() - viewer->getWidth() / 2, bounds.getBottom() + 2);
    viewer->addToDesktop (juce::ComponentPeer::windowIsTemporary);
}

void TW_Slider::openParameterEditor (MidiParam& p)
{
    new Screen (new SettingsWindow ("Parameter", new ParameterEditor (&p), 1.25f), nullptr);
}

namespace
{
    /** The timer's repaints: none in a hidden or minimised window (the window is asked only
        when a repaint is wanted).
    */
    void repaintIfShowing (juce::Component& c)
    {
        if (c.isShowing())
            c.repaint();
    }
}

//==============================================================================
void TW_Slider::timerCallback()
{
    pollModulation();
}

bool TW_Slider::pollModulation()
{
    auto* p = getLiveParam();

    // Returning false lets the poll drop this slider until it is woken or the poll looks at every
    // slider again.
    if (p == nullptr)
        return false;

    // A modulated value is shown as it moves: repainted when it moved since the last tick.
    if (p->isModulated())
    {
        if (const auto m = p->getModulatedValue(); m != shownModulatedValue)
        {
            shownModulatedValue = m;
            repaintIfShowing (*this);
        }
    }

    // Called even when nothing modulates the value now, because the history turns into a trail,
    // and the trail fades, only in there.
    recordModulation (*p->getValueObject());

    // What can still move without a new start counted: a value whose modulation has shown (it
    // may stop and start again), a history that turns into a trail, a trail that fades.
    return p->getValueObject()->hasShownModulation() || modHistory.count > 0 || modTrail.count > 0;
}

void TW_Slider::recordModulation (const ParameterValueObject& valueObject)
{
    const auto* vo = &valueObject;
    // Each load is atomic but the pair is not, so the two extremes may come from different
    // moments.
    const auto hi = vo->modMax.load (std::memory_order_relaxed);
    const auto lo = vo->modMin.load (std::memory_order_relaxed);

    // Extremes within a millionth of zero count as no modulation.
    if (std::abs (hi) > 1.0e-6f || std::abs (lo) > 1.0e-6f)
    {
        // A ring full of these same extremes already draws this trail: nothing to repaint.
        const auto steady = modHistory.count >= ModRing::size
                             && std::all_of (modHistory.maxima.begin(), modHistory.maxima.end(), [hi] (float v) { return v == hi; })
                             && std::all_of (modHistory.minima.begin(), modHistory.minima.end(), [lo] (float v) { return v == lo; });
        // count goes on past the ring's size, and the remainder picks the oldest slot to
        // overwrite. The steady test has to come before this write.
        const auto slot = (size_t) (modHistory.count % ModRing::size);
        modHistory.maxima[slot] = hi;
        modHistory.minima[slot] = lo;
        // New modulation cancels a trail still fading from the last one.
        modTrail.count = 0;
        modTrail.fade = 0.0f;
        ++modHistory.count;

        if (! steady)
            repaintIfShowing (*this);
    }
    else if (modHistory.count > 0)
    {
        // Unrolls the ring so the trail runs from oldest to newest. For a ring of 8 and a count of
        // 10, first is 2 and the slots are read as 2 to 7, then 0 and 1.
        const auto n = juce::jmin (modHistory.count, ModRing::size);
        const auto first = modHistory.count - n;

        for (int i = 0; i < n; ++i)
        {
            const auto from = (size_t) ((first + i) % ModRing::size);
            modTrail.maxima[(size_t) i] = modHistory.maxima[from];
            modTrail.minima[(size_t) i] = modHistory.minima[from];
        }

        modTrail.count = n;
        modTrail.fade = 1.0f;
        // Emptying the history makes this branch run once each time modulation stops.
        modHistory.count = 0;
        repaintIfShowing (*this);
    }

    if (modTrail.count > 0)
    {
        // A new trail is faded in the same call, so it is first shown at 0.9. It falls below 0.001
        // at the 66th step, about 2.2 seconds at 33 ms a tick.
        modTrail.fade *= 0.9f;

        if (modTrail.fade < 0.001f)
        {
            modTrail.count = 0;
            modTrail.fade = 0.0f;
        }

        // Also runs when the trail has just ended, to wipe its last picture.
        repaintIfShowing (*this);
    }
}

//==============================================================================
void EQSlider::hideLabel()
{
    // Hiding the label alone would not last: setVisible and updateNameLabel show it again while
    // showLabel is true.
    showLabel = false;
    label.setVisible (false);
}

void EQSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w < 10.0f || h < 10.0f)
        return;

    auto* p = getLiveParam();
    const auto v = p != nullptr ? juce::jlimit (0.0f, 1.0f, p->getValue()) : 0.0f;
    // The limit of h - 2 leaves a line one pixel high at value 0. With h = 100, a value of 0.25
    // puts the top at 75 and makes the column 24 high.
    const auto top = juce::jlimit (0.0f, h - 2.0f, (1.0f - v) * h);
    const auto parentWidth = getParentComponent() != nullptr ? (float) juce::jmax (1, getParentWidth()) : w;
    const auto base = StyleSheet::findColourOr (*this, StyleSheet::surfaceColourId, juce::Colours::grey);
    // Colour depends on the value and on the place in the parent, so neighbouring columns differ.
    // A value of 0.5 halfway across gives brightness 0.75 and a hue turn of 0.05 + 0.075 = 0.125.
    const auto colour = base.withBrightness (0.5f + 0.5f * v).withRotatedHue (0.1f * v + 0.15f * ((float) getX() / parentWidth));
    const auto column = juce::Rectangle<float> (1.0f, top, w - 2.0f, h - top - 1.0f);

    g.setColour (colour.withAlpha (0.15f));
    g.fillRect (column);
    g.setColour (colour.withSaturation (0.5f).withAlpha (0.7f));
    g.drawRect (column, 1.0f);
}
