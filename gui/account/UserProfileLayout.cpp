/*
 * Switches between a login page and the signed-in user's profile, following the shared account
 * tree. The login page's message, the Logout button and a changed account property all end in
 * updateLoginState, which refreshes the name and picture and calls resized, where the children to
 * show are chosen. Profile replies from the adaptor are written into the account by
 * applyProfileReplies, which triggers the same refresh through the tree listener. Edits go through
 * UserInfoBox::storeEditedField, so texts set here are marked as stored too.
 */
#include "gui/account/UserProfileLayout.h"

#include "framework/state/MySharedData.h"
#include "gui/account/UserInfoBox.h"
#include "gui/look/StyleSheet.h"

//==============================================================================
UserProfileLayout::UserProfileLayout (const juce::String&)
    : account (sharedData->userData),
      loginPage (std::make_unique<LoginLayout>())
{
    // account refers to the same data as sharedData->userData, so a property set through either
    // one reaches this listener. The registration belongs to this ValueTree object, which is why
    // it is kept as a member.
    account.addListener (this);
    adaptor.addChangeListener (this);
    adaptor.setUserData (account);

    const auto hint = findColour (StyleSheet::textColourId).withAlpha (0.5f);
    const std::pair<juce::TextEditor*, const char*> editors[] = {
        { &nameEditor, "userName" }, { &headlineEditor, "userHeadline" }, { &urlEditor, "userURL" } };
    const char* hints[] = { "Your Name", "Your headline!", "Your Website!" };
    const char* accountKeys[] = { "name", "headline", "url" };

    // One index picks the editor, its hint and its account key, so the three arrays must keep the
    // same order.
    for (int i = 0; i < 3; ++i)
    {
        auto& editor = *editors[i].first;
        editor.setName (editors[i].second);
        editor.setTextToShowWhenEmpty (hints[i], hint);
        editor.setText (account[accountKeys[i]].toString(), juce::dontSendNotification);
        editor.addListener (this);
        UserInfoBox::markStored (editor);
    }

    loginButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    loginButton.setButtonText (sharedData->isLoggedIn() ? "Logout" : "Login");
    loginButton.addListener (this);
    addAndMakeVisible (loginButton);

    // The id comes first because setUserId clears the picture. The local file then fills the box
    // while the profile is being asked for, and the call in updateLoginState leaves it alone, as
    // the id is the same.
    picture.setUserId (sharedData->getUserId());

    if (sharedData->isLoggedIn())
        picture.loadImageFile (UserImageBox::getProfileImageFile());
    addAndMakeVisible (picture);

    addAndMakeVisible (nameEditor);
    addAndMakeVisible (headlineEditor);
    addAndMakeVisible (urlEditor);

    loginPage->addChangeListener (this);
    // Added without being made visible; resized decides which children show.
    addChildComponent (*loginPage);

    setRepaintsOnMouseActivity (true);
    toFront (false);
    adaptor.getUserInfoById (sharedData->getUserId(), false);
    updateLoginState();
}

UserProfileLayout::~UserProfileLayout()
{
    loginPage->removeChangeListener (this);
    adaptor.removeChangeListener (this);
    account.removeListener (this);
}

//==============================================================================
void UserProfileLayout::updateLoginState()
{
    if (sharedData->isLoggedIn())
    {
        nameEditor.setEnabled (true);

        // A changed account property also leads here, so a name being typed must not be
        // overwritten.
        if (! nameEditor.hasKeyboardFocus (true))
        {
            nameEditor.setText (sharedData->getUserName(), juce::dontSendNotification);
            UserInfoBox::markStored (nameEditor);
        }

        picture.setUserId (sharedData->getUserId());
        loginButton.setButtonText ("Logout");
    }
    else
    {
        nameEditor.clear();
        UserInfoBox::markStored (nameEditor);
        nameEditor.setEnabled (false);
        loginButton.setButtonText ("Login");
        picture.setUserId (-1);
    }

    resized();
    repaint();
}

