// The sign-in splash and form against the emulator on loopback: typing, pasting and over-long
// text in the real fields, the multibyte check, trimming, every result row of the sign-in with
// its alert, state and stored record, the way to the main window, the reset of the previous
// account's choices, where the password is kept, pre-fill, the reset link and the layouts.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "Classes/data/KeyChainSave.h"
#include "Classes/frame/CreateDeviceIDViewController.h"
#include "Classes/frame/VHTabBarController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/net/HttpRequest.h"
#include "tools/emulator/Server.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/data/HeldWrite.h"
#include "tests/frame/SignInTestSupport.h"
#include "tests/support/PersonsClick.h"

namespace frametest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;

TEST_F(SignInTest, SignsInWithTheTypedAccountAndReachesTheMainWindow) {
    showSplash();
    openForm();
    resttest::NotificationRecorder updates({"LOGIN_UPDATE"});
    // Company with a trailing tab, password with spaces around it and one inside kept.
    server->service().updateAccount("ACME", "ann", [](emu::AccountState& a) { a.account.password = "pw 1"; });
    enterAccount("ACME\t", "ann", "  pw 1  ");
    app->setIsLoginView(true);

    tapSignIn();

    EXPECT_FALSE(ScreenInspector::currentAlert()) << ScreenInspector::currentAlert()->title;
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    ASSERT_EQ(signInRequests().size(), 1u);
    EXPECT_EQ(signInRequests()[0].header("KigyoCode"), "ACME");
    EXPECT_EQ(record->companyCode(), "ACME");
    EXPECT_EQ(record->userName(), "ann");
    EXPECT_EQ(record->userPass(), "pw 1");
    // The form and the splash are gone; the main window took over.
    EXPECT_FALSE(formShown());
    EXPECT_FALSE(splash->presentingViewController());
    EXPECT_EQ(ScreenInspector::topViewController(), split);
    EXPECT_FALSE(app->loginSplashPresented());
    EXPECT_FALSE(app->isLoginView());
    EXPECT_EQ(updates.entries().size(), 1u);
    EXPECT_FALSE(StorageServiceLogic::isLogining());
    EXPECT_FALSE(form->isLogining());
    EXPECT_TRUE(form->view()->isUserInteractionEnabled());
}

// One row of the result table: how the emulator is made to answer, what the form shows and the
// state it leaves.
struct ResultRow {
    const char* name;
    std::function<void()> arrange;
    std::int64_t status;
    std::string title;
    std::string message;
    // What is typed: company code, user id, password.
    std::array<const char*, 3> typed = {"ACME", "ann", "pw-1"};
};

