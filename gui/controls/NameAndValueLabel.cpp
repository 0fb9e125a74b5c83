/*
 * Shows a slider's name and, for a while after the parameter's set value moves, the value in its
 * place. A change message makes the label compare the set value with lastValue, show the formatted
 * value and start a timer, which later writes nameText back. The number formatting works on plain
 * arguments and needs no parameter. Painting either places the current text by the slider's shape
 * or, for a textOnly slider, draws name and value together.
 */
#include "gui/controls/NameAndValueLabel.h"

#include "gui/controls/LabelTextPlacement.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    // A power of two has a single bit set, and n & (n - 1) clears the lowest one, leaving 0. The
    // minimum shuts out 0, which would pass that test, and 1, which callers must not count.
    bool isPowerOfTwoAtLeast (long long n, long long minimum) noexcept
    {
        return n >= minimum && (n & (n - 1)) == 0;
    }

    // Gives fewer decimals to larger numbers and cuts the rest towards zero: 12.7 gives "12", 3.05
    // gives "3", 3.26 gives "3.3" and 0.25 gives "0.25".
    juce::String numberText (float d)
    {
        const auto magnitude = std::abs (d);
        const auto f = magnitude - std::floor (magnitude);
        const auto integerPart = juce::String ((long long) d);

        if (f == 0.0f || magnitude > 10.0f)
            return integerPart;

        if (magnitude > 1.0f)
            return f < 0.1f ? integerPart : juce::String (d, 1);

        return f < 0.01f ? integerPart : juce::String (d, 2);
    }

    juce::String infinitySign()
    {
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    }

    juce::String microSign()
    {
        return juce::String (juce::CharPointer_UTF8 ("\xc2\xb5"));
    }
}

//==============================================================================
NameAndValueLabel::NameAndValueLabel (TW_Slider& ownerSlider, const juce::String& name)
    : juce::Label (name, name),
      owner (ownerSlider),
      smallFont (StyleSheet::makeKernedFont (9.0f)),
      valueFont (StyleSheet::makeKernedFont (11.0f))
{
    setJustificationType (juce::Justification::centred);
    setInterceptsMouseClicks (false, false);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    if (getLookAndFeel().isColourSpecified (juce::TextEditor::textColourId))
        setColour (juce::TextEditor::textColourId, getLookAndFeel().findColour (juce::TextEditor::textColourId));

    setFont (StyleSheet::makeKernedFont (12.0f));
    setWantsKeyboardFocus (false);
    setName (name);
    setSize (50, 10);

    listenTo (owner.getParam());
}

NameAndValueLabel::~NameAndValueLabel()
{
    // The parameter can outlive the label, so it must stop holding a pointer to it.
    listenTo (nullptr);
    stopTimer();
}

void NameAndValueLabel::listenTo (MidiParam* param)
{
    // Returning early keeps lastValue, so a change whose message is still to come is not taken for
    // the starting value.
    if (listened.get() == param)
        return;

    if (auto* old = listened.get())
        old->removeChangeListener (this);

    listened = param;

    if (param != nullptr)
    {
        // Only a value that moves from here on is shown: a parameter's other change messages
        // (a rename, its touched flag) leave the name in place.
        lastValue = param->getValue();
        param->addChangeListener (this);
    }
}

void NameAndValueLabel::setName (const juce::String& newName)
{
    nameText = newName;
    // The qualified call reaches the base class; an unqualified one would call this method again
    // without end. drawNameAndValue reads this component name, while the timer restores nameText.
    juce::Component::setName (newName);
    setText (newName, juce::sendNotification);
}

//==============================================================================
juce::String NameAndValueLabel::formatValue()
{
    auto* p = owner.getParam();

    if (p == nullptr)
        return {};

    // Remembering the value now makes the next change message count only if the set value has
    // moved since this text was made.
    lastValue = p->getValue();
    return formatValue (p);
}

