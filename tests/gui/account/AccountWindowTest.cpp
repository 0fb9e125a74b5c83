/*
 * Runs the account page inside a host window and works it with mouse clicks and key presses, from
 * the login choices through sign-in, the three sections and logout. Clicks are given in the page's
 * coordinates, and keys go through the window's peer to whatever has the focus, so a field is
 * clicked before text is typed. Steps that end in an animation or a reply are waited for on the
 * message loop. Snapshots are saved along the way, and two smaller tests look at the masked
 * password and the profile box.
 */
#include "gui/account/AccountUI.h"
#include "gui/account/LoginLayout.h"
#include "gui/account/UserInfoBox.h"
#include "gui/account/UserProfileLayout.h"

#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "support/ComponentSnapshot.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

namespace
{
    // A bounded wait for what a loaded machine may bring late (an animation's end, a page, a reply).
    constexpr int accountWaitMs = 30000;

    struct AccountWindow : ::testing::Test
    {
        AccountWindow()
        {
            API_Adaptor::setBaseAddress (service.getBaseAddress());
            service.setDefaultReply ({ 200, {}, 0, true, false });
            shared->settingsReady = true;
            shared->clearUserData();
            // The sink captures this fixture, so the destructor has to remove it before the list
            // of notifications is gone.
            setNotificationSink ([this] (const juce::String& t) { notifications.add (t); });
        }

        ~AccountWindow() override
        {
            runMessageLoopFor (20);
            shared->clearUserData();
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
        }

        /** A point of a child in the coordinates of the driven control. */
        static juce::Point<float> centreOf (juce::Component& control, juce::Component& child)
        {
            return control.getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat();
        }

        /** Types text through the window's peer, as the windowing system delivers keys. */
        static void type (MouseDriver& mouse, const juce::String& text)
        {
            // Each character is sent as one key press carrying both the key code and the text. The
            // peer passes it to the focused component, so typing without focus would not reach the
            // field.
            for (auto c : text)
                mouse.host.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
        }

        static void snapshot (juce::Component& c, const juce::String& name)
        {
            // Saves the component at normal and at double scale, the second under the same name
            // with "@2x".
            EXPECT_TRUE (saveComponentSnapshot (c, getSnapshotFolder().getChildFile (name + ".png"), 1.0f));
            EXPECT_TRUE (saveComponentSnapshot (c, getSnapshotFolder().getChildFile (name + "@2x.png"), 2.0f));
        }

        // Declared first, so the style sheet is set up before the other members and taken down
        // after them.
        ScopedStyleSheet style;
        std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
        StandInService service;
        juce::StringArray notifications;
    };
}

