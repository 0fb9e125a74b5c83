/*
 * Renders buttons, labels and sliders through a StyleSheet into small in-memory images, then
 * checks single pixels or compares whole images. The drawing helpers share one path: build a
 * widget, give it bounds, draw it into a cleared image, and read back an alpha, a hue, a span of
 * columns or the image itself. Tests that draw make their ScopedStyleSheet first, so the sheet
 * outlives the widgets declared after it. Tooltip text, fonts and column titles are checked by
 * their returned values, without drawing. Expected pixels follow from the widget sizes chosen
 * here, so a changed size needs them worked out again.
 */
#include "gui/ScopedStyleSheet.h"
#include "gui/look/StyleSheet.h"

#include <gtest/gtest.h>

namespace
{
    // The image must start cleared: isBlank() and the alpha checks take alpha 0 to mean that
    // nothing was drawn there. The software image type keeps the pixels in ordinary memory,
    // whatever the platform's native image type is.
    juce::Image blankImage (int w, int h)
    {
        return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    }

    // A single pixel with any alpha makes the image count as drawn, so even a faint edge is
    // noticed. An image without pixels counts as blank.
    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    /** The alpha of a button body's top row, drawn in one colour. */
    float bodyTopAlpha (StyleSheet& sheet, juce::Colour buttonColour)
    {
        juce::TextButton button;
        button.setBounds (0, 0, 80, 40);
        button.setColour (juce::TextButton::buttonColourId, buttonColour);

        auto image = blankImage (80, 40);
        juce::Graphics g (image);
        sheet.drawButtonBody (g, button, false, false, false);
        // Column 40 is the middle of the 80 px width, clear of the corners. The centre of row 1 is
        // at y = 1.5, the distance that the alpha test puts into its row factor.
        return image.getPixelAt (40, 1).getFloatAlpha();
    }

    /** The hue a toggled button body is drawn in at a position. */
    float bodyHueAt (StyleSheet& sheet, int x)
    {
        juce::TextButton button;
        // Only the button moves. The image and its origin stay the same, so a difference between
        // two calls comes from the component's x and not from where the pixels land.
        button.setBounds (x, 0, 80, 40);
        // A hue wraps at 1. Starting from 0.3, a drift of 0.1 ends at 0.4, so two results can
        // simply be subtracted.
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour::fromHSV (0.3f, 1.0f, 1.0f, 1.0f));

        auto image = blankImage (80, 40);
        juce::Graphics g (image);
        sheet.drawButtonBody (g, button, false, false, true);
        return image.getPixelAt (40, 1).getHue();
    }

    // Text, flag and name are separate arguments, so a test can vary one and hold the others. The
    // size is fixed at 120 x 24, which lets sameImages() compare any two results.
    juce::Image drawLabel (StyleSheet& sheet, const juce::String& text, bool masked, const juce::String& name = {})
    {
        juce::Label label (name, text);
        label.setBounds (0, 0, 120, 24);
        StyleSheet::setPasswordMasking (label, masked);

        auto image = blankImage (120, 24);
        juce::Graphics g (image);
        sheet.drawLabel (g, label);
        return image;
    }

    // Walks the size of a only, so both images must be equally large: extra pixels in b would go
    // unnoticed.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** Which columns of a horizontal slider's middle row carry the fill colour. */
    juce::Range<int> filledColumns (StyleSheet& sheet, double minimum, double maximum, double value)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setRange (minimum, maximum);
        slider.setValue (value);
        slider.setBounds (0, 0, 200, 20);

        auto image = blankImage (200, 20);
        {
            // The inner block ends the Graphics before the pixels are read, so all drawing is
            // finished by then.
            juce::Graphics g (image);
            // The value becomes a pixel position: 0.5 in -1..1 is the proportion 0.75, so 150; 0.5
            // in 0..1 gives 100.
            const auto pos = (float) (200.0 * slider.valueToProportionOfLength (value));
            sheet.drawLinearSlider (g, 0, 0, 200, 20, pos, 0.0f, 200.0f, slider.getSliderStyle(), slider);
        }

        const auto fill = sheet.findColour (juce::Slider::trackColourId);
        int first = -1, last = -1;

        // Row 6 lies in the track band (h/4..3h/4) and above the thumb's grip lines' ends.
        for (int x = 0; x < 200; ++x)
        {
            const auto c = image.getPixelAt (x, 6);

            // Each channel may be off by 2, since blending into 8-bit channels rounds.
            if (std::abs (c.getRed() - fill.getRed()) <= 2 && std::abs (c.getGreen() - fill.getGreen()) <= 2
                && std::abs (c.getBlue() - fill.getBlue()) <= 2)
            {
                if (first < 0)
                    first = x;

                last = x;
            }
        }

        // The end is exclusive, and columns between the first and last match count as filled even
        // if they differ. Without a match the result is { -1, 0 }, which is not an empty range;
        // its start of -1 is what gives it away.
        return { first, last + 1 };
    }
}

