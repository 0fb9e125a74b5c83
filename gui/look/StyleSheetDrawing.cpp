// The StyleSheet's drawing of the framework's widgets. Drawing reads colours and never changes a
// widget: layouts (the combo box's centred text, the rotary slider without a text box) come from
// the layout operations the widgets call when they are resized or their look-and-feel changes.

#include "gui/look/StyleSheet.h"

namespace
{
    /** A colour of a widget by id: its own, else the look-and-feel's. */
    juce::Colour widgetColour (const juce::Component& c, int id)    { return c.findColour (id); }

    // The offset comes from the position within the parent, not on the screen, so widgets with
    // equal colours can differ in hue, and a widget's drawn hue can change when it is moved.
    float driftOf (const juce::Component& c) noexcept               { return StyleSheet::hueDrift (c.getX(), c.getY()); }

    // Paints nothing itself: it sets the fill that the caller's next fill or draw call uses, so no
    // other colour may be set in between. Above y0 and below y1 the end colours carry on
    // unchanged.
    void fillVerticalGradient (juce::Graphics& g, juce::Colour top, juce::Colour bottom, float y0, float y1, float x = 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (top, x, y0, bottom, x, y1, false));
    }
}

//==============================================================================
int StyleSheet::getDefaultScrollbarWidth()
{
    return 10;
}

