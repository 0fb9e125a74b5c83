/*
 * Checks how a slider is painted: the cache of knob frames that sliders share, the layers each
 * slider keeps, the light on the bezel and the pixel helpers, ending with a snapshot of the
 * styles. Layers are filled by painting, so tests call render() first and then look at getLayer().
 * Tests that paint create their ScopedStyleSheet before the sliders, so it is destroyed after
 * them.
 */
#include "framework/state/MySharedData.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/SharedKnobCache.h"
#include "gui/controls/TW_Slider.h"
#include "support/ComponentSnapshot.h"
#include "support/MessageLoop.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

namespace
{
    // Paints into an image, so no window or message loop is needed. The image starts out
    // transparent, which lets a test recognise untouched pixels by their alpha of 0, and is at
    // least 1 x 1 even for a component without a size. Passing true to paintEntireComponent()
    // ignores the component's own alpha.
    juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    // Counts every pixel with an alpha above 0, including translucent ones, so a result of 0 means
    // that nothing at all was painted.
    int countOpaquePixels (const juce::Image& image)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return n;
    }

    /** A panel of controls on the style sheet's background, for the snapshots. */
    struct Panel : juce::Component
    {
        void paint (juce::Graphics& g) override  { g.fillAll (findColour (StyleSheet::backgroundColourId)); }
    };
}

TEST (SharedKnobCache, PositionsZeroHalfAndOneUseFrames0_64And127)
{
    // The middle of 0 to 127 is 63.5, and the frame expected for it is the upper neighbour, 64.
    for (auto [v, frame] : { std::pair<float, int> { 0.0f, 0 }, { 0.5f, 64 }, { 1.0f, 127 } })
        EXPECT_EQ (SharedKnobCache::frameIndexFor (SharedKnobCache::angleFor (v)), frame) << v;

    // JUCE measures such angles clockwise from the top, so a full turn points straight up again.
    EXPECT_NEAR (SharedKnobCache::angleFor (0.5f), juce::MathConstants<float>::twoPi, 1.0e-5f);   // 12 o'clock
}

TEST (SharedKnobCache, OneCacheLivesWhileAnyHolderDoesAndIsFilledOnce)
{
    ScopedStyleSheet sheet;
    // A weak pointer watches the cache without holding it. A shared one would keep it alive and
    // make the expiry check below fail.
    std::weak_ptr<SharedKnobCache> seen;

    {
        MidiParam p ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
        TW_Slider a (&p), b (&p);
        a.setSize (114, 124);
        render (a);

        // The shared pointer returned here is gone after this statement; it is the two sliders
        // that keep the cache alive for the lock() calls below.
        seen = SharedKnobCache::getInstance();
        EXPECT_EQ (seen.lock(), SharedKnobCache::getInstance());
        ASSERT_TRUE (seen.lock()->isFilled());

        // A juce::Image is a handle to shared pixel data, so equal data pointers mean the very
        // same frame and not just one that looks alike. Holding frame0 also keeps its memory in
        // use, so a newly made frame could not land at the same address.
        const auto frame0 = seen.lock()->getFrame (0);
        b.setSize (114, 124);
        render (b);
        EXPECT_TRUE (seen.lock()->getFrame (0).getPixelData() == frame0.getPixelData());   // not filled again
    }

    EXPECT_TRUE (seen.expired());
    // After the last holder has gone, the next request makes a new cache, which starts unfilled.
    EXPECT_FALSE (SharedKnobCache::getInstance()->isFilled());
}

TEST (TW_SliderDrawing, An80PixelBodyUsesTheSharedFrameUnscaled)
{
    ScopedStyleSheet sheet;
    MidiParam p ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
    p.setNormalisedValue (0.5f, false, 0.0f);

    TW_Slider knob (&p);
    knob.setSize (114, 124);      // knob box 106: body box 80 x 80
    render (knob);

    const auto& body = knob.getLayer (1);
    ASSERT_EQ (body.frame.getWidth(), 80);
    ASSERT_EQ (body.frame.getHeight(), 80);
    EXPECT_EQ (body.lastFrameIndex, 64);

    const auto& shared = SharedKnobCache::getInstance()->getFrame (64);

    // Steps of 7 px sample 12 x 12 points from 0 to 77. Only alpha is compared, so a difference in
    // colour alone would not fail here.
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 80; x += 7)
            ASSERT_EQ (body.frame.getPixelAt (x, y).getAlpha(), shared.getPixelAt (x, y).getAlpha()) << x << "," << y;
}

