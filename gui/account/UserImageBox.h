#pragma once

#include "library/PictureLoader.h"
#include "online/API_Adaptor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MySharedData;

/** A square picture of one user. The signed-in user's own box opens a file chooser on a click:
    the chosen picture is cropped to its centred square, scaled to 80 x 80, kept as the account's
    "Profile Image.jpeg" in the "Settings" folder and uploaded as the account's picture.

    Whose picture it shows is set by setUserId: the box then asks the service for that user's
    profile and shows the picture its "profile_image" link names, from the download cache when it
    is there, else downloaded (https links only; the cache file always lies inside the cache).

    Threads: message thread only (the upload blocks it for at most its time-out).
*/
class UserImageBox : public juce::Component,
                     private juce::ChangeListener
{
public:
    UserImageBox();
    ~UserImageBox() override;

    /** Shows the user of an id (-1 for nobody): clears the picture and asks for the profile.
        The same id again does nothing.
    */
    void setUserId (int id);
    int getUserId() const noexcept                              { return userId; }

    void setImage (const juce::Image& newImage);
    const juce::Image& getImage() const noexcept                { return image; }

    /** Loads a picture file into the box through a PictureLoader (a picture declaring too large
        a size is never decoded; a large one is decoded off the message thread and shows when it
        arrives); false when it is no readable picture of an acceptable size.
    */
    bool loadImageFile (const juce::File& file);

    /** Makes a chosen picture the account's: crops, scales, writes getProfileImageFile and
        uploads it. False (nothing stored or sent) when the file is no readable picture.
    */
    bool useProfileImageFile (const juce::File& chosen);

    /** True when the signed-in account is the user this box shows. */
    bool showsSignedInUser() const;

    /** The largest centred square of a picture, scaled to 80 x 80. */
    static juce::Image makeProfilePicture (const juce::Image& source);

    /** The account's own picture: "Profile Image.jpeg" in the "Settings" folder. */
    static juce::File getProfileImageFile();

    /** The cache file a profile's "profile_image" link may be read from: inside the download
        cache, for an https link naming a picture; an empty File otherwise.
    */
    static juce::File getCacheFileForLink (const juce::String& link);

    /** Replaces the file chooser (tests): called with the function to hand the chosen file to. */
    std::function<void (std::function<void (const juce::File&)>)> chooseFile;

    API_Adaptor& getAdaptor() noexcept                          { return adaptor; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override          { repaint(); }
    void mouseExit (const juce::MouseEvent&) override           { repaint(); }

    static constexpr int pictureSize = 80;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void openChooser();
    bool applyProfileReply (const API_Adaptor::Response& reply);

    std::shared_ptr<MySharedData> shared;
    API_Adaptor adaptor;
    juce::Image image { juce::Image::ARGB, 200, 200, true };
    juce::File imageFile;
    int userId = -1;
    bool hasPicture = false;   // false while the image is only the cleared placeholder
    std::unique_ptr<juce::FileChooser> chooser;
    PictureLoader pictures;     // last: its deliveries end before anything else goes

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserImageBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserImageBox)
};