void StyleSheet::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // The whole area is filled first because the rounded slot drawn over it leaves the corners
    // uncovered.
    g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    juce::Path slot, thumb;

    if (isScrollbarVertical)
    {
        // Slot and thumb are nested with a one-pixel gap. For a bar 10 wide the slot is 8 wide
        // with radius 4, and the thumb 6 wide with radius 3, so both end in half circles.
        slot.addRoundedRectangle (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, (fw - 2.0f) * 0.5f);

        // Without a thumb size the path stays empty, which is what the isEmpty test further down
        // relies on.
        if (thumbSize > 0)
            thumb.addRoundedRectangle (fx + 2.0f, (float) thumbStartPosition + 2.0f, fw - 4.0f, (float) thumbSize - 4.0f, (fw - 4.0f) * 0.5f);
    }
    else
    {
        slot.addRoundedRectangle (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, (fh - 2.0f) * 0.5f);

        if (thumbSize > 0)
            thumb.addRoundedRectangle ((float) thumbStartPosition + 2.0f, fy + 2.0f, (float) thumbSize - 4.0f, fh - 4.0f, (fh - 4.0f) * 0.5f);
    }

    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillPath (slot);

    // 0x19 is 25 of 255, about 10% black. The slot is filled a second time with it, fading in from
    // 60% of the thickness to the far edge: from 6 to 10 on a bar 10 wide.
    const auto shade = juce::Colours::black.withAlpha ((juce::uint8) 0x19);

    if (isScrollbarVertical)
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, fx + fw * 0.6f, 0.0f, shade, fx + fw, 0.0f, false));
    else
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, fy + fh * 0.6f, shade, 0.0f, fy + fh, false));

    g.fillPath (slot);

    // The slot is complete by now. What follows needs real thumb bounds.
    if (thumb.isEmpty())
        return;

    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillPath (thumb);

    const auto bounds = thumb.getBounds();
    const auto halfShade = juce::Colours::black.withAlpha ((juce::uint8) 0x10);
    {
        // The saved state undoes the clip before the outline is stroked; otherwise only half of
        // the thumb would get its outline.
        juce::Graphics::ScopedSaveState state (g);

        if (isScrollbarVertical)
        {
            // A gradient keeps its first colour ahead of its start point, so without this clip the
            // near half of the thumb would be shaded evenly as well.
            g.reduceClipRegion (bounds.withLeft (bounds.getCentreX()).toNearestInt());
            g.setGradientFill (juce::ColourGradient (halfShade, bounds.getCentreX(), 0.0f, juce::Colours::transparentBlack, bounds.getRight(), 0.0f, false));
        }
        else
        {
            g.reduceClipRegion (bounds.withTop (bounds.getCentreY()).toNearestInt());
            g.setGradientFill (juce::ColourGradient (halfShade, 0.0f, bounds.getCentreY(), juce::Colours::transparentBlack, 0.0f, bounds.getBottom(), false));
        }

        g.fillPath (thumb);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

//==============================================================================
void StyleSheet::drawButtonBody (juce::Graphics& g, juce::Component& button, bool highlighted, bool pressed, bool toggled)
{
    // The order of the colour steps matters: the base colour is chosen first, then highlighting,
    // disabling and the hue drift change it, and the alpha limit comes last so that it holds for
    // whatever the earlier steps gave.
    const auto w = button.getWidth(), h = button.getHeight();

    // This also keeps the corner radius below positive: a height of 10 gives 10 / 3 - 2 = 1.
    if (w < 10 || h < 10)
        return;

    auto k = widgetColour (button, toggled ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

    // Only the off colour is muted, so a button that is on can stand out by its saturation.
    if (! toggled && k.getSaturation() > 0.33f)
        k = k.withSaturation (0.33f);

    const auto& properties = button.getProperties();

    // Only the presence of the property counts, not its value. It replaces the colour chosen
    // above, so the saturation limit does not apply to it.
    if (properties.contains (alwaysOnProperty))
        k = widgetColour (button, juce::TextButton::buttonOnColourId);

    if (pressed || highlighted)
        k = k.brighter (0.2f);

    // Applied after the highlight, so a disabled button is dimmed whether or not the mouse is over
    // it.
    if (! button.isEnabled())
        k = k.withMultipliedSaturation (0.33f).withMultipliedAlpha (0.33f).withMultipliedBrightness (0.25f);

    k = k.withRotatedHue (driftOf (button));

    // An opaque colour drops to 0.45 here, while an opaque one that was disabled above already has
    // 0.33 and passes unchanged.
    if (k.getFloatAlpha() > 0.45f)
        k = k.withAlpha (0.45f);

    const auto centreX = (float) (w / 2);
    // The fade ends at the height or at half the width, whichever is larger. A 20 by 20 button
    // fades out fully at its bottom edge; a 100 by 20 one has its end at y = 50, so its bottom
    // edge still keeps 60% of the top's alpha.
    g.setGradientFill (juce::ColourGradient (k, centreX, 0.0f, k.withAlpha (0.0f), centreX, (float) juce::jmax (h, w / 2), false));

    const auto bodyW = (float) juce::jmax (0, w - 2), bodyH = (float) juce::jmax (0, h - 2);

    // Unlike alwaysOnProperty, this one is read by value, so setting it to false gives rounded
    // corners. The radius uses whole-number division: a height of 24 gives 6.
    if ((bool) properties.getWithDefault (squareProperty, false))
        g.fillRect (1.0f, 1.0f, bodyW, bodyH);
    else
        g.fillRoundedRectangle (1.0f, 1.0f, bodyW, bodyH, (float) (h / 3 - 2));
}

// The background colour JUCE passes in is ignored, because drawButtonBody looks up the on and off
// colours itself and adjusts them.
void StyleSheet::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawButtonBody (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, button.getToggleState());
}

juce::Font StyleSheet::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A height of 20 gives 14; from 23 upwards the limit of 16 applies.
    return juce::Font (juce::jmin (0.7f * (float) buttonHeight, 16.0f), juce::Font::plain);
}