TEST (TW_SliderDrawing, LayersAreCappedAt120PixelsAndTinyKnobsAreNotDrawn)
{
    ScopedStyleSheet sheet;
    MidiParam p ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));

    TW_Slider big (&p);
    big.setSize (200, 200);
    render (big);
    EXPECT_EQ (big.getLayer (0).image.getWidth(), 120);
    EXPECT_EQ (big.getLayer (3).image.getHeight(), 120);

    TW_Slider tiny (&p);
    tiny.setSize (20, 40);
    // The label would paint pixels of its own, and the count could then no longer show that the
    // knob was skipped.
    tiny.getLabel().setVisible (false);
    EXPECT_TRUE (TW_Slider::knobBoxFor (20, 20).isEmpty());
    EXPECT_EQ (countOpaquePixels (render (tiny)), 0);
}

TEST (TW_SliderDrawing, MovingTheSliderRendersItsBezelAgain)
{
    ScopedStyleSheet sheet;
    MidiParam p ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
    TW_Slider knob (&p);
    knob.setSize (60, 60);
    render (knob);
    // The paint has to have cleared the flag, or the check after the move would pass even if
    // moving did nothing.
    ASSERT_FALSE (knob.getLayer (2).dirty);

    // JUCE reports a move to the component synchronously, so the flag can be read straight away.
    knob.setTopLeftPosition (30, 0);
    EXPECT_TRUE (knob.getLayer (2).dirty);
}

// The bezel is lit for its place on the display: a knob whose panel moves across the display
// paints its bezel lit from the new place at its next paint, with no poll in between.
TEST (TW_SliderDrawing, AParentMovedAcrossTheDisplayLightsTheBezelAnewAtTheNextPaint)
{
    ScopedStyleSheet sheet;
    MidiParam p ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
    juce::Component panel;
    TW_Slider knob (&p);
    panel.addAndMakeVisible (knob);
    panel.setBounds (0, 0, 100, 100);
    knob.setBounds (20, 20, 60, 60);

    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // A machine without a display yields a null pointer; a fixed area then keeps the test running.
    const auto area = display != nullptr ? display->totalArea : juce::Rectangle<int> (0, 0, 1920, 1080);

    render (knob);
    ASSERT_TRUE (knob.getLayer (2).image.isValid());
    // This is a deep copy. Copying the Image object alone would share its pixels with the layer,
    // and drawing the bezel again in place would change both.
    const auto leftLit = knob.getLayer (2).image.createCopy();

    // Only the panel moves, to x = 1820 on a display 1920 px wide. The knob stays at (20, 20)
    // inside it and so gets no moved() call of its own.
    panel.setTopLeftPosition (area.getRight() - 100, 0);
    render (knob);
    EXPECT_GT (countDifferingPixels (leftLit, knob.getLayer (2).image), 0)
        << "the bezel kept the light of its old place";
}

TEST (TW_SliderDrawing, RecolouringKeepsAlphaAndBrightnessAndTakesTheHue)
{
    juce::Image image (juce::Image::ARGB, 2, 1, true);
    // An opaque mid grey shows that brightness is kept, and a half-transparent white shows that
    // alpha is.
    image.setPixelAt (0, 0, juce::Colour::fromRGBA (128, 128, 128, 255));
    image.setPixelAt (1, 0, juce::Colour::fromRGBA (255, 255, 255, 128));

    KnobPixels::recolour (image, juce::Colours::red);

    const auto a = image.getPixelAt (0, 0), b = image.getPixelAt (1, 0);
    EXPECT_EQ (a.getAlpha(), 255);
    EXPECT_NEAR (a.getBrightness(), 128.0f / 255.0f, 0.01f);
    EXPECT_NEAR (a.getHue(), 0.0f, 0.01f);
    EXPECT_NEAR (a.getSaturation(), 1.0f, 0.01f);
    // ARGB images store colours multiplied by their alpha, so reading back a translucent pixel can
    // be slightly off; hence the tolerances.
    EXPECT_NEAR (b.getAlpha(), 128, 1);
    EXPECT_GT (b.getRed(), 250);
    EXPECT_LT (b.getGreen(), 5);
}

TEST (TW_SliderDrawing, AdditiveLightSaturatesChannelByChannel)
{
    juce::Image a (juce::Image::ARGB, 1, 1, true), b (juce::Image::ARGB, 1, 1, true);
    a.setPixelAt (0, 0, juce::Colour::fromRGBA (200, 10, 0, 255));
    b.setPixelAt (0, 0, juce::Colour::fromRGBA (100, 20, 0, 255));

    // The second image is added to the first: red 200 + 100 = 300 stops at 255, green 10 + 20
    // gives 30, and alpha stays at 255.
    KnobPixels::addInto (a, b);

    const auto p = a.getPixelAt (0, 0);
    EXPECT_EQ (p.getRed(), 255);
    EXPECT_EQ (p.getGreen(), 30);
    EXPECT_EQ (p.getAlpha(), 255);
}

