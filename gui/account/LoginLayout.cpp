/*
 * Runs the sign-in page: two views that slide sideways, and two ways to a reply, the form and
 * Google. Both ways send their request through a SignInRequest and meet in acceptSignInReply,
 * which checks the id, replaces the shared account, hands the token to the secret store and tells
 * the listeners. A reply that fails the check changes nothing in the account. Replies are reduced
 * to a fixed list of fields before they reach the account tree, so a new field has to be added to
 * that list to be kept.
 */
#include "gui/account/LoginLayout.h"

#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "gui/look/StyleSheet.h"
#include "gui/windows/SettingsWindow.h"

#include <limits>

namespace
{
    // Return and escape are left unconsumed, so they still travel on to the parent components
    // after the editor has called its own onReturnKey.
    void setUpField (juce::TextEditor& field, const juce::String& name, const juce::String& hint, bool password)
    {
        field.setName (name);
        field.setTextToShowWhenEmpty (hint, StyleSheet::fixedColour (field, StyleSheet::greyColourId));
        field.setSelectAllWhenFocused (true);
        field.setEscapeAndReturnKeysConsumed (false);

        if (password)
            field.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    }

    /** What the account keeps of a reply: who the user is and the profile shown. Everything
        else (tokens under any name, keys, session identifiers, folders) is left out.
    */
    const juce::StringArray accountFields { "id", "email", "name", "user_name", "label_name", "headline", "url",
                                            "userHeadline", "userURL", "balance" };

    /** The children kept, with the fields kept of each. */
    const std::pair<const char*, juce::StringArray> accountChildren[] = {
        { "session", { "plan" } },
    };

    // Builds a new tree, so the reply itself is never changed. A field that the reply lacks stays
    // absent in the copy instead of becoming an empty value, and children are not copied:
    // accountFieldsOf adds those it wants.
    juce::ValueTree copyFields (const juce::ValueTree& from, const juce::Identifier& type, const juce::StringArray& fields)
    {
        juce::ValueTree copy (type);

        for (const auto& field : fields)
            if (const auto* value = from.getPropertyPointer (field))
                copy.setProperty (field, *value, nullptr);

        return copy;
    }

    /** An account id: a whole JSON number from 1 up to the largest int. */
    bool isAccountId (const juce::var& id)
    {
        // The type is tested before the cast because a var converts freely: the text "12" or the
        // double 12.5 would otherwise turn into 12 and pass as an id.
        if (! (id.isInt() || id.isInt64()))
            return false;

        // Compared in 64 bits, so that 2147483648 is refused as too large instead of wrapping to a
        // negative int.
        const auto value = (juce::int64) id;
        return value >= 1 && value <= std::numeric_limits<int>::max();
    }
}

//==============================================================================
LoginLayout::PartnerContainer::PartnerContainer()
{
    addAndMakeVisible (accountButton);
    addAndMakeVisible (googleButton);
}

void LoginLayout::PartnerContainer::resized()
{
    // The width is split into three columns with margins of 20 and gaps of 10, of which the
    // buttons fill the first two: at a width of 360, d is 100 and the buttons start at 20 and 130.
    const auto d = (getWidth() - 60) / 3;
    accountButton.setBounds (20, 42, d, 40);
    googleButton.setBounds (d + 30, 42, d, 40);
}

void LoginLayout::PartnerContainer::paint (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.7f));
    g.setFont (juce::Font (15.0f, juce::Font::italic).withExtraKerningFactor (0.075f));
    g.drawText ("Login", 20, 17, getWidth() - 40, 15, juce::Justification::centred, false);

    g.setColour (findColour (StyleSheet::strokeColourId).withAlpha (0.4f));
    g.drawLine (20.0f, 34.0f, (float) getWidth() - 20.0f, 34.0f, 1.0f);
}

//==============================================================================
LoginLayout::LoginFormContainer::LoginFormContainer()
{
    setUpField (emailField, "email", "email", false);
    setUpField (userField, "user", "username or email", false);
    setUpField (passwordField, "password", "password", true);
    setUpField (confirmField, "password confirm", "password (confirm)", true);

    // A click must not flip these two by itself: the toggle state of signUpButton is the form's
    // mode (isSignUpMode), and only setSignUpMode may change it, keeping the pair opposite.
    for (auto* b : { &signUpButton, &loginModeButton })
        b->setClickingTogglesState (false);

    loginModeButton.setToggleState (true, juce::dontSendNotification);
    backButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    for (auto* c : std::initializer_list<juce::Component*> { &emailField, &userField, &passwordField, &confirmField,
                                                             &signUpButton, &loginModeButton, &submitButton })
        addAndMakeVisible (c);

    addAndMakeVisible (backButton);
    lookAndFeelChanged();
}