void StyleSheet::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();

    // The text has a margin of 4 on each side, so at least 4 pixels remain for it. A button of 10
    // or 11 pixels gets its body but no text.
    if (w < 12 || h < 12)
        return;

    // The text is tinted from the on colour in both states. Setting a fixed lightness keeps it
    // pale however dark that colour is, and it takes the same hue drift as the body so that the
    // two match.
    auto colour = button.findColour (juce::TextButton::buttonOnColourId)
                        .brighter (0.3f)
                        .withLightness (0.86f)
                        .withRotatedHue (driftOf (button));

    if (! button.isEnabled())
        colour = colour.withAlpha (0.33f);

    // The off state is shown by dimming, on top of the lower alpha of a disabled button.
    if (! button.getToggleState())
        colour = colour.withMultipliedBrightness (0.66f);

    g.setFont (getTextButtonFont (button, h));
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), 4, 4, w - 8, h - 8, juce::Justification::centred, 2);
}

void StyleSheet::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // The on state has a fixed gold that no colour id changes; only the off state follows the
    // widget's text colour.
    const auto colour = button.getToggleState()
                          ? juce::Colours::gold
                          : button.findColour (textColourId).withAlpha (0.33f).withMultipliedSaturation (0.5f);

    g.setColour (colour);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f, 0.7f);
    // Three quarters of the height, limited to 12, which is reached at a height of 16.
    g.setFont (juce::Font (juce::jmin (0.75f * h, 12.0f), juce::Font::plain));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 10);
}

void StyleSheet::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Only the body is drawn here, as JUCE holds a DrawableButton's image in a child component
    // that paints itself on top.
    drawButtonBody (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, button.getToggleState());
}

//==============================================================================
void StyleSheet::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.isEnabled() ? editor.findColour (juce::TextEditor::backgroundColourId)
                                    : editor.findColour (secondaryFillColourId));
    g.fillRect (0, 0, width, height);
}

void StyleSheet::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto colour = editor.findColour (juce::TextEditor::outlineColourId);

    // Being disabled is tested first and wins over focus. A read-only editor keeps the plain
    // outline even when focused, so the focus colour marks an editor that takes typing. Focus in a
    // child of the editor counts too.
    if (! editor.isEnabled())
        colour = colour.withAlpha (0.5f);
    else if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        colour = editor.findColour (juce::TextEditor::focusedOutlineColourId);

    g.setColour (colour);
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void StyleSheet::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                           juce::Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    // Drawn in a unit square and scaled below. Open gives the corners (0, 0), (1, 0), (0.5, 1),
    // pointing down; closed gives (0, 0), (1, 0.5), (0, 1), pointing right.
    juce::Path triangle;
    triangle.addTriangle (0.0f, 0.0f, 1.0f, isOpen ? 0.0f : 0.5f, isOpen ? 0.5f : 0.0f, 1.0f);

    // A 16 by 16 area gives a target of 12 by 8. The transform keeps the proportions, so the
    // triangle becomes 8 by 8, centred in the target.
    const auto target = juce::Rectangle<float> (area.getX() + 2.0f, area.getY() + area.getHeight() / 4.0f,
                                                area.getWidth() - 4.0f, area.getHeight() / 2.0f);

    // The brightness is fixed at the middle value, so the contrasting colour contributes only its
    // hue and saturation; the mouse shows through the alpha.
    g.setColour (backgroundColour.contrasting (1.0f).withAlpha (isMouseOver ? 0.8f : 0.5f).withBrightness (0.5f));
    g.fillPath (triangle, triangle.getTransformToScaleToFit (target, true));
}

//==============================================================================
void StyleSheet::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // This callback gets neither a component nor a position, so the hue drift is taken from the
    // menu's size: the larger the menu, the further the hue turns.
    const auto drift = (float) (width + height) * 1.1f / (float) hueDriftDivisor;
    const auto w = (float) width, h = (float) height;

    // The last argument makes the gradient radial: it is centred on the top left corner, and its
    // radius reaches to the bottom right one.
    juce::ColourGradient gradient (findColour (secondaryFillColourId), 0.0f, 0.0f,
                                   findColour (backgroundColourId).darker (0.4f).withRotatedHue (drift), w, h, true);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    const auto edge = findColour (surfaceColourId);
    g.setGradientFill (juce::ColourGradient (edge, 0.0f, 0.0f, edge.withRotatedHue (drift), w, h, true));
    // Inset by half a pixel so that the one-pixel line lies wholly inside the menu's bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
}

