/*
 * These tests paint on the 31-band equaliser panel with a simulated mouse and compare the band
 * parameters with the pointer positions. The x of a point picks the band and its y the normalised
 * value, with 1 at the top. A listener on the parameters counts gestures, to show that a stroke
 * opens one per touched band and closes them all on release. The last test reads the panel's
 * labels and checks them against the same mapping from position to band and value.
 */
#include "effects/processors/eq/GraphicEQProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/eq/GraphicEQUI.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <map>

namespace GraphicEQUITestFile
{
namespace
{
    // The caller owns the panel and must let it go before the processor. In these tests the
    // processor is declared first, which ensures that. The result is null if the processor returns
    // another type of component.
    std::unique_ptr<GraphicEQUI> openPanel (GraphicEQProcessor& eq)
    {
        return std::unique_ptr<GraphicEQUI> (dynamic_cast<GraphicEQUI*> (eq.createProcessorUI()));
    }

    /** Counts the gestures a host sees per parameter. */
    struct GestureCounter final : juce::AudioProcessorParameter::Listener
    {
        // Registers with every parameter in the list and remembers each one, so that the
        // destructor can undo exactly these registrations.
        template <typename ParamList>
        explicit GestureCounter (ParamList& params)
        {
            for (auto* p : params)
                p->addListener (this), watched.push_back (p);
        }

        // The parameters hold plain pointers to this listener, so it must unregister before it
        // dies. Declare it after the processor, so that it is destroyed while the parameters still
        // exist.
        ~GestureCounter() override
        {
            for (auto* p : watched)
                p->removeListener (this);
        }

        void parameterValueChanged (int, float) override {}
        // The flag picks the map, and the index operator creates a missing entry as zero before
        // counting it up.
        void parameterGestureChanged (int index, bool starting) override    { (starting ? starts : ends)[index]++; }

        std::vector<MidiParam*> watched;
        // Keyed by parameter index. Reading a parameter that had no gesture yields 0, which the
        // stroke test relies on for untouched bands.
        std::map<int, int> starts, ends;
    };

    // Returns the normalised value, 0 to 1, not decibels.
    float band (GraphicEQProcessor& eq, int b)
    {
        return eq.params[GraphicEQProcessor::firstBandIndex + b]->getValue();
    }
}

TEST (GraphicEQUI, ThirtyOneBarsFillThePanel)
{
    GraphicEQProcessor eq;
    auto ui = openPanel (eq);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->getNumBands(), 31);
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 450, 150));

    for (int j = 0; j < 31; ++j)
    {
        const auto bounds = ui->getBar (j)->getBounds();
        EXPECT_EQ (bounds.getWidth(), 14) << j;
        EXPECT_EQ (bounds.getHeight(), 142) << j;
        EXPECT_EQ (bounds.getY(), 4) << j;
        // The 450 pixels less a margin of 4 on each side leave 442, or about 14.26 per band.
        // Positions are computed as floats and then cut, so rounding does not add up: bar 1 starts
        // at 18 and bar 30 at 431, ending at 445.
        EXPECT_EQ (bounds.getX(), (int) ((float) j * 442.0f / 31.0f + 4.0f)) << j;
        EXPECT_FALSE (ui->getBar (j)->getLabel().isVisible()) << j;
    }

    EXPECT_TRUE (ui->sliders[0]->getBounds().isEmpty());
    EXPECT_TRUE (ui->sliders[1]->getBounds().isEmpty());
}

