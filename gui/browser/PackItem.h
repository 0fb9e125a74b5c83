#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "library/BrowserLibrary.h"
#include "library/PictureLoader.h"

/** A pack tile of the result columns: the pack's picture (from the store through the download
    cache, else from its local folder), its name and preset count, the progress of its download,
    and the buttons "Explore" and "Download" (the "Unlock" button is never shown).

    The tile shows a copy of its pack record, renewed by its column. A cached picture is used
    only when it is whole; one that is not is deleted only when it lies in the download cache and
    this run's web client downloaded it.

    Threads: message thread only.
*/
class PackItem : public ColorShiftingComponent,
                 public juce::FileDragAndDropTarget,
                 private juce::Timer
{
public:
    explicit PackItem (const juce::ValueTree& record);
    ~PackItem() override;

    /** Shows a newer copy of the pack record (nothing happens for an equal one). */
    void setItem (const juce::ValueTree& record);
    const juce::ValueTree& getItem() const noexcept            { return item; }

    void setSelected (bool isSelected);

    /** Posts a refresh of the buttons and the picture. */
    void refreshUI();

    /** Asks the store for the pack's presets or clips. */
    void explore();

    /** Whether the pack is on this computer ("All" and "User" always are). */
    bool isInstalled() const;

    /** Whether a picture file is whole: PNG ends with "IEND", JPEG with FF D9; other files, and
        files whose end cannot be read, count as whole; missing, empty or tiny ones do not.
    */
    static bool isImageFileComplete (const juce::File& file);

    /** True for the packs "All" and "User", which show no buttons. */
    bool isCollection() const;

    juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageFitted },
                         buyButton { "buy", juce::DrawableButton::ImageFitted },
                         downloadButton { "download", juce::DrawableButton::ImageFitted };

    float tileHeight = 100.0f;
    bool selected = false;
    const juce::Image& getPicture() const noexcept             { return image; }

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int, int) override;

    static constexpr int retryIntervalMs = 500;

private:
    void timerCallback() override;
    void updateNow();
    void loadStorePicture();
    void loadLocalPicture();
    void showLocalPicture (const juce::File& file);
    juce::String getLabel() const;
    juce::String getProduct() const;

    BrowserLibrary library;
    juce::ValueTree item;
    juce::String imageFile;
    juce::Image image;
    bool imageRequested = false;
    int retries = 0;
    PictureLoader pictures;     // last: its deliveries end before anything else goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackItem)
};