void StyleSheet::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    const auto drift = (float) (area.getX() / 2 + area.getY() / 2) / (float) hueDriftDivisor;

    // The strip and its text below turn by the same drift, so their hues keep their distance from
    // each other.
    g.setColour (findColour (secondaryFillColourId).withRotatedHue (drift));
    g.fillRect (area);

    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId).withRotatedHue (drift));
    // The text begins 12 in from the left and ends 4 before the right edge. It sits at the bottom
    // of the upper 80%, so a header 25 high keeps 5 pixels free beneath it.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Font StyleSheet::getPopupMenuFont()
{
    return makeKernedFont();
}

//==============================================================================
void StyleSheet::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float) width, h = (float) height;

    g.setColour (box.findColour (trackBackgroundColourId).withAlpha (0.25f));
    g.fillRect (0, 0, width, height);

    const auto stroke = box.findColour (strokeColourId);
    // The outline uses the gradient as its fill: invisible at the top edge, almost solid at the
    // bottom, with the sides fading between.
    fillVerticalGradient (g, stroke.withAlpha (0.0f), stroke.withAlpha (0.9f), 0.0f, h);
    g.drawRect (0, 0, width, height, 1);

    // The arrow lies in a square at the right end whose side is the shorter dimension. A box of
    // 100 by 20 gives a square starting at 80 and the corners (90, 13), (94, 9), (86, 9), pointing
    // down. The button area JUCE passes in is not used.
    const auto m = juce::jmin (w, h), o = w - m;
    juce::Path arrow;
    arrow.addTriangle (o + 0.5f * m, 0.65f * m, o + 0.7f * m, 0.45f * m, o + 0.3f * m, 0.45f * m);

    g.setColour (box.findColour (textColourId).withAlpha (box.isEnabled() ? 0.15f : 0.15f * 0.3f));
    g.fillPath (arrow);
}

juce::Font StyleSheet::getComboBoxFont (juce::ComboBox&)
{
    return makeKernedFont();
}

void StyleSheet::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The base class sets the label's bounds and its font, the latter through getComboBoxFont, so
    // only the justification is left to change. It is set on the box, which hands it to its label.
    juce::LookAndFeel_V4::positionComboBoxText (box, label);
    box.setJustificationType (juce::Justification::centred);
}

//==============================================================================
void StyleSheet::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto w = label.getWidth(), h = label.getHeight();

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is edited, its text editor shows the text, and drawing it here as well would
    // show it twice. The size test leaves at least 4 pixels inside the margins of 3.
    if (w > 9 && h > 9 && ! label.isBeingEdited())
    {
        auto colour = label.findColour (juce::Label::textColourId);

        if (! label.isEnabled())
            colour = colour.withMultipliedAlpha (0.25f);

        auto text = label.getText();

        // Only the drawn copy is replaced, one asterisk for each character; the label keeps its
        // real text.
        if ((bool) label.getProperties().getWithDefault (passwordProperty, false))
            text = juce::String::repeatedString ("*", text.length());

        g.setColour (colour);
        // The label's own font is used and not getLabelFont, so a font set on a single label takes
        // effect.
        g.setFont (label.getFont());
        // The line limit is the inner height in pixels, 24 for a label 30 high, so in practice the
        // height decides how many lines fit. The outer jmax keeps the limit at one or more.
        g.drawFittedText (text, 3, 3, w - 6, h - 6, label.getJustificationType(),
                          juce::jmax (1, h - 6), label.getMinimumHorizontalScale());
    }

    const auto outline = label.findColour (juce::Label::outlineColourId);

    // The test is needed because withAlpha replaces the alpha: a fully transparent outline would
    // otherwise become visible at the bottom.
    if (! outline.isTransparent())
    {
        fillVerticalGradient (g, outline.withAlpha (0.0f), outline.withAlpha (0.5f), 0.0f, (float) h);
        g.drawRect (0, 0, w, h, 1);
    }
}