void UserProfileLayout::resized()
{
    // setSize calls resized again with the new height, and that inner call does the layout: a
    // height of 150 becomes 200 and this outer call has nothing left to do.
    if (getHeight() < minimumHeight)
    {
        setSize (getWidth(), minimumHeight);
        return;
    }

    const bool signedIn = sharedData->isLoggedIn();

    for (auto* child : getChildren())
        child->setVisible (signedIn ? child != loginPage.get() : child == loginPage.get());

    // Must follow the loop, which has just made these two visible for a signed-in user.
    headlineEditor.setVisible (false);
    urlEditor.setVisible (false);

    if (! signedIn)
    {
        loginPage->setBounds (getLocalBounds().withSizeKeepingCentre (400, 200));
        return;
    }

    const auto w = getWidth();
    // For a width of 600, d is 150: the picture covers x = 10 to 160, the button 400 to 590, and
    // with r = 170 the name field runs from 270 to 580, leaving 100 pixels for the label that
    // paint draws.
    const auto d = (int) ((float) w * 0.25f);
    picture.setBounds (10, 20, d, d);
    loginButton.setBounds (2 * w / 3, d, w / 3 - 10, 20);

    const auto r = picture.getRight() + 10;
    nameEditor.setBounds (r + 100, picture.getY(), w - r - 120, 20);
}

void UserProfileLayout::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    if (! sharedData->isLoggedIn())
        return;

    const auto w = getWidth();
    const auto r = picture.getRight() + 10;
    const auto top = picture.getY();

    g.setColour (findColour (StyleSheet::strokeColourId).withRotatedHue (0.1f).withMultipliedBrightness (0.8f));
    g.fillRect (r, top, w - r - 10, 20);
    g.fillRect (w / 2, top, w / 2 - 10, 20);

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (14.0f);
    g.drawText ("Username", r + 10, top, 100, 20, juce::Justification::centredLeft, false);
}

//==============================================================================
void UserProfileLayout::buttonClicked (juce::Button* button)
{
    if (button != &loginButton || ! sharedData->isLoggedIn())
        return;

    // The account is emptied before updateLoginState, which reads the sign-in state from it.
    sharedData->clearUserData();
    loginPage->getSecretStore().removeSecretAsync (SecretStore::signInToken);
    updateLoginState();
    sendChangeMessage();
}

void UserProfileLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == loginPage.get())
    {
        updateLoginState();
        sendChangeMessage();
        return;
    }

    if (source == &adaptor)
        applyProfileReplies();
}

void UserProfileLayout::applyProfileReplies()
{
    const auto replies = adaptor.getResponses();

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);

        if (! reply.url.toString (false).endsWith ("registration/get_user_info/"))
            continue;

        // Removed before the id is checked, so a reply for another user is dropped and not met
        // again at the next message.
        adaptor.removeResponsesFor (reply);

        // Only the signed-in user's own profile, and never a secret, goes into the account.
        if (! sharedData->isLoggedIn() || (int) reply.tree.getProperty ("id", -1) != sharedData->getUserId())
            break;

        const auto profile = LoginLayout::accountFieldsOf (reply.tree);

        // Each value that really changes calls valueTreePropertyChanged, which posts its refresh
        // for later, so no layout runs in the middle of this loop.
        for (int p = 0; p < profile.getNumProperties(); ++p)
            account.setProperty (profile.getPropertyName (p), profile[profile.getPropertyName (p)], nullptr);

        nameEditor.setText (account["user_name"].toString(), juce::dontSendNotification);
        headlineEditor.setText (account["userHeadline"].toString(), juce::dontSendNotification);
        UserInfoBox::markStored (nameEditor);
        UserInfoBox::markStored (headlineEditor);
        break;
    }

    resized();
    repaint();
}

// Tree listeners are called on the thread that made the change and inside the setProperty call, so
// the refresh is posted to the message thread. The page may be gone by the time it runs, hence the
// SafePointer.
void UserProfileLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    juce::Component::SafePointer<UserProfileLayout> safe (this);
    juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->updateLoginState(); });
}

void UserProfileLayout::textEditorFocusLost (juce::TextEditor& editor)
{
    if (sharedData->isLoggedIn())
        UserInfoBox::storeEditedField (editor, adaptor);
}
