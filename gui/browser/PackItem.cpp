/*
 * Draws one pack as a tile and keeps its picture and buttons in step with the pack's record and
 * download. updateNow() is the centre: it reads the download state, tries the store picture, falls
 * back to a local one, then lays out and repaints. The constructor calls it directly, refreshUI()
 * posts it, and the timer repeats it while a picture or a pack download is awaited. Both picture
 * sources share one loader, so a new load starts only when none is running. resized() has the last
 * word on which buttons are visible, so it must follow changes of selection or download state.
 */
#include "gui/browser/PackItem.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/SupportFolders.h"
#include "gui/browser/SearchLayout.h"
#include "gui/look/StyleSheet.h"

namespace
{
    // Gives the button a normal icon and a second one for its toggled-on state. setImages() makes
    // its own copies, so the local drawables may go when the function returns. Without a default
    // style sheet the button gets no icon.
    void setIcons (juce::DrawableButton& button, int slot)
    {
        if (auto* sheet = StyleSheet::getDefault())
        {
            auto normal = sheet->getIcon (slot).createCopy();
            auto on = sheet->getIcon (slot).createCopy();

            // Only a plain path has its stroke recoloured; for other kinds of drawable the two
            // states look the same.
            if (auto* path = dynamic_cast<juce::DrawablePath*> (on.get()))
                path->setStrokeFill (juce::FillType (StyleSheet::fixedColour (button, StyleSheet::goldColourId)));

            button.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
        }
    }

    juce::File downloadsFolder()
    {
        return supportFolder (SupportArea::content).getChildFile ("Downloads");
    }

    /** The first picture file of a folder whose header declares a size that may be decoded. */
    juce::File pictureIn (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return {};

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.png;*.jpg;*.jpeg"))
            if (PictureLoader::isAcceptableSize (PictureLoader::readDeclaredSize (f)))
                return f;

        return {};
    }

    // Reads the last length bytes and compares tail from offset at within them. The caller must
    // make sure that size is at least length, as the read position is size - length.
    bool endsWith (juce::FileInputStream& in, juce::int64 size, std::initializer_list<juce::uint8> tail, int at, int length)
    {
        juce::HeapBlock<juce::uint8> bytes ((size_t) length);

        if (! in.setPosition (size - length) || in.read (bytes, length) != length)
            return true;   // an end that cannot be read counts as whole

        int i = at;

        for (auto b : tail)
            if (bytes[i++] != b)
                return false;

        return true;
    }

    constexpr int maxPictureRetries = 20;
}

//==============================================================================
PackItem::PackItem (const juce::ValueTree& record)
    : item (record)
{
    // PackColumn::findTile() looks tiles up by this name. It is set only here, so setItem() must
    // be given a record of the same pack.
    setName (getLabel());

    setIcons (viewButton, 82);
    setIcons (buyButton, 54);
    setIcons (downloadButton, 41);
    viewButton.setTooltip ("Explore");
    buyButton.setTooltip ("Unlock");
    downloadButton.setTooltip ("Download");
    viewButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::darkGoldenrodColourId));
    viewButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::goldColourId));
    buyButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::confirmColourId));

    for (auto* b : { &viewButton, &buyButton, &downloadButton })
    {
        b->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        addAndMakeVisible (b);
    }

    viewButton.onClick = [this] { explore(); };
    buyButton.onClick = [this] { library.getWebClient().purchasePack ((int) item.getProperty ("id", -1)); };
    downloadButton.onClick = [this]
    {
        const auto id = (int) item.getProperty ("id", -1);

        // The same button starts and stops: a click while this pack is downloading stops the
        // download, any other click starts it.
        if (BrowserLibrary::isDownloadingPack (id))
            BrowserLibrary::stopPackDownload();
        else
            BrowserLibrary::downloadPackPresets (item["plugin"].toString(), id);

        resized();
        // Nothing here is told about download progress, so the timer polls it; each tick runs
        // updateNow(), which repaints.
        startTimer (100);
    };

    updateNow();
}

