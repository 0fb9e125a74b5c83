#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PollTimer.h"

class InternalPlugin;

/** The overlay that reports a processor's long work over its whole editor: a dimmed backdrop and
    a small box with the activity between animated dots, plus a progress bar when progress is
    known. It never takes mouse clicks.

    It shows while the processor loads or saves, while a download or an upload runs, and while a
    status message is set. Loading and downloading show the dots alone; saving shows " Saving ",
    an upload " Uploading ", a message the message itself.

    Threads: message thread; the processor is held weakly and its states are read through their
    thread-safe queries.
*/
class NotificationScreen : public ColorShiftingComponent,
                           private PollTimer
{
public:
    /** What the overlay reports. */
    struct Activity
    {
        bool loading = false, saving = false, downloading = false, uploading = false;
        juce::String message;
        float progress = 0.0f;   ///< 0..100; 0 draws no bar

        bool isBusy() const   { return loading || saving || downloading || uploading || message.isNotEmpty(); }
    };

    explicit NotificationScreen (InternalPlugin* processorToWatch);
    ~NotificationScreen() override;

    /** The text of the box for an activity and a dot count (0..3): the activity between the dots
        (".", "..", "...", "...."), or the dots alone while loading or downloading.
    */
    static juce::String makeText (const Activity& activity, int dotCount);

    /** The processor's activity now (nothing while it is gone), with this overlay's upload flag,
        message and progress.
    */
    Activity readActivity() const;

    /** Sets what the processor framework does not keep itself: an upload, a status message and
        its progress (0..100).
    */
    void setStatus (bool uploadRunning, const juce::String& message, float progressPercent);

    /** One tick of the 100 ms timer: shows or hides the overlay and steps the dots. */
    void tick();

    int getDotCount() const noexcept                        { return dotCount; }

    void resized() override;
    void paint (juce::Graphics&) override;

    /** The product's panel box: a rounded fill with a two-tone bevel. */
    static void drawPanelBox (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour);

private:
    void timerCallback() override                          { tick(); }

    juce::WeakReference<InternalPlugin> processorRef;
    int dotCount = 0;
    bool uploading = false;
    juce::String statusMessage;
    float progress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationScreen)
};
