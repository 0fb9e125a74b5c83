/*
 * Shows a user's profile picture and lets the signed-in user replace it. setUserId asks for the
 * user's details; the reply names a picture link, which is loaded from the download cache or
 * fetched first, and both replies come through changeListenerCallback. A click takes the other
 * way: the chosen file is cropped, shown, saved as the local profile image and then uploaded.
 */
#include "gui/account/UserImageBox.h"

#include "framework/state/MySharedData.h"
#include "framework/state/SafeFileWriter.h"
#include "framework/state/SupportFolders.h"
#include "gui/look/StyleSheet.h"

namespace
{
    const juce::String userInfoPath ("registration/get_user_info/");

    bool isPictureExtension (const juce::File& file)
    {
        return file.hasFileExtension ("jpg;jpeg;png");
    }

    bool isUserInfoReply (const API_Adaptor::Response& reply)
    {
        return reply.url.toString (false).endsWith (userInfoPath);
    }
}

//==============================================================================
UserImageBox::UserImageBox()
    : shared (MySharedData::getInstance()),
      imageFile (getProfileImageFile())
{
    adaptor.addChangeListener (this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

UserImageBox::~UserImageBox()
{
    adaptor.removeChangeListener (this);
}

juce::File UserImageBox::getProfileImageFile()
{
    return MySharedData::getSettingsFolder().getChildFile ("Profile Image.jpeg");
}

// Maps a picture link to the file its download is kept in, or to an empty File when the link must
// not be used. applyProfileReply relies on this for loading and downloading alike.
juce::File UserImageBox::getCacheFileForLink (const juce::String& link)
{
    if (! link.startsWithIgnoreCase ("https://") || ! juce::URL::isProbablyAWebsiteURL (link))
        return {};

    const auto path = API_Adaptor::getLocalFileForUrl (juce::URL (link), false);

    if (path.isEmpty())
        return {};

    const juce::File file (path);
    const auto cache = supportFolder (SupportArea::content).getChildFile ("Downloads");

    // The path comes from a link in a reply, so it must lie inside the "Downloads" folder and
    // carry a picture extension.
    if (! file.isAChildOf (cache) || ! isPictureExtension (file))
        return {};

    return file;
}

//==============================================================================
void UserImageBox::setUserId (int id)
{
    // The same id again sends no second request and keeps the picture.
    if (id == userId)
        return;

    userId = id;
    // Needed besides the image itself: a cleared image is still valid, and this flag is what
    // brings back "add image" in paint.
    hasPicture = false;
    image.clear (image.getBounds(), StyleSheet::fixedColour (*this, StyleSheet::darkGreyColourId));
    adaptor.getUserInfoById (id, false);
    repaint();
}

void UserImageBox::setImage (const juce::Image& newImage)
{
    image = newImage;
    hasPicture = image.isValid();
    repaint();
}

bool UserImageBox::loadImageFile (const juce::File& file)
{
    // The size declared in the file is checked before decoding, so an oversized picture is refused
    // without being unpacked.
    if (! file.existsAsFile() || ! PictureLoader::isAcceptableSize (PictureLoader::readDeclaredSize (file)))
        return false;

    // A small picture shows at once; a large one when the decoder has it.
    const auto shown = std::make_shared<bool> (false);

    pictures.load (file, [this, shown] (const juce::Image& loaded)
    {
        // A failed decode leaves the present picture in place.
        if (loaded.isValid())
            setImage (loaded);

        *shown = loaded.isValid();
    });

    // True means shown or still loading, so a picture that fails later has already been reported
    // as true.
    return *shown || pictures.isLoading();
}

bool UserImageBox::showsSignedInUser() const
{
    // -1 stands for no user set here; without this test it would match a shared id of -1.
    return userId != -1 && shared->getUserId() == userId;
}

juce::Image UserImageBox::makeProfilePicture (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    // The largest centred square: 800 x 600 gives a side of 600 from x = 100, y = 0, cutting 100
    // pixels off each side.
    const auto side = juce::jmin (source.getWidth(), source.getHeight());
    const auto square = source.getClippedImage ({ (source.getWidth() - side) / 2,
                                                  (source.getHeight() - side) / 2, side, side });

    // Smaller pictures are scaled up to the same size. RGB drops any transparency, which JPEG
    // cannot store.
    return square.rescaled (pictureSize, pictureSize, juce::Graphics::mediumResamplingQuality)
                 .convertedToFormat (juce::Image::RGB);
}

bool UserImageBox::useProfileImageFile (const juce::File& chosen)
{
    if (! isPictureExtension (chosen))
        return false;

    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (chosen);

    if (format == nullptr)
        return false;

    juce::FileInputStream input (chosen);

    // Checked before decodeImage, which here runs on the calling thread and holds it until the
    // picture is unpacked.
    if (! input.openedOk() || ! PictureLoader::isAcceptableSize (PictureLoader::readDeclaredSize (chosen)))
        return false;

    const auto decoded = format->decodeImage (input);
    const auto picture = makeProfilePicture (decoded);

    // Also catches a file that could not be decoded, since makeProfilePicture passes an invalid
    // image on as an empty one.
    if (! picture.isValid())
        return false;

    // Shown before saving, so the new picture stays visible even when the write fails and the
    // method returns false.
    setImage (picture);

    juce::JPEGImageFormat jpeg;
    const auto written = SafeFileWriter::write (imageFile, [&] (juce::OutputStream& out)
    {
        return jpeg.writeImageToStream (picture, out);
    });

    if (! written)
        return false;

    // Must follow the write, as the upload is given the saved file's path. True means the upload
    // was asked for, not that it succeeded.
    adaptor.uploadProfileImage (imageFile.getFullPathName());
    return true;
}

//==============================================================================
void UserImageBox::mouseDown (const juce::MouseEvent&)
{
    if (showsSignedInUser())
        openChooser();
}

void UserImageBox::openChooser()
{
    // The dialog may answer after this box is deleted; the weak reference then turns the answer
    // into nothing.
    juce::WeakReference<UserImageBox> weak (this);
    auto useFile = [weak] (const juce::File& file)
    {
        // An empty File means the dialog was cancelled.
        if (weak != nullptr && file != juce::File())
            weak->useProfileImageFile (file);
    };

    // When set, chooseFile takes the place of the system dialog and gets the same callback.
    if (chooseFile != nullptr)
    {
        chooseFile (useFile);
        return;
    }

    // Kept in a member because launchAsync returns at once and the chooser must live until it
    // answers.
    chooser = std::make_unique<juce::FileChooser> ("Set Profile Image", juce::File(), "*.jpg, *.jpeg, *.png");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [useFile] (const juce::FileChooser& fc) { useFile (fc.getResult()); });
}

bool UserImageBox::applyProfileReply (const API_Adaptor::Response& reply)
{
    const auto link = reply.tree["profile_image"].toString();
    const auto cacheFile = getCacheFileForLink (link);

    // No link, or one that does not lead to a cached picture, ends here without a download.
    if (cacheFile == juce::File())
        return false;

    if (cacheFile.existsAsFile())
        return loadImageFile (cacheFile);

    // False for now: the finished download arrives as a "file" reply, and changeListenerCallback
    // loads it.
    adaptor.downloadFile (juce::URL (link));
    return false;
}

void UserImageBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A copy of the list, so removing responses inside the loop does not disturb the indexes.
    const auto replies = adaptor.getResponses();

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);

        if (isUserInfoReply (reply))
        {
            applyProfileReply (reply);
            // Removed whether or not a picture came of it, so that the next change does not apply
            // it again.
            adaptor.removeResponsesFor (reply);
        }
        else if (reply.url.toString (false).startsWith ("file"))
        {
            // For a download, the reply's text holds the path of the local file.
            const juce::File file (reply.text);

            // Other file replies stay in the client untouched.
            if (isPictureExtension (file) && adaptor.wasDownloadedHere (file))
            {
                loadImageFile (file);
                adaptor.removeResponsesFor (reply);
            }
        }
    }

    repaint();
}