//==============================================================================
TEST (TW_SliderDrawing, SnapshotsOfEveryStyle)
{
    ScopedStyleSheet sheet;
    auto shared = MySharedData::getInstance();

    Panel panel;
    // Child components take over their parent's look and feel, so this one call also serves the
    // sliders added below.
    panel.setLookAndFeel (&*sheet);
    panel.setSize (560, 300);

    // Locals are destroyed in reverse order: the sliders go first, then the parameters they point
    // to, then the panel. The unique_ptrs keep each parameter at a fixed address while the vector
    // grows, which the sliders rely on.
    std::vector<std::unique_ptr<MidiParam>> params;
    juce::OwnedArray<TW_Slider> sliders;

    auto add = [&] (const juce::String& name, float value, juce::Rectangle<int> bounds, std::function<void (TW_Slider&, MidiParam&)> setUp = {})
    {
        params.push_back (std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (0.0f, 100.0f)));
        auto& p = *params.back();
        p.setUnits ("%");
        p.setNormalisedValue (value, false, 0.0f);
        auto* s = sliders.add (new TW_Slider (&p));

        // The set-up runs before setBounds(), so a changed style or flag is already in place when
        // the slider is first laid out at its real size.
        if (setUp)
            setUp (*s, p);

        panel.addAndMakeVisible (s);
        s->setBounds (bounds);
    };

    add ("Zero", 0.0f, { 10, 10, 70, 80 });
    add ("Half", 0.5f, { 90, 10, 70, 80 });
    add ("Full", 1.0f, { 170, 10, 70, 80 });
    add ("Big", 0.3f, { 250, 10, 114, 124 }, [] (TW_Slider&, MidiParam& p) { p.getValueObject()->setColour (juce::Colours::orange, true); });
    add ("Modulated", 0.4f, { 380, 10, 80, 90 }, [] (TW_Slider& s, MidiParam& p)
    {
        auto* vo = p.getValueObject();
        vo->displayModOffset = 0.25f;
        vo->modMax = 0.3f;
        vo->modMin = -0.1f;

        // The ticks are made by hand, so the recorded modulation does not depend on how long a
        // real timer has run.
        for (int i = 0; i < 20; ++i)
            s.timerCallback();
    });
    add ("Range", 0.6f, { 470, 10, 80, 90 }, [] (TW_Slider&, MidiParam& p) { p.setRange (20.0f, 80.0f); });
    add ("Bar", 0.35f, { 10, 150, 200, 30 });
    add ("Reversed", 0.35f, { 10, 190, 200, 30 }, [] (TW_Slider& s, MidiParam&) { s.reversed = true; });
    add ("Tall", 0.7f, { 220, 140, 30, 150 });
    add ("Linear", 0.6f, { 260, 150, 150, 24 }, [] (TW_Slider& s, MidiParam&) { s.style = SliderStyle::linear; });
    add ("Fader", 0.3f, { 420, 140, 40, 150 }, [] (TW_Slider& s, MidiParam&) { s.style = SliderStyle::fader; });
    add ("Learn", 0.5f, { 470, 200, 70, 80 }, [] (TW_Slider&, MidiParam& p) { p.startLearning(); });
    add ("Text", 0.5f, { 260, 190, 150, 24 }, [] (TW_Slider& s, MidiParam&) { s.textOnly = true; s.resized(); });

    for (int band = 0; band < 4; ++band)
    {
        params.push_back (std::make_unique<MidiParam> ("Band", juce::NormalisableRange<float> (0.0f, 1.0f)));
        // The four bands show 0.2, 0.4, 0.6 and 0.8, at x = 80, 104, 128 and 152, with a gap of 4
        // px between them.
        params.back()->setNormalisedValue (0.2f + 0.2f * (float) band, false, 0.0f);
        auto* eq = sliders.add (new EQSlider (params.back().get()));
        panel.addAndMakeVisible (eq);
        eq->setBounds (80 + 24 * band, 230, 20, 60);
    }

    params.push_back (std::make_unique<MidiParam> ("Power", juce::NormalisableRange<float> (0.0f, 1.0f)));
    auto& power = *params.back();
    // One step means two states, which turns the slider into a switch.
    power.setNumSteps (1);
    power.setNormalisedValue (1.0f, false, 0.0f);
    power.getValueObject()->setIcon (sheet->getIconPath (35));
    power.getValueObject()->setAltIcon (sheet->getIconPath (35));
    power.getValueObject()->setColour (juce::Colours::lightgreen, true);
    auto* toggle = sliders.add (new TW_Slider (&power));
    panel.addAndMakeVisible (toggle);
    toggle->setBounds (10, 230, 40, 40);

    EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("TW_Slider_styles.png"), 2.0f));

    // A juce::Component does not own its children, so this only detaches the sliders; the
    // OwnedArray deletes them.
    for (auto* s : sliders)
        panel.removeChildComponent (s);

    panel.setLookAndFeel (nullptr);
}
