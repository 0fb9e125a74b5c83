/*
 * Checks how a StyleSheet turns one seed colour into a palette and spreads it over product colour
 * ids, framework widget colours and icons, and which typefaces it hands out. The palette tests
 * call the static makePalette directly; the id and icon tests go through a sheet and read the
 * results back with findColour, getPalette and getIcon. Fixed colours stand apart, since they come
 * from a table and must not move with the seed. Tests that depend on a process-wide default sheet
 * hold a ScopedStyleSheet; the others build a sheet of their own.
 */
#include "framework/state/MySharedData.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/look/StyleSheet.h"

#include <gtest/gtest.h>

namespace
{
    // Two steps of an 8-bit channel, about 0.0078. Colours store rounded channels, so a brightness
    // read back differs slightly from the one computed in floats.
    constexpr float channelStep = 2.0f / 255.0f;

    // The tolerance is in 8-bit channel steps. The four checks do not stop at the first failure,
    // so one run reports each channel that is off, with both colours in hex including alpha.
    void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 1)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
        EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    }
}

//==============================================================================
TEST (StyleSheetPalette, BrightnessOfOneHalfTakesTheLightSchemeAndJustBelowItTheDark)
{
    // 128/255 is the first 8-bit brightness at or above 0.5; 127/255 is just below it.
    const juce::Colour light (128, 64, 32), dark (127, 64, 32);
    // Brightness is the largest channel over 255, so red alone decides the scheme here and green
    // and blue can be the same in both seeds.
    ASSERT_GE (light.getBrightness(), 0.5f);
    ASSERT_LT (dark.getBrightness(), 0.5f);

    // Light: p1 = brightness (B - 0.5) x 0.33 + 0.5, p2 = 0.3 x p1. Dark: p1 = B x 0.3 + 0.1, p2 = p1 darker.
    const auto lightPalette = StyleSheet::makePalette (light);
    // For this seed p1 comes to (0.502 - 0.5) x 0.33 + 0.5 = 0.501 and p2 to about 0.15.
    EXPECT_NEAR (lightPalette.p1.getBrightness(), (light.getBrightness() - 0.5f) * 0.33f + 0.5f, channelStep);
    EXPECT_NEAR (lightPalette.p2.getBrightness(), lightPalette.p1.getBrightness() * 0.3f, channelStep);
    // The order of p3 and p5 flips between the schemes: p5 is the darker of the two here and the
    // brighter one in the dark palette below.
    EXPECT_LT (lightPalette.p5.getBrightness(), lightPalette.p3.getBrightness());

    const auto darkPalette = StyleSheet::makePalette (dark);
    // The dark seed gives 0.498 x 0.3 + 0.1 = 0.249, about half the light palette's p1 although
    // the seeds differ by one channel step.
    EXPECT_NEAR (darkPalette.p1.getBrightness(), dark.getBrightness() * 0.3f + 0.1f, channelStep);
    EXPECT_LT (darkPalette.p2.getBrightness(), darkPalette.p1.getBrightness());
    EXPECT_GT (darkPalette.p5.getBrightness(), darkPalette.p3.getBrightness());
}

TEST (StyleSheetPalette, GreySeedGivesGreyStepsAndAHalfSaturatedAccentPulledTowardGoldenrod)
{
    // 0x60 is 96, a brightness of 0.376, so this seed takes the dark scheme. The accent's blend
    // runs per channel: 204 + 0.15 x 14 = 206, 102 + 0.15 x 63 = 111 and 102 - 0.15 x 70 = 91.5,
    // which is why the check allows two steps.
    const auto p = StyleSheet::makePalette (juce::Colour (0xff606060));

    // The comparison can be exact because a colour with three equal channels has a saturation of
    // exactly 0.
    for (auto c : { p.p1, p.p2, p.p3, p.p4, p.p5 })
        EXPECT_EQ (c.getSaturation(), 0.0f) << c.toDisplayString (true);

    // A grey has no hue to turn: the accent is hue 0 at saturation 0.5 and brightness 0.8,
    // (204, 102, 102), then 15 % toward goldenrod (218, 165, 32).
    expectColourNear (p.accent, juce::Colour (206, 111, 91), 2);
}