juce::Font StyleSheet::getLabelFont (juce::Label&)
{
    return makeKernedFont();
}

//==============================================================================
void StyleSheet::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                   juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto enabled = slider.isEnabled();
    g.setOpacity (enabled ? 1.0f : 0.5f);

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const auto horizontal = slider.isHorizontal();

    // The two-value styles have no single value to fill up to, so they draw their range and both
    // handles here and return before the track and thumb code.
    if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical)
    {
        const auto dim = enabled ? 1.0f : 0.5f;
        auto rangeColour = slider.findColour (textColourId).withAlpha (0.5f * dim);

        if (! enabled)
            rangeColour = rangeColour.withMultipliedBrightness (0.5f);

        // The bar takes the middle half of the thickness: a height of 20 gives a bar from 5 to 15.
        const auto bar = horizontal ? juce::Rectangle<float> (fx, fy + fh / 4.0f, fw, fh / 2.0f)
                                    : juce::Rectangle<float> (fx + fw / 4.0f, fy, fw / 2.0f, fh);
        g.setColour (slider.findColour (trackBackgroundColourId).withAlpha (0.5f * dim));
        g.fillRoundedRectangle (bar, 4.0f);

        // The slider positions are pixel coordinates. On a vertical slider larger values lie
        // higher up, with a smaller y, so the maximum becomes the top edge.
        const auto range = horizontal ? bar.withLeft (minSliderPos).withRight (maxSliderPos)
                                      : bar.withTop (maxSliderPos).withBottom (minSliderPos);
        g.setColour (rangeColour);
        g.fillRoundedRectangle (range, 4.0f);

        g.setColour (slider.findColour (textColourId));

        if (horizontal)
        {
            g.drawLine (minSliderPos, bar.getY(), minSliderPos, bar.getBottom(), 3.0f);
            g.drawLine (maxSliderPos, bar.getY(), maxSliderPos, bar.getBottom(), 3.0f);
        }
        else
        {
            g.drawLine (bar.getX(), minSliderPos, bar.getRight(), minSliderPos, 3.0f);
            g.drawLine (bar.getX(), maxSliderPos, bar.getRight(), maxSliderPos, 3.0f);
        }

        return;
    }

    const auto range = slider.getRange();
    const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    // A range with zero strictly inside is filled from zero, any other from its low end. With -10
    // to 10 and no skew, zero lies at 0.5: the value 5 fills 0.5 to 0.75, and -5 fills 0.25 to
    // 0.5.
    const auto start = range.getStart() < 0.0 && range.getEnd() > 0.0
                         ? (float) slider.valueToProportionOfLength (0.0) : 0.0f;
    const auto lo = juce::jmin (start, proportion), hi = juce::jmax (start, proportion);

    if (horizontal)
    {
        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRect (fx, fy + fh / 4.0f, fw, fh / 2.0f);
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (fx + lo * fw, fy + fh / 4.0f, (hi - lo) * fw, fh / 2.0f);
    }
    else
    {
        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRect (fx + fw / 4.0f, fy, fw / 2.0f, fh);
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        // Proportions grow upwards but y grows downwards, so the top edge comes from the higher
        // one. With lo 0.5, hi 0.75 and a height of 100, the fill starts 25 down and is 25 high.
        g.fillRect (fx + fw / 4.0f, fy + (1.0f - hi) * fh, fw / 2.0f, (hi - lo) * fh);
    }

    // Drawn last so that the thumb covers the track and its fill.
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void StyleSheet::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the x position counts here, so sliders stacked in one column of a parent share the same
    // drift.
    const auto drift = (float) slider.getX() * 1.1f / (float) hueDriftDivisor;
    const auto a = slider.findColour (backgroundColourId).withRotatedHue (drift);
    const auto b = slider.findColour (strokeColourId).withRotatedHue (drift);
    const auto gc = slider.findColour (secondaryFillColourId).withRotatedHue (drift);
    const auto d = slider.findColour (textColourId).withRotatedHue (drift);
    const auto w = width, h = height;

    if (style == juce::Slider::LinearBar)
    {
        g.setColour (juce::Colours::white.withAlpha (0.66f));
        g.drawLine (sliderPos, (float) y + 2.0f, sliderPos, (float) h - 2.0f);
    }

    if (slider.isHorizontal())
    {
        const auto q = h / 4;
        // The centre stays half a thumb away from both ends. A slider of 100 by 20 has a thumb 10
        // wide, and its centre is held between 5 and 95.
        const auto cx = juce::jlimit ((float) q, (float) (w - q), sliderPos - (float) x);
        const auto left = (float) x + cx - (float) q;

        juce::ColourGradient body (b, 0.0f, (float) y, gc, 0.0f, (float) (y + h), false);
        body.addColour (0.3, a);
        body.addColour (0.6, a);
        g.setGradientFill (body);
        g.fillRoundedRectangle (left, (float) y, (float) (h / 2), (float) h, 6.0f);

        // The spacing of the five grip lines is rounded down to whole pixels: a height of 24 gives
        // 2, so they span 8 of the thumb's 12. Below a height of 12 it is 0, and the lines fall on
        // one another.
        const auto s = (float) ((h / 2) / 6);
        const auto gripX = (float) x + cx;
        g.setGradientFill (juce::ColourGradient (a, 0.0f, (float) y + 4.0f, b, 0.0f, (float) (y + h - 4), false));

        for (int i = -2; i <= 2; ++i)
            g.drawLine (gripX + (float) i * s, (float) y + 4.0f, gripX + (float) i * s, (float) (y + h - 4), 0.7f);

        g.setGradientFill (juce::ColourGradient (d, gripX + (float) q, (float) y, a, gripX + (float) q, (float) (y + h), true));
        g.drawRoundedRectangle (left, (float) y + 1.0f, (float) (h / 2), (float) (h - 2), 6.0f, 0.5f);
        return;
    }

    // The thumb is at most 30 wide and is built from two halves, each a quarter of that high. A
    // slider 40 wide gets a thumb 30 wide, halves of 7 and a left edge 5 in.
    const auto t = juce::jmin (30, w);
    const auto u = t / 4;

    // jlimit below needs its lower limit not to exceed the upper one. With halves of 7, a slider
    // 14 high or less gets no thumb.
    if (u >= h - u)
        return;

    // The position is worked out from the value, in the same way as the fill in drawLinearSlider,
    // and not from sliderPos. A proportion of 0.75 at a height of 100 puts the centre 25 below the
    // top.
    const auto p = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto cy = (float) y + juce::jlimit ((float) u, (float) (h - u), (1.0f - p) * (float) h);
    const auto left = (float) x + (float) (w - t) / 2.0f;
    const auto fu = (float) u;

    // The two halves meet at the centre line in the same colour, so no seam shows between them.
    g.setGradientFill (juce::ColourGradient (d, 0.0f, cy - fu, a, 0.0f, cy, false));
    g.fillRoundedRectangle (left, cy - fu, (float) t, fu, 4.0f);
    g.setGradientFill (juce::ColourGradient (a, 0.0f, cy, gc, 0.0f, cy + fu, false));
    g.fillRoundedRectangle (left, cy, (float) t, fu, 4.0f);

    g.setColour (a);
    g.drawRoundedRectangle (left + 3.0f, cy - fu / 2.0f, (float) t - 6.0f, fu, 4.0f, 1.0f);
}