TEST_F(SignInTest, EveryFailedResultShowsItsAlertAndLeavesTheFormUp) {
    const std::vector<ResultRow> rows = {
        {"3 network",
         [] { ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable); },
         CalendarDataManager::kSignedInOffline, L("Network Error"), L("Can't connect to network.")},
        {"27 refused",
         [this] { server->service().forceSignInError(emu::SignInError::EmptyBadRequest); },
         CalendarDataManager::kSignedInOffline, L("message_network_error_ex_css"), ""},
        {"27 wrong password",
         [this] {
             server->service().updateAccount("ACME", "ann", [](emu::AccountState& a) { a.account.password = "x"; });
         },
         CalendarDataManager::kSignedInOffline, L("message_network_error_ex_css"), ""},
        {"27 empty fields", [] {}, CalendarDataManager::kSignedInOffline, L("message_network_error_ex_css"), "",
         {"", "", ""}},
        {"27 unknown company",
         [] {},
         CalendarDataManager::kSignedInOffline, L("message_network_error_ex_css"), "", {"NOPE", "ann", "pw-1"}},
        {"13 storage server",
         [this] {
             emu::Fault fault;
             fault.status = 500;
             server->server().setFault("/Version", fault);
         },
         CalendarDataManager::kSignedInOffline, L("title_storageserver_address_setting_error"),
         L("message_storageserver_address_setting_error")},
        {"21 other",
         [this] { server->service().forceSignInError(emu::SignInError::UserForbidden); },
         CalendarDataManager::kSignedInOffline, L("title_authserver_address_setting_error"),
         L("message_authserver_address_setting_error")},
        {"19 server error",
         [this] { server->service().forceSignInError(emu::SignInError::ServerError); },
         CalendarDataManager::kSignedInOffline, L("title_authserver_address_setting_error"),
         L("message_authserver_address_setting_error")},
        {"4 cancelled",
         [this] {
             emu::Fault stall;
             stall.stall = true;
             server->server().setFault("/Storage9/JOVPrivateStorage/account/", stall);
             // The overlay's Cancel pressed once the request is at the server.
             server->server().setRequestListener([this](const emu::Request& r) {
                 if (r.path.find("/Storage9/JOVPrivateStorage/account/") != 0) return;
                 ns::dispatch::mainAsync([weak = std::weak_ptr<VarnholtHDSplitViewController>(split)] {
                     if (auto s = weak.lock()) s->doCancel();
                 });
             });
         },
         CalendarDataManager::kSignedOut, "", ""},
    };
    showSplash();
    openForm();
    // The company code kept for the next start: only one the servers accepted (or that no
    // server could check: no network).
    std::string keptCompany = record->companyCode().value_or("");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server->server().clearRequests();
        ScreenInspector::clearAlertLog();
        row.arrange();
        enterAccount(row.typed[0], row.typed[1], row.typed[2]);

        tapSignIn();

        EXPECT_EQ(manager->loginStatus(), row.status);
        const auto alert = ScreenInspector::currentAlert();
        if (row.title.empty()) {
            EXPECT_FALSE(alert);
        } else {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title, row.title);
            EXPECT_EQ(alert->message, row.message);
            EXPECT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
            settle();
        }
        // The form stays up with what was typed; the record was saved with it before the request,
        // and a company code the servers did not accept is taken back.
        EXPECT_TRUE(formShown());
        EXPECT_EQ(form->userField()->text(), row.typed[1]);
        EXPECT_EQ(form->compField()->text(), row.typed[0]);
        if (row.status == CalendarDataManager::kSignedInOffline && row.title == L("Network Error")) keptCompany = row.typed[0];
        EXPECT_EQ(record->companyCode().value_or(""), keptCompany);
        EXPECT_EQ(record->userPass().value_or(""), row.typed[2]);
        EXPECT_FALSE(StorageServiceLogic::isLogining());
        EXPECT_FALSE(form->isLogining());
        EXPECT_TRUE(form->view()->isUserInteractionEnabled());

        // Put back what the row changed.
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        server->server().clearFaults();
        server->server().setRequestListener(nullptr);
        server->service().clearForcedAnswers();
        server->service().updateAccount("ACME", "ann", [](emu::AccountState& a) { a.account.password = "pw-1"; });
        requestCancelFlag.store(false);
        if (auto client = manager->cloudSrv()) client->setStatus(CloudService::kStatusIdle);
    }
    // After all that the form still signs in.
    enterAccount("ACME", "ann", "pw-1");
    tapSignIn();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_FALSE(formShown());
}

