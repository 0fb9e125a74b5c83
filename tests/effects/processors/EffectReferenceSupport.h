#pragma once

// What the effects' reference suites share: a render through a moving host transport, stored
// renders compared sample for sample, and stored states that must load and save back byte for
// byte. A suite records instead of comparing when its recording folder is given (see
// support/StoredReferences.h).

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "framework/state/StateTestSupport.h"
#include "support/EnergyDifference.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace EffectReferences
{
    /** A host transport at a chosen tempo, position and play state. */
    class StubHostTransport final : public juce::AudioPlayHead
    {
    public:
        explicit StubHostTransport (double rate) : sampleRate (rate) {}

        juce::Optional<PositionInfo> getPosition() const override   { return position; }

        void set (double bpm, double seconds, bool playing)
        {
            position.setBpm (bpm);
            position.setTimeInSeconds (seconds);
            position.setTimeInSamples ((juce::int64) (seconds * sampleRate));
            position.setPpqPosition (seconds * bpm / 60.0);
            position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
            position.setIsPlaying (playing);
        }

    private:
        double sampleRate;
        PositionInfo position;
    };

    /** The effect's output for a stereo input, in blocks of varying length, with the host's
        transport moving along, stopping for two blocks and starting again. Given ownHead (which
        must outlive p), the effect gets it as its play head: a transport of another tempo and
        place that keeps playing throughout, so that whatever reads it sounds apart from what
        reads the shared transport.
    */
    inline juce::AudioBuffer<float> renderWithMovingTransport (InternalPlugin& p, juce::AudioBuffer<float> signal,
                                                               double renderRate, int preparedBlock,
                                                               StubHostTransport* ownHead = nullptr)
    {
        auto& transport = MySharedData::getInstance()->playHead;
        StubHostTransport host (renderRate);
        host.set (137.0, 0.25, true);
        transport.syncFromHost (&host);

        const auto moveOwnHead = [ownHead, renderRate] (int start)
        {
            if (ownHead != nullptr)
                ownHead->set (91.0, 3.7 + start / renderRate, true);
        };

        moveOwnHead (0);

        if (ownHead != nullptr)
            p.setPlayHead (ownHead);

        p.loadDefaultPresetOnPrepare = false;
        p.registerParameters();
        p.prepareToPlay (renderRate, preparedBlock);

        const auto length = signal.getNumSamples();
        const int blockSizes[] = { 512, 300, 77, 512, 129 };
        juce::MidiBuffer midi;
        int block = 0;

        for (int start = 0; start < length; ++block)
        {
            const auto n = juce::jmin (blockSizes[block % 5], length - start);
            host.set (137.0, 0.25 + start / renderRate, block < 6 || block > 7);
            transport.syncFromHost (&host);
            moveOwnHead (start);

            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, n);
            const juce::ScopedLock sl (p.getCallbackLock());
            p.processBlock (view, midi);
            start += n;
        }

        host.set (120.0, 0.0, true);
        transport.syncFromHost (&host);
        return signal;
    }

    inline void writeSamples (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                out.writeFloat (audio.getSample (c, i));
    }

    inline bool readSamples (const juce::File& file, juce::AudioBuffer<float>& audio, int channels)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk() || in.getTotalLength() % (4 * channels) != 0)
            return false;

        audio.setSize (channels, (int) (in.getTotalLength() / (4 * channels)));

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, in.readFloat());

        return true;
    }

    /** Records output as `name`.f32 into recordFolder when given; otherwise expects it to match the
        stored render in referenceFolder sample for sample.
    */
    inline void expectStoredRender (const juce::String& name, const juce::AudioBuffer<float>& output,
                                    const juce::File& referenceFolder, const juce::File& recordFolder)
    {
        ASSERT_GT (output.getMagnitude (0, output.getNumSamples()), 1.0e-2f) << name << " is silent";

        if (recordFolder != juce::File())
        {
            recordFolder.createDirectory();
            writeSamples (recordFolder.getChildFile (name + ".f32"), output);
            return;
        }

        juce::AudioBuffer<float> reference;
        ASSERT_TRUE (readSamples (referenceFolder.getChildFile (name + ".f32"), reference, 2)) << "no reference for " << name;
        ASSERT_EQ (reference.getNumSamples(), output.getNumSamples());

        int differing = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                if (output.getSample (ch, i) != reference.getSample (ch, i))
                    ++differing;

        EXPECT_EQ (differing, 0) << name << ": " << differenceDecibels (output, reference) << " dB from the reference";
    }

    /** An effect made and set up by `setUp` must save the bytes stored in `file` (recorded into
        recordFolder instead when given); the stored bytes must load and save back unchanged.
    */
    inline void expectStoredState (const juce::File& file, const std::function<std::unique_ptr<InternalPlugin>()>& make,
                                   const std::function<void (InternalPlugin&)>& setUp, const juce::File& recordFolder)
    {
        const auto configured = make();
        configured->loadDefaultPresetOnPrepare = false;
        setUp (*configured);
        const auto saved = chunkOf (*configured);

        if (recordFolder != juce::File())
        {
            recordFolder.createDirectory();
            ASSERT_TRUE (recordFolder.getChildFile (file.getFileName()).replaceWithData (saved.getData(), saved.getSize()));
            return;
        }

        juce::MemoryBlock stored;
        ASSERT_TRUE (file.loadFileAsData (stored)) << "no stored state " << file.getFileName();
        EXPECT_TRUE (saved == stored) << file.getFileName() << ": the same set-up saves other bytes";

        const auto loaded = make();
        loaded->loadDefaultPresetOnPrepare = false;
        loaded->setStateInformation (stored.getData(), (int) stored.getSize());
        ASSERT_TRUE (waitUntilLoaded (*loaded));

        const auto again = chunkOf (*loaded);
        EXPECT_TRUE (again == stored) << file.getFileName() << ": the loaded state saves back other bytes";
    }
}