void StyleSheet::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPosProportional,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The inset of 3 is half the stroke width, so the arc's outer edge just touches the bounds.
    // The x and y passed in are ignored, which relies on getSliderLayout giving a rotary slider
    // its full local bounds, starting at 0, 0.
    const auto box = juce::Rectangle<float> (3.0f, 3.0f, (float) width - 6.0f, (float) height - 6.0f);
    const auto stroke = juce::PathStrokeType (6.0f);

    juce::Path arc;
    arc.addArc (box.getX(), box.getY(), box.getWidth(), box.getHeight(), rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (slider.findColour (trackBackgroundColourId));
    g.strokePath (arc, stroke);

    // The value arc covers the track arc from the start angle: with angles of 4 and 8 radians and
    // a proportion of 0.25 it ends at 5.
    juce::Path value;
    value.addArc (box.getX(), box.getY(), box.getWidth(), box.getHeight(), rotaryStartAngle,
                  rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * sliderPosProportional, true);
    g.setColour (slider.findColour (strokeColourId));
    g.strokePath (value, stroke);

    g.setFont (makeKernedFont());
    g.setColour (slider.findColour (textColourId).withAlpha (0.6f));
    g.drawText (slider.getName(), 0, 0, width, height / 2, juce::Justification::centred, true);
    g.setColour (slider.findColour (textColourId));
    // getTextFromValue applies the slider's own formatting, so the number reads as it would in a
    // text box.
    g.drawText (slider.getTextFromValue (slider.getValue()), 0, 0, width, height, juce::Justification::centred, true);
}