// A server that takes the sign-in's connect check, or the sign-in itself, and holds it
// unanswered: the activity overlay lies over the form with its close button in reach, and the
// button ends the wait at once. The form stays with what was typed, nobody is signed in and
// nothing is said (a stopped connect check says nothing of the server's address); the late answer
// changes nothing, and the next sign-in goes through.
TEST_F(SignInTest, TheOverlaysCancelEndsASignInTheServerHoldsAndKeepsTheForm) {
    showSplash();
    openForm();
    for (const std::string heldPath : {"/Version", "/Storage9/JOVPrivateStorage/account/"}) {
        SCOPED_TRACE(heldPath);
        // Every request of the path is held until the gate opens (another part of the client
        // may ask the same path meanwhile): none is answered before the Cancel.
        auto gate = std::make_shared<emu::FaultGate>();
        server->server().setFault(heldPath, emu::Fault{.gate = gate});
        auto answered = std::make_shared<std::atomic<bool>>(false);
        server->server().setAnswerListener([answered, heldPath](const emu::Request& r, const emu::Response&) {
            if (r.path.rfind(heldPath, 0) == 0) answered->store(true);
        });
        enterAccount("ACME", "ann", "pw-1");
        ScreenInspector::clearAlertLog();
        const std::size_t requestsBefore = server->server().requests().size();
        auto arrived = [&] {
            const auto all = server->server().requests();
            for (std::size_t i = requestsBefore; i < all.size(); ++i)
                if (all[i].path.rfind(heldPath, 0) == 0) return true;
            return false;
        };

        // Pressed once the request is at the server and a touch at the button's centre meets it
        // (the overlay shows its content after a short delay, and takes no touch of its own
        // before).
        bool pressed = false;
        const auto timer = ns::RunLoop::main().addTimer(0.01, true, [&] {
            if (pressed || !arrived()) return;
            const auto button = split->closeButton();
            if (!button || button->isHidden() || !button->windowView()) return;
            const cg::Rect frame = button->convertRectToView(button->bounds(), window.get());
            const auto hit = window->hitTest({frame.midX(), frame.midY()}, nullptr);
            if (!hit || !hit->isDescendantOfView(button.get())) return;
            pressed = true;
            TestInput::tap(button);
        });
        tapSignIn();
        ns::RunLoop::main().cancelTimer(timer);

        ASSERT_TRUE(pressed) << "the overlay's close button was never in reach over the form";
        EXPECT_FALSE(answered->load());
        EXPECT_EQ(OverlayWait::liveCount(), 0u);
        EXPECT_FALSE(requestCancelFlag.load());
        EXPECT_TRUE(ScreenInspector::presentedAlerts().empty()) << ScreenInspector::presentedAlerts().front().info.title;
        EXPECT_TRUE(formShown());
        EXPECT_EQ(form->compField()->text(), "ACME");
        EXPECT_EQ(form->userField()->text(), "ann");
        EXPECT_EQ(form->passwordField()->text(), "pw-1");
        EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
        EXPECT_FALSE(form->isLogining());
        EXPECT_FALSE(StorageServiceLogic::isLogining());
        EXPECT_TRUE(form->view()->isUserInteractionEnabled());

        gate->open();
        ASSERT_TRUE(datatest::heldWriteWaitUntil([&] { return answered->load(); }));
        server->server().setAnswerListener(nullptr);
        settle();
        EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
        EXPECT_TRUE(formShown());
        EXPECT_TRUE(ScreenInspector::presentedAlerts().empty());
        server->server().clearFaults();
    }

    tapSignIn();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_FALSE(formShown());
}

// A storage server whose certificate the client does not trust cannot be connected to: the
// alert names the storage server and what to check, the certificate among it.
TEST_F(SignInTest, AnUntrustedCertificateShowsTheStorageServerAlert) {
    testsupport::TempDir certDir;
    const auto serverCerts = emu::makeTestCertificates((certDir.path() / "server").string());
    const auto otherCerts = emu::makeTestCertificates((certDir.path() / "other").string(), "Another CA");
    emu::Options options;
    options.https = true;
    options.certFile = serverCerts.certFile;
    options.keyFile = serverCerts.keyFile;
    server = std::make_unique<resttest::TreeServer>(home_.path(), options);
    ns::net::HttpRequest::setDefaultCaFile(otherCerts.caFile);
    auto storageConfig = manager->cloudSrv()->storage()->config();
    storageConfig->setUseHttps(true);
    storageConfig->setSslValidate(true);
    showSplash();
    openForm();
    enterAccount("ACME", "ann", "pw-1");

    tapSignIn();

    ns::net::HttpRequest::setDefaultCaFile("");
    const auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, L("title_storageserver_address_setting_error"));
    EXPECT_EQ(alert->message, L("message_storageserver_address_setting_error"));
    EXPECT_NE(alert->message.find("certificate"), std::string::npos);
    EXPECT_TRUE(signInRequests().empty());
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOffline);
    EXPECT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
}