//==============================================================================
TEST (StyleSheetDrawing, ButtonsBelowTenPixelsHaveNoBodyAndBelowTwelveNoText)
{
    const ScopedStyleSheet sheet;

    struct Case { int w, h; bool body, text; };

    // One side at a time goes below a limit while the other stays at 30, so a long side cannot
    // make up for a short one. 9 is under both limits, 11 only under the one for text.
    for (const auto& c : { Case { 9, 30, false, false }, Case { 30, 9, false, false }, Case { 11, 30, true, false },
                           Case { 30, 11, true, false }, Case { 40, 20, true, true } })
    {
        juce::TextButton button ("Go");
        button.setBounds (0, 0, c.w, c.h);
        button.setToggleState (true, juce::dontSendNotification);

        // Body and text get an image each; in a shared one, the body's pixels would hide that the
        // text is missing.
        auto bodyImage = blankImage (c.w, c.h), textImage = blankImage (c.w, c.h);
        {
            juce::Graphics g (bodyImage);
            sheet->drawButtonBackground (g, button, {}, false, false);
        }
        {
            juce::Graphics g (textImage);
            sheet->drawButtonText (g, button, false, false);
        }

        EXPECT_EQ (! isBlank (bodyImage), c.body) << c.w << " x " << c.h;
        EXPECT_EQ (! isBlank (textImage), c.text) << c.w << " x " << c.h;
    }
}

TEST (StyleSheetDrawing, ButtonAlphaIsCappedAtFortyFivePercent)
{
    const ScopedStyleSheet sheet;

    // The top row sits 1.5 px into a gradient that fades out over 40 px.
    constexpr float rowFactor = 1.0f - 1.5f / 40.0f;
    // Opaque grey has alpha 1, so without the cap this row would read about 0.96. Capped, it is
    // 0.45 * 0.9625 = 0.433.
    EXPECT_NEAR (bodyTopAlpha (*sheet, juce::Colours::grey), 0.45f * rowFactor, 0.02f);
    // A colour already below the cap keeps its own alpha: 0.3 * 0.9625 = 0.289.
    EXPECT_NEAR (bodyTopAlpha (*sheet, juce::Colours::grey.withAlpha (0.3f)), 0.3f * rowFactor, 0.02f);
}

TEST (StyleSheetDrawing, FifteenHundredPixelsFurtherRightTurnsTheHueByATenth)
{
    const ScopedStyleSheet sheet;

    EXPECT_FLOAT_EQ (StyleSheet::hueDrift (1500, 0), 0.1f);
    // The drawn hue gets a wider tolerance than the formula above, because it is worked back from
    // 8-bit channels.
    EXPECT_NEAR (bodyHueAt (*sheet, 1500) - bodyHueAt (*sheet, 0), 0.1f, 0.01f);
}

