// Costs of the knob control: the 33 ms timers of 200 idle sliders (on their own, and inside panels
// nested 8 deep) against 200 empty timer callbacks; a knob repaint whose frames all come from the caches against drawing the same
// 80 x 80 frame unscaled; and the first fill of the shared knob cache (128 turned bodies) against
// drawing one frame 128 times unturned.

#include <benchmark/benchmark.h>

#include "gui/controls/SharedKnobCache.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/StyleSheet.h"
#include "support/RatioReport.h"

namespace
{
    // Measures knob work by calling timerCallback and paint by hand, on controls that are never
    // put in a window. IdleSliders owns the parameters, sliders and panels for the timer runs, and
    // makeBody draws the picture that the cache, copy and recolour runs start from. Setup stays
    // outside the timed loops, except where making the object is part of the cost, as with a new
    // cache or frame. The compared loops do equal counts of work: 200 callbacks against 200, or
    // numFrames pictures against numFrames.
    constexpr int numSliders = 200;

    struct EmptyTimer : juce::Timer
    {
        // The clobber counts as an effect, so the call isn't optimised away as empty.
        void timerCallback() override   { benchmark::ClobberMemory(); }
    };

    /** 200 sliders on their parameters, as an editor full of idle knobs holds them: each on its
        own, or inside panels nested panelDepth deep, as an editor's rows and racks hold them.
    */
    struct IdleSliders
    {
        explicit IdleSliders (int panelDepth = 0)
        {
            // Comes before the first slider is made, so that they are all built with this look in
            // place.
            StyleSheet::installAsDefault();

            for (int i = 0; i < numSliders; ++i)
            {
                // The slider is given a bare pointer to this parameter. Holding it by unique_ptr
                // keeps its address the same when the vector grows.
                params.push_back (std::make_unique<MidiParam> ("Knob" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));
                sliders.push_back (std::make_unique<TW_Slider> (params.back().get()));
                sliders.back()->setBounds (10, 10, 60, 70);

                juce::Component* inner = sliders.back().get();

                // Wraps from the inside out: each new panel takes the previous component as its
                // child. A depth of 8 makes 1600 panels for 200 sliders; a depth of 0 leaves each
                // slider without a parent.
                for (int d = 0; d < panelDepth; ++d)
                {
                    panels.push_back (std::make_unique<juce::Component>());
                    panels.back()->setBounds (5, 5, 400, 300);
                    // Adding a child by pointer doesn't pass on ownership: the vectors here still
                    // delete the panels and sliders.
                    panels.back()->addAndMakeVisible (inner);
                    inner = panels.back().get();
                }
            }
        }

        ~IdleSliders()
        {
            // Sliders go first, while the parameters they were built on and the panels that hold
            // them still exist.
            sliders.clear();
            panels.clear();
            params.clear();
        }

        std::vector<std::unique_ptr<MidiParam>> params;
        std::vector<std::unique_ptr<juce::Component>> panels;
        std::vector<std::unique_ptr<TW_Slider>> sliders;
    };

    void BM_EmptyTimerCallbacks200 (benchmark::State& state)
    {
        std::vector<std::unique_ptr<juce::Timer>> timers;

        for (int i = 0; i < numSliders; ++i)
            timers.push_back (std::make_unique<EmptyTimer>());

        for (auto _ : state)
        {
            for (auto& t : timers)
            {
                auto* timer = t.get();
                // Hides where the pointer came from, so the compiler can't work out the concrete
                // type and replace the virtual call with a direct one.
                benchmark::DoNotOptimize (timer);
                timer->timerCallback();   // called through the base, as the timer thread does
            }
        }
    }

    void BM_IdleSliderTimers200 (benchmark::State& state)
    {
        IdleSliders idle ((int) state.range (0));

        for (auto _ : state)
        {
            for (auto& s : idle.sliders)
            {
                // Taken as a Timer so that the call costs the same virtual dispatch as in the
                // empty baseline.
                juce::Timer* timer = s.get();
                benchmark::DoNotOptimize (timer);
                timer->timerCallback();
            }
        }

    }