TEST_F(SignInTest, AnExpiredPasswordOpensTheChangeDialogWithoutChangingTheState) {
    showSplash();
    openForm();
    server->service().forceSignInError(emu::SignInError::PasswordExpired);
    record->setTheNewPass(std::string("earlier"));
    enterAccount("ACME", "ann", "pw-1");

    tapSignIn();

    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_FALSE(ScreenInspector::currentAlert());
    auto dialog = form->changeAlertIOS7();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->superview());
    // The first opening shows empty fields.
    EXPECT_EQ(PasswordChangeDialog::fieldText(*dialog, PasswordChangeDialog::kNewPasswordFieldTag), "");
    EXPECT_EQ(PasswordChangeDialog::fieldText(*dialog, PasswordChangeDialog::kConfirmPasswordFieldTag), "");
    EXPECT_TRUE(formShown());
}

// The servers accepted the account typed, the device is to be registered: the company code typed
// is the one kept, so that the registration goes to it and not to the one kept before.
TEST_F(SignInTest, AnUnknownDeviceShowsTheDeviceIdScreenOverTheForm) {
    record->setCompanyCode(std::string("OLDCO"));
    showSplash();
    openForm();
    server->service().forceSignInError(emu::SignInError::DeviceRejected);
    enterAccount("ACME", "ann", "pw-1");

    tapSignIn();

    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOffline);
    auto shown = std::dynamic_pointer_cast<CreateDeviceIDViewController>(form->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(record->companyCode(), "ACME") << "the registration would go to the company kept before";
}

TEST_F(SignInTest, APendingPushTokenRemovalIsSentFirstAndForgotten) {
    showSplash();
    openForm();
    const std::string url = "http://127.0.0.1:" + std::to_string(server->server().port()) + "/UNTOKENREGIST/iPad/ab12";
    KeyChainSave::saveKey(KeyChainSave::kPushUnregistInfoKey, ns::Value::dictionary({{"Url", ns::Value(url)}}));
    enterAccount("ACME", "ann", "pw-1");

    tapSignIn();

    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    bool sent = false;
    for (const auto& r : server->server().requests()) sent = sent || r.path.find("/UNTOKENREGIST/") == 0;
    EXPECT_TRUE(sent);
    EXPECT_FALSE(KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey).asDictionary());
}

TEST_F(SignInTest, FieldsCutOverLongTextInUtf16UnitsAndAlwaysAllowDeleting) {
    showSplash();
    openForm();
    // Pasting 40 characters into the empty company field keeps its first 30.
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    form->compField()->setText(std::string());
    TestInput::tap(form->compField());
    ASSERT_TRUE(TestInput::paste(forty));
    EXPECT_EQ(form->compField()->text(), forty.substr(0, 30));
    // Full: typing adds nothing, deleting works.
    ASSERT_TRUE(TestInput::typeText("Z"));
    EXPECT_EQ(form->compField()->text(), forty.substr(0, 30));
    ASSERT_TRUE(TestInput::deleteBackward(2));
    EXPECT_EQ(form->compField()->text(), forty.substr(0, 28));

    // The password (secure) stops at 30 typed characters.
    typeInto(form->passwordField(), std::string(35, 'p'));
    EXPECT_EQ(form->passwordField()->text(), std::string(30, 'p'));

    // The user id takes 255 units; a character outside the basic plane counts two and is never
    // cut in half.
    std::string emoji;
    for (int i = 0; i < 130; ++i) emoji += "\xF0\x9F\x98\x80";
    form->userField()->setText(std::string("a"));
    TestInput::tap(form->userField());
    ASSERT_TRUE(TestInput::paste(emoji));
    EXPECT_EQ(ns::utf16Length(form->userField()->text()), 255u);  // "a" and 127 pairs
    EXPECT_EQ(ns::toUtf16(form->userField()->text()).back(), u'\xDE00');
    // Japanese text fits by its units as well.
    typeInto(form->compField(), "\xE6\x9D\xB1\xE4\xBA\xAC");  // two characters, two units
    EXPECT_EQ(form->compField()->text(), "\xE6\x9D\xB1\xE4\xBA\xAC");
}

TEST_F(SignInTest, MultibyteTextIsRefusedWithoutARequestAndTheFormStaysUsable) {
    showSplash();
    openForm();
    enterAccount("ACME", "\xE5\xB1\xB1\xE7\x94\xB0", "pw-1");  // a full-width user id

    tapSignIn();

    auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, L("message_can_not_use_multibyte_char"));
    EXPECT_TRUE(signInRequests().empty());
    EXPECT_FALSE(form->isLogining());
    EXPECT_FALSE(StorageServiceLogic::isLogining());
    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
    settle();

    typeInto(form->userField(), "ann");
    tapSignIn();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
}

