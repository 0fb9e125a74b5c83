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
    std::unique_ptr<GraphicEQUI> openPanel (GraphicEQProcessor& eq)
    {
        return std::unique_ptr<GraphicEQUI> (dynamic_cast<GraphicEQUI*> (eq.createProcessorUI()));
    }

    /** Counts the gestures a host sees per parameter. */
    struct GestureCounter final : juce::AudioProcessorParameter::Listener
    {
        template <typename ParamList>
        explicit GestureCounter (ParamList& params)
        {
            for (auto* p : params)
                p->addListener (this), watched.push_back (p);
        }

        ~GestureCounter() override
        {
            for (auto* p : watched)
                p->removeListener (this);
        }

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int index, bool starting) override    { (starting ? starts : ends)[index]++; }

        std::vector<MidiParam*> watched;
        std::map<int, int> starts, ends;
    };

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

    for (const auto& c : { Case { 4.0f, 30.0f, 0, 0.8f }, Case { 449.0f, 30.0f, 30, 0.8f }, Case { 0.0f, 120.0f, 0, 0.2f },
                           Case { 226.0f, 0.0f, 15, 1.0f }, Case { 226.0f, -30.0f, 15, 1.0f }, Case { 60.0f, 149.0f, 3, 1.0f / 150.0f },
                           Case { 60.0f, 190.0f, 3, 0.0f } })
    {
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

    for (float x = 40.0f; x <= 125.0f; x += 3.0f)
        mouse.drag ({ x, 100.0f - (x - 40.0f) * 0.5f });

    for (float x = 125.0f; x >= 65.0f; x -= 3.0f)
        mouse.drag ({ x, 60.0f });

    for (int b = 2; b <= 8; ++b)
        EXPECT_TRUE (eq.params[2 + b]->isInGesture()) << b;

    mouse.release ({ 65.0f, 60.0f });

    for (int b = 0; b < 31; ++b)
    {
        const auto index = eq.params[2 + b]->getParameterIndex();
        const auto expected = (b >= 2 && b <= 8) ? 1 : 0;
        EXPECT_EQ (gestures.starts[index], expected) << b;
        EXPECT_EQ (gestures.ends[index], expected) << b;
        EXPECT_FALSE (eq.params[2 + b]->isInGesture()) << b;
    }

    EXPECT_NEAR (band (eq, 4), 0.6f, 0.01f);   // the last value painted over band 4
}

TEST (GraphicEQUI, LeavesPicturesOfAPaintedCurve)
{
    ScopedStyleSheet sheet;
    GraphicEQProcessor eq;
    auto ui = openPanel (eq);
    MouseDriver mouse (*ui, { 0, 0 }, { 450, 150 });

    mouse.press ({ 4.0f, 40.0f });

    for (float x = 4.0f; x < 446.0f; x += 2.0f)
        mouse.drag ({ x, 75.0f - 45.0f * std::sin (x * 0.02f) });

    mouse.release ({ 446.0f, 75.0f });
    runMessageLoopFor (100);

    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("GraphicEQEditor.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("GraphicEQEditor@2x.png"), 2.0f));
}

} // namespace GraphicEQUITestFile