    //==============================================================================
    void BM_DrawFrameUnscaled80 (benchmark::State& state)
    {
        juce::Image frame (juce::Image::ARGB, 80, 80, true);
        {
            // The inner scope ends the drawing context before the frame is used as a source.
            juce::Graphics g (frame);
            g.setColour (juce::Colours::grey);
            g.fillEllipse (4.0f, 4.0f, 72.0f, 72.0f);
        }

        // The same size as the knob in BM_KnobRepaintCacheHit. Drawing at 17 centres the 80 pixels
        // across the width: (114 - 80) / 2 = 17.
        juce::Image target (juce::Image::ARGB, 114, 124, true);
        juce::Graphics g (target);

        for (auto _ : state)
        {
            g.drawImageAt (frame, 17, 17);
            benchmark::DoNotOptimize (target.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    void BM_KnobRepaintCacheHit (benchmark::State& state)
    {
        StyleSheet::installAsDefault();
        MidiParam p ("Knob", juce::NormalisableRange<float> (0.0f, 1.0f));
        p.setNormalisedValue (0.4f, false, 0.0f);
        TW_Slider knob (&p);
        knob.setSize (114, 124);

        juce::Image target (juce::Image::ARGB, 114, 124, true);
        juce::Graphics g (target);
        // Outside the loop, so the cost of the first paint isn't measured.
        knob.paint (g);   // fills the caches

        for (auto _ : state)
        {
            knob.paint (g);
            benchmark::DoNotOptimize (target.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    //==============================================================================
    juce::Image makeBody()
    {
        juce::Image body (juce::Image::ARGB, SharedKnobCache::frameSize, SharedKnobCache::frameSize, true);
        juce::Graphics g (body);
        g.setColour (juce::Colours::grey);
        // These numbers fit a frame of 80: 4 + 72 leaves a margin of 4 on each side.
        g.fillEllipse (4.0f, 4.0f, 72.0f, 72.0f);
        g.setColour (juce::Colours::white);
        // A mark at the top, centred on x = 40 (37 + 6 / 2). It breaks the circle's symmetry, so a
        // turned body looks different from an unturned one.
        g.fillRect (37.0f, 2.0f, 6.0f, 12.0f);
        return body;
    }

    void BM_DrawBody128TimesUnturned (benchmark::State& state)
    {
        const auto body = makeBody();

        for (auto _ : state)
        {
            for (int j = 0; j < SharedKnobCache::numFrames; ++j)
            {
                // A new, cleared image for each frame, so allocating and clearing it count in the
                // baseline.
                juce::Image frame (juce::Image::ARGB, SharedKnobCache::frameSize, SharedKnobCache::frameSize, true);
                juce::Graphics g (frame);
                g.drawImageAt (body, 0, 0);
                benchmark::DoNotOptimize (frame.getPixelData());
            }

            benchmark::ClobberMemory();
        }
    }

    void BM_KnobCacheFirstFill (benchmark::State& state)
    {
        const auto body = makeBody();

        for (auto _ : state)
        {
            // A new cache each pass, so that each fill is a first one; making and destroying it is
            // timed too.
            SharedKnobCache cache;
            cache.fill (body);
            benchmark::DoNotOptimize (cache.getFrame (64).getPixelData());
            benchmark::ClobberMemory();
        }
    }

    void BM_RecolourUnscaledFrame80 (benchmark::State& state)
    {
        auto frame = makeBody();
        juce::uint8 hue = 0;

        for (auto _ : state)
        {
            // Recolours the result of the pass before, in place, with a new hue each time. The
            // counter wraps after 255: 51 gives a hue of 0.2, 255 gives 1.0, and the next pass
            // starts again at 0.
            KnobPixels::recolour (frame, juce::Colour ((float) (hue++) / 255.0f, 0.8f, 0.75f, 1.0f));
            benchmark::DoNotOptimize (frame.getPixelData());
            benchmark::ClobberMemory();
        }
    }
}

// The empty callbacks under the sliders' arguments (their panels' depth), each paired with its run.
BENCHMARK (BM_EmptyTimerCallbacks200)->Arg (0)->Arg (8)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_IdleSliderTimers200)->Arg (0)->Arg (8)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DrawFrameUnscaled80)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_KnobRepaintCacheHit)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RecolourUnscaledFrame80)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DrawBody128TimesUnturned)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_KnobCacheFirstFill)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_IdleSliderTimers200, BM_EmptyTimerCallbacks200);
MORVEL_BENCHMARK_RATIO (BM_KnobRepaintCacheHit, BM_DrawFrameUnscaled80);
MORVEL_BENCHMARK_RATIO (BM_RecolourUnscaledFrame80, BM_DrawFrameUnscaled80);
// Both sides make the same number of frames from the same body, so the ratio shows what the
// cache's fill costs beyond plain copies.
MORVEL_BENCHMARK_RATIO (BM_KnobCacheFirstFill, BM_DrawBody128TimesUnturned);