TEST_F(SignInTest, TappingSignInAgainWhileItRunsSendsOneRequest) {
    showSplash();
    openForm();
    emu::Fault slow;
    slow.delaySeconds = 0.3;
    server->server().setFault("/Storage9/JOVPrivateStorage/account/", slow);
    enterAccount("ACME", "ann", "pw-1");
    // Served by the run loop while the request waits.
    ns::dispatch::mainAsync([this] {
        EXPECT_TRUE(form->isLogining());
        EXPECT_FALSE(form->view()->isUserInteractionEnabled());
        form->signIn();
        TestInput::pressReturn();
    });

    tapSignIn();

    EXPECT_EQ(signInRequests().size(), 1u);
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
}

TEST_F(SignInTest, AnotherAccountResetsThePreviousChoicesAndTheSameAccountKeepsThem) {
    auto choose = [this] {
        record->setDefaultPicSizeSelectedIndex(3);
        record->setDefaultRedirectSave(true);
        record->setUploadFolderOfAlbum(std::string("/FOLDER/a"));
        record->setUploadFolderOfMemo(std::string("/FOLDER/m"));
        record->setUploadFolderOfRecorder(std::string("/FOLDER/r"));
        record->setUploadFolderOfFvrt(std::string("/FOLDER/f"));
        record->setSortType(2);
        record->setFontTypeSetting(1);
        record->setEnableMail(false);
        record->setWebPublishMaxDay(7);
    };
    server->service().setAcceptApiVersion(std::string("2.5.0"));  // a server that keeps the note font
    record->setCompanyCode(std::string("ACME"));
    record->setUserName(std::string("bob"));
    choose();
    showSplash();
    openForm();
    enterAccount("ACME", "ann", "pw-1");
    tapSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_EQ(record->defaultPicSizeSelectedIndex(), 1);
    EXPECT_FALSE(record->defaultRedirectSave());
    EXPECT_FALSE(record->uploadFolderOfAlbum());
    EXPECT_FALSE(record->uploadFolderOfMemo());
    EXPECT_FALSE(record->uploadFolderOfRecorder());
    EXPECT_FALSE(record->uploadFolderOfFvrt());
    EXPECT_EQ(record->sortType(), 0);
    EXPECT_EQ(record->fontTypeSetting(), 0);
    // The policy defaults are set on every sign-in.
    EXPECT_TRUE(record->enableMail());
    EXPECT_EQ(record->webPublishMaxDay(), 90);

    // The same account again keeps the choices (but not the policy values).
    choose();
    SafeModalViewControllerPresenter::present(split, splash, false);
    settle();
    openForm();
    enterAccount("ACME", "ann", "pw-1");
    tapSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_EQ(record->defaultPicSizeSelectedIndex(), 3);
    EXPECT_TRUE(record->defaultRedirectSave());
    EXPECT_EQ(record->uploadFolderOfAlbum(), "/FOLDER/a");
    EXPECT_EQ(record->sortType(), 2);
    EXPECT_EQ(record->fontTypeSetting(), 1);
    EXPECT_TRUE(record->enableMail());
    EXPECT_EQ(record->webPublishMaxDay(), 90);
}

TEST_F(SignInTest, ThePasswordIsStoredOnlyWhenTheUserAndTheServerAllowIt) {
    struct Case {
        bool client;
        const char* serverHeader;
        bool stored;
    };
    const Case cases[] = {{false, "1", false}, {true, "0", false}, {true, "1", true}, {false, "0", false}};
    showSplash();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("client ") + (c.client ? "on" : "off") + ", server " + c.serverHeader);
        server->service().setPolicyHeaders({{"x-qvr-use-save-password", c.serverHeader}});
        if (!splash->presentingViewController()) {
            SafeModalViewControllerPresenter::present(split, splash, false);
            settle();
        }
        openForm();
        if (form->savePassword()->selected() != c.client) {
            TestInput::tap(form->savePassword());
            settle();
        }
        EXPECT_EQ(record->savePasswordClient(), c.client);
        enterAccount("ACME", "ann", "pw-1");
        tapSignIn();
        ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
        // Kept in memory for this run either way; in the store only when both allow it.
        EXPECT_EQ(record->userPass(), "pw-1");
        EXPECT_EQ(storedPassword().has_value(), c.stored);
        // A fresh record (the next launch) has the password only when it was stored.
        ConfigInfo::Setup setup;
        setup.protectedItemName = record->protectedItemName();
        auto next = std::make_shared<ConfigInfo>(setup);
        next->load();
        EXPECT_EQ(next->userPass().has_value(), c.stored);
    }
}

