// The sign-in sequence against the emulator on loopback: sign-in, password change and sign-out
// with the data manager's state transitions, refused sign-ins, the options sent, and the policy
// headers of the answers landing in the settings record, the session settings and the brand
// configuration with the narrower notifications posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/ServerAddresses.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include <chrono>
#include <condition_variable>
#include <mutex>
#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include <functional>
#include "tests/CloudService/DownloadTestSupport.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

class StorageServiceLogicLoginTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        startServer();
        makeManager();
    }
    void TearDown() override {
        ServerAddresses::setResolver(nullptr);
        StorageServiceLogic::setOtherServerQuestion({});
        DataLayerTest::TearDown();
    }

    std::vector<emu::Request> signInRequests() const {
        std::vector<emu::Request> out;
        for (const auto& r : server_->server().requests()) {
            if (r.path.find("/Storage9/JOVPrivateStorage/account/") == 0) out.push_back(r);
        }
        return out;
    }
};

TEST_F(StorageServiceLogicLoginTest, SignInPasswordChangeAndSignOutPostOneNotificationPerTransition) {
    setAccount(" ACME\t");
    auto record = commonAppDelegate::configDefine();
    resttest::NotificationRecorder states({CalendarDataManager::kLoginStatusChanged});

    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    ASSERT_EQ(states.entries().size(), 1u);
    EXPECT_EQ(states.entries()[0].object, manager_.get());

    // The trimmed company code went out and was stored; the answer landed in the record.
    ASSERT_EQ(signInRequests().size(), 1u);
    EXPECT_EQ(signInRequests()[0].header("KigyoCode"), "ACME");
    EXPECT_EQ(record->companyCode(), "ACME");
    EXPECT_EQ(record->userName(), "ann");
    EXPECT_EQ(record->fullName(), "Ann");
    const std::string authorization = record->authorization().value_or("");
    EXPECT_EQ(std::count(authorization.begin(), authorization.end(), ':'), 3);
    EXPECT_FALSE(record->userKey().value_or("").empty());
    EXPECT_FALSE(record->kigyoID().value_or("").empty());
    EXPECT_FALSE(record->lastLoginTime().value_or("").empty());
    EXPECT_FALSE(record->lastSessionSignOut());

    // Signed in already: no request, nothing in the record changes.
    record->setLastLoginTime(std::string("marker"));
    EXPECT_EQ(StorageServiceLogic::commonLogin(true), 1);
    EXPECT_EQ(record->lastLoginTime(), "marker");
    EXPECT_EQ(signInRequests().size(), 1u);

    record->setOldPass(std::string("pw-1"));
    record->setTheNewPass(std::string("pw-2"));
    ASSERT_EQ(StorageServiceLogic::commonChangePassword(true), 1);
    auto change = server_->service().lastPasswordChange();
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->changed);
    EXPECT_EQ(change->newPassword, "pw-2");

    EXPECT_EQ(StorageServiceLogic::commonLogout(), 1);
    manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    EXPECT_EQ(states.entries().size(), 2u);
    EXPECT_EQ(manager_->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_FALSE(manager_->offfLineBatchThreadStarted());

    // The new password signs in again.
    record->setUserPass(std::string("pw-2"));
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
    EXPECT_EQ(states.entries().size(), 3u);
    EXPECT_EQ(signInRequests().size(), 2u);
}

// The answer of a sign-in is in the settings record on disk as soon as the sign-in returns: a
// relaunch after a crash finds the new user key, authorisation and sign-in time.
TEST_F(StorageServiceLogicLoginTest, ASuccessfulSignInWritesItsAnswerToTheRecordOnDisk) {
    setAccount();
    auto record = commonAppDelegate::configDefine();
    record->setUserKey(std::string("stale-key"));
    record->setAuthorization(std::string("stale:auth:x:y"));
    record->setLastLoginTime(std::string("Mon, 01 Jan 2001 00:00:00 GMT"));
    ASSERT_TRUE(record->save());

    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);

    ConfigInfo stored;
    stored.load();
    EXPECT_EQ(stored.userKey(), record->userKey());
    EXPECT_EQ(stored.authorization(), record->authorization());
    EXPECT_EQ(stored.lastLoginTime(), record->lastLoginTime());
    EXPECT_NE(stored.userKey().value_or(""), "stale-key");
    EXPECT_FALSE(stored.userKey().value_or("").empty());
    EXPECT_NE(stored.authorization().value_or(""), "stale:auth:x:y");
    EXPECT_FALSE(stored.authorization().value_or("").empty());
    EXPECT_NE(stored.lastLoginTime().value_or(""), "Mon, 01 Jan 2001 00:00:00 GMT");
}