// The mode is stored nowhere but in the toggle states, so they are set first and resized() then
// reads them to show, hide and place the fields. No notification is sent, as the caller is itself
// a button click.
void LoginLayout::LoginFormContainer::setSignUpMode (bool signUp)
{
    signUpButton.setToggleState (signUp, juce::dontSendNotification);
    loginModeButton.setToggleState (! signUp, juce::dontSendNotification);
    resized();
}

void LoginLayout::LoginFormContainer::clearFields()
{
    for (auto* field : { &emailField, &userField, &passwordField, &confirmField })
        field->clear();
}

// Lays out the form for the current mode in a centred column of at most 320 pixels. At a width of
// 400, f is 320, x0 is 40 and half is 160: the sign-up fields are 155 wide, at 40 and 205, and end
// at 360 like the buttons. A field hidden by a change of mode keeps its text.
void LoginLayout::LoginFormContainer::resized()
{
    backButton.setBounds (10, 10, 60, 25);

    const auto f = juce::jmin (getWidth() - 60, 320);
    const auto x0 = (getWidth() - f) / 2;
    const auto half = f / 2;

    signUpButton.setBounds (x0, 35, half, 25);
    loginModeButton.setBounds (x0 + half, 35, half, 25);

    if (isSignUpMode())
    {
        emailField.setVisible (true);
        emailField.setBounds (x0, 70, half - 5, 25);
        userField.setTextToShowWhenEmpty ("username", StyleSheet::fixedColour (*this, StyleSheet::greyColourId));
        userField.setBounds (emailField.getRight() + 10, 70, half - 5, 25);
        passwordField.setBounds (x0, 105, half - 5, 25);
        confirmField.setVisible (true);
        confirmField.setBounds (passwordField.getRight() + 10, 105, half - 5, 25);
        submitButton.setButtonText ("Register");
    }
    else
    {
        emailField.setVisible (false);
        userField.setTextToShowWhenEmpty ("username or email", StyleSheet::fixedColour (*this, StyleSheet::greyColourId));
        userField.setBounds (x0, 70, f, 25);
        passwordField.setBounds (x0, 105, f, 25);
        confirmField.setVisible (false);
        submitButton.setButtonText ("Login");
    }

    submitButton.setBounds (x0, 150, f, 25);
}

void LoginLayout::LoginFormContainer::lookAndFeelChanged()
{
    const auto background = findColour (StyleSheet::trackBackgroundColourId);
    const auto hint = findColour (StyleSheet::textColourId).withAlpha (0.5f);

    // The hint's text and colour can only be set together, so the present text is handed back with
    // the new colour.
    for (auto* field : { &emailField, &userField, &passwordField, &confirmField })
    {
        field->setColour (juce::TextEditor::backgroundColourId, background);
        field->setTextToShowWhenEmpty (field->getTextToShowWhenEmpty(), hint);
    }
}

//==============================================================================
LoginLayout::LoginLayout()
    : shared (MySharedData::getInstance()),
      secrets (std::make_unique<SecretStore>())
{
    addAndMakeVisible (choices);
    addAndMakeVisible (form);

    for (auto* b : std::initializer_list<juce::Button*> { &choices.accountButton, &choices.googleButton,
                                                          &form.signUpButton, &form.loginModeButton,
                                                          &form.submitButton, &form.backButton })
        b->addListener (this);

    // In login mode the password is the last field, so return sends the form. In sign-up mode the
    // confirmation comes after it, and return sends from there.
    form.passwordField.onReturnKey = [this] { if (! form.isSignUpMode()) submit(); };
    form.confirmField.onReturnKey = [this] { submit(); };

    showPage (false);
}

LoginLayout::~LoginLayout()
{
    // The listener exists only once a Google sign-in has been tried.
    if (googleListener != nullptr)
        googleListener->removeChangeListener (this);

    // The animator belongs to the desktop and outlives this page, so slides still running are
    // stopped here; false leaves the views where they are.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&choices, false);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&form, false);
}

//==============================================================================
void LoginLayout::setPage (int newPage, bool animate)
{
    // Any number is accepted and limited to the two pages: 5 becomes 1 and -1 becomes 0.
    page = juce::jlimit (0, 1, newPage);
    showPage (animate);
}