PackItem::~PackItem()
{
    stopTimer();
}

void PackItem::setItem (const juce::ValueTree& record)
{
    // The column passes every shown record again on each update; stopping at an equal one saves a
    // fresh picture lookup and repaint.
    if (record.isEquivalentTo (item))
        return;

    // The old picture stays in place until another one has been decoded.
    item = record;
    refreshUI();
}

void PackItem::setSelected (bool isSelected)
{
    if (selected == isSelected)
        return;

    selected = isSelected;
    // The tile's size may be unchanged, in which case no layout would follow by itself, yet button
    // visibility depends on the selection.
    resized();
    repaint();
}

juce::String PackItem::getLabel() const
{
    const auto name = item["name"].toString();
    return name.isNotEmpty() ? name : item["pack_name"].toString();
}

bool PackItem::isCollection() const
{
    const auto label = getLabel();
    return label == "All" || label == "User";
}

// The record's own plugin comes first, then the processor of the enclosing SearchLayout. A tile
// without a parent, as during construction, can only use the record; otherwise the result is
// empty.
juce::String PackItem::getProduct() const
{
    if (const auto plugin = item["plugin"].toString(); plugin.isNotEmpty())
        return plugin;

    if (auto* page = findParentComponentOfClass<SearchLayout>())
        if (auto* p = page->getProcessor())
            return p->getName();

    return {};
}

//==============================================================================
void PackItem::refreshUI()
{
    // The tile may be deleted before the posted call runs; the safe pointer is then null and the
    // call does nothing.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PackItem> (this)]
    {
        if (safe != nullptr)
            safe->updateNow();
    });
}

void PackItem::updateNow()
{
    const auto downloading = BrowserLibrary::isDownloadingPack ((int) item.getProperty ("id", -1));
    viewButton.setVisible (! downloading);
    buyButton.setVisible (! downloading);
    // Without a notification the change does not count as a click, which would start or stop a
    // download through onClick.
    downloadButton.setToggleState (downloading, juce::dontSendNotification);

    loadStorePicture();

    // The local folder is only a fallback. If the store picture is still being decoded,
    // showLocalPicture() sees the busy loader and returns.
    if (! image.isValid())
        loadLocalPicture();

    resized();
    repaint();
}

// Moves the store picture one step further on each call: request it, wait for it, check it, decode
// it. Each waiting step starts the timer, whose tick leads back here, so the method must stay
// cheap to repeat.
void PackItem::loadStorePicture()
{
    auto address = item["image_link"].toString();

    if (address.isEmpty())
        address = item["artwork_link"].toString();

    if (address.isEmpty())
        return;

    const auto path = API_Adaptor::getLocalFileForUrl (juce::URL (address), false);

    if (path.isEmpty())
        return;

    auto& client = library.getWebClient();
    const juce::File f (path);

    // Only a whole cache file this run downloaded is ever deleted; anything else is left alone.
    const auto mayDelete = [&] { return f.isAChildOf (downloadsFolder()) && client.wasDownloadedHere (f); };

    // A file still being written is incomplete by nature, so it is left out of this test. A JPEG
    // cut off halfway, for instance, lacks its FF D9 ending and is caught here once its download
    // is over.
    if (f.existsAsFile() && ! client.isDownloading (path) && ! isImageFileComplete (f))
    {
        if (! mayDelete())
            return;

        f.deleteFile();
        // Clearing the flag lets the next block request the file again in this same call.
        imageRequested = false;
    }

    if (! f.existsAsFile())
    {
        // One request is enough; later ticks find the flag set and only go on waiting.
        if (! imageRequested)
        {
            client.downloadFile (juce::URL (address));
            imageRequested = true;
        }

        startTimer (retryIntervalMs);
        return;
    }

    if (client.isDownloading (path))
    {
        startTimer (retryIntervalMs);
        return;
    }

    // imageFile names the file that the present image came from, so a picture already shown is not
    // decoded again on every refresh.
    if ((f.getFullPathName() != imageFile || ! image.isValid()) && ! pictures.isLoading())
    {
        // The file has arrived, so should it go missing later it may be requested once more.
        imageRequested = false;

        // A picture that declares too large a size is never decoded, nor fetched again.
        if (const auto declared = PictureLoader::readDeclaredSize (f); ! declared.isEmpty() && ! PictureLoader::isAcceptableSize (declared))
            return;

        // The callback may run after this method has returned. It therefore holds f by value and
        // repeats the test of mayDelete(), which refers to locals.
        pictures.load (f, [this, f] (const juce::Image& picture)
        {
            if (picture.isValid())
            {
                imageFile = f.getFullPathName();
                image = picture;
                resized();
                repaint();
            }
            else if (f.getSize() > 0 && f.isAChildOf (downloadsFolder()) && library.getWebClient().wasDownloadedHere (f))
            {
                // The file looked whole but could not be decoded. With it gone, the next tick
                // finds it missing and requests it again, as imageRequested was cleared before the
                // load.
                f.deleteFile();
                startTimer (retryIntervalMs);
            }
        });
    }
}