TEST (GraphicEQUI, PressesSetTheBandUnderThePointerIncludingTheEdgesAndBeyond)
{
    ScopedStyleSheet sheet;
    GraphicEQProcessor eq;
    auto ui = openPanel (eq);
    MouseDriver mouse (*ui, { 20, 40 }, { 500, 250 });

    struct Case { float x, y; int band; float value; };

    // The expected value is 1 - y / 150, so y 30 gives 0.8 and y 120 gives 0.2, clamped to 0 and 1
    // outside the panel. Points in the margins count for the nearest band: x 0 is band 0 and x 449
    // is band 30. At x 60 the pointer is just past bar 3, which covers 46 to 59, and still sets
    // band 3.
    for (const auto& c : { Case { 4.0f, 30.0f, 0, 0.8f }, Case { 449.0f, 30.0f, 30, 0.8f }, Case { 0.0f, 120.0f, 0, 0.2f },
                           Case { 226.0f, 0.0f, 15, 1.0f }, Case { 226.0f, -30.0f, 15, 1.0f }, Case { 60.0f, 149.0f, 3, 1.0f / 150.0f },
                           Case { 60.0f, 190.0f, 3, 0.0f } })
    {
        // The press has to land on the panel to reach it at all. Points outside are then reached
        // by dragging, since a component keeps receiving the drag it was pressed for.
        const auto inside = juce::Point<float> (juce::jlimit (0.0f, 449.0f, c.x), juce::jlimit (0.0f, 149.0f, c.y));
        mouse.press (inside);
        mouse.drag ({ c.x, c.y });
        mouse.release ({ c.x, c.y });
        EXPECT_NEAR (band (eq, c.band), c.value, 0.01f) << c.x << ", " << c.y;
    }
}

TEST (GraphicEQUI, AStrokeGivesEachBandItTouchesOneGesture)
{
    ScopedStyleSheet sheet;
    GraphicEQProcessor eq;
    auto ui = openPanel (eq);
    MouseDriver mouse (*ui, { 0, 0 }, { 450, 150 });
    GestureCounter gestures (eq.params);

    // Across bands 2..8 and back to 4, through many points per band.
    mouse.press ({ 40.0f, 100.0f });

    // Steps of 3 pixels are much smaller than a band, so none is skipped. The way out ends at x
    // 124 in band 8, and the way back ends at x 65 in band 4.
    for (float x = 40.0f; x <= 125.0f; x += 3.0f)
        mouse.drag ({ x, 100.0f - (x - 40.0f) * 0.5f });

    for (float x = 125.0f; x >= 65.0f; x -= 3.0f)
        mouse.drag ({ x, 60.0f });

    // Bands that the pointer has already left must still be in their gesture; only the release
    // ends them.
    for (int b = 2; b <= 8; ++b)
        EXPECT_TRUE (eq.params[2 + b]->isInGesture()) << b;

    mouse.release ({ 65.0f, 60.0f });

    for (int b = 0; b < 31; ++b)
    {
        // The listener reports the parameter's own index, so it is looked up here and not assumed
        // to equal the position in the list.
        const auto index = eq.params[2 + b]->getParameterIndex();
        const auto expected = (b >= 2 && b <= 8) ? 1 : 0;
        EXPECT_EQ (gestures.starts[index], expected) << b;
        EXPECT_EQ (gestures.ends[index], expected) << b;
        EXPECT_FALSE (eq.params[2 + b]->isInGesture()) << b;
    }

    // The way out left about 0.41 to 0.44 here; the way back at y 60 replaced it with 1 - 60 / 150
    // = 0.6.
    EXPECT_NEAR (band (eq, 4), 0.6f, 0.01f);   // the last value painted over band 4
}

