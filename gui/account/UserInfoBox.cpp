/*
 * Shows one user's profile as a picture and three text fields, and sends back what the owner
 * changes in them. The constructor asks for the profile through the adaptor, whose change message
 * leads to changeListenerCallback and on to setUserInfo, which fills the fields and decides
 * whether they are open for editing. A field that loses the focus goes through storeEditedField,
 * which compares its text with a mark kept on the editor itself. Code that sets a text must
 * therefore call markStored afterwards, or the next loss of focus counts it as an edit.
 */
#include "gui/account/UserInfoBox.h"

#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"

namespace
{
    const juce::Identifier storedTextKey ("storedText");

    // Only a missing property gives "-". One that is there but empty gives an empty text, and
    // updateEditability then hides another user's headline or web site.
    juce::String shownText (const juce::ValueTree& profile, const juce::Identifier& property)
    {
        return profile.hasProperty (property) ? profile[property].toString() : juce::String ("-");
    }

    /** The account property and the profile field an editor edits. */
    struct ProfileField
    {
        const char* editorName;
        const char* accountProperty;
        const char* profileField;
    };

    // storeEditedField finds its row by the editor's component name, so these names must match the
    // ones given in the constructor here and in UserProfileLayout's.
    constexpr ProfileField profileFields[] = {
        { "userName",     "user_name",    "name" },
        { "userHeadline", "userHeadline", "headline" },
        { "userURL",      "userURL",      "url" },
    };
}

//==============================================================================
UserInfoBox::UserInfoBox (int userId)
{
    adaptor.addChangeListener (this);

    setUpEditor (nameEditor, "userName", "Your Name");
    setUpEditor (headlineEditor, "userHeadline", "Your headline!");
    setUpEditor (urlEditor, "userURL", "Your Website!");

    picture.setUserId (userId);
    addAndMakeVisible (picture);

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (false);
    adaptor.getUserInfoById (userId, false);
    setVisible (true);
    // No profile has arrived yet, so info has no "id": the fields start locked, with the empty
    // headline and web site hidden, until setUserInfo runs.
    updateEditability();
}

UserInfoBox::~UserInfoBox()
{
    adaptor.removeChangeListener (this);
}

void UserInfoBox::setUpEditor (juce::TextEditor& editor, const juce::String& name, const juce::String& emptyText)
{
    editor.setName (name);
    editor.setTextToShowWhenEmpty (emptyText, findColour (StyleSheet::textColourId).withAlpha (0.5f));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.addListener (this);
    addAndMakeVisible (editor);
}

//==============================================================================
void UserInfoBox::setUserInfo (const juce::ValueTree& profile)
{
    // A copy, so later changes to the caller's tree don't reach the box.
    info = profile.createCopy();

    nameEditor.setText (info.hasProperty ("label_name") ? info["label_name"].toString()
                                                          : shownText (info, "name"),
                        juce::dontSendNotification);
    headlineEditor.setText (shownText (info, "headline"), juce::dontSendNotification);
    urlEditor.setText (shownText (info, "url"), juce::dontSendNotification);

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        markStored (*editor);

    picture.setUserId (info.hasProperty ("id") ? (int) info["id"] : -1);
    updateEditability();
}

bool UserInfoBox::isEditable() const
{
    const int profileId = info.hasProperty ("id") ? (int) info["id"] : -1;
    // Without the test for -1, a profile with no id would match an account whose id is -1 as well.
    return profileId != -1 && sharedData->getUserId() == profileId;
}

void UserInfoBox::updateEditability()
{
    const auto editable = isEditable();

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
    {
        editor->setEnabled (editable);
        editor->setReadOnly (! editable);
    }

    headlineEditor.setVisible (editable || headlineEditor.getText().isNotEmpty());
    urlEditor.setVisible (editable || urlEditor.getText().isNotEmpty());
    resized();
}

//==============================================================================
void UserInfoBox::markStored (juce::TextEditor& editor)
{
    editor.getProperties().set (storedTextKey, editor.getText());
}

bool UserInfoBox::storeEditedField (juce::TextEditor& editor, API_Adaptor& client)
{
    const auto text = editor.getText();

    // An editor that was never marked lacks this property, which reads as an empty text; it counts
    // as unchanged while it is empty.
    if (editor.getProperties()[storedTextKey].toString() == text)
        return false;

    for (const auto& field : profileFields)
    {
        if (editor.getName() != field.editorName)
            continue;

        auto shared = MySharedData::getInstance();
        shared->userData.setProperty (field.accountProperty, text, nullptr);

        // The account's "name", when it has one, is the name shown everywhere.
        if (juce::String (field.profileField) == "name" && shared->userData.hasProperty ("name"))
            shared->userData.setProperty ("name", text, nullptr);

        shared->saveUserData();

        // Holds just the edited field: a name changed from "Ann" to "Anna" is stored as user_name
        // and sent as name = "Anna".
        juce::ValueTree profile ("userInfo");
        profile.setProperty (field.profileField, text, nullptr);
        // Marked before the requests, so another loss of focus with the same text sends nothing,
        // whatever became of them.
        markStored (editor);
        client.setUserData (shared->getUserData());
        client.setUserInfo (profile);
        return true;
    }

    return false;
}

void UserInfoBox::textEditorFocusLost (juce::TextEditor& editor)
{
    if (isEditable())
        storeEditedField (editor, adaptor);
}

void UserInfoBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A copy of the list, so reply stays valid after removeResponsesFor. The search starts at the
    // last entry and handles one profile per message.
    const auto replies = adaptor.getResponses();

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);

        if (reply.url.toString (false).endsWith ("registration/get_user_info/"))
        {
            adaptor.removeResponsesFor (reply);
            setUserInfo (reply.tree);
            return;
        }
    }

    repaint();
}

//==============================================================================
void UserInfoBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::secondaryFillColourId));
}

void UserInfoBox::resized()
{
    const auto h = getHeight();

    // At a height of 90 the picture is 82 x 82 at (4, 4), the fields start at x = 90 and the last
    // one ends at y = 74, still beside the picture.
    if (h >= 90)
    {
        picture.setBounds (4, 4, h - 8, h - 8);
        const auto x = picture.getRight() + 4;
        const auto w = getWidth() - x - 5;
        nameEditor.setBounds (x, picture.getY(), w, 20);
        headlineEditor.setBounds (x, picture.getY() + 25, w, 20);
        urlEditor.setBounds (x, picture.getY() + 50, w, 20);
    }
    else
    {
        picture.setBounds (0, 0, h, h);
        nameEditor.setBounds (picture.getRight() + 4, 4, getWidth() - picture.getRight() - 8, h - 8);
        // Empty bounds keep both out of sight even where updateEditability made them visible.
        headlineEditor.setBounds ({});
        urlEditor.setBounds ({});
    }
}