void PackItem::showLocalPicture (const juce::File& file)
{
    if (file == juce::File() || pictures.isLoading())
        return;

    pictures.load (file, [this, file] (const juce::Image& picture)
    {
        // A local file that cannot be decoded is left on disk, and the tile keeps what it showed
        // before.
        if (! picture.isValid())
            return;

        imageFile = file.getFullPathName();
        image = picture;
        resized();
        repaint();
    });
}

void PackItem::loadLocalPicture()
{
    const auto pack = getLabel();

    // The label is used as a folder name below, so it has to pass isAcceptableName() first.
    if (pack.isEmpty() || isCollection() || ! PresetFiles::isAcceptableName (pack))
        return;

    // Records with a producer are clip packs, kept by name under Samples; the others lie in a
    // preset folder below their product.
    if (item.hasProperty ("producer"))
    {
        showLocalPicture (pictureIn (supportFolder (SupportArea::content).getChildFile ("Samples").getChildFile (pack)));
        return;
    }

    const auto product = getProduct();

    if (! PresetFiles::isAcceptableName (product))
        return;

    // The common folder goes before the user's. The first one that exists ends the search even
    // when it holds no usable picture.
    for (const auto& root : { PresetFiles::getCommonPresetsFolder(), PresetFiles::getUserPresetsFolder() })
        if (const auto folder = root.getChildFile (product).getChildFile (pack); folder.isDirectory())
        {
            showLocalPicture (pictureIn (folder));
            return;
        }
}

void PackItem::timerCallback()
{
    static_assert (retryIntervalMs >= 25, "at most 40 repaints a second");

    auto address = item["image_link"].toString();

    if (address.isEmpty())
        address = item["artwork_link"].toString();

    const auto path = address.isEmpty() ? juce::String() : API_Adaptor::getLocalFileForUrl (juce::URL (address), false);
    // Both tests are needed: a valid image may be the local fallback while the store file is still
    // on its way. A record without a picture address has nothing to wait for.
    const auto pictureInPlace = path.isEmpty() || (juce::File (path).existsAsFile() && image.isValid());

    // The counter rises only on ticks that still wait, because a true left side skips the
    // increment.
    if ((! BrowserLibrary::isDownloadingPack ((int) item.getProperty ("id", -1)) && pictureInPlace)
        || ++retries > maxPictureRetries)
    {
        stopTimer();
        retries = 0;
    }

    updateNow();
}

bool PackItem::isInstalled() const
{
    if (isCollection())
        return true;

    const auto pack = getLabel();

    if (! PresetFiles::isAcceptableName (pack))
        return false;

    // A pack without a producer counts as installed when its preset folder exists in either place;
    // failing that, the Samples folder is checked as for clip packs.
    if (! item.hasProperty ("producer"))
    {
        const auto product = getProduct();

        if (PresetFiles::isAcceptableName (product))
            for (const auto& root : { PresetFiles::getCommonPresetsFolder(), PresetFiles::getUserPresetsFolder() })
                if (root.getChildFile (product).getChildFile (pack).isDirectory())
                    return true;
    }

    return supportFolder (SupportArea::content).getChildFile ("Samples").getChildFile (pack).isDirectory();
}