TEST (StyleSheetDrawing, SquareAndAlwaysOnPropertiesShapeAndColourTheBody)
{
    const ScopedStyleSheet sheet;

    juce::TextButton button;
    button.setBounds (0, 0, 60, 30);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::blue);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);

    // The button is captured by reference, so each call draws it with the properties it has at
    // that moment.
    const auto draw = [&]
    {
        auto image = blankImage (60, 30);
        juce::Graphics g (image);
        sheet->drawButtonBody (g, button, false, false, false);
        return image;
    };

    EXPECT_EQ (draw().getPixelAt (1, 1).getAlpha(), 0);    // rounded corner

    button.getProperties().set (StyleSheet::squareProperty, true);
    EXPECT_GT (draw().getPixelAt (1, 1).getAlpha(), 0);

    // The square property stays set, and the toggled argument of the draw is still false. Red can
    // therefore win over blue only through this property.
    button.getProperties().set (StyleSheet::alwaysOnProperty, true);
    const auto on = draw().getPixelAt (30, 2);
    EXPECT_GT (on.getRed(), on.getBlue());
}

TEST (StyleSheetDrawing, PasswordMaskingFollowsTheFlagNotTheNameOrText)
{
    const ScopedStyleSheet sheet;

    // Equal pixels mean that the mask shows one asterisk per character: 6 for "secret", 10 for
    // "mypassword".
    EXPECT_TRUE (sameImages (drawLabel (*sheet, "secret", true), drawLabel (*sheet, "******", false)));
    EXPECT_TRUE (sameImages (drawLabel (*sheet, "mypassword", true), drawLabel (*sheet, "**********", false)));
    // Here "password" is only the label's name and the flag is off, so the text must be drawn as
    // it is.
    EXPECT_FALSE (sameImages (drawLabel (*sheet, "secret", false, "password"), drawLabel (*sheet, "******", false)));

    juce::Label label ("login", "secret");
    label.setBounds (0, 0, 120, 24);
    label.setEditable (true);
    StyleSheet::setPasswordMasking (label, true);
    label.showEditor();

    // The label owns its editor, so this pointer must not be used after hideEditor(). The second
    // half fetches the new editor again.
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (editor->getPasswordCharacter(), 0);
    label.hideEditor (true);

    StyleSheet::setPasswordMasking (label, false);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getCurrentTextEditor()->getPasswordCharacter(), 0);
}

TEST (StyleSheetDrawing, BipolarSliderFillsFromItsZero)
{
    const ScopedStyleSheet sheet;

    // Zero lies at (0 + 1) / 2 * 200 = column 100 and the value at column 150, so the fill runs
    // between these two and not from the left end.
    const auto bipolar = filledColumns (*sheet, -1.0, 1.0, 0.5);
    EXPECT_NEAR (bipolar.getStart(), 100, 1);
    EXPECT_NEAR (bipolar.getEnd(), 150, 6);   // the thumb covers the end of the fill

    const auto unipolar = filledColumns (*sheet, 0.0, 1.0, 0.5);
    EXPECT_EQ (unipolar.getStart(), 0);
    EXPECT_NEAR (unipolar.getEnd(), 100, 6);
}

TEST (StyleSheetDrawing, VerticalThumbNeedsMoreThanTwiceItsHalfHeight)
{
    const ScopedStyleSheet sheet;

    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5);

    // Width 40: thumb 30 wide, half-height 7.
    for (const auto& [height, drawn] : { std::pair { 14, false }, std::pair { 30, true } })
    {
        // Height 14 is exactly twice the half-height of 7 and still gets no thumb: the room must
        // be greater, not equal.
        slider.setBounds (0, 0, 40, height);
        auto image = blankImage (40, height);
        {
            juce::Graphics g (image);
            sheet->drawLinearSliderThumb (g, 0, 0, 40, height, (float) height / 2.0f, 0.0f, 0.0f, slider.getSliderStyle(), slider);
        }

        EXPECT_EQ (! isBlank (image), drawn) << height;
    }
}

