#pragma once

#include "gui/synth/ScopeFrameComposer.h"

#include <array>

/** The scope's frames on their way from its drawing thread to the screen, each with a picture of
    it at the screen's physical pixels, so that a paint only blits it.

    Three slots (a triple buffer): the one the drawing thread fills, the one waiting to be shown
    and the one shown. Filling copies the frame into the slot and brings the rows of the slot's
    picture that the frames since the slot was last filled changed up to the new frame, at the
    layout the message thread last set (a new layout makes the whole picture). Publishing and
    taking exchange slots under a short lock: neither thread waits for the other's work, and
    nothing is allocated once a slot's frame and picture have their sizes.

    Threads: setLayout, takeNewest and getShown on the message thread; fill and publish on the
    drawing thread; clear on the message thread while the drawing thread does not fill (its owner's
    lock around a pass).
*/
class ScopeScreenFrames
{
public:
    ScopeScreenFrames() = default;

    struct Slot
    {
        juce::Image frame;                      // the frame as drawn (invalid: none yet)
        juce::Image picture;                    // it at the screen's pixels (valid once a layout is known)
        ScopeFrameComposer::Layout layout;      // what the picture was made for
        int number = 0;                         // the frame's number (0: none)
    };

    //==============================================================================
    /** The layout pictures are made for from the next fill on (message thread); an empty one:
        frames are handed over without pictures.
    */
    void setLayout (const ScopeFrameComposer::Layout&);

    /** Swaps the newest published frame in as the shown one; returns whether it did (message
        thread).
    */
    bool takeNewest();

    /** The slot shown: the newest frame taken (message thread). */
    const Slot& getShown() const noexcept                     { return slots[shown]; }

    /** Forgets every frame (a new size): each slot empty, its picture made again at its next
        fill (message thread, never during a fill).
    */
    void clear();

    //==============================================================================
    /** Copies a frame into the slot being filled, with its number (counting up from 1) and the
        rows of it (the frame's pixels) that differ from the frame before, and brings the slot's
        picture up to it (drawing thread).
    */
    void fill (const juce::Image& frame, int number, juce::Rectangle<int> changedRows);

    /** Hands the slot just filled over as the newest frame (drawing thread). */
    void publish();

    /** How many of the last frames' changed rows a slot's picture can be brought up to date from:
        a slot older than that is made whole.
    */
    static constexpr int rememberedFrames = 4;

private:
    static void copyFrame (const juce::Image& from, juce::Image& to);
    juce::Rectangle<int> rowsSince (int number, juce::Point<int> frameSize) const;

    std::array<Slot, 3> slots;
    int shown = 0, waiting = 1, filling = 2;   // under lock
    bool waitingIsNew = false;                 // under lock
    ScopeFrameComposer::Layout layout;         // under lock

    // The drawing thread's own: its composer, and the rows the last frames changed.
    ScopeFrameComposer composer;
    std::array<juce::Rectangle<int>, rememberedFrames> recentChanges;
    int lastNumber = 0;

    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeScreenFrames)
};
