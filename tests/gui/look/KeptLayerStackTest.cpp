#include "gui/look/KeptLayerStack.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** A translucent panel: a see-through fill, a gradient and a line, in a colour that can change. */
    struct Panel : public juce::Component
    {
        explicit Panel (juce::Colour c) : colour (c) {}

        void paint (juce::Graphics& g) override
        {
            g.setColour (colour.withAlpha (0.6f));
            g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (2.0f), 5.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.3f), 0.0f, 0.0f,
                                                     juce::Colours::transparentWhite, (float) getWidth(), (float) getHeight(), false));
            g.fillEllipse (getLocalBounds().toFloat().reduced (6.0f));
            g.setColour (colour.brighter());
            g.drawLine (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 1.5f);
        }

        juce::Colour colour;
    };

    /** Two kept panels over a backdrop's area, the upper one overlapping the lower. */
    struct Stacked : public juce::Component
    {
        Stacked()
        {
            setSize (160, 120);

            for (auto* p : { &lower, &upper })
            {
                addAndMakeVisible (*p);
                p->setCachedComponentImage (new KeptLayer (*p));
            }

            lower.setBounds (0, 0, 100, 80);
            upper.setBounds (60, 40, 90, 70);
        }

        std::vector<KeptLayerStack::Entry> entries()
        {
            std::vector<KeptLayerStack::Entry> e;

            for (auto* p : { &lower, &upper })
            {
                auto* layer = KeptLayer::of (*p);
                layer->bringUpToDate (1.0f);
                e.push_back ({ layer, p->getPosition(), clipOf (*p) });
            }

            return e;
        }

        /** Where a paint of the panel reaches: the lower one is cut short on the right, as a
            narrower parent would clip it.
        */
        juce::Rectangle<int> clipOf (const Panel& p) const     { return &p == &lower ? p.getBounds().withWidth (80) : p.getBounds(); }

        Panel lower { juce::Colours::navy }, upper { juce::Colours::crimson };
    };
}

// A panel that repaints part of itself is flattened again only there (as far as its clip reaches):
// where the part lies within the clip of the lowest panel it meets (copied from its picture, the
// panels above blended over it), and where it does not (blended over a cleared picture), the
// flattened picture is the one a whole flattening of the panels makes.
TEST (KeptLayerStack, APartAPanelRepaintsIsFlattenedAsAWholeFlatteningWould)
{
    struct Case { const char* what; bool upperPanel; juce::Rectangle<int> area; };   // the area in the panel's coordinates

    const Case cases[] = {
        { "the lower panel, where it lies alone", false, { 10, 10, 30, 20 } },
        { "the lower panel, under the upper one", false, { 65, 45, 30, 30 } },
        { "the lower panel, across its clip's edge", false, { 70, 10, 25, 20 } },
        { "the upper panel, over the lower one", true, { 5, 5, 15, 20 } },
        { "the upper panel, across the lower one's clip, within its picture", true, { 10, 5, 30, 20 } },
        { "the upper panel, across the lower one's edge", true, { 20, 20, 40, 40 } },
        { "the upper panel, beyond the lower one", true, { 50, 45, 30, 20 } },
    };

    Stacked scene;
    KeptLayerStack stack;
    stack.update ({ 160, 120 }, scene.entries(), {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& panel = c.upperPanel ? scene.upper : scene.lower;
        panel.colour = panel.colour.withRotatedHue (0.3f);
        panel.repaint (c.area);

        const auto before = stack.getPixelsRepainted();
        stack.update ({ 160, 120 }, scene.entries(), {});
        const auto part = (c.area + panel.getPosition()).getIntersection (scene.clipOf (panel));
        EXPECT_EQ (stack.getPixelsRepainted() - before, (juce::int64) part.getWidth() * part.getHeight()) << "only the part";

        KeptLayerStack whole;
        whole.update ({ 160, 120 }, scene.entries(), {});
        EXPECT_EQ (countDifferingPixels (stack.getPicture(), whole.getPicture()), 0);
    }
}