TEST (StyleSheetDrawing, TooltipTitleIsBoldWhiteAndTheRestLightGrey)
{
    const auto twoLines = StyleSheet::makeTooltipText ("Cutoff\nThe filter's corner frequency");
    ASSERT_EQ (twoLines.getNumAttributes(), 2);
    // "Cutoff" has six characters, so the title's range 0..6 ends before the line break.
    EXPECT_EQ (twoLines.getAttribute (0).range, juce::Range<int> (0, 6));
    EXPECT_EQ (twoLines.getText(), "Cutoff\nThe filter's corner frequency");
    EXPECT_TRUE (twoLines.getAttribute (0).font.isBold());
    EXPECT_FLOAT_EQ (twoLines.getAttribute (0).font.getHeight(), 14.0f);
    EXPECT_EQ (twoLines.getAttribute (0).colour, juce::Colours::white);
    EXPECT_EQ (twoLines.getAttribute (1).colour, juce::Colours::lightgrey);
    EXPECT_FLOAT_EQ (twoLines.getAttribute (1).font.getHeight(), 12.0f);
    EXPECT_FALSE (twoLines.getAttribute (1).font.isBold());

    const auto oneLine = StyleSheet::makeTooltipText ("Cutoff");
    ASSERT_EQ (oneLine.getNumAttributes(), 1);
    EXPECT_EQ (oneLine.getAttribute (0).colour, juce::Colours::white);

    const ScopedStyleSheet sheet;
    const auto bounds = sheet->getTooltipBounds ("Cutoff\nThe corner", { 100, 100 }, { 0, 0, 1000, 800 });
    // The tip sits 12 px right of and 20 px below the given point.
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (112, 120));

    // The same offset would give (1007, 815), outside the 1000 x 800 area, so the bounds have to
    // be moved back inside.
    const auto atEdge = sheet->getTooltipBounds ("Cutoff", { 995, 795 }, { 0, 0, 1000, 800 });
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1000, 800).contains (atEdge));
}

TEST (StyleSheetDrawing, ColumnTitlesAreCapitalised)
{
    // A name is cut at its first underscore and its first letter raised; other letters keep their
    // case. "user_name" becomes "user", then "User", while "mixedCASE" becomes "MixedCASE".
    const std::pair<const char*, const char*> cases[] =
    {
        { "level", "Level" }, { "x", "X" }, { "User_Name", "User" }, { "user_name", "User" },
        { "", "" }, { "Price", "Price" }, { "mixedCASE", "MixedCASE" },
    };

    for (const auto& [name, title] : cases)
        EXPECT_EQ (StyleSheet::makeColumnTitle (name), juce::String (title)) << name;
}

TEST (StyleSheetDrawing, PaintingChangesNoWidget)
{
    const ScopedStyleSheet sheet;

    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    rotary.setBounds (0, 0, 80, 80);
    // The slider asks for a text box below, yet the layout gives it no room. The sheet leaves the
    // box out this way, without touching the slider's own setting.
    EXPECT_TRUE (sheet->getSliderLayout (rotary).textBoxBounds.isEmpty());

    juce::ComboBox box;
    box.setBounds (0, 0, 120, 24);
    EXPECT_EQ (box.getJustificationType(), juce::Justification::centred);   // laid out, not painted
    // Set to something other than what the layout chose, so that a paint which sets it again would
    // show up below.
    box.setJustificationType (juce::Justification::centredLeft);

    rotary.createComponentSnapshot (rotary.getLocalBounds());
    box.createComponentSnapshot (box.getLocalBounds());

    EXPECT_EQ (rotary.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (box.getJustificationType(), juce::Justification::centredLeft);
}

TEST (StyleSheetDrawing, FontsAreTwelvePointWithKerning)
{
    const ScopedStyleSheet sheet;
    juce::Label label;
    juce::ComboBox box;
    juce::TextButton button;

    for (const auto& font : { sheet->getLabelFont (label), sheet->getComboBoxFont (box), sheet->getPopupMenuFont() })
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.075f);
    }

    // The height is not simply proportional: 10 gives 7, but 40 gives 16 and not 28.
    EXPECT_FLOAT_EQ (sheet->getTextButtonFont (button, 10).getHeight(), 7.0f);
    EXPECT_FLOAT_EQ (sheet->getTextButtonFont (button, 40).getHeight(), 16.0f);
    EXPECT_EQ (sheet->getDefaultScrollbarWidth(), 10);
}
