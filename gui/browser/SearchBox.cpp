/*
 * Handles the clicks, the placeholder and the painting of a label whose text doubles as the search
 * words. A click either clears the text or is passed on to juce::Label, whose editor editorShown
 * then dresses to blend into the painted pill. An emptied text is turned back into the placeholder
 * by textWasChanged, and meansNoWords decides in paint whether the magnifier or the words with an
 * "X" are drawn. Listeners therefore hear "search" rather than an empty string, and have to ask
 * meansNoWords what it stands for.
 */
#include "gui/browser/SearchBox.h"

#include "gui/look/StyleSheet.h"

SearchBox::SearchBox()
    : juce::Label ("search", placeholder)
{
    setJustificationType (juce::Justification::centred);
    setEditable (true, false, false);
    setBorderSize ({ 4, 4, 4, 4 });
    setColour (juce::Label::textColourId, findColour (StyleSheet::textColourId));
}

bool SearchBox::meansNoWords (const juce::String& text)
{
    return text.trim().isEmpty() || text.containsIgnoreCase ("search");
}

// Empties the editor when it opens on the placeholder, without a change message, so that typing
// starts in a blank field.
void SearchBox::editorShown (juce::TextEditor* shownEditor)
{
    if (shownEditor->getText().containsIgnoreCase ("search"))
        shownEditor->setText ({}, false);

    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId })
        shownEditor->setColour (id, juce::Colours::transparentBlack);

    shownEditor->setColour (juce::TextEditor::textColourId, findColour (StyleSheet::textColourId));
    // The left indent matches the inset used in paint, so the words do not jump when editing
    // starts: a height of 30 gives 12 pixels in both. The top indent centres the line and stays at
    // 0 when the font is taller than the box.
    shownEditor->setIndents ((int) ((float) getHeight() * 0.5f * 0.8f),
                        juce::jmax (0, (int) (((float) getHeight() - shownEditor->getFont().getHeight()) / 2.0f)));
}

void SearchBox::textWasChanged()
{
    // The nested setText comes back here once with the placeholder, which is not empty, so the
    // recursion ends there. It notifies listeners even when the text was emptied silently.
    if (getText().isEmpty())
        setText (placeholder, juce::sendNotification);
}

void SearchBox::mouseDown (const juce::MouseEvent& e)
{
    // The square is as wide as the box is high: at 200 by 30, a click beyond x = 170 clears.
    // Returning early keeps the click from the label.
    if (e.x > getWidth() - getHeight())
    {
        setText ({}, juce::sendNotificationSync);
        return;
    }

    // A blank still means "no words", so the swap needs no notification.
    if (getText() == placeholder)
        setText (" ", juce::dontSendNotification);

    juce::Label::mouseDown (e);
}

void SearchBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto r = h * 0.5f, inset = r * 0.8f;
    const auto text = findColour (StyleSheet::textColourId);

    g.setColour (findColour (StyleSheet::trackBackgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, r);

    // While editing, the editor shows the text itself; drawing it here as well would double it.
    if (! isBeingEdited())
    {
        const auto colour = findColour (StyleSheet::backgroundColourId).withBrightness (0.8f);
        g.setFont (StyleSheet::makeKernedFont (13.0f));

        if (meansNoWords (getText()))
        {
            const auto s = h - 15.0f;
            auto icon = StyleSheet::getDefault() != nullptr ? StyleSheet::getDefault()->getIconPath (23) : juce::Path();
            icon.applyTransform (icon.getTransformToScaleToFit ({ w - s - inset, (h - s) / 2.0f, s, s }, true));
            g.setColour (colour);
            g.strokePath (icon, juce::PathStrokeType (1.3f));
            g.drawText ("Search", juce::Rectangle<float> (inset, 2.0f, w - inset - s, h - 4.0f), juce::Justification::centredLeft, true);
        }
        else
        {
            // At a height of 30 the "X" gets a 22 pixel square; below a height of 28 it stays at
            // 20.
            const auto x = juce::jmax (20.0f, h - 8.0f);
            g.setColour (text);
            g.drawText (getText().trim(), juce::Rectangle<float> (inset, 2.0f, w - inset - x, h - 4.0f), juce::Justification::centredLeft, true);
            g.setFont (StyleSheet::makeKernedFont (12.0f));
            g.setColour (StyleSheet::fixedColour (*this, StyleSheet::errorColourId).interpolatedWith (StyleSheet::fixedColour (*this, StyleSheet::darkGreyColourId), 0.66f));
            g.drawText ("X", juce::Rectangle<float> (w - x - 4.0f, h / 2.0f - x / 2.0f, x, x), juce::Justification::centred);
        }
    }

    if (w >= 8.0f && h >= 8.0f)
    {
        auto c1 = findColour (StyleSheet::strokeColourId).withMultipliedBrightness (0.5f);
        auto c2 = findColour (StyleSheet::secondaryFillColourId).withRotatedHue (w / 15000.0f);

        if (isMouseOver (true))
        {
            c1 = c1.withMultipliedBrightness (1.2f);
            c2 = c2.withMultipliedBrightness (1.25f);
        }

        // The factors add to those for hovering: c2 ends at 1.25 * 1.5 = 1.875 times its
        // brightness when both apply.
        if (hasKeyboardFocus (true))
        {
            c2 = c2.withMultipliedBrightness (1.5f);
            c1 = c1.withMultipliedBrightness (1.4f);
        }

        g.setGradientFill (juce::ColourGradient (c1, 0.0f, 0.0f, c2, 0.0f, h, false));
        g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, r, 1.0f);
    }
}