// Places the current page on the page's own area and the other one a full width aside: at a width
// of 640 with page 1, the choices sit at x = -640 and the form at 0. The choices always leave to
// the left and the form to the right, so going back reverses the slide.
void LoginLayout::showPage (bool animate)
{
    const auto bounds = getLocalBounds();
    const auto choicesTarget = page == 0 ? bounds : bounds.translated (-getWidth(), 0);
    const auto formTarget = page == 1 ? bounds : bounds.translated (getWidth(), 0);
    const auto choicesAlpha = page == 0 ? 1.0f : 0.0f;
    const auto formAlpha = page == 1 ? 1.0f : 0.0f;

    auto& animator = juce::Desktop::getInstance().getAnimator();

    // A slide needs both views visible at once, so neither is hidden here. A page that is not on
    // screen skips the slide and jumps to the end state below.
    if (animate && isShowing())
    {
        choices.setVisible (true);
        form.setVisible (true);
        animator.animateComponent (&choices, choicesTarget, choicesAlpha, 400, false, 1.0, 0.5);
        animator.animateComponent (&form, formTarget, formAlpha, 400, false, 1.0, 0.5);
        return;
    }

    // A slide still running would go on moving the views after the bounds are set, so it is
    // stopped first.
    animator.cancelAnimation (&choices, false);
    animator.cancelAnimation (&form, false);
    choices.setBounds (choicesTarget);
    form.setBounds (formTarget);
    choices.setAlpha (choicesAlpha);
    form.setAlpha (formAlpha);
    choices.setVisible (page == 0);
    form.setVisible (page == 1);
}

void LoginLayout::resized()
{
    // The targets depend on the size, so a resize during a slide ends the slide and puts both
    // views at their final places.
    showPage (false);
}

void LoginLayout::visibilityChanged()
{
    // Runs on showing as well as on hiding: while nobody is signed in, typed names and passwords
    // do not stay in the form from one visit to the next.
    if (! shared->isLoggedIn())
        form.clearFields();

    resized();
}

//==============================================================================
void LoginLayout::buttonClicked (juce::Button* button)
{
    if (button == &choices.accountButton)
        setPage (1, true);
    else if (button == &form.backButton)
        setPage (0, true);
    else if (button == &form.signUpButton)
        form.setSignUpMode (true);
    else if (button == &form.loginModeButton)
        form.setSignUpMode (false);
    else if (button == &choices.googleButton)
        startGoogleSignIn();
    else if (button == &form.submitButton)
        submit();
}

// Checks the form, empties the password fields and starts the request; false means that nothing
// was sent. The name and address are trimmed but the password is not, since spaces may belong to
// it.
bool LoginLayout::submit()
{
    const bool signUp = form.isSignUpMode();
    const auto email = form.emailField.getText().trim();
    const auto user = form.userField.getText().trim();
    const auto password = form.passwordField.getText();

    if (user.isEmpty() || password.isEmpty() || (signUp && email.isEmpty()))
    {
        showNotification (signUp ? "Please fill in every field" : "Please enter your user name or e-mail and your password");
        return false;
    }

    if (signUp && form.confirmField.getText() != password)
    {
        showNotification ("The passwords do not match");
        return false;
    }

    // The return key can get here while the submit button is off. Tested before the fields are
    // emptied, so that a second attempt does not lose what was typed.
    if (formSignIn.isBusy())
        return false;

    // Emptied through their text values too: a value change still on its way would bring the
    // password back.
    form.passwordField.setText ({});
    form.confirmField.setText ({});
    form.submitButton.setEnabled (false);

    // The request works on its own deep copy, because the shared tree belongs to the message
    // thread and may change meanwhile.
    const auto userData = shared->getUserData().createCopy();

    // The first function runs on the request's thread and so captures values only, not this page
    // or its editors. The second runs on the message thread, where the page may be touched.
    return formSignIn.start ([signUp, email, user, password, userData] (API_Adaptor& client, bool& connected)
    {
        client.setUserData (userData);
        return signUp ? client.registerAccount (email, user, password, &connected)
                      : client.login (user, password, &connected);
    },
    [this, signUp] (const juce::ValueTree& reply, bool connected)
    {
        form.submitButton.setEnabled (true);
        const auto signedIn = acceptSignInReply (reply);

        if (! signedIn)
            showNotification (failureMessage (signUp, reply, connected));

        if (onReplyTaken != nullptr)
            onReplyTaken (signedIn);
    });
}

