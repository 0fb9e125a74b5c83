#pragma once

#include "dsp/WaveGenerator.h"
#include "dsp/WavetableManager.h"
#include "gui/controls/WaveTypePicker.h"
#include "gui/look/PollTimer.h"

#include <array>
#include <atomic>
#include <memory>

/** The wave-type picker of an oscillator or LFO: item i stands for wave type i. Items 1 to 5 are
    live pictures of the built-in tables of wave types 0 to 4 as the followed generator plays them
    (its overtone depth, skew and tone offset), item 6 the noise icon. The box paints the picture
    of the selected item; a click opens the six items as a menu. Selecting a type runs onChange
    and sends a change message.

    The pictures follow the generator: a 33 ms timer compares its shaping settings with those the
    pictures were made for, and a finished table (the wavetable manager's change message) redraws
    them (and repaint the box only when a picture differs). While the generator is idle they are computed at once; while it sounds, on a job of the
    process-wide preview pool (one at a time per picker), which works on its own share of the
    generator and its own paths and hands them back through a posted call that finds the picker
    gone when it was deleted meanwhile. A change made while a job runs starts the next job when
    that one hands over, so the last pictures always match the generator. The pool is joined at
    shutdown with a bounded wait.

    Threads: message thread, except the preview job (which touches no member of the picker).
*/
class WaveformComboBox : public WaveTypePicker,
                         private PollTimer,
                         private juce::ChangeListener
{
public:
    static constexpr int numPictures = 5;
    static constexpr int numItems = 6;
    static constexpr int noiseIconSlot = 86;
    static constexpr int settleTicksAfterNewGenerator = 5;

    using Previews = std::array<juce::Path, numPictures>;

    explicit WaveformComboBox (const juce::String& name);
    ~WaveformComboBox() override;

    /** Follows a generator (asks for its six tables and redraws the pictures). */
    void setWaveGenerator (std::shared_ptr<WaveGenerator> generator);
    std::shared_ptr<WaveGenerator> getWaveGenerator() const     { return generator; }

    /** The menu items as built from the pictures (0 before the picker first had a size). */
    int getNumItems() const noexcept                           { return items.size(); }
    const juce::Drawable* getItemImage (int index) const       { return items[index]; }
    const Previews& getPreviews() const noexcept               { return previews; }

    /** How many preview jobs this picker started; whether one runs now. */
    int getNumJobsStarted() const noexcept                     { return jobsStarted; }
    bool isJobRunning() const noexcept                         { return jobRunning.load(); }

    /** Samples per picture for a picker width: 64 up to 32 pixels, else twice the width. */
    static int samplesForWidth (int width) noexcept            { return width <= 32 ? 64 : 2 * width; }

    /** The five pictures of a generator for a size (empty paths without a generator or size). */
    static Previews computePreviews (const WaveGenerator* generator, int width, int height);

    /** Gives a path with no height a small invisible extent, so it can be scaled into a box. */
    static void padFlatPath (juce::Path& path);

    /** Checks the generator's shaping now (what the 33 ms timer does). */
    void checkGenerator()                                      { timerCallback(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void requestTables();
    void rebuildPreviews();
    void showPreviews (Previews&&);
    void rebuildItems();
    void startPreviewJob();
    void takePreviews (Previews&& finished, std::array<float, 3> basis);
    std::array<float, 3> shapingOfGenerator() const;

    std::shared_ptr<WaveGenerator> generator;
    std::shared_ptr<WavetableManager> wavetables;
    float lastOvertoneDepth = 50.0f, lastSkew = 0.0f, lastToneOffset = 0.0f;
    Previews previews;
    juce::OwnedArray<juce::Drawable> items;
    std::atomic<bool> jobRunning { false };
    int jobsStarted = 0;
    int settleTicks = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveformComboBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComboBox)
};