TEST (StyleSheetPalette, AccentSaturationIsTheSeedsClampedToOneHalfToOne)
{
    struct Case { float seedSaturation, accentSaturation; };

    // The first case is raised to the lower limit, the second and last sit on the limits, and 0.7
    // passes through unchanged.
    for (const auto& c : { Case { 0.1f, 0.5f }, Case { 0.5f, 0.5f }, Case { 0.7f, 0.7f }, Case { 1.0f, 1.0f } })
    {
        const auto seed = juce::Colour::fromHSV (0.6f, c.seedSaturation, 0.7f, 1.0f);
        // The accent lies half a turn from the seed: hue 0.6 + 0.5 - 1.0 = 0.1. The hue is read
        // back from the seed instead of using 0.6, because rounding to 8-bit channels shifts it,
        // most of all at low saturation.
        const auto expected = juce::Colour::fromHSV (seed.getHue() + 0.5f - 1.0f, c.accentSaturation, 0.8f, 1.0f)
                                  .interpolatedWith (juce::Colours::goldenrod, 0.15f);

        expectColourNear (StyleSheet::makePalette (seed).accent, expected, 2);
    }
}

TEST (StyleSheetPalette, TextIsNearlyWhiteAtAlphaNinetyPercentAndTheMixesLeanToTheAccent)
{
    const auto p = StyleSheet::makePalette (juce::Colours::darkslateblue);

    // Alpha is stored in 8 bits, so 0.9 can only be met as 229/255 or 230/255, hence the
    // tolerance.
    EXPECT_NEAR (p.text.getFloatAlpha(), 0.9f, 0.01f);
    EXPECT_NEAR (p.text.getLightness(), 0.95f, 0.01f);
    EXPECT_EQ (p.text2, p.text);
    EXPECT_EQ (p.text3, p.text);
    EXPECT_EQ (p.p4copy, p.p4);
    // An exact match works because the expected value repeats the same blend on the same stored
    // colours.
    EXPECT_EQ (p.mix50, p.text.interpolatedWith (p.accent, 0.5f));
}

TEST (StyleSheetPalette, TranslucentSeedGivesTheOpaqueSeedsPaletteAndAnOpaqueSeedColour)
{
    const auto seed = juce::Colours::orchid;
    EXPECT_EQ (StyleSheet::makePalette (seed.withAlpha (0.3f)), StyleSheet::makePalette (seed));

    // The sheet must drop the alpha as well when it stores the seed: a kept alpha of 0.3 would
    // make the stored colour differ from orchid.
    StyleSheet sheet;
    sheet.setColourScheme (seed.withAlpha (0.3f));
    EXPECT_EQ (sheet.findColour (StyleSheet::seedColourId), seed);
    EXPECT_TRUE (sheet.findColour (StyleSheet::seedColourId).isOpaque());
}

//==============================================================================
TEST (StyleSheetColourIds, EveryProductIdIsSetWithItsPaletteValue)
{
    StyleSheet sheet;
    sheet.setColourScheme (juce::Colours::teal);
    // Taken after setColourScheme, so that it is sure to hold teal's values and not those of the
    // default seed.
    const auto& p = sheet.getPalette();

    // lastColourId is itself an id, so the range is inclusive, unlike the fixed range, which stops
    // before endFixedColourId.
    for (int id = StyleSheet::firstColourId; id <= StyleSheet::lastColourId; ++id)
        EXPECT_TRUE (sheet.isColourSpecified (id)) << id;

    // Written as numbers and not as constants, so that renumbering an id fails here too. The list
    // is a selection; the loop above checks that the whole range is set.
    const std::pair<int, juce::Colour> expected[] =
    {
        { 10000, p.p1 }, { 10001, p.p3 }, { 10002, p.p5 }, { 10005, p.accent }, { 10006, p.text },
        { 10007, p.text2 }, { 10008, p.mix25 }, { 10009, p.mix50 }, { 10010, p.mix75 },
        { 10017, p.p3.darker (0.4f) }, { 10020, p.p4 }, { 10021, p.base },
        { 10023, juce::Colour (0xffaaaaee).interpolatedWith (p.text, 0.3f) },
        { 10024, juce::Colours::red }, { 10025, juce::Colours::green }, { 10026, juce::Colours::blue },
        { 10027, juce::Colours::grey }, { 10028, juce::Colours::yellow }, { 10029, juce::Colours::lightblue },
        { 10030, juce::Colours::orangered }, { 10031, p.mix25.withAlpha (0.15f) },
        { 10032, p.mix50.withLightness (0.9f) }, { 10033, juce::Colours::white }, { 10034, p.p2 },
    };

    for (const auto& [id, colour] : expected)
        EXPECT_EQ (sheet.findColour (id), colour) << id;
}

