/*
 * Lets the user type or tap a tempo, hands it to the play head and shows what the play head
 * reports. Typed text goes through parseTempo(), taps through tap(), and both end in setBpm()
 * within the same limits. Every 50 ms update() reads the tempo back, so changes made elsewhere
 * appear too, and drops a tap that was never followed up. shownBpm is the tempo behind the label,
 * and tapStart is the time of a pending first tap, with 0 for none.
 */
#include "gui/editor/MetronomeWidget.h"

#include "framework/processor/CustomPlayHead.h"
#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"

namespace
{
    constexpr double minBpm = 20.0, maxBpm = 300.0, tapWindowMs = 2000.0;
}

MetronomeWidget::MetronomeWidget()
    : MetronomeWidget (MySharedData::getInstance()->playHead)
{
}

MetronomeWidget::MetronomeWidget (CustomPlayHead& playHeadToUse)
    : sharedData (MySharedData::getInstance()), playHead (playHeadToUse), display (playHeadToUse)
{
    bpmLabel.setText ("120", juce::dontSendNotification);
    // A single click starts the editing, and losing the focus commits the text instead of
    // discarding it.
    bpmLabel.setEditable (true, false, false);
    bpmLabel.addListener (this);

    tapButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    tapButton.addListener (this);
    setTapLook (false);

    addAndMakeVisible (tapButton);
    addAndMakeVisible (bpmLabel);
    addAndMakeVisible (display);
    startTimer (50);
}

MetronomeWidget::~MetronomeWidget()
{
    bpmLabel.removeListener (this);
    tapButton.removeListener (this);
}

std::optional<double> MetronomeWidget::parseTempo (const juce::String& text)
{
    const auto trimmed = text.trim();

    // The conversion below gives 0 for text that is no number, which the limits would turn into 20
    // BPM, so such text is refused first. The digit test catches a lone sign or point.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-") || ! trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    // Out-of-range numbers are pulled in, not refused: "500" becomes 300 and "5" becomes 20.
    return juce::jlimit (minBpm, maxBpm, trimmed.getDoubleValue());
}

void MetronomeWidget::tap (double nowMs)
{
    if (tapStart != 0.0)
    {
        // Two taps within the same millisecond count as 1 ms apart, which keeps the division
        // finite. Taps 500 ms apart give 60000 / 500 = 120 BPM.
        const auto elapsed = juce::jmax (1.0, nowMs - tapStart);
        playHead.setBpm ((float) juce::jlimit (minBpm, maxBpm, 60000.0 / elapsed));
        tapStart = 0.0;
        setTapLook (false);
        // Reads the play head back now rather than at the next tick.
        update (nowMs);
    }
    else
    {
        // Kept at 1 or more, because 0 means that no tap is pending.
        tapStart = juce::jmax (1.0, nowMs);
        setTapLook (true);
    }
}

void MetronomeWidget::update (double nowMs)
{
    const auto position = playHead.getPosition();
    const auto bpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();

    if (bpm.hasValue())
    {
        // Compares the full value, while the label shows the whole part only: 128.7 reads as 128.
        // The text is set only on a change, so an unchanged tempo costs no repaint.
        if (*bpm != shownBpm)
        {
            shownBpm = *bpm;
            bpmLabel.setText (juce::String ((int) shownBpm), juce::dontSendNotification);
        }
    }
    else if (shownBpm != 120.0)
    {
        // A play head without a tempo is shown as 120, the same as at the start.
        shownBpm = 120.0;
        bpmLabel.setText ("120", juce::dontSendNotification);
    }

    // A first tap lapses after two seconds without a second one, so a much later tap starts a new
    // measurement.
    if (tapStart != 0.0 && nowMs - tapStart > tapWindowMs)
    {
        tapStart = 0.0;
        setTapLook (false);
    }
}

void MetronomeWidget::timerCallback()
{
    // Skipped during editing, or a tempo change would overwrite what the user is typing.
    if (! bpmLabel.isBeingEdited())
        update (juce::Time::getMillisecondCounterHiRes());
}

void MetronomeWidget::buttonClicked (juce::Button* b)
{
    if (b == &tapButton)
        tap (juce::Time::getMillisecondCounterHiRes());
}

void MetronomeWidget::labelTextChanged (juce::Label* label)
{
    if (label != &bpmLabel)
        return;

    if (const auto bpm = parseTempo (bpmLabel.getText()))
    {
        playHead.setBpm ((float) *bpm);
        shownBpm = *bpm;
        // Shows the tempo that was accepted, which may differ from the typed one after limiting.
        // Setting it silently keeps this callback from being called again.
        bpmLabel.setText (juce::String ((int) *bpm), juce::dontSendNotification);
    }
    else
    {
        // Refused text is replaced by the last tempo shown, and the play head is left as it was.
        bpmLabel.setText (juce::String ((int) shownBpm), juce::dontSendNotification);
    }
}

void MetronomeWidget::setTapLook (bool armed)
{
    const auto text = StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white);
    tapButton.setColour (juce::TextButton::buttonOnColourId,
                         armed ? StyleSheet::fixedColour (*this, StyleSheet::goldColourId) : StyleSheet::findColourOr (*this, StyleSheet::secondaryFillColourId, juce::Colours::darkgrey));
    tapButton.setColour (juce::TextButton::textColourOffId, armed ? StyleSheet::fixedColour (*this, StyleSheet::shadeColourId) : text);
    // The button uses its "on" colour only while toggled, so the state has to follow the armed
    // flag.
    tapButton.setToggleState (armed, juce::dontSendNotification);
}

void MetronomeWidget::resized()
{
    // Narrower than its full 130 pixels the widget drops its "BPM" caption first.
    const auto h = getHeight();
    tapButton.setBounds (showsCaption() ? 25 : 2, 2, 30, h - 4);
    bpmLabel.setBounds (tapButton.getRight(), 3, 40, h - 6);
    // The display gets what is left over: with the caption and 130 pixels, the button ends at 55
    // and the label at 95, which leaves 32. The lower limit of 0 keeps a narrow widget from
    // producing a negative width.
    display.setBounds (bpmLabel.getRight(), 4, juce::jmax (0, getWidth() - bpmLabel.getRight() - 3), h - 8);

    // A part that does not fit entirely is hidden rather than cut off, and so is a display left
    // with no width.
    for (juce::Component* part : { (juce::Component*) &tapButton, (juce::Component*) &bpmLabel, (juce::Component*) &display })
        part->setVisible (! part->getBounds().isEmpty() && getLocalBounds().contains (part->getBounds()));
}

void MetronomeWidget::paint (juce::Graphics& g)
{
    g.fillAll (StyleSheet::findColourOr (*this, StyleSheet::backgroundColourId, juce::Colours::black));
    g.setColour (StyleSheet::findColourOr (*this, StyleSheet::secondaryFillColourId, juce::Colours::darkgrey));
    g.drawRect (getLocalBounds(), 1);
    g.setColour (StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white));
    g.setFont (StyleSheet::makeKernedFont (11.0f).italicised());

    if (showsCaption())
        g.drawText ("BPM", juce::Rectangle<int> (3, 0, 25, getHeight()), juce::Justification::centredLeft, true);
}
