#pragma once

#include "framework/state/MySharedData.h"

/** Stops (or starts) the shared transport for one test, as a host's transport would, and sets it
    playing again afterwards.
*/
class ScopedTransport
{
public:
    explicit ScopedTransport (bool playing)
    {
        set (playing);
    }

    ~ScopedTransport()
    {
        set (true);
    }

    static void set (bool playing)
    {
        HostHead head;
        head.playing = playing;
        MySharedData::getInstance()->playHead.syncFromHost (&head);
    }

private:
    struct HostHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (120.0);
            info.setTimeInSamples (0);
            info.setPpqPosition (0.0);
            return info;
        }

        bool playing = true;
    };
};
