#pragma once

#include "gui/account/LoginLayout.h"
#include "gui/account/UserImageBox.h"
#include "gui/look/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The first page of the account page ("MY ACCOUNT"): while nobody is signed in, the login page;
    once somebody is, the account's picture, the user name as an editable field and "Logout".

    The name is stored and sent to the service when it lost the focus with a changed text (a
    request of at most 3 s). Logging out empties the account and forgets the sign-in token, then
    sends a change message.

    Threads: message thread only (account-tree changes from elsewhere are handled there).
*/
class UserProfileLayout : public ColorShiftingComponent,
                          public juce::ChangeBroadcaster,
                          private juce::TextEditor::Listener,
                          private juce::Button::Listener,
                          private juce::ChangeListener,
                          private juce::ValueTree::Listener
{
public:
    explicit UserProfileLayout (const juce::String& processorName = {});
    ~UserProfileLayout() override;

    /** Shows the login page or the profile, after the account. */
    void updateLoginState();

    LoginLayout& getLoginPage() noexcept                        { return *loginPage; }
    UserImageBox& getPicture() noexcept                         { return picture; }
    juce::TextButton& getLoginButton() noexcept                 { return loginButton; }
    juce::TextEditor& getNameEditor() noexcept                  { return nameEditor; }
    API_Adaptor& getAdaptor() noexcept                          { return adaptor; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int minimumHeight = 200;

private:
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void applyProfileReplies();

    API_Adaptor adaptor;
    UserImageBox picture;
    juce::TextButton loginButton { "Login" };
    juce::ValueTree account;
    std::unique_ptr<LoginLayout> loginPage;
    juce::TextEditor nameEditor, headlineEditor, urlEditor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserProfileLayout)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserProfileLayout)
};
