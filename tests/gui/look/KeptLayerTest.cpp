#include "gui/look/KeptLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    /** A component that counts its paints and paints something of everything a control draws:
        a translucent fill, a gradient, a line and text.
    */
    struct Counted : public juce::Component
    {
        explicit Counted (juce::Colour c) : colour (c) {}

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.setColour (colour.withAlpha (0.6f));
            g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (2.0f), 5.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.3f), 0.0f, 0.0f,
                                                     juce::Colours::transparentWhite, (float) getWidth(), (float) getHeight(), false));
            g.fillEllipse (getLocalBounds().toFloat().reduced (6.0f));
            g.setColour (juce::Colours::white);
            g.drawLine (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 1.5f);
            g.drawText ("kept", getLocalBounds(), juce::Justification::centred);
        }

        juce::Colour colour;
        int paints = 0;
    };

    /** A backdrop (a checkerboard, as a scope's frame would be) with a panel over it, and a
        control inside the panel.
    */
    struct Scene : public juce::Component
    {
        Scene()
        {
            setSize (160, 120);
            addAndMakeVisible (panel);
            panel.setBounds (20, 12, 100, 88);   // whole pixels at the scales drawn
            panel.addAndMakeVisible (control);
            control.setBounds (8, 20, 40, 32);
        }

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillCheckerBoard (getLocalBounds().toFloat(), 8.0f, 8.0f, juce::Colours::orange, juce::Colours::darkgreen);
        }

        juce::Image render (float scale)
        {
            juce::Image image (juce::Image::ARGB, (int) std::ceil (160.0f * scale), (int) std::ceil (120.0f * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            paintEntireComponent (g, false);
            return image;
        }

        Counted panel { juce::Colours::navy }, control { juce::Colours::crimson };
        int paints = 0;
    };

    int worstChannelDifference (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                    std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            }

        return worst;
    }
}

TEST (KeptLayer, LooksLikePaintingDirectlyAtEveryScale)
{
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        Scene direct, kept;
        kept.panel.setCachedComponentImage (new KeptLayer (kept.panel));

        // Blended in two steps (the panel into its picture, the picture over the backdrop), each
        // rounding once: a few steps apart at most.
        const auto reference = direct.render (scale);
        EXPECT_LE (worstChannelDifference (kept.render (scale), reference), 3) << scale;
        EXPECT_LE (worstChannelDifference (kept.render (scale), reference), 3) << scale << " (from the kept picture)";
        ASSERT_NE (KeptLayer::of (kept.panel), nullptr);
        EXPECT_EQ (KeptLayer::of (kept.panel)->getNumPaintings(), 1) << scale;
    }
}

TEST (KeptLayer, ARepaintBeneathBlendsThePictureAndARepaintInsidePaintsOnlyThatPart)
{
    Scene scene;
    auto* layer = new KeptLayer (scene.panel);
    scene.panel.setCachedComponentImage (layer);

    const auto first = scene.render (1.25f);
    EXPECT_EQ (scene.panel.paints, 1);
    EXPECT_EQ (scene.control.paints, 1);

    // The backdrop changes (what a scope's frame does): the panel and its control are not painted.
    scene.repaint();
    scene.render (1.25f);
    EXPECT_EQ (scene.paints, 2);
    EXPECT_EQ (scene.panel.paints, 1);
    EXPECT_EQ (scene.control.paints, 1);
    EXPECT_EQ (layer->getNumPaintings(), 1);

    // The control changes: it is painted again, the panel only behind it, and the picture shows it.
    scene.control.colour = juce::Colours::yellow;
    scene.control.repaint();
    const auto changed = scene.render (1.25f);
    EXPECT_EQ (scene.control.paints, 2);
    EXPECT_EQ (layer->getNumPaintings(), 2);
    EXPECT_GT (worstChannelDifference (changed, first), 50);

    Scene direct;
    direct.control.colour = juce::Colours::yellow;
    EXPECT_LE (worstChannelDifference (changed, direct.render (1.25f)), 3);

    // A new size paints it whole.
    scene.panel.setSize (110, 90);
    scene.render (1.25f);
    EXPECT_EQ (layer->getNumPaintings(), 3);
    EXPECT_EQ (scene.panel.paints, 3);
}
