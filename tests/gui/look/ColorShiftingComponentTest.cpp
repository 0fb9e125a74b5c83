/*
 * Tests how nested components derive their colours from their parent, when one is ready to paint,
 * and how the spotlight glow is drawn. The style sheet on the root supplies the first scheme; each
 * level then reads its parent's colours, shifts them and stores the result, so levels must be
 * derived from the outside in. An unchanged scheme is skipped, while a new one on the sheet passes
 * down again. The spotlight tests paint into software images and check the pixels, and a counting
 * renderer shows whether a gradient was filled.
 */
#include "gui/ScopedStyleSheet.h"
#include "gui/look/ColorShiftingComponent.h"
#include "support/EditorOnScreen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** A root that carries the look-and-feel and three nested colour-shifting levels. */
    struct NestedLevels
    {
        explicit NestedLevels (StyleSheet& sheet)
        {
            // Set on the root alone; the levels find the sheet through their parent chain.
            root.setLookAndFeel (&sheet);
            root.addChildComponent (levels[0]);
            levels[0].addChildComponent (levels[1]);
            levels[1].addChildComponent (levels[2]);
        }

        // Detaches the sheet, which belongs to the caller, before the root is destroyed.
        ~NestedLevels()     { root.setLookAndFeel (nullptr); }

        void derive()
        {
            // Runs from the outermost level inwards. In the reverse order a level would read its
            // parent's colours before they were updated.
            for (auto& level : levels)
                level.shiftColoursFromParent();
        }

        juce::Component root;
        ColorShiftingComponent levels[3];
    };

    // Signed shortest way round the hue circle from b to a. For a = 0.02 and b = 0.98 the sum is
    // 0.54, which gives 0.04, where plain subtraction gives -0.96. The added 1.5 keeps the
    // argument of fmod positive for hues between 0 and 1.
    float hueDistance (float a, float b)
    {
        auto d = std::fmod (a - b + 1.5f, 1.0f) - 0.5f;
        return d;
    }
}