//==============================================================================
bool PackItem::isImageFileComplete (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);
    // A file that cannot be opened gets size 0 and so counts as incomplete.
    const auto size = in.openedOk() ? in.getTotalLength() : 0;

    if (size < 4)
        return false;

    juce::uint8 head[4] = {};

    if (in.read (head, 4) != 4)
        return false;

    const auto startsPng = head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
    const auto startsJpeg = head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
    const auto ext = file.getFileExtension().toLowerCase();

    // The first bytes outrank the extension: a JPEG named .png is checked as a JPEG. The final PNG
    // chunk is 12 bytes, 4 of length, 4 of name and 4 of checksum, so IEND starts at offset 4 of
    // the tail.
    if (startsPng || (! startsJpeg && ext == ".png"))
        return size >= 12 && endsWith (in, size, { 'I', 'E', 'N', 'D' }, 4, 12);

    if (startsJpeg || ext == ".jpg" || ext == ".jpeg")
        return endsWith (in, size, { 0xff, 0xd9 }, 0, 2);

    return true;
}

//==============================================================================
void PackItem::explore()
{
    auto& client = library.getWebClient();
    // The paging is reset before the request, so a page reached in an earlier search does not
    // carry over to this pack.
    client.editCurrentSearch ([] (API_Adaptor::SearchQuery& q)
    {
        q.page = 1;
        q.numPages = 1;
    });

    const auto id = (int) item.getProperty ("id", -1);

    if (item.hasProperty ("producer"))
        client.searchAudioInPack (id, 1);
    else if (item.hasProperty ("id"))
        client.getPresetsInPack (id);
}

bool PackItem::isInterestedInFileDrag (const juce::StringArray&)
{
    return sharedData->isDeveloperAccount();
}

void PackItem::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first of the dropped files is used.
    const juce::File picture (files[0]);

    if (! sharedData->isDeveloperAccount() || ! picture.hasFileExtension ("png;jpeg;jpg"))
        return;

    const auto clipPack = item.hasProperty ("producer");
    const auto id = (int) item.getProperty ("id", -1);
    auto& client = library.getWebClient();
    const auto url = juce::URL (API_Adaptor::getBaseAddress() + (clipPack ? "clips/pack/update/" : "presets/pack/update/"))
                         .withParameter ("id", juce::String (id));
    client.addRequest (url, API_Adaptor::upload, {}, { { "pack_image", picture, "image" } });

    if (clipPack)
        client.getClipPackInfo (id);
    else
        client.getPresetPackById (id);
}

//==============================================================================
void PackItem::resized()
{
    const auto w = getWidth(), h = getHeight();
    // With w = 150 and h = 150 the buttons are 25 wide at y = 121: view at x = 48 and download at
    // x = 77, 4 pixels apart. From w = 180 on they stay at 30.
    const auto s = juce::jmin (30, w / 6);
    const auto y = (int) (h - s - 4);
    const auto downloading = BrowserLibrary::isDownloadingPack ((int) item.getProperty ("id", -1));

    viewButton.setBounds ((int) (w / 2 - s - 2), y, s, s);

    if (downloading)
        downloadButton.setBounds (w / 2 - 10, y, 20, 20);
    else
        downloadButton.setBounds (w / 2 + 2, y, s, s);

    // updateNow() switches this button on when no download runs; hiding it here, after that, keeps
    // it out of sight.
    buyButton.setVisible (false);

    if (isCollection())
    {
        viewButton.setVisible (false);
        downloadButton.setVisible (false);
        return;
    }

    downloadButton.setVisible (selected);
    // During a download only the smaller, centred download button remains, as the means to stop
    // it.
    viewButton.setVisible (selected && ! downloading);
}