// Picks the first explanation that fits: no connection, the service's own reason, an empty answer,
// and last a general refusal. The order matters, since an unreachable service also leaves an empty
// reply.
juce::String LoginLayout::failureMessage (bool signUp, const juce::ValueTree& reply, bool connected)
{
    const juce::String failed (signUp ? "Sign Up Failed: " : "Login Failed: ");

    if (! connected)
        return failed + "the program cannot reach the web service. Check the internet connection and try again.";

    // The service's own reason, on one line and within a toast's width.
    juce::String reason;

    // Only the first 480 characters are looked at, which bounds the work for a huge reply.
    // Characters that cannot be printed become spaces, so a line break inside the reason turns
    // into a gap.
    for (auto c : reply["errorMessage"].toString().substring (0, 4 * maxReasonLength))
        reason += juce::CharacterFunctions::isPrintable (c) ? c : (juce::juce_wchar) ' ';

    reason = reason.trim();

    // A longer reason is cut to 120 characters before the dots are added, so it may reach 123 in
    // all.
    if (reason.length() > maxReasonLength)
        reason = reason.substring (0, maxReasonLength).trim() + "...";

    if (reason.isNotEmpty())
        return failed + reason;

    if (! reply.isValid() || (reply.getNumProperties() == 0 && reply.getNumChildren() == 0))
        return failed + "the web service gave no usable answer. Try again later.";

    return failed + (signUp ? juce::String ("the account was not made. Check the fields and try again.")
                            : juce::String ("the user name or password was not accepted. Check them and try again."));
}

// A reply with "id", "sso_token" and a "session" child holding "plan" and "key" comes out as "id"
// and a "session" with only "plan". An invalid reply gives an empty "userData" tree.
juce::ValueTree LoginLayout::accountFieldsOf (const juce::ValueTree& reply)
{
    auto kept = copyFields (reply, reply.isValid() ? reply.getType() : juce::Identifier ("userData"), accountFields);

    for (const auto& [name, fields] : accountChildren)
        if (const auto child = reply.getChildWithName (name); child.isValid())
            kept.appendChild (copyFields (child, name, fields), nullptr);

    return kept;
}

bool LoginLayout::acceptSignInReply (const juce::ValueTree& reply)
{
    if (! reply.isValid() || ! isAccountId (reply["id"]))
        return false;

    // Read from the reply itself, because accountFieldsOf leaves the token out.
    const auto token = reply["sso_token"].toString();

    // Cleared before the merge, so that fields of the previous account which this reply lacks do
    // not remain.
    shared->clearUserData();
    shared->mergeUserData (accountFieldsOf (reply));
    secrets->setSecretAsync (SecretStore::signInToken, token);

    // Change messages are delivered later, so listeners find the new account already in place.
    sendChangeMessage();
    return true;
}

//==============================================================================
bool LoginLayout::startGoogleSignIn()
{
    // Made on the first attempt and kept for later ones, so this page registers with it only once.
    if (googleListener == nullptr)
    {
        googleListener = makeGoogleListener != nullptr ? makeGoogleListener()
                                                       : std::make_unique<PartnerLoginManager>();
        googleListener->addChangeListener (this);
    }

    if (! googleListener->startGoogleLogin())
        return false;

    // The browser comes to the front: the frame should not cover it.
    if (auto* frame = findParentComponentOfClass<SettingsWindow>())
    {
        frame->detachToDesktop();
        frame->setVisible (false);
    }

    return true;
}

void LoginLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (googleListener != nullptr && source == googleListener.get())
        completeGoogleSignIn();
}

void LoginLayout::completeGoogleSignIn()
{
    // A change message without a code is no finished sign-in and is ignored.
    const auto code = googleListener->getCode();

    if (code.isEmpty())
        return;

    // Copied out here on the message thread, so the request's thread never touches the listener.
    const auto redirect = googleListener->getRedirectAddress();
    const auto verifier = googleListener->getCodeVerifier();

    googleSignIn.start ([code, redirect, verifier] (API_Adaptor& client, bool&)
    {
        return client.googleLogin (code, redirect, verifier);
    },
    [this] (const juce::ValueTree& reply, bool)
    {
        const auto signedIn = acceptSignInReply (reply);

        // The listener learns the outcome before onReplyTaken is called: a refused code is
        // dropped, and a token is passed on only when the reply has one.
        if (googleListener != nullptr)
        {
            if (! signedIn)
                googleListener->rejectCode();   // perhaps not the browser's code at all: the listener takes the next one
            else if (const auto token = reply["sso_token"].toString(); token.isNotEmpty())
                googleListener->setSsoToken (token);
        }

        if (onReplyTaken != nullptr)
            onReplyTaken (signedIn);
    });
}