TEST (StyleSheetFixedColours, EverySheetSetsEveryFixedIdFromTheTableWhateverTheSeed)
{
    // The seeds cover both schemes: the default seed has a brightness near 0.1 and is dark, while
    // teal (largest channel 128) and white are light.
    for (auto seed : { StyleSheet::getDefaultSeed(), juce::Colours::teal, juce::Colours::white })
    {
        StyleSheet sheet;
        sheet.setColourScheme (seed);

        for (int id = StyleSheet::firstFixedColourId; id < StyleSheet::endFixedColourId; ++id)
        {
            EXPECT_TRUE (sheet.isColourSpecified (id)) << id;
            EXPECT_EQ (sheet.findColour (id), StyleSheet::getFixedColourDefault (id)) << id;
        }
    }

    // A few of the table's colours, as the views drew them before they had ids.
    const std::pair<int, juce::Colour> expected[] =
    {
        { StyleSheet::midiLearnColourId, juce::Colours::green }, { StyleSheet::midiMappedColourId, juce::Colours::orange },
        { StyleSheet::meterClipColourId, juce::Colours::red }, { StyleSheet::darkGreyColourId, juce::Colour (0xff555555) },
        { StyleSheet::goldColourId, juce::Colour (0xffffd700) }, { StyleSheet::whiteColourId, juce::Colours::white },
    };

    // The loop over the sheets compares them with the table, so a wrong table entry would pass
    // there. These literal colours pin the table itself.
    for (const auto& [id, colour] : expected)
        EXPECT_EQ (StyleSheet::getFixedColourDefault (id), colour) << id;
}

TEST (StyleSheetFixedColours, AViewReadsItsSheetsColourAndTheTableWithoutASheet)
{
    // A plain LookAndFeel_V4 knows nothing of the product's ids, so the first lookup has to fall
    // back to the table's purple.
    juce::LookAndFeel_V4 plain;
    juce::Component view;
    view.setLookAndFeel (&plain);
    EXPECT_EQ (StyleSheet::fixedColour (view, StyleSheet::polyColourId), juce::Colours::purple);

    // A theme changes the colour in one place, its sheet, and every view of that sheet follows.
    StyleSheet themed;
    themed.setColour (StyleSheet::polyColourId, juce::Colours::hotpink);
    view.setLookAndFeel (&themed);
    EXPECT_EQ (StyleSheet::fixedColour (view, StyleSheet::polyColourId), juce::Colours::hotpink);
    // themed is declared after view and is therefore destroyed first; the view must let go of it
    // before that happens.
    view.setLookAndFeel (nullptr);

    const ScopedStyleSheet sheet;
    sheet->setColour (StyleSheet::shadeColourId, juce::Colours::navy);
    // Without a component the lookup goes to the scoped default sheet: the id changed above gives
    // navy, and an id left alone keeps its green.
    EXPECT_EQ (StyleSheet::fixedColour (StyleSheet::shadeColourId), juce::Colours::navy);
    EXPECT_EQ (StyleSheet::fixedColour (StyleSheet::confirmColourId), juce::Colours::green);
}