TEST (ColorShiftingComponent, EachNestingLevelTurnsTheHueByTwoHundredths)
{
    const ScopedStyleSheet sheet (juce::Colour::fromHSV (0.3f, 0.8f, 0.7f, 1.0f));
    NestedLevels nest (*sheet);
    nest.derive();

    const auto seed = sheet->findColour (StyleSheet::seedColourId);

    for (int n = 0; n < 3; ++n)
    {
        const auto level = nest.levels[n].findColour (StyleSheet::seedColourId);
        // The third level is off by 0.06 in hue. The tolerance of 0.006 absorbs colour rounding
        // but is far below one step of 0.02.
        EXPECT_NEAR (hueDistance (level.getHue(), seed.getHue()), 0.02f * (float) (n + 1), 0.006f) << n;
        // The darkening multiplies: after three levels 0.95 x 0.95 x 0.95 leaves about 0.857 of
        // the seed's brightness.
        EXPECT_NEAR (level.getBrightness(), seed.getBrightness() * std::pow (0.95f, (float) (n + 1)), 0.01f) << n;
    }

    // Every palette and widget id is the parent's, shifted.
    for (auto id : { 10000, 10001, 10002, 10006, 10020, 10034, (int) juce::Slider::thumbColourId, (int) juce::Label::textColourId })
        EXPECT_TRUE (nest.levels[2].isColourSpecified (id)) << id;

    // Widget colours come from the shifted palette: the label's text matches the sheet's text
    // colour after one shift. The outline stays fully transparent, and the highlight keeps an
    // alpha of 0.4.
    EXPECT_EQ (nest.levels[0].findColour (juce::Label::textColourId),
               nest.levels[0].shiftColour (sheet->findColour (StyleSheet::textColourId)));
    EXPECT_EQ (nest.levels[0].findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_NEAR (nest.levels[0].findColour (juce::TextEditor::highlightColourId).getFloatAlpha(), 0.4f, 0.01f);
}

TEST (ColorShiftingComponent, ASecondDerivationIsSkippedAndARootReseedRederivesEveryLevel)
{
    const ScopedStyleSheet sheet (juce::Colours::steelblue);
    NestedLevels nest (*sheet);
    nest.derive();

    // A colour changed by hand survives a repeated derivation: the unchanged scheme is skipped.
    nest.levels[1].setColour (StyleSheet::backgroundColourId, juce::Colours::hotpink);
    nest.derive();
    EXPECT_EQ (nest.levels[1].findColour (StyleSheet::backgroundColourId), juce::Colours::hotpink);

    // A new scheme defeats the skip, so the hand-set pink must be overwritten too.
    sheet->setColourScheme (juce::Colours::darkorange);
    nest.derive();

    auto expected = sheet->findColour (StyleSheet::backgroundColourId);

    for (auto& level : nest.levels)
    {
        // Feeds each result into the next level, just as the components do, so the shifts add up
        // from the sheet inwards.
        expected = level.shiftColour (expected);
        EXPECT_EQ (level.findColour (StyleSheet::backgroundColourId), expected);
    }
}

TEST (ColorShiftingComponent, WithoutAParentItKeepsItsColoursButTakesItsShift)
{
    const ScopedStyleSheet sheet;
    ColorShiftingComponent lone;
    lone.setColourShift (0.5f, 1.4f);
    lone.shiftColoursFromParent();

    // The shift is taken over even though there is no parent to read colours from.
    EXPECT_FLOAT_EQ (lone.getAppliedHueShift(), 0.5f);
    EXPECT_FALSE (lone.isColourSpecified (StyleSheet::seedColourId));
}

TEST (ColorShiftingComponent, AFrameworkLookAndFeelLeavesColoursAlone)
{
    // Declared before the components, so it outlives them.
    juce::LookAndFeel_V4 plain;
    juce::Component root;
    root.setLookAndFeel (&plain);
    ColorShiftingComponent child;
    root.addChildComponent (child);

    child.shiftColoursFromParent();
    EXPECT_FALSE (child.isColourSpecified (StyleSheet::backgroundColourId));
    // Detached while the look-and-feel still exists.
    root.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (ColorShiftingComponent, ReadyToPaintNeedsAWindowTheFirstHalfSecondAnEditorAndAnArea)
{
    EditorOnScreen onScreen;

    // The limit is exclusive: 500 ms still counts as start-up, 501 does not.
    EXPECT_FALSE (ColorShiftingComponent::isPastStartUp (0));
    EXPECT_FALSE (ColorShiftingComponent::isPastStartUp (500));
    EXPECT_TRUE (ColorShiftingComponent::isPastStartUp (501));

    juce::Component window;
    window.setSize (200, 100);
    ColorShiftingComponent component;
    window.addAndMakeVisible (component);
    component.setSize (100, 60);
    // The component is visible and has an area, so the lack of a window is what fails here.
    EXPECT_FALSE (component.isReadyToPaint());    // no window

    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    EXPECT_TRUE (component.isReadyToPaint());

    onScreen.set (false);
    EXPECT_FALSE (component.isReadyToPaint());
    // Restored first, so the empty width is the sole reason for the next refusal.
    onScreen.set (true);

    component.setSize (0, 60);
    EXPECT_FALSE (component.isReadyToPaint());

    window.removeFromDesktop();
}

TEST (ColorShiftingComponent, SpotlightIsAFaintGlow)
{
    const ScopedStyleSheet sheet;
    juce::Component panel;
    panel.setBounds (0, 0, 200, 100);

    juce::Image image (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
    {
        // The block ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        ColorShiftingComponent::paintSpotlight (g, panel);
    }

    int maxAlpha = 0;

    for (int y = 0; y < 100; y += 5)
        for (int x = 0; x < 200; x += 5)
            maxAlpha = juce::jmax (maxAlpha, (int) image.getPixelAt (x, y).getAlpha());

    EXPECT_GT (maxAlpha, 0);
    // 0.05 x 255 is 12.75, so 14 leaves about one step for rounding.
    EXPECT_LE (maxAlpha, 14);    // alpha 0.05 at most
}

namespace
{
    /** A software renderer that counts the gradient fills asked of it. */
    class GradientFillCounter : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        explicit GradientFillCounter (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

        void setFill (const juce::FillType& fill) override
        {
            // Remembers the kind of the current fill, because the fillRect calls below are not
            // told what they paint with.
            gradient = fill.isGradient();
            juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
        }

        void fillRect (const juce::Rectangle<int>& r, bool replace) override
        {
            gradientFills += gradient ? 1 : 0;
            juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
        }

        // Both overloads are counted, since a gradient rectangle may arrive in whole or in
        // fractional coordinates.
        void fillRect (const juce::Rectangle<float>& r) override
        {
            gradientFills += gradient ? 1 : 0;
            juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
        }

        int gradientFills = 0;
        bool gradient = false;
    };
}

// Under an editor's scale the glow was a radial gradient filled again at every paint (a square
// root per pixel), the largest cost of a held note's frames after the scope itself.
TEST (ColorShiftingComponent, SpotlightAtAnyScaleIsKeptAndBlitted)
{
    const ScopedStyleSheet sheet;

    // Covers no scaling, a fractional scale and a doubled one, since a kept picture has to fit all
    // three.
    for (const auto scale : { 1.0f, 1.44f, 2.0f })
    {
        SCOPED_TRACE (scale);
        juce::Component panel;
        panel.setBounds (0, 0, 200, 100);

        juce::Image first, second;

        // Paints the same panel twice with separate renderers. The count must be zero even the
        // first time, so building the kept picture may not fill a gradient through the target
        // either.
        for (auto* picture : { &first, &second })
        {
            *picture = juce::Image (juce::Image::ARGB, (int) std::ceil (200.0f * scale), (int) std::ceil (100.0f * scale), true, juce::SoftwareImageType());
            GradientFillCounter counter (*picture);

            {
                juce::Graphics g (counter);
                // Stands in for the editor's scale: the panel stays 200 x 100 while the target
                // grows to match.
                g.addTransform (juce::AffineTransform::scale (scale));
                ColorShiftingComponent::paintSpotlight (g, panel);
            }

            EXPECT_EQ (counter.gradientFills, 0) << "the glow is blitted from its kept picture";
        }

        int maxAlpha = 0, differing = 0;

        // Visits every pixel instead of a coarse grid, because the two paints have to be
        // identical.
        for (int y = 0; y < first.getHeight(); ++y)
            for (int x = 0; x < first.getWidth(); ++x)
            {
                maxAlpha = juce::jmax (maxAlpha, (int) first.getPixelAt (x, y).getAlpha());
                differing += first.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;
            }

        EXPECT_GT (maxAlpha, 0);
        EXPECT_LE (maxAlpha, 14);    // alpha 0.05 at most
        EXPECT_EQ (differing, 0);
    }
}