TEST_F(SignInTest, TheFormIsPrefilledFromTheRecordAsTheChoicesAllow) {
    record->setCompanyCode(std::string("ACME"));
    record->setUserName(std::string("ann"));
    record->setUserPass(std::string("pw-1"));
    struct Case {
        bool client;
        bool server;
        const char* company;
        const char* user;
        const char* password;
    };
    const Case cases[] = {{false, true, "", "", ""}, {true, false, "ACME", "ann", ""}, {true, true, "ACME", "ann", "pw-1"}};
    showSplash();
    for (const auto& c : cases) {
        record->setSavePasswordClient(c.client);
        record->setSavePasswordServer(c.server);
        openForm();
        EXPECT_EQ(form->savePassword()->selected(), c.client);
        EXPECT_EQ(form->compField()->text(), c.company);
        EXPECT_EQ(form->userField()->text(), c.user);
        EXPECT_EQ(form->passwordField()->text(), c.password);
        TestInput::tap(form->toolbar()->items().front()->view());
        settle();
        EXPECT_FALSE(formShown());
        EXPECT_TRUE(splash->presentingViewController());
    }
}

TEST_F(SignInTest, ReturnMovesThroughTheFieldsAndSignsInFromThePassword) {
    showSplash();
    openForm();
    typeInto(form->compField(), "ACME");
    ASSERT_TRUE(TestInput::pressReturn());
    EXPECT_TRUE(form->userField()->isFirstResponder());
    ASSERT_TRUE(TestInput::typeText("ann"));
    ASSERT_TRUE(TestInput::pressReturn());
    EXPECT_TRUE(form->passwordField()->isFirstResponder());
    ASSERT_TRUE(TestInput::typeText("pw-1"));
    ASSERT_TRUE(TestInput::pressReturn());
    settle();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
}

// Filled with the mouse as a person fills it: each click (the button held 60 to 150 ms, 0.3 s
// after the last key) moves the caret to the field clicked before the next key, so no text lands
// in the field before; nothing goes up until Sign In.
TEST_F(SignInTest, EachKeyAfterAClickLandsInTheClickedField) {
    showSplash();
    openForm();
    struct Click {
        std::shared_ptr<ui::TextField> field;
        const char* typed;
    };
    // The password field is clicked once: a secure field clicked again with text in it has its
    // next key replace the whole text.
    const Click clicks[] = {{form->compField(), "AC"},
                            {form->userField(), "an"},
                            {form->compField(), "ME"},
                            {form->userField(), "n"},
                            {form->passwordField(), "pw-1"}};
    std::size_t n = 0;
    for (const Click& click : clicks) {
        const double held = testsupport::kPersonsHeldSeconds[n++ % std::size(testsupport::kPersonsHeldSeconds)];
        SCOPED_TRACE(std::string(click.typed) + " after a click held " + std::to_string(held) + " s");
        testsupport::personsClick(click.field, held);
        EXPECT_TRUE(click.field->isFirstResponder());
        ASSERT_TRUE(TestInput::typeText(click.typed));
    }
    EXPECT_EQ(form->compField()->text(), "ACME");
    EXPECT_EQ(form->userField()->text(), "ann");
    EXPECT_EQ(form->passwordField()->text(), "pw-1");
    EXPECT_TRUE(signInRequests().empty());
    tapSignIn();
    settle();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
}