// Leaves lastValue alone, unlike the overload without arguments. Painting uses this one, so a
// repaint cannot swallow a change that is yet to be announced.
juce::String NameAndValueLabel::formatValue (const MidiParam* p)
{
    if (p == nullptr)
        return {};

    const auto* vo = p->getValueObject();
    auto d = p->getPlainValue();
    const auto prefix = vo != nullptr ? p->valueFormat : juce::String();
    const auto unit = vo != nullptr ? vo->getUnits() : juce::String();
    const auto beatIndex = vo != nullptr ? vo->getQIndex() : 0;

    if (! p->valueNames.isEmpty() && ! p->valueNamesFlag)
    {
        if (beatIndex == 6)
            d = std::round (d);

        const auto& range = p->getCurrentRange();
        // The value is limited before the conversion, which expects one inside the range, and the
        // result again for the index below. An empty range gives 0, the first name.
        const auto proportion = range.start < range.end
                                  ? juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, d)))
                                  : 0.0f;
        // The index is cut, not rounded: with 5 names a proportion of 0.74 gives 2.96 and so index
        // 2.
        return p->valueNames[(int) ((float) (p->valueNames.size() - 1) * proportion)];
    }

    return formatPlainValue (d, unit, prefix, beatIndex, p->getCurrentRange());
}

juce::String NameAndValueLabel::formatPlainValue (float d, const juce::String& units, const juce::String& displayPrefix,
                                                  int beatIndex, const juce::NormalisableRange<float>& range)
{
    auto prefix = displayPrefix;
    auto unit = units;

    // The conversions to whole numbers further down are undefined for NaN and infinity.
    if (! std::isfinite (d))
        d = 0.0f;

    if (beatIndex == 6)
        d = std::round (d);

    if (unit == "meas")
        prefix = beatIndex != 0 ? "1/" : "";

    const auto isReciprocal = prefix == "1/" || prefix == "1:";

    if (prefix == ":1" && ! isReciprocal)
    {
        // Turns the value into a ratio to one: 0.75 gives 1 / 0.25, shown as "4.0:1", and 1
        // divides by zero and shows the infinity sign.
        const auto g = 1.0 / (1.0 - (double) d);
        prefix = (std::isfinite (g) ? juce::String (g, 1) : infinitySign()) + ":";
        d = 1.0f;
    }
    else
    {
        if (isReciprocal)
        {
            const juce::String sign = d < 0.0f ? "-" : "";
            d = std::abs (d);

            if (d < 0.0001f || d + 0.0001f > 1.0f)
            {
                // Near zero or from about 1 up there is no fraction to write, so 2 with the unit
                // "meas" stays "2 meas".
                prefix = sign;
            }
            else
            {
                prefix = sign + prefix;
                d = 1.0f / d;
                unit = {};

                // A dotted length is 1.5 times a plain one: 0.375 gives d = 2.667, three times
                // that is 8, and 1.5 x 2.667 = 4 makes "1/4 dot".
                if (isPowerOfTwoAtLeast (std::llround (3.0f * d), 2))
                {
                    d = (float) std::llround (1.5f * d);
                    unit = "dot";
                }
                else if (isPowerOfTwoAtLeast (std::llround (d / 3.0f), 2))
                {
                    // A triplet is two thirds of a plain length: 1/6 gives d = 6, a third of it is
                    // 2, and the result is "1/4 trip". A plain quarter has d = 4, whose third
                    // rounds to 1 and falls below the minimum.
                    d = (float) std::llround (2.0f * d / 3.0f);
                    unit = "trip";
                }
            }
        }

        if (d >= 1000.0f)
        {
            d /= 1000.0f;
            unit = unit == "ms" ? juce::String ("s") : "k" + unit;
        }
    }

    // Without this step 0.005 ms would print as 0; it becomes 5 microseconds.
    if (unit == "ms" && std::abs (d) <= 0.01f)
    {
        d *= 1000.0f;
        unit = microSign() + "s";
    }

    // Snaps a value just short of a whole number, since numberText cuts decimals: 11.9995 would
    // otherwise show as "11".
    if (const auto m = std::abs (d); 1.0f - (m - std::floor (m)) < 0.001f)
        d = std::round (d);

    // Only a range that starts at 0 or above and passes 24 is read as note numbers, so 60 becomes
    // "C4"; a range such as -24 to 24 keeps plain numbers.
    if (unit == "semis" && range.start >= 0.0f && range.end > 24.0f)
        return juce::MidiMessage::getMidiNoteName ((int) d, false, true, 4);

    // The space is there even when the unit is empty; drawNameAndValue cuts the text at it to drop
    // the unit.
    return prefix + numberText (d) + " " + unit;
}