//==============================================================================
void UserImageBox::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.fillAll (StyleSheet::fixedColour (*this, StyleSheet::shadeColourId).withAlpha (0.7f));

    if (userId != -1 && image.isValid())
        g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);

    if (userId == -1 || ! hasPicture)
    {
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId).withAlpha (0.6f));
        g.setFont (13.0f);
        g.drawText ("add image", getLocalBounds(), juce::Justification::centred, false);
    }

    // Too small for a border, so the picture or text stands alone.
    if (getWidth() < 8 || getHeight() < 8)
        return;

    auto top = findColour (StyleSheet::strokeColourId).withMultipliedBrightness (0.5f);
    // The hue shifts slightly with the width: 150 pixels turn it by 0.01.
    auto bottom = findColour (StyleSheet::secondaryFillColourId).withRotatedHue ((float) getWidth() / 15000.0f);

    if (isMouseOverOrDragging (true))
    {
        top = top.withMultipliedBrightness (1.2f);
        bottom = bottom.withMultipliedBrightness (1.25f);
    }

    // Applied on top of the hover change, so a box with both is brighter than with either.
    if (hasKeyboardFocus (true))
    {
        bottom = bottom.withMultipliedBrightness (1.5f);
        top = top.withMultipliedBrightness (1.4f);
    }

    g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, bottom, area.getHeight()));
    g.drawRect (area, 2.0f);
}