juce::Slider::SliderLayout StyleSheet::getSliderLayout (juce::Slider& slider)
{
    // Linear sliders keep the standard layout, including their text box.
    if (! slider.isRotary())
        return juce::LookAndFeel_V4::getSliderLayout (slider);

    // A rotary slider shows its value inside its arc: it has no text box.
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = slider.getLocalBounds();
    return layout;
}

//==============================================================================
void StyleSheet::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    juce::Path triangle;
    // The right angle sits at the bottom right, 2 pixels in from both edges: a 16 by 16 corner
    // gives (0, 14), (14, 14), (14, 0).
    triangle.addTriangle (0.0f, (float) h - 2.0f, (float) w - 2.0f, (float) h - 2.0f, (float) w - 2.0f, 0.0f);
    g.setColour (findColour (textColourId).withAlpha (0.15f));
    g.fillPath (triangle);
}

void StyleSheet::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    const auto inner = border.subtractedFrom (juce::Rectangle<int> (w, h));
    juce::Graphics::ScopedSaveState state (g);
    // Keeps the content area untouched; the saved state lifts the exclusion again on return.
    g.excludeClipRegion (inner);
    g.setColour (findColour (backgroundColourId));
    // The line runs in the border right beside the content. With a border of 4 on a 100 by 80
    // window, the content starts at 4, 4 and the line at 3, 3. On a side without a border it falls
    // outside the window.
    g.drawRect (inner.expanded (1), 1);
}

//==============================================================================
juce::AttributedString StyleSheet::makeTooltipText (const juce::String& tipText)
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);

    // Only the first line break matters: the text before it becomes a bold title and the rest a
    // grey body, in which later breaks are kept. A tip without a break is a single plain white
    // text.
    const auto breakAt = tipText.indexOfChar ('\n');

    if (breakAt < 0)
    {
        text.append (tipText, makeKernedFont (12.0f), juce::Colours::white);
        return text;
    }

    text.append (tipText.substring (0, breakAt), makeKernedFont (14.0f).boldened(), juce::Colours::white);
    // The break is put back separately because neither substring contains it.
    text.append ("\n", makeKernedFont (12.0f), juce::Colours::lightgrey);
    text.append (tipText.substring (breakAt + 1), makeKernedFont (12.0f), juce::Colours::lightgrey);
    return text;
}

