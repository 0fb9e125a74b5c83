#pragma once

#include "gui/account/LoginImageButton.h"
#include "gui/account/SignInRequest.h"
#include "online/PartnerLoginManager.h"
#include "online/SecretStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MySharedData;

/** The login page of the account page, shown while nobody is signed in: a first view with the
    sign-in choices (the maker's account by e-mail, or Google) and a second view with the e-mail
    form for logging in or signing up. The views slide sideways.

    The form's fields are text editors whose hints are shown only while they are empty (an empty
    field sends nothing); the password fields always show their password character. Sign-up
    checks the confirmation. The stored account is replaced only by a reply that signs somebody
    in; a failed sign-in leaves it as it was and says "Login Failed" with what happened and what
    the user can do (failureMessage). Only the account fields
    (accountFieldsOf) reach the account tree and its file; the sign-in token ("sso_token") goes to
    the secret store.

    Sends a change message after every successful sign-in.

    Threads: message thread. The login (8 s), sign-up (6 s) and Google (8 s) requests run on
    threads of their own (SignInRequest): the window keeps answering meanwhile, the form's submit
    button is off until the reply is in, and the reply is taken on the message thread.
*/
class LoginLayout : public juce::Component,
                    public juce::ChangeBroadcaster,
                    private juce::ChangeListener,
                    private juce::Button::Listener
{
public:
    LoginLayout();
    ~LoginLayout() override;

    //==============================================================================
    /** The first view: the sign-in choices. */
    class PartnerContainer : public juce::Component
    {
    public:
        PartnerContainer();
        void paint (juce::Graphics&) override;
        void resized() override;

        LoginImageButton accountButton { "Tarnwick" }, googleButton { "Google" };
    };

    /** The second view: the e-mail form. */
    class LoginFormContainer : public juce::Component
    {
    public:
        LoginFormContainer();
        void resized() override;
        void lookAndFeelChanged() override;

        bool isSignUpMode() const                           { return signUpButton.getToggleState(); }
        void setSignUpMode (bool signUp);

        /** Empties every field (their hints show again). */
        void clearFields();

        juce::TextEditor emailField, userField, passwordField, confirmField;
        juce::TextButton signUpButton { "Sign Up" }, loginModeButton { "Login" },
                         submitButton { "Login" }, backButton { "< Back" };
    };

    //==============================================================================
    /** Shows page 0 (choices) or 1 (form). */
    void setPage (int newPage, bool animate);
    int getPage() const noexcept                                { return page; }
    void showPage (bool animate);

    /** Sends the form (login or sign-up); true when the request was sent. Its reply signs
        somebody in or says why not, on the message thread (isSigningIn until then).
    */
    bool submit();

    /** From a form or Google request's start until its reply has been taken. */
    bool isSigningIn() const noexcept       { return formSignIn.isBusy() || googleSignIn.isBusy(); }

    /** Called on the message thread when a request's reply has been taken: whether it signed
        somebody in.
    */
    std::function<void (bool signedIn)> onReplyTaken;

    /** What a failed login or sign-up says: that the service cannot be reached, the service's own
        reason (on one line, at most maxReasonLength characters), that its answer was unusable, or
        that the user name and password were not accepted.
    */
    static juce::String failureMessage (bool signUp, const juce::ValueTree& reply, bool connected);
    static constexpr int maxReasonLength = 120;

    /** Starts a Google sign-in in the browser; true when the browser was asked to open. */
    bool startGoogleSignIn();

    /** Takes a sign-in reply: when it signs somebody in (its "id" a whole number from 1 up to the
        largest int), its account fields replace the stored account and the token goes to the
        secret store; true then.
    */
    bool acceptSignInReply (const juce::ValueTree& reply);

    /** The fields of a reply that the account keeps (an allow-list: the user's identity and
        profile), never a token, a key or anything else the reply carries.
    */
    static juce::ValueTree accountFieldsOf (const juce::ValueTree& reply);

    PartnerContainer& getChoices() noexcept                     { return choices; }
    LoginFormContainer& getForm() noexcept                      { return form; }
    PartnerLoginManager* getGoogleListener() const noexcept     { return googleListener.get(); }
    SecretStore& getSecretStore() noexcept                      { return *secrets; }

    /** Makes the Google listener (tests choose its ports). */
    std::function<std::unique_ptr<PartnerLoginManager>()> makeGoogleListener;

    void resized() override;
    void visibilityChanged() override;

private:
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void completeGoogleSignIn();

    std::shared_ptr<MySharedData> shared;
    PartnerContainer choices;
    LoginFormContainer form;
    std::unique_ptr<PartnerLoginManager> googleListener;
    std::unique_ptr<SecretStore> secrets;
    int page = 0;
    SignInRequest formSignIn, googleSignIn;   // last: they end, and post nothing more, before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginLayout)
};