TEST (StyleSheetColourIds, FrameworkWidgetsTakeThePalette)
{
    StyleSheet sheet;
    // No scheme is set here: a new sheet already carries the palette of the default seed.
    const auto& p = sheet.getPalette();

    const std::pair<int, juce::Colour> expected[] =
    {
        { juce::ResizableWindow::backgroundColourId, p.p4 },
        { juce::ScrollBar::thumbColourId, p.p4 },
        { juce::ScrollBar::trackColourId, juce::Colours::transparentBlack },
        { juce::ComboBox::backgroundColourId, p.p2.withAlpha (0.75f) },
        { juce::TabbedButtonBar::frontTextColourId, p.accent },
        { juce::PopupMenu::backgroundColourId, p.p2.withAlpha (0.99f) },
        { juce::Slider::textBoxTextColourId, p.text.darker (0.4f).withAlpha (0.85f) },
        { juce::TextButton::buttonColourId, p.p4.withAlpha (0.5f) },
        { juce::TreeView::evenItemsColourId, p.p3.withRotatedHue (-0.02f) },
        { juce::HyperlinkButton::textColourId, sheet.findColour (StyleSheet::linkTextColourId) },
        { juce::Label::outlineColourId, juce::Colours::transparentBlack },
    };

    // A failure prints the id in hex, the form in which JUCE's own colour ids are declared.
    for (const auto& [id, colour] : expected)
        EXPECT_EQ (sheet.findColour (id), colour) << juce::String::toHexString (id);

    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    // The V4 colour scheme is stored apart from the colour ids, so it needs its own check. Its
    // default text stays yellow and does not come from the palette.
    EXPECT_EQ (sheet.getCurrentColourScheme().getUIColour (UI::windowBackground), p.p1);
    EXPECT_EQ (sheet.getCurrentColourScheme().getUIColour (UI::defaultText), juce::Colours::yellow);
}

TEST (StyleSheetColourIds, TheDefaultSeedIsADarkBlueGrey)
{
    StyleSheet sheet;
    const auto seed = sheet.findColour (StyleSheet::seedColourId);

    EXPECT_EQ (seed, StyleSheet::getDefaultSeed());
    EXPECT_NEAR (seed.getBrightness(), 0.1f, channelStep);
    // At a brightness of 0.1 the largest channel is about 26, so one channel step moves the
    // saturation by nearly 0.04. A tighter tolerance would fail on rounding alone.
    EXPECT_NEAR (seed.getSaturation(), 0.25f, 0.05f);
}

//==============================================================================
TEST (StyleSheetIcons, AllSlotsHaveShapesAndFollowTheScheme)
{
    StyleSheet sheet;
    sheet.setColourScheme (juce::Colours::darkgreen);

    for (int slot = 0; slot < StyleSheet::numIcons; ++slot)
        EXPECT_FALSE (sheet.getIconPath (slot).isEmpty()) << slot;

    // One filled and one stroked icon: the accent must be in the fill of the first and in the
    // stroke fill of the second.
    constexpr int playSlot = 3, lfoSlot = 87;
    // A copy of the shape under the dark scheme, compared by its bounds after the change to a
    // light seed: the colours follow the scheme, the shape must stay.
    const auto playShape = sheet.getIconPath (playSlot);
    EXPECT_EQ (sheet.getIcon (playSlot).getFill().colour, sheet.getPalette().accent);
    EXPECT_EQ (sheet.getIcon (lfoSlot).getStrokeFill().colour, sheet.getPalette().accent);

    sheet.setColourScheme (juce::Colours::mistyrose);

    EXPECT_EQ (sheet.getIcon (playSlot).getFill().colour, sheet.getPalette().accent);
    EXPECT_EQ (sheet.getIcon (lfoSlot).getStrokeFill().colour, sheet.getPalette().accent);
    EXPECT_EQ (sheet.getIconPath (playSlot).getBounds(), playShape.getBounds());
    // A slot just outside either end of the range gives an empty path.
    EXPECT_TRUE (sheet.getIconPath (-1).isEmpty());
    EXPECT_TRUE (sheet.getIconPath (StyleSheet::numIcons).isEmpty());
}