TEST_F(StorageServiceLogicLoginTest, RefusedSignInKeepsTheRecordAndRecordsTheDetailedCode) {
    setAccount();
    auto record = commonAppDelegate::configDefine();
    server_->service().forceSignInError(emu::SignInError::DeviceRejected);
    EXPECT_EQ(StorageServiceLogic::commonLogin(false), 16);
    const std::int64_t detail = StorageServiceLogic::getLastErrorCode();
    EXPECT_NE(detail, 0);
    EXPECT_TRUE(record->lastLoginTime().value_or("").empty());
    EXPECT_FALSE(record->authorization());

    // A wrong password is refused the same way.
    record->setUserPass(std::string("wrong"));
    EXPECT_NE(StorageServiceLogic::commonLogin(false), 1);
    EXPECT_TRUE(record->lastLoginTime().value_or("").empty());

    // A refused connect keeps the last error code.
    manager_->cloudSrv()->setStatus(CloudService::kStatusIdle);
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    EXPECT_EQ(StorageServiceLogic::commonLogin(false), 3);
    EXPECT_FALSE(StorageServiceLogic::commonConnected());
    EXPECT_EQ(StorageServiceLogic::getLastErrorCode(), detail);
}

TEST_F(StorageServiceLogicLoginTest, AnEmptyPasswordIsNotSentAndTheRefusalIsReturned) {
    setAccount("ACME", "");
    EXPECT_NE(StorageServiceLogic::commonLogin(false), 1);
    const auto requests = signInRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("UserPassWord").value_or(""), "");
    EXPECT_TRUE(commonAppDelegate::configDefine()->lastLoginTime().value_or("").empty());
}