juce::Rectangle<int> StyleSheet::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                   juce::Rectangle<int> parentArea)
{
    juce::AttributedString text;
    text.append (tipText, makeKernedFont (13.0f));

    juce::TextLayout layout;
    layout.createLayout (text, 400.0f);

    // The padding is added after wrapping at 400, so a tip is at most 416 wide. A text of 200 by
    // 30 gives a box of 216 by 42.
    const auto w = (int) std::round (layout.getWidth() + 16.0f);
    const auto h = (int) std::round (layout.getHeight() + 12.0f);

    // The offset places the tip below and to the right of the given point. Near an edge it is
    // moved back into the parent area, and shrunk if it is larger than that area.
    return juce::Rectangle<int> (screenPos.x + 12, screenPos.y + 20, w, h).constrainedWithin (parentArea);
}

void StyleSheet::drawTooltip (juce::Graphics& g, const juce::String& tipText, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    const auto background = findColour (juce::TooltipWindow::backgroundColourId);
    const auto outline = findColour (juce::TooltipWindow::outlineColourId);

    fillVerticalGradient (g, background, background.withMultipliedBrightness (0.66f), 0.0f, h);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    fillVerticalGradient (g, outline, outline.brighter (0.3f), 0.0f, h);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.0f, 1.0f);

    juce::TextLayout layout;
    layout.createLayout (makeTooltipText (tipText), w - 12.0f);
    layout.draw (g, { 8.0f, 8.0f, w - 16.0f, h - 16.0f });
}

//==============================================================================
int StyleSheet::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    const auto font = juce::Font ((float) tabDepth * 0.6f);
    const auto textWidth = font.getStringWidth (button.getButtonText().trim());
    // The limits hold for the text and overlap; the extra 20 comes on top. A depth of 30 gives a
    // width between 80 and 260, however short or long the name is.
    const auto width = juce::jlimit (2 * tabDepth, 8 * tabDepth, textWidth + 2 * getTabButtonOverlap (tabDepth));
    return width + 20;
}

//==============================================================================
void StyleSheet::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto w = (float) header.getWidth(), h = (float) header.getHeight();

    fillVerticalGradient (g, header.findColour (secondaryFillColourId), header.findColour (strokeColourId), 0.0f, h);
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (header.findColour (secondaryFillColourId));
    g.drawLine (0.0f, h, w, h);
}

juce::String StyleSheet::makeColumnTitle (const juce::String& columnName)
{
    // This column has a fixed title, whatever the case of its name.
    if (columnName.equalsIgnoreCase ("User_Name"))
        return "User";

    // Empty names come back empty, so the code below can count on at least two characters.
    if (columnName.length() <= 1)
        return columnName.toUpperCase();

    // Only the first letter changes: "fileSize" becomes "FileSize".
    return columnName.substring (0, 1).toUpperCase() + columnName.substring (1);
}

void StyleSheet::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                        int, int width, int height, bool, bool, int columnFlags)
{
    const auto w = (float) width, h = (float) height;
    const auto text = header.findColour (textColourId);

    g.setFont (juce::Font (13.0f, juce::Font::italic));
    g.setColour (text.withMultipliedAlpha (0.5f));
    g.drawText (makeColumnTitle (columnName), 4, 4, width - 8, height - 8, juce::Justification::centredLeft, false);

    // The sort direction is held as bits in the column's flags. With neither bit set, no arrow is
    // drawn.
    const auto forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const auto backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;

    if (forwards || backwards)
    {
        // The gap decides which way the arrow points. In a column of 100 by 20, forwards gives 7
        // and the corners (80, 13), (85, 7), (90, 13), pointing up; backwards gives 13, which
        // swaps the heights and points it down.
        const auto gap = (forwards ? 0.35f : 0.65f) * h;
        juce::Path arrow;
        arrow.addTriangle (w - h, h - gap, w - h + h / 4.0f, gap, w - h + h / 2.0f, h - gap);
        g.setColour (header.findColour (accentColourId));
        g.fillPath (arrow);
    }

    g.setColour (header.findColour (secondaryFillColourId));
    g.drawLine (w - 1.0f, 3.0f, w - 1.0f, h - 3.0f);
}