TEST (StyleSheetIcons, RandomIconsKeepTheirFrames)
{
    StyleSheet sheet;

    for (int i = 0; i < 5; ++i)
    {
        // Five seeds give the random shapes several chances to leave their frames. The last offset
        // turns 0x102030 into 0x506070, so no channel overflows into the next and alpha stays
        // 0xff.
        sheet.setColourScheme (juce::Colour ((juce::uint32) (0xff102030 + i * 0x00101010)));

        // The strokes must touch the top and bottom of their frame, 0 and 20, while sideways they
        // may end anywhere from 3.4 to 21.6.
        const auto strokes = sheet.getIconPath (67).getBounds();
        EXPECT_NEAR (strokes.getY(), 0.0f, 0.01f);
        EXPECT_NEAR (strokes.getBottom(), 20.0f, 0.01f);
        EXPECT_GE (strokes.getX(), 3.4f);
        EXPECT_LE (strokes.getRight(), 21.6f);

        // The wave is bound the other way round: it spans the full width of 200, and its height
        // may vary between 0 and 100.
        const auto wave = sheet.getIconPath (86).getBounds();
        EXPECT_NEAR (wave.getX(), 0.0f, 0.01f);
        EXPECT_NEAR (wave.getRight(), 200.0f, 0.01f);
        EXPECT_GE (wave.getY(), 0.0f);
        EXPECT_LE (wave.getBottom(), 100.0f);
    }
}

//==============================================================================
TEST (StyleSheetTypefaces, EveryFontIsDrawnInTheInterfaceFacesItalicForObliqueStyles)
{
    StyleSheet sheet;
    const auto faces = StyleSheet::Typefaces::get();
    // Without these checks a missing face could pass the comparisons below, since two null
    // pointers are equal.
    ASSERT_NE (faces->regular, nullptr);
    ASSERT_NE (faces->italic, nullptr);

    // Neither the monospaced family nor the bold style changes the face; only a slanted style
    // does.
    const juce::Font boldMono (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold);
    EXPECT_EQ (sheet.getTypefaceForFont (boldMono), faces->regular);

    const juce::Font boldOblique ("Some Family", "Bold Oblique", 12.0f);
    // JUCE derives the italic flag from the style name and counts Oblique as italic. The next
    // check means something only if that holds.
    ASSERT_TRUE (boldOblique.isItalic());
    EXPECT_EQ (sheet.getTypefaceForFont (boldOblique), faces->italic);
    EXPECT_EQ (sheet.getTypefaceForFont (juce::Font (14.0f, juce::Font::italic)), faces->italic);

    if (StyleSheet::Typefaces::arePoppins())
    {
        EXPECT_EQ (faces->regular->getName(), "Poppins");
        EXPECT_EQ (faces->italic->getName(), "Poppins");
        EXPECT_NE (faces->regular, faces->italic);
    }
}

TEST (StyleSheetTypefaces, OnePairPerProcessSharedByEverySheet)
{
    auto first = StyleSheet::Typefaces::get();
    auto second = StyleSheet::Typefaces::get();
    EXPECT_EQ (first, second);

    {
        // With both sheets alive at once, the comparison is between typeface objects and not
        // between names.
        StyleSheet a, b;
        EXPECT_EQ (a.getTypefaceForFont (juce::Font (12.0f)), b.getTypefaceForFont (juce::Font (12.0f)));
        EXPECT_EQ (a.getTypefaceForFont (juce::Font (12.0f)), first->regular);
    }
}

TEST (StyleSheetDefault, InstallingKeepsAnExistingStyleSheet)
{
    const ScopedStyleSheet scoped;
    // Compared by address: with a sheet already in place, installing must return that very object
    // and not replace it.
    EXPECT_EQ (&StyleSheet::installAsDefault(), &*scoped);
    EXPECT_EQ (StyleSheet::getDefault(), &*scoped);

    // The match ignores case and accepts the longer tool name too, but not an unrelated program.
    EXPECT_TRUE (MySharedData::isValidatorProgram ("auvaltool"));
    EXPECT_TRUE (MySharedData::isValidatorProgram ("AUVAL"));
    EXPECT_FALSE (MySharedData::isValidatorProgram ("morvel_tests"));
}