TEST_F(StorageServiceLogicLoginTest, PolicyHeadersLandInTheRightFieldsWithTheNarrowerNotifications) {
    setAccount();
    auto record = commonAppDelegate::configDefine();
    record->setDeviceID(std::string());
    record->setFontTypeSetting(2);
    server_->service().setAcceptApiVersion(std::string("2.5.0"));
    server_->service().setPolicyHeaders({
        {"x-qvr-use-save-password", "1"},
        {"x-qvr-disableWebDownload", "1"},
        {"x-qvr-autodevice-regist", "1"},
        {"x-qvr-use-change-password", "0"},
        {"x-qvr-enable-mail", "0"},
        {"x-qvr-file-web-publish-max-file-size", "1024"},
        {"x-qvr-file-web-publish-max-day", "30"},
        {"x-qvr-file-web-publish-max-count", "0"},
        {"x-qvr-file-web-publish-init-day", "5"},
        {"x-qvr-file-web-publish-init-count", "abc"},
        {"x-qvr-disableAcceptFileFromOtherApp", "1"},
        {"x-qvr-disableSendFileToOtherApp", "true"},
        {"x-qvr-enable-pdf-viewer", "1"},
        {"x-qvr-disablePDFNote", "0"},
        {"x-qvr-disableOfflineLog", "0"},
        {"x-qvr-disableCallLog", "1"},
        {"x-qvr-disableShare", "1"},
        {"x-qvr-password-policy", "8%2C1%2C0%2C0%2C0"},
        {"x-qvr-use-offline-briefcase", "1"},
        {"x-qvr-disableBinder", "0"},
        {"x-qvr-disableChat", "0"},
        {"x-qvr-Notification", "1"},
    });
    resttest::NotificationRecorder posted;

    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);

    // The settings record.
    EXPECT_TRUE(record->savePasswordServer());
    EXPECT_FALSE(record->enabledChangePassword());
    EXPECT_FALSE(record->enableMail());
    EXPECT_EQ(record->webPublishMaxFileSize(), 1024);
    EXPECT_EQ(record->webPublishMaxDay(), 30);
    EXPECT_EQ(record->webPublishMaxCount(), 100);  // 0 is ignored
    EXPECT_EQ(record->webPublishInitDay(), 5);
    EXPECT_EQ(record->webPublishInitCount(), 3);  // no digits: ignored
    EXPECT_TRUE(record->disableAcceptFileFromOtherApp());
    EXPECT_FALSE(record->disableSendFileToOtherApp());  // only "1" switches it on
    EXPECT_TRUE(record->enablePDFViewer());
    EXPECT_FALSE(record->disablePDFNote());
    EXPECT_FALSE(record->disableOffLineLog());
    EXPECT_TRUE(record->disableCallLog());
    EXPECT_TRUE(record->disableShare());
    EXPECT_FALSE(record->enableOfflineBriefCase());  // offline headers count only for the button's sign-in
    EXPECT_EQ(record->disableBinder(), 0);
    EXPECT_EQ(record->disableChat(), 0);
    EXPECT_EQ(record->enableNotification(), 1);
    EXPECT_EQ(record->fontTypeSetting(), 2);  // "2.5.0" keeps the note font
    const std::string deviceId = record->deviceID().value_or("");
    EXPECT_EQ(deviceId.size(), 36u);
    EXPECT_EQ(deviceId.rfind("dc04", 0), 0u);
    // The session settings and the brand configuration.
    EXPECT_EQ(settings_->disableWebDownload(), 1);
    EXPECT_TRUE(settings_->autoDeviceRegist());
    EXPECT_EQ(config_->currentServerVersion(), "2.5.0");
    EXPECT_EQ(config_->currentPasswordPolicy(), "8,1,0,0,0");
    EXPECT_EQ(manager_->useNewMemoUIFlag(), 400);

    // Both answers (connect and sign-in) carried the headers; changes are announced once.
    EXPECT_EQ(posted.named(Settings::kDisableShareChanged).size(), 1u);
    EXPECT_EQ(posted.named(Settings::kUpdateRightTabBar).size(), 2u);  // binder, then chat
    EXPECT_EQ(posted.named(Settings::kUpdateSettingViewController).size(), 1u);
    EXPECT_EQ(posted.named(Settings::kStatusWillRefresh).size(), 1u);
    EXPECT_EQ(posted.named(Settings::kAutoDeviceIdPolicyChanged).size(), 1u);
    EXPECT_EQ(posted.named(Settings::kDeviceIdUpdated).size(), 1u);
    EXPECT_FALSE(posted.named(Settings::kWebPublishMaxFileSizeChange).empty());
    EXPECT_FALSE(posted.named(Settings::kDisableCallLogChanged).empty());
    EXPECT_FALSE(posted.named(Settings::kEnablePdfViewerChanged).empty());
    EXPECT_FALSE(posted.named(Settings::kDisablePdfNoteChanged).empty());
    // The sign-in sent the new device id.
    const auto requests = signInRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("X-Device-Id"), deviceId);
}

// The queue's account of the settings as they are now.
QueueAccount loginTestAccountOfSettings() { return StorageServiceLogic::queueAccountOfSettings(); }


