#pragma once

#include "gui/account/UserImageBox.h"
#include "gui/look/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A user's picture with name, headline and web site, for any user id (the author of a preset,
    the signed-in account). The fields are editable only on the signed-in user's own profile;
    an edited field is stored in the account and sent to the service when it lost the focus
    with a changed text.

    Threads: message thread only.
*/
class UserInfoBox : public ColorShiftingComponent,
                    private juce::TextEditor::Listener,
                    private juce::ChangeListener
{
public:
    /** Shows the user of an id and asks the service for the profile (nothing for ids <= 0). */
    explicit UserInfoBox (int userId);
    ~UserInfoBox() override;

    /** Shows a profile: "label_name" (else "name"), "headline" and "url"; "-" for a missing one.
        The picture shows the user of the profile's "id" (-1 when absent).
    */
    void setUserInfo (const juce::ValueTree& profile);
    juce::ValueTree getUserInfo() const                         { return info; }

    /** Enables the fields for the signed-in user's own profile (matched by "id"); hides an
        empty headline and web site of anybody else.
    */
    void updateEditability();
    bool isEditable() const;

    juce::TextEditor& getNameEditor() noexcept                  { return nameEditor; }
    juce::TextEditor& getHeadlineEditor() noexcept              { return headlineEditor; }
    juce::TextEditor& getUrlEditor() noexcept                   { return urlEditor; }
    UserImageBox& getPicture() noexcept                         { return picture; }
    API_Adaptor& getAdaptor() noexcept                          { return adaptor; }

    /** Stores an edited profile field ("userName", "userHeadline" or "userURL") in the account
        and sends it, when its text differs from the one last stored or shown. Shared with the
        profile page. True when something was sent.
    */
    static bool storeEditedField (juce::TextEditor& editor, API_Adaptor& client);

    /** Marks an editor's current text as the stored one. */
    static void markStored (juce::TextEditor& editor);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void textEditorFocusLost (juce::TextEditor&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void setUpEditor (juce::TextEditor& editor, const juce::String& name, const juce::String& emptyText);

    API_Adaptor adaptor;
    juce::ValueTree info { "userData" };
    UserImageBox picture;
    juce::TextEditor nameEditor, headlineEditor, urlEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserInfoBox)
};