// A click anywhere on a field's row takes that field: on its caption left of it, on it, and in
// the margin right of it; the key that follows lands there.
TEST_F(SignInTest, AClickAnywhereOnAFieldsRowTakesThatField) {
    showSplash();
    openForm();
    for (const auto& field : {form->compField(), form->userField(), form->passwordField()}) {
        const auto panel = field->superview();
        ASSERT_TRUE(panel);
        const cg::Rect frame = field->frame();
        for (const double x : {5.0, frame.minX() - 10, frame.midX(), panel->bounds().width() - 5}) {
            SCOPED_TRACE(field->placeholder() + " clicked at x " + std::to_string(x));
            (field == form->compField() ? form->userField() : form->compField())->becomeFirstResponder();
            settle();
            TestInput::wait(0.3);
            auto touch = TestInput::touchDown(panel, cg::Point(x, frame.midY()));
            TestInput::wait(0.1);
            TestInput::touchUp(touch);
            settle();
            EXPECT_TRUE(field->isFirstResponder());
        }
    }
    ASSERT_TRUE(TestInput::typeText("k"));
    EXPECT_EQ(form->passwordField()->text(), "k");
}

TEST_F(SignInTest, OneFieldLayoutSplitsAtTheLastAtSign) {
    config->setLoginViewUserAndCompInOneField(true);
    server->service().updateAccount("ACME", "ann", [](emu::AccountState&) {});
    showSplash();
    openForm();
    ASSERT_TRUE(form->userAndcompField());
    EXPECT_FALSE(form->userField());
    EXPECT_FALSE(form->compField());
    EXPECT_EQ(form->userAndcompField()->placeholder(), std::string(20, ' '));

    // Over-long text stops at 256 units.
    TestInput::tap(form->userAndcompField());
    ASSERT_TRUE(TestInput::paste(std::string(300, 'u')));
    EXPECT_EQ(form->userAndcompField()->text().size(), 256u);

    // Everything before the last "@" is the user id.
    typeInto(form->userAndcompField(), "x@ann@ ACME ");
    typeInto(form->passwordField(), "pw-1");
    tapSignIn();
    EXPECT_EQ(record->userName(), "x@ann");
    EXPECT_EQ(record->companyCode(), std::nullopt) << "the servers did not accept it: not kept";
    ASSERT_FALSE(signInRequests().empty());
    EXPECT_TRUE(signInRequests().back().path.ends_with("/x@ann")) << signInRequests().back().path;
    ASSERT_TRUE(ScreenInspector::currentAlert());
    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
    settle();

    // Without "@" the stored account is used.
    record->setUserName(std::string("ann"));
    record->setCompanyCode(std::string("ACME"));
    typeInto(form->userAndcompField(), "nobody");
    tapSignIn();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_EQ(record->userName(), "ann");
}

TEST_F(SignInTest, TheResetLinkOpensTheLoginServersPageOverHttps) {
    config->setEnablePasswordReset(true);
    showSplash();
    openForm();
    ASSERT_TRUE(form->passwordResetButton());
    TestInput::tap(form->passwordResetButton());
    const auto& asked = ui::Application::sharedApplication().canOpenURLQueries();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "https://127.0.0.1:" + std::to_string(server->server().port()) + "/password_reset.php");

    // No login server: the address alert instead; a host that is no plain name opens nothing.
    for (const char* host : {"", "evil.example/x?"}) {
        SCOPED_TRACE(host);
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(host), StorageServiceConfig::kLoginServerIPKey);
        const auto before = ui::Application::sharedApplication().canOpenURLQueries().size();
        TestInput::tap(form->passwordResetButton());
        settle();
        auto alert = ScreenInspector::currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, L("title_authserver_address_setting_error"));
        EXPECT_EQ(ui::Application::sharedApplication().canOpenURLQueries().size(), before);
        ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
        settle();
    }
}

TEST_F(SignInTest, TrimSpacesRemovesOnlySurroundingSpaces) {
    EXPECT_EQ(trimSpaces(std::nullopt), std::nullopt);
    EXPECT_EQ(trimSpaces(std::string()), "");
    EXPECT_EQ(trimSpaces(std::string("   ")), "");
    EXPECT_EQ(trimSpaces(std::string("  a b  ")), "a b");
    EXPECT_EQ(trimSpaces(std::string("\ta b\n")), "\ta b\n");
}

}  // namespace
}  // namespace frametest
