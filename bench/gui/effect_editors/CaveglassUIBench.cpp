// The convolution reverb's panel at 920 x 460 with a picture of its space, its controls and its
// browser shown: one whole paint (every child, as a full-window repaint) against drawing the
// panel's picture alone. And what a change message from the processor costs the message thread
// while the web service stalls every reply by 2 s (each message names a new asset, so each one
// asks the service): the lookup is queued, so the message returns at once. That one needs a
// display (run under xvfb-run): the panel looks pictures up only while it is on screen.

#include <benchmark/benchmark.h>

#include "effects/processors/reverb/CaveglassProcessor.h"
#include "framework/state/MySharedData.h"
#include "gui/effect_editors/reverb/CaveglassUI.h"
#include "gui/look/StyleSheet.h"
#include "support/MessageLoop.h"
#include "support/RatioReport.h"
#include "support/StandInService.h"

#include <cstdlib>

namespace
{
    constexpr int stallMs = 2000;

    juce::Image spacePicture()
    {
        juce::Image image (juce::Image::ARGB, 1280, 640, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a6f8f), 0.0f, 0.0f, juce::Colour (0xff101820), 1280.0f, 640.0f, false));
        g.fillAll();
        return image;
    }

    /** A panel showing a picture from the cache folder, with its controls and browser open. */
    struct PicturedPanel
    {
        PicturedPanel()
        {
            MySharedData::installLookAndFeel();
            file = CaveglassThumbnails::getCacheFolder().getChildFile ("BenchSpace.png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();

            {
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (spacePicture(), out);
            }

            ui = std::make_unique<CaveglassUI> (processor);
            ui->imageBox.setImage (file.getFullPathName());
            ui->controlsButton.setToggleState (true, juce::sendNotificationSync);
            ui->browserButton.setToggleState (true, juce::sendNotificationSync);
            ui->resized();
        }

        ~PicturedPanel()   { ui.reset(); file.deleteFile(); }

        CaveglassProcessor processor;
        juce::File file;
        std::unique_ptr<CaveglassUI> ui;
    };

    void BM_CaveglassUIPaint920x460 (benchmark::State& state)
    {
        PicturedPanel p;
        juce::Image window (juce::Image::ARGB, 920, 460, true, juce::SoftwareImageType());
        juce::Graphics g (window);

        if (! p.ui->imageBox.getScaledImage().isValid())
            state.SkipWithError ("no picture");

        const auto freshBefore = p.ui->imageBox.getNumFreshPaintings();

        for (auto _ : state)
        {
            p.ui->paintEntireComponent (g, false);
            benchmark::DoNotOptimize (window.getPixelData());
        }

        // The picture box keeps its still layers: painted afresh once, then only blitted.
        state.counters["picture paintings"] = (double) (p.ui->imageBox.getNumFreshPaintings() - freshBefore);
    }

    void BM_CaveglassPictureAlone920x460 (benchmark::State& state)
    {
        PicturedPanel p;
        juce::Image window (juce::Image::ARGB, 920, 460, true, juce::SoftwareImageType());
        juce::Graphics g (window);
        const auto& picture = p.ui->imageBox.getScaledImage();

        for (auto _ : state)
        {
            g.drawImageAt (picture, 0, 0);
            benchmark::DoNotOptimize (window.getPixelData());
        }
    }

    void BM_CaveglassChangeMessageWhileTheServiceStalls (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("needs a display (xvfb-run)");
            return;
        }

        useStandInServices();
        StandInService service;
        service.setReply ("/clip/get_audio_info/", R"({"thumb_link": ""})", stallMs);
        API_Adaptor::setBaseAddress (service.getBaseAddress());

        auto shared = MySharedData::getInstance();
        shared->editorOnScreen = true;

        {
            PicturedPanel p;
            p.ui->addToDesktop (0);
            p.ui->setVisible (true);
            runMessageLoopUntil ([&] { return p.ui->isReadyToPaint(); }, 3000);

            if (! p.ui->isReadyToPaint())
                state.SkipWithError ("the panel never came on screen");

            int id = 1000;

            for (auto _ : state)
            {
                {
                    const juce::ScopedLock sl (p.processor.presetLock);
                    p.processor.getLoadedPresetTree().getOrCreateChildWithName ("asset", nullptr).setProperty ("id", ++id, nullptr);
                }

                p.processor.sendSynchronousChangeMessage();
            }

            state.counters["assets asked"] = (double) p.ui->thumbnails.getNumRequested();
            p.ui->removeFromDesktop();
        }

        shared->editorOnScreen = false;
        API_Adaptor::setBaseAddress ({});
    }
}

BENCHMARK (BM_CaveglassUIPaint920x460)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CaveglassPictureAlone920x460)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CaveglassChangeMessageWhileTheServiceStalls)->Unit (benchmark::kMicrosecond)->Iterations (200);

MORVEL_BENCHMARK_RATIO (BM_CaveglassUIPaint920x460, BM_CaveglassPictureAlone920x460);