// The account the queue records is the whole of it: a change of any one part (company, user, the
// sign-in server or its port, the storage server or its port) is another account, whose uploads
// are never sent with this one's; the same server written otherwise (scheme, case, a default
// port, the loopback by name) is the same account.
TEST_F(StorageServiceLogicLoginTest, TheQueuesAccountIsEveryPartOfTheSettingsAndTheServerHoweverWritten) {
    auto record = commonAppDelegate::configDefine();
    auto defaults = ns::UserDefaults::standardUserDefaults();
    struct Settings {
        std::string company = "ACME", user = "ann";
        std::string loginHost = "127.0.0.1", loginPort = "8080", host = "127.0.0.1", port = "8081";
    };
    auto apply = [&](const Settings& s) {
        record->setCompanyCode(s.company);
        record->setUserName(s.user);
        defaults->setObject(ns::Value(s.loginHost), StorageServiceConfig::kLoginServerIPKey);
        defaults->setObject(ns::Value(s.loginPort), StorageServiceConfig::kLoginServerPortKey);
        defaults->setObject(ns::Value(s.host), StorageServiceConfig::kServerIPKey);
        defaults->setObject(ns::Value(s.port), StorageServiceConfig::kServerPortKey);
        return loginTestAccountOfSettings();
    };
    const QueueAccount base = apply(Settings{});
    struct Row {
        const char* change;
        std::function<void(Settings&)> edit;
        bool sameAccount;
    };
    const std::vector<Row> rows = {
        {"company", [](Settings& s) { s.company = "ACME2"; }, false},
        {"user", [](Settings& s) { s.user = "bob"; }, false},
        {"sign-in server", [](Settings& s) { s.loginHost = "10.0.0.7"; }, false},
        {"sign-in port", [](Settings& s) { s.loginPort = "9090"; }, false},
        {"storage server", [](Settings& s) { s.host = "10.0.0.8"; }, false},
        {"storage port", [](Settings& s) { s.port = "9091"; }, false},
        {"the loopback by its name", [](Settings& s) { s.loginHost = s.host = "localhost"; }, true},
        {"upper case and a trailing dot", [](Settings& s) { s.host = "LocalHost."; }, true},
        {"with a scheme and a slash", [](Settings& s) { s.loginHost = "https://127.0.0.1"; s.host = "http://127.0.0.1"; }, true},
        {"the IPv6 loopback", [](Settings& s) { s.host = "[::1]"; }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        Settings changed;
        row.edit(changed);
        const QueueAccount account = apply(changed);
        EXPECT_EQ(account.sameAccount(base), row.sameAccount) << account.company << " " << account.user << " "
                                                              << account.server;
        EXPECT_EQ(PersonalItems::accountTag(account) == PersonalItems::accountTag(base), row.sameAccount);
    }
    // A default port written or not.
    Settings written;
    written.loginPort = "443";
    written.port = "80";
    Settings unwritten;
    unwritten.loginPort = "";
    unwritten.port = "";
    EXPECT_TRUE(apply(written).sameAccount(apply(unwritten)));
    EXPECT_FALSE(apply(written).sameAccount(base));
}

// A sign-in as another account over a session still live ends that session first: the sign-in
// goes out as the new account (not "already signed in" with the old session), and what the new
// account queues then goes into its own tree.
TEST_F(StorageServiceLogicLoginTest, ASignInAsAnotherAccountOverALiveSessionSignsThatSessionOutFirst) {
    server_ = std::make_unique<resttest::TreeServer>(home_.path(), emu::Options{},
                                                     std::vector<std::pair<std::string, std::string>>{{"ann", "pw-1"}, {"bob", "pw-2"}});
    makeManager();
    const emu::UserRef ann{"ACME", "ann"};
    const emu::UserRef bob{"ACME", "bob"};
    server_->tree().addFolder(ann, "/FOLDER/Notes");
    server_->tree().addFolder(bob, "/FOLDER/Notes");
    setAccount();
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    auto client = commonAppDelegate::cloudSrv();
    ASSERT_TRUE(client->sendingAccount());
    EXPECT_EQ(client->sendingAccount()->user, "ann");

    auto record = commonAppDelegate::configDefine();
    record->setUserName(std::string("bob"));
    record->setUserPass(std::string("pw-2"));
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    ASSERT_EQ(signInRequests().size(), 2u);
    EXPECT_EQ(client->sendingAccount()->user, "bob");
    EXPECT_EQ(record->fullName(), "Bob");

    const std::string text = "bob's note";
    auto upload = CommandFactory::makePutCommand(std::nullopt, std::string("/FILE/Notes/note.txt"),
                                                 std::make_shared<ns::Data>(text.begin(), text.end()));
    upload->setApplicationType(std::string("file"));
    upload->setPostOrPut(1);
    ASSERT_TRUE(client->addCommand(upload));
    StorageServiceLogic::startBatch(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((client->getBatchCount() > 0 || client->batch()->isWorkerAlive()) && std::chrono::steady_clock::now() < end)
        ns::RunLoop::main().runOnce(0.01);
    EXPECT_EQ(server_->tree().content(bob, "/FILE/Notes/note.txt"), text);
    EXPECT_FALSE(server_->tree().content(ann, "/FILE/Notes/note.txt"));
}

// Another account's sign-in waits for the queue's worker to end the upload it was in (its
// transfer stopped by the account's change) before the sign-in goes out: a piece sent after
// would carry the new account's session. The worker is held after its stopped transfer until the
// sign-in's wait has turned a few times; bob's sign-in reaches the server only after it ended.
TEST_F(StorageServiceLogicLoginTest, AnotherAccountsSignInWaitsForTheWorkerInsideAnUploadToEnd) {
    server_ = std::make_unique<resttest::TreeServer>(home_.path(), emu::Options{},
                                                     std::vector<std::pair<std::string, std::string>>{{"ann", "pw-1"}, {"bob", "pw-2"}});
    makeManager();
    server_->tree().addFolder(emu::UserRef{"ACME", "ann"}, "/FOLDER/Notes");
    setAccount();
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    auto client = commonAppDelegate::cloudSrv();

    // ann's upload reaches the server, which holds it.
    server_->server().setFault("/FILE/Notes/held", emu::Fault{.stall = true, .times = 1, .method = "POST"});
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    BatchThread::setCommandEndedHookForTesting([&](const std::shared_ptr<CloudServiceCommand>&) {
        std::unique_lock guard(lock);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    });
    StorageServiceLogic::setQueueStopWaitTurnHookForTesting([&](int turn) {
        if (turn < 3) return;
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    });
    const std::string text = "ann's held note";
    auto upload = CommandFactory::makePutCommand(std::nullopt, std::string("/FILE/Notes/held.txt"),
                                                 std::make_shared<ns::Data>(text.begin(), text.end()));
    upload->setApplicationType(std::string("file"));
    upload->setPostOrPut(1);
    ASSERT_TRUE(client->addCommand(upload));
    StorageServiceLogic::startBatch(true);
    auto reachedServer = [&] {
        for (const auto& r : server_->server().requests())
            if (r.method == "POST" && r.path.find("/FILE/Notes/held") != std::string::npos) return true;
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reachedServer() && std::chrono::steady_clock::now() < end) ns::RunLoop::main().runOnce(0.01);
    ASSERT_TRUE(reachedServer()) << [&] {
        std::string paths;
        for (const auto& r : server_->server().requests()) paths += r.method + " " + r.path + "\n";
        return paths;
    }();

    // bob signs in meanwhile.
    auto record = commonAppDelegate::configDefine();
    record->setUserName(std::string("bob"));
    record->setUserPass(std::string("pw-2"));
    const std::int64_t signedIn = StorageServiceLogic::commonLogin(false);
    const bool workerAliveAtTheSignIn = client->batch()->isWorkerAlive();
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(held) << "the worker's transfer did not end at the account's change" << [&] {
            std::string paths;
            for (const auto& r : server_->server().requests()) paths += r.method + " " + r.path + "\n";
            return paths;
        }();
        EXPECT_TRUE(released) << "bob's sign-in went out while ann's upload was still being ended";
        released = true;
        changed.notify_all();
    }
    EXPECT_EQ(signedIn, 1);
    EXPECT_FALSE(workerAliveAtTheSignIn);
    ASSERT_TRUE(client->batch()->waitUntilWorkerEnds(30));
    BatchThread::setCommandEndedHookForTesting({});
    StorageServiceLogic::setQueueStopWaitTurnHookForTesting({});
    // ann's upload waits, kept, for her.
    EXPECT_EQ(client->getBatchCount(), 1u);
    EXPECT_FALSE(server_->tree().content(emu::UserRef{"ACME", "bob"}, "/FILE/Notes/held.txt"));
}

// Every kind of item the device keeps for ann, made under a text of her server: the text the
// sign-in uses, a name of the same machine, or a truly other server (a name of another machine,
// its address, or a name whose lookup fails: the person keeps them aside, or sends them here).
// The names are the test's own (no lookup leaves this machine). What her sign-in makes hers goes whole, every kind together: each is then
// listed under the signed-in account (its bytes as made) and its upload sent into her tree, and
// what is kept aside stays listed under the account it was made for, unsent. The sign-in says
// once what is true after its servers were compared: her uploads by name, those of the same
// machine among them, and never "of another account" for any of them; a truly other server's
// items are asked about, counted as items of every kind.
TEST_F(StorageServiceLogicLoginTest, EveryKindOfItemOfTheSameServerWrittenOtherwiseGoesWithTheSignIn) {
    const emu::UserRef annRef{"ACME", "ann"};
    server_->tree().addFolder(annRef, "/FOLDER/Notes");
    setAccount();
    ServerAddresses::setResolver([](const std::string& host) -> std::optional<std::vector<std::string>> {
        if (host == "tablet-files.test") return std::vector<std::string>{"10.0.0.7", "127.0.0.1"};
        if (host == "moved-files.test") return std::vector<std::string>{"10.0.0.8"};
        return std::nullopt;
    });
    std::vector<std::string> questions;
    bool sendHere = false;
    StorageServiceLogic::setOtherServerQuestion([&](const std::string& question, std::function<void(bool)> answer) {
        questions.push_back(question);
        answer(sendHere);
    });
    auto client = commonAppDelegate::cloudSrv();
    auto serveUntil = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) ns::RunLoop::main().runOnce(0.01);
        return done();
    };
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    const auto signedIn = client->sendingAccount();
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(StorageServiceLogic::commonLogout(), 1);
    auto spelt = [&](const std::string& host) {
        std::string server = signedIn->server;
        for (auto at = server.find("127.0.0.1"); at != std::string::npos; at = server.find("127.0.0.1", at + host.size()))
            server.replace(at, 9, host);
        return QueueAccount{"ACME", "ann", server};
    };
    auto queueUpload = [&](const QueueAccount& as, const std::string& name) {
        client->setSendingAccount(as);
        auto upload = CommandFactory::makePutCommand(std::nullopt, "/FILE/Notes/" + name,
                                                     std::make_shared<ns::Data>(name.begin(), name.end()));
        upload->setApplicationType(std::string("file"));
        upload->setPostOrPut(1);
        upload->inputParameter()->setDisplayName(name);
        EXPECT_TRUE(client->addCommand(upload));
        client->setSendingAccount(std::nullopt);
    };
    // The kinds other than uploads listed under an account, with their bytes.
    auto keptOf = [&](const QueueAccount& account) {
        std::map<PersonalItemKind, std::string> kept;
        for (const auto& item : PersonalItems::of(client.get(), account))
            if (item.kind != PersonalItemKind::upload) kept[item.kind] = downloadtest::readFile(item.path);
        return kept;
    };
    auto queueMessages = [] {
        std::vector<std::string> said;
        for (const auto& alert : NeighbourServices::recordedAlerts())
            if (alert.title == ns::localizedString("title_upload_queue")) said.push_back(alert.message.value_or(""));
        return said;
    };

    struct Case {
        const char* label;
        const char* host;  // nullptr: the sign-in's own text
        bool sameMachine;
        bool sendHere;
    };
    for (const Case& c : {Case{"the sign-in's text", nullptr, true, false},
                          Case{"a name of the same machine", "tablet-files.test", true, false},
                          Case{"a name of another machine, kept aside", "moved-files.test", false, false},
                          Case{"a name of another machine, sent here", "moved-files.test", false, true},
                          Case{"a name whose lookup fails, kept aside", "unresolved-files.test", false, false},
                          Case{"another machine's address, sent here", "10.0.0.9", false, true}}) {
        SCOPED_TRACE(c.label);
        sendHere = c.sendHere;
        questions.clear();
        client->batch()->stopBatch();
        const QueueAccount made = c.host ? spelt(c.host) : *signedIn;
        const std::string row = c.host ? std::string(c.host) + (c.sendHere ? "-sent" : "") : "own-text";
        // Made as the screens make them: the tag's account kept, then each file under its tag.
        ASSERT_TRUE(PersonalItems::rememberAccount(made));
        const std::map<PersonalItemKind, std::string> made3 = {
            {PersonalItemKind::savedRecording, "saved recording " + row},
            {PersonalItemKind::recorderWorkFile, "unsaved recording " + row},
            {PersonalItemKind::annotations, "annotations " + row},
        };
        const std::string saved =
            PathLocalStore::fullPathOfTempFile("", std::string(PathLocalStore::kCategorySaved) + "/caf") + "/saved-@" +
            PersonalItems::accountTag(made) + "@recording-" + row + ".caf";
        downloadtest::writeFile(saved, made3.at(PersonalItemKind::savedRecording));
        downloadtest::writeFile(PersonalItems::recorderWorkFile(made), made3.at(PersonalItemKind::recorderWorkFile));
        downloadtest::writeFile(PersonalItems::annotationSlot(made), made3.at(PersonalItemKind::annotations));
        const std::string own = "own-" + row + ".txt";
        const std::string theirs = row + ".txt";
        queueUpload(*signedIn, own);
        queueUpload(made, theirs);
        ASSERT_EQ(keptOf(made), made3);
        NeighbourServices::clearRecordedAlerts();

        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        const bool given = c.sameMachine || c.sendHere;
        if (c.sameMachine) {
            ASSERT_TRUE(serveUntil([&] {
                return keptOf(*signedIn) == made3 && client->getBatchCount() == 0 && !client->batch()->isWorkerAlive();
            }));
            EXPECT_TRUE(questions.empty()) << questions.front();
        } else {
            ASSERT_TRUE(serveUntil([&] { return !questions.empty(); }));
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0], ns::localizedFormat("message_uploads_wait_for_other_server", std::int64_t{4},
                                                        std::string("ACME / ann"), made.server, signedIn->server));
            StorageServiceLogic::startBatch(true);
            ASSERT_TRUE(serveUntil([&] {
                return client->getBatchCount() == (c.sendHere ? 0u : 1u) && !client->batch()->isWorkerAlive();
            }));
        }
        // Where each went: every kind together.
        const std::map<PersonalItemKind, std::string> none;
        EXPECT_EQ(keptOf(*signedIn), given ? made3 : none);
        EXPECT_EQ(server_->tree().content(annRef, "/FILE/Notes/" + theirs),
                  given ? std::optional<std::string>(theirs) : std::nullopt);
        EXPECT_EQ(server_->tree().content(annRef, "/FILE/Notes/" + own), std::optional<std::string>(own));
        if (!given) {
            EXPECT_EQ(keptOf(made), made3);
            ASSERT_EQ(client->getBatchCount(), 1u);
            EXPECT_TRUE(sameAccount(client->batchQueue()->front()->queuedBy(), made));
        }
        // What was said: once, as true after the comparison.
        const std::vector<std::string> sent = c.sameMachine ? std::vector<std::string>{own, theirs}
                                                            : std::vector<std::string>{own};
        EXPECT_EQ(queueMessages(),
                  (std::vector<std::string>{ns::localizedFormat(
                      "message_upload_kept_uploads_sent", static_cast<std::int64_t>(sent.size()),
                      CloudService::joinedNames(StorageServiceLogic::uploadNamesAsKnown(sent)))}));

        // Out of the way of the next row.
        EXPECT_TRUE(PersonalItems::deleteOf(client.get(), made));
        EXPECT_TRUE(PersonalItems::deleteOf(client.get(), *signedIn));
        EXPECT_EQ(StorageServiceLogic::commonLogout(), 1);
    }
}

}  // namespace