TEST (GraphicEQUI, LeavesPicturesOfAPaintedCurve)
{
    ScopedStyleSheet sheet;
    GraphicEQProcessor eq;
    auto ui = openPanel (eq);
    MouseDriver mouse (*ui, { 0, 0 }, { 450, 150 });

    mouse.press ({ 4.0f, 40.0f });

    // The curve swings between y 30 and y 120, in steps of 2 pixels so that every bar is painted.
    for (float x = 4.0f; x < 446.0f; x += 2.0f)
        mouse.drag ({ x, 75.0f - 45.0f * std::sin (x * 0.02f) });

    mouse.release ({ 446.0f, 75.0f });
    runMessageLoopFor (100);

    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("GraphicEQEditor.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("GraphicEQEditor@2x.png"), 2.0f));
}


namespace
{
    /** The labels a panel shows, by text, with their bounds in the panel. */
    std::map<juce::String, juce::Rectangle<int>> shownLabels (juce::Component& panel)
    {
        // Only direct children are searched, and two labels with the same text would share one
        // entry, the later one winning.
        std::map<juce::String, juce::Rectangle<int>> found;

        for (auto* c : panel.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->isVisible())
                found[label->getText()] = label->getBounds();

        return found;
    }
}

TEST (GraphicEQUI, ScalesNameTheFrequenciesAndLevelsOfTheBars)
{
    ScopedStyleSheet sheet;
    GraphicEQProcessor eq;
    auto ui = openPanel (eq);
    MouseDriver mouse (*ui, { 0, 0 }, { 450, 150 });
    runMessageLoopFor (50);

    const auto labels = shownLabels (*ui);
    // A missing label gives an empty rectangle, which the assertions below turn into a message
    // naming it.
    const auto at = [&labels] (const char* text)
    {
        const auto found = labels.find (text);
        return found != labels.end() ? found->second : juce::Rectangle<int>();
    };

    // Frequencies along the bottom, left to right, each over the bars of the bands around it.
    juce::Rectangle<int> previous;

    for (const auto* text : { "50", "200", "1k", "5k", "20k" })
    {
        const auto r = at (text);
        ASSERT_FALSE (r.isEmpty()) << "no label " << text;
        // 146 is also where the bars end, 4 + 142, so the labels stand on the same base line.
        EXPECT_EQ (r.getBottom(), 146) << text;
        EXPECT_GT (r.getX(), previous.getRight()) << text;
        previous = r;
    }

    // 1 kHz lies between the bars of the bands around it; 20 kHz is the last band's.
    const auto bandOf = [&ui] (juce::Rectangle<int> r) { return ui->bandAt ((float) r.getCentreX()); };
    EXPECT_EQ (bandOf (at ("20k")), 30);
    // 1 kHz need not be the exact centre of a band, so only its neighbours are compared: the one
    // below must not exceed 1000 Hz and the one above must not fall short of it.
    EXPECT_LE (GraphicEQProcessor::bandFrequency (bandOf (at ("1k")) - 1, 31), 1000.0f);
    EXPECT_GE (GraphicEQProcessor::bandFrequency (bandOf (at ("1k")) + 1, 31), 1000.0f);

    // Levels along the left edge: "0 dB" at the height where a bar stands at 0 dB.
    for (const auto* text : { "+20", "+10", "0 dB", "-10" })
        ASSERT_FALSE (at (text).isEmpty()) << "no label " << text;

    const auto& range = eq.params[GraphicEQProcessor::firstBandIndex]->getNormalisableRange();
    // Converting 0 dB through the parameter's own range keeps the check valid if that range
    // changes. The tolerance of 0.02 is 3 of the 150 pixels.
    EXPECT_NEAR (ui->valueAt ((float) at ("0 dB").getCentreY()), range.convertTo0to1 (0.0f), 0.02f);
    EXPECT_NEAR (ui->valueAt ((float) at ("-10").getCentreY()), range.convertTo0to1 (-10.0f), 0.02f);
    EXPECT_LT (at ("+10").getCentreY(), at ("0 dB").getCentreY());
    EXPECT_LT (at ("-10").getBottom(), at ("50").getY()) << "the scales overlap";

    // The panel still takes every press: one over a label sets the band under it.
    const auto under = ui->bandAt ((float) at ("+10").getCentreX());
    const auto before = band (eq, under);
    mouse.click (at ("+10").getCentre().toFloat());
    EXPECT_NE (band (eq, under), before);

    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("GraphicEQScales.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("GraphicEQScales@2x.png"), 2.0f));
}

} // namespace GraphicEQUITestFile