void PackItem::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto text = findColour (StyleSheet::textColourId);
    const auto fill = findColour (StyleSheet::secondaryFillColourId);
    const auto label = getLabel();

    if (isCollection() || ! image.isValid())
    {
        g.setGradientFill (juce::ColourGradient (fill.withAlpha (0.8f), w * 0.5f, h * 0.5f, fill.withAlpha (0.4f), w, h, true));
        g.fillAll();

        if (! isCollection() && StyleSheet::getDefault() != nullptr)
        {
            const auto side = juce::jmin (w, h) * 0.45f;
            // isInstalled() looks at folders on disk, so this runs on each paint of a pack without
            // a picture.
            auto icon = StyleSheet::getDefault()->getIconPath (isInstalled() ? 14 : 46);
            icon.applyTransform (icon.getTransformToScaleToFit (juce::Rectangle<float> (side, side).withCentre ({ w / 2.0f, h / 2.0f }), true));
            g.setColour (text.withAlpha (0.15f));
            g.strokePath (icon, juce::PathStrokeType (1.2f));
        }
    }

    if (image.isValid() && ! isCollection())
    {
        g.setOpacity (selected ? 0.9f : 0.66f);
        // The picture goes into a square as wide as the tile and centred on its height. With w =
        // 300 and h = 200 the square starts at y = -50 and the tile cuts off 50 pixels above and
        // below. Small pictures are not enlarged.
        g.drawImageWithin (image, 0, (int) (-(w - h) / 2.0f), (int) w, (int) w, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    }

    g.setColour (text);
    g.setFont (StyleSheet::makeKernedFont (18.0f).boldened());
    g.drawFittedText (label, getLocalBounds(), juce::Justification::centred, 1);

    if (! isCollection())
    {
        auto n = (int) item.getProperty ("preset_count", 0);

        // A missing or zero preset_count falls back to result_count; with neither the tile says 0
        // presets.
        if (n == 0)
            n = (int) item.getProperty ("result_count", 0);

        g.setFont (StyleSheet::makeKernedFont (10.0f).italicised());
        g.drawText (juce::String (n) + " presets", 4, (int) (h / 2 - w / 2 + 4), (int) (w / 2), 10, juce::Justification::centredLeft);
    }

    if (BrowserLibrary::isDownloadingPack ((int) item.getProperty ("id", -1)))
    {
        const auto p = BrowserLibrary::getPackDownloadProgress();
        g.fillAll (findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.85f));
        g.setColour (text);
        g.setFont (StyleSheet::makeKernedFont (14.0f).italicised());
        g.drawText ("downloading", getLocalBounds(), juce::Justification::centred);
        g.setColour (text.withBrightness (0.3f + 0.6f * p));
        g.drawRect (juce::Rectangle<float> (10.0f, h / 2 + 10.0f, w - 20.0f, 15.0f), 1.5f);
        // The bar sits 3 pixels inside the frame. With w = 200 and p = 0.5 it is 180 * 0.5 - 6 =
        // 84 wide; near p = 0 the subtraction would go negative, so it is held at 0.
        g.fillRect (juce::Rectangle<float> (13.0f, h / 2 + 13.0f, juce::jmax (0.0f, juce::jmax (0.0f, (w - 20.0f) * p) - 6.0f), 9.0f));
    }

    paintSpotlight (g, *this);

    if (downloadButton.isVisible())
    {
        // Darkens the strip behind the buttons, fading in from 10 pixels above their top edge to
        // full shade 10 pixels below it.
        const auto by = (float) downloadButton.getY();
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, by - 10.0f,
                                                 StyleSheet::fixedColour (*this, StyleSheet::shadeColourId).withAlpha (0.66f), 0.0f, by + 10.0f, false));
        g.fillRect (juce::Rectangle<float> (0.0f, by - 10.0f, w, h - (by - 10.0f)));
    }

    if (selected)
    {
        g.setColour (text.withAlpha (0.33f));
        g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, w - 2.0f, h - 2.0f), 1.0f);
    }
    else
    {
        // Drawn last, so it dims the picture and the texts of an unselected tile together.
        g.fillAll (StyleSheet::fixedColour (*this, StyleSheet::shadeColourId).withAlpha (0.3f));
    }
}
