#pragma once

// JUCE's VST2 hosting includes the classic SDK's header names; Debian's fst-dev provides a
// compatible interface under its own name. This folder maps one onto the other.
//
// fst declares VstSpeakerArrangement with a flexible array of speakers, while JUCE's hosting
// sizes every arrangement on the assumption that the struct already holds eight (it allocates
// (channels - 8) extra entries beyond sizeof). With fst's layout that under-allocates by eight
// entries and the first speaker write corrupts the heap. fst's type is therefore renamed while
// it is included, and the classic layout is declared under the expected name.

#define VstSpeakerArrangement MorvelFstFlexibleSpeakerArrangement
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