//==============================================================================
void NameAndValueLabel::showValueFor (int milliseconds)
{
    setText (formatValue(), juce::dontSendNotification);
    startTimer (milliseconds);
}

void NameAndValueLabel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* p = listened.get();

    // The value set (by the user, the host or a load), never the one played: a modulation moves
    // the plain value, and so does a range edit that keeps the set value; the next change
    // message of any kind (a rename, a refresh) would show either as a change nobody made.
    if (p == nullptr || p->getValue() == lastValue)
        return;

    setText (formatValue(), juce::dontSendNotification);
    // Starting a running timer restarts its countdown, so during a steady movement the name
    // returns one second after the last change.
    startTimer (1000);
}

void NameAndValueLabel::timerCallback()
{
    // The timer keeps running during an edit, so the name is restored at a later tick and not over
    // the user's typing.
    if (isBeingEdited())
        return;

    setText (nameText, juce::sendNotification);
    stopTimer();
}

//==============================================================================
void NameAndValueLabel::paint (juce::Graphics& g)
{
    auto colour = findColour (juce::Label::textColourId);

    if (! owner.isEnabled())
        colour = colour.withMultipliedSaturation (0.5f).withAlpha (0.4f);
    else if (isBeingEdited())
        colour = colour.withAlpha (0.0f);

    if (owner.textOnly)
        drawNameAndValue (g, colour);
    else
        paintForShape (g, getText(), colour);
}

void NameAndValueLabel::paintForShape (juce::Graphics& g, const juce::String& text, juce::Colour colour)
{
    const auto t = LabelTextPlacement::of (*this, owner);

    if (! t.drawn)
        return;

    g.setColour (colour);
    g.setFont (t.font);

    if (! t.fitted)
    {
        g.drawText (text, t.area, t.justification, true);
        return;
    }

    auto shown = text;

    if (t.turned)
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        // For a label 20 by 100 the pivot is (10, 90), and the area 100 by 20 lands on the full
        // label with the text reading upwards. The transform stays on the context, so anything
        // drawn after it would turn too.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, w * 0.5f, h - w * 0.5f));
    }
    else if ((bool) getProperties().getWithDefault (StyleSheet::passwordProperty, false))
    {
        shown = juce::String::repeatedString ("*", text.length());
    }

    g.drawFittedText (shown, t.area, t.justification, t.maxLines, t.minimumHorizontalScale);
}

void NameAndValueLabel::drawNameAndValue (juce::Graphics& g, juce::Colour colour)
{
    if (getText().isEmpty())
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto nameWidth = (float) smallFont.getStringWidthFloat (juce::Component::getName());
    const auto wide = w >= 1.5f * h;

    g.setColour (colour.withAlpha (0.7f));
    g.setFont (smallFont);

    if (wide)
        g.drawText (juce::Component::getName(), juce::Rectangle<float> (0.0f, 0.0f, nameWidth, h), juce::Justification::centredLeft, true);
    else
        g.drawText (juce::Component::getName(), juce::Rectangle<float> (0.0f, 0.0f, w, h * 0.5f - 2.0f), juce::Justification::centredBottom, true);

    const auto value = formatValue (owner.getParam()).upToFirstOccurrenceOf (" ", false, false);
    // At 90 by 20 with a name 30 wide, the value box starts at 32 and is 56 wide, leaving 2 pixels
    // on either side. At 40 by 40 the name ends at 18 and the box starts at 22.
    const auto box = wide ? juce::Rectangle<float> (nameWidth + 2.0f, 0.0f, w - nameWidth - 4.0f, h)
                          : juce::Rectangle<float> (0.0f, h * 0.5f + 2.0f, w, h * 0.5f - 2.0f);

    g.setColour (colour.withAlpha (0.1f));
    g.fillRect (box);
    g.setColour (colour);
    g.setFont (valueFont);
    g.drawText (value, box, juce::Justification::centred, true);
}