//==============================================================================
TEST_F (AccountWindow, SignsInWithRealClicksAndKeysAndShowsEveryPage)
{
    service.setReply ("/customer/login/", R"({"id": 12, "email": "sam@example.invalid", "name": "Sam", "sso_token": "tok"})");

    AccountUI page (nullptr);
    MouseDriver mouse (page, { 0, 0 }, { 640, 422 });
    auto& login = page.getProfilePage().getLoginPage();
    auto& form = login.getForm();
    runMessageLoopFor (50);
    snapshot (page, "AccountLoginChoices");

    mouse.click (centreOf (page, login.getChoices().accountButton));
    // All three conditions are needed: the form has arrived at 0, is fully opaque, and the choices
    // have left on the left side. A click aimed at a field that still moves could miss it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return form.getX() == 0 && form.getAlpha() == 1.0f && login.getChoices().getRight() <= 0; }, accountWaitMs))
        << "the form slides in: " << form.getBounds().toString() << " " << form.getAlpha() << " " << login.getChoices().getBounds().toString() << " " << login.isShowing();

    mouse.click (centreOf (page, form.userField));
    // Asserted, because the text typed next would go elsewhere if the click had not moved the
    // focus.
    ASSERT_TRUE (form.userField.hasKeyboardFocus (false));
    type (mouse, "sam@example.invalid");

    mouse.click (centreOf (page, form.passwordField));
    ASSERT_TRUE (form.passwordField.hasKeyboardFocus (false));
    type (mouse, "hunter22");
    EXPECT_EQ (form.userField.getText(), "sam@example.invalid");
    EXPECT_EQ (form.passwordField.getText(), "hunter22");
    runMessageLoopFor (20);
    snapshot (page, "AccountLoginForm");

    mouse.click (centreOf (page, form.signUpButton));
    EXPECT_EQ (form.submitButton.getButtonText(), "Register");
    EXPECT_TRUE (form.confirmField.isVisible());
    mouse.click (centreOf (page, form.confirmField));
    type (mouse, "hunter22");
    runMessageLoopFor (20);
    snapshot (page, "AccountSignUpForm");

    // Back to login mode without typing again: the password checked in the request below is the
    // one entered before the two changes of mode.
    mouse.click (centreOf (page, form.loginModeButton));
    EXPECT_EQ (form.submitButton.getButtonText(), "Login");
    mouse.click (centreOf (page, form.submitButton));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shared->isLoggedIn() && page.getProfilePage().getLoginButton().isVisible(); }, accountWaitMs));
    // The signed-in page may ask for more at once: the sign-in is the last request to its path.
    juce::StringPairArray sentToLogin;

    for (const auto& r : service.getRequests())
        if (r.path == "/customer/login/")
            sentToLogin = r.fields;

    EXPECT_EQ (sentToLogin["password"], "hunter22");
    EXPECT_EQ (page.getProfilePage().getLoginButton().getButtonText(), "Logout");
    EXPECT_TRUE (notifications.isEmpty()) << notifications.joinIntoString ("\n");
    runMessageLoopFor (50);
    snapshot (page, "AccountProfile");

    const auto& selector = page.getSelector();
    // The selector is 352 high, so its middle, 176, falls in section 1 (176 / 117), and the point
    // 3 above its end, 349, in section 2. The selection is expected right after the click, while
    // the page swap is waited for.
    mouse.click (page.getLocalPoint (&selector, juce::Point<int> (60, selector.getHeight() / 2)).toFloat());
    EXPECT_EQ (selector.getSelected(), 1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return page.getViewport().getViewedComponent() == page.getPage (1); }, accountWaitMs));
    snapshot (page, "AccountNews");

    mouse.click (page.getLocalPoint (&selector, juce::Point<int> (60, selector.getHeight() - 3)).toFloat());
    EXPECT_EQ (selector.getSelected(), 2);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return page.getViewport().getViewedComponent() == page.getPage (2); }, accountWaitMs));
    snapshot (page, "AccountUpdates");

    mouse.click (page.getLocalPoint (&selector, juce::Point<int> (60, 5)).toFloat());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getViewport().getViewedComponent() == page.getPage (0); }, accountWaitMs));
    // One button serves both ways and changes its text, so the reference stays good for the
    // "Login" check after the logout.
    auto& logout = page.getProfilePage().getLoginButton();
    mouse.click (centreOf (page, logout));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! shared->isLoggedIn() && login.isVisible(); }, accountWaitMs));
    EXPECT_EQ (logout.getButtonText(), "Login");
    EXPECT_TRUE (form.passwordField.isEmpty()) << "no password survives a sign-in";
}

TEST_F (AccountWindow, ThePasswordIsDrawnMasked)
{
    LoginLayout::LoginFormContainer form;
    form.setSize (400, 200);
    form.passwordField.setText ("WWWWWWWW");
    juce::TextEditor plain;
    plain.setBounds (form.passwordField.getBounds());
    plain.setText ("WWWWWWWW");
    // The plain editor gets the same bounds, text and background, so that the drawing of the
    // letters is what should set the two pictures apart.
    plain.setColour (juce::TextEditor::backgroundColourId, form.passwordField.findColour (juce::TextEditor::backgroundColourId));

    const auto masked = form.passwordField.createComponentSnapshot (form.passwordField.getLocalBounds());
    const auto clear = plain.createComponentSnapshot (plain.getLocalBounds());

    int differing = 0;

    // Counts the pixels that differ. Both pictures have the same size because the bounds were
    // copied, so the positions match; two fields drawn alike would give 0.
    for (int y = 0; y < masked.getHeight(); ++y)
        for (int x = 0; x < masked.getWidth(); ++x)
            differing += masked.getPixelAt (x, y) != clear.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 20) << "the password's letters are not drawn";
}

TEST_F (AccountWindow, TheProfileBoxLooksLikeAProfile)
{
    // The account gets the same id as the profile below, which makes the box its owner's and its
    // fields editable.
    juce::ValueTree account ("userData");
    account.setProperty ("id", 12, nullptr);
    shared->mergeUserData (account);

    UserInfoBox box (-1);
    box.setSize (300, 100);
    auto profile = juce::ValueTree ("userData");
    profile.setProperty ("id", 12, nullptr);
    profile.setProperty ("name", "Sam Producer", nullptr);
    profile.setProperty ("headline", "Patches for film", nullptr);
    profile.setProperty ("url", "https://sam.example", nullptr);
    box.setUserInfo (profile);

    // The box of 300 by 100 is placed at 10, 10 in a host of 320 by 120, which leaves a margin of
    // 10 on each side.
    MouseDriver mouse (box, { 10, 10 }, { 320, 120 });
    runMessageLoopFor (50);
    snapshot (box, "UserInfoBox");

    mouse.click (centreOf (box, box.getHeadlineEditor()) - box.getPosition().toFloat() + box.getPosition().toFloat());
    EXPECT_TRUE (box.getHeadlineEditor().isEnabled());
}
