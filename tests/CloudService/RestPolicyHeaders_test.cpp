// Server policy headers: the table of headers and their notifications, the offline headers that
// count only for real-time listings and button sign-ins, the default of the offline-log header,
// and the chat-room access time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "tests/CloudService/RestTestSupport.h"

namespace {

using RestPolicyHeadersHeaders = RestStorageServiceAdaptor::HeaderDictionary;
using Options = RestStorageServiceAdaptor::Options;
using resttest::NotificationRecorder;

// One expected row: the header name in the table's own spelling, the notification it leads to, and
// the key of the single entry in that notification's userInfo. The spelling matters, because the
// table check compares header names case-sensitively.
struct Row {
    const char* header;
    const char* notification;
    const char* key;
};

// The policy table as the protocol defines it, in its order.
const Row kExpectedTable[] = {
    {"X-Qvr-Storage", "STORAGE_SIZE_CHANGE", "storage"},
    {"X-Qvr-Usecache", "USE_CACHE_CHANGE", "cache"},
    {"X-Qvr-Disablecalendar", "DISABLE_CALENDAR", "disableCalendar"},
    {"X-Qvr-Disablephonebookandgroup", "DISABLE_PHONE_BOOK_AND_GROUP", "disablePhoneBookAndGroup"},
    {"X-Qvr-Disabletvout", "DISABLE_TV_OUT", "disableTvOut"},
    {"X-Qvr-Disablealbum", "DISABLE_ALBUM", "disableAlbum"},
    {"X-Qvr-Disablememo", "DISABLE_MEMO", "disableMemo"},
    {"X-Qvr-Disablerecord", "DISABLE_RECORDER", "disableRecorder"},
    {"X-Qvr-Disableautobackup", "DISABLE_AUTO_BACKUP", "disableAutoBackup"},
    {"X-Qvr-Disableoffline", "DISABLE_OFFLINE", "disableOffLine"},
    {"X-Qvr-Use-Offline-Myfolder", "DISABLE_OFFLINE_MYFOLDER", "disableOffLineMyFolder"},
    {"X-Qvr-Use-Offline-Sharefolder", "DISABLE_OFFLINE_SHAREFOLDER", "disableOffLineShareFolder"},
    {"X-Qvr-Usecache-Expire", "DISABLE_USECACHE_EXPIRE", "disableUsecacheExpire"},
    {"x-qvr-auto-logout", "NOTIFICATION_AUTO_LOGOUT", "autoLogout"},
    {"x-qvr-use-session-expiretime", "NOTIFICATION_USE_SESSION_EXPIRE_TIME", "expireTime"},
    {"x-qvr-use-save-password", "NOTIFICATION_USE_SAVE_PASSWORD", "savePassword"},
    {"x-qvr-disableWebDownload", "NOTIFICATION_DISABLE_WEB_DOWNLOAD", "disableWebDownload"},
    {"x-qvr-autodevice-regist", "NOTIFICATION_AUTO_DEVICE_REGIST", "autoDeviceRegist"},
    {"x-qvr-pdf-page-count", "NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT", "pageCount"},
    {"x-qvr-use-change-password", "NOTIFICATION_CHANGE_PASSWORD_ENABLE", "changePasswordEnable"},
    {"x-qvr-enable-mail", "NOTIFICATION_ENABLE_MAIL", "enableMail"},
    {"x-qvr-file-web-publish-max-file-size", "NOTIFICATION_FILE_WEB_PUBLISH_MAX_FILE_SIZE",
     "webPublishMaxFileSize"},
    {"x-qvr-file-web-publish-max-day", "NOTIFICATION_FILE_WEB_PUBLISH_MAX_DAY", "webPublishMaxDay"},
    {"x-qvr-file-web-publish-max-count", "NOTIFICATION_FILE_WEB_PUBLISH_MAX_COUNT", "webPublishMaxCount"},
    {"x-qvr-file-web-publish-init-day", "NOTIFICATION_FILE_WEB_PUBLISH_INIT_DAY", "webPublishInitDay"},
    {"x-qvr-file-web-publish-init-count", "NOTIFICATION_FILE_WEB_PUBLISH_INIT_COUNT", "webPublishInitCount"},
    {"x-qvr-disableAcceptFileFromOtherApp", "NOTIFICATION_DISABLE_ACCEPT_FILE_FROM_OTHER_APP",
     "disableAcceptFileFromOtherApp"},
    {"x-qvr-disableSendFileToOtherApp", "NOTIFICATION_DISABLE_SEND_FILE_TO_OTHER_APP",
     "disableSendFileToOtherApp"},
    {"x-qvr-enable-pdf-viewer", "NOTIFICATION_ENABLE_PDF_VIEWER", "enablePDFViewer"},
    {"x-qvr-disablePDFNote", "NOTIFICATION_DISABLE_PDFNOTE", "disablePDFNote"},
    {"x-qvr-disableOfflineLog", "NOTIFICATION_DISABLE_OFFLINELOG", "disableOffLineLog"},
    {"x-qvr-disableCallLog", "NOTIFICATION_DISABLE_CALLLOG", "disableCallLog"},
    {"x-qvr-disableShare", "NOTIFICATION_DISABLE_SHARE", "disableShare"},
    {"x-qvr-api-version", "NOTIFICATION_USE_NEW_MEMO_UI", "useNewMemoUI"},
    {"x-qvr-accept-api-version", "NOTIFICATION_CURRENT_SERVER_VERSION", "currentServerVersion"},
    {"x-qvr-password-policy", "NOTIFICATION_PASSWORD_POLICY", "currentPasswordPolicy"},
    {"x-qvr-disableOfflineBriefcase", "NOTIFICATION_DISABLE_OFFLINE_BRIEFCASE", "disableOfflineBriefCase"},
    {"x-qvr-use-offline-briefcase", "NOTIFICATION_OFFLINE_BRIEFCASE", "enableOfflineBriefCase"},
    {"x-qvr-use-offline-briefcase_time", "NOTIFICATION_OFFLINE_BRIEFCASE_TIME", "timeOfflineBriefCase"},
    {"x-qvr-required-call-recording", "NOTIFICATION_REQUIRED_CALL_RECORDING", "enableMustCallRecording"},
    {"x-qvr-disableBinder", "NOTIFICATION_DISABLE_BINDER", "disableBinder"},
    {"x-qvr-disableChat", "NOTIFICATION_DISABLE_CHAT", "disableChat"},
    {"x-qvr-Notification", "NOTIFICATION_ENABLE_NOTIFICATION", "enableNotification"},
};

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char can hold. "x-qvr-disableChat" becomes "X-QVR-DISABLECHAT".
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// (name, key, value) of each recorded notification.
struct Posted {
    std::string name;
    std::string key;
    std::string value;
    // Memberwise equality lets EXPECT_EQ compare whole vectors, so a missing, surplus, reordered
    // or wrongly valued notification fails a single check.
    bool operator==(const Posted&) const = default;
};

// Flattens the recorded notifications in the order they came. A userInfo that is no dictionary, or
// has other than one entry, turns into the key "?" with its description as the value. That keeps
// begin() from being read on an empty dictionary, and the odd payload shows up in the failure
// message.
std::vector<Posted> posted(const NotificationRecorder& recorder) {
    std::vector<Posted> out;
    for (const auto& e : recorder.entries()) {
        const auto* dict = e.userInfo.asDictionary();
        if (!dict || dict->size() != 1) {
            out.push_back({e.name, "?", e.userInfo.description()});
            continue;
        }
        out.push_back({e.name, dict->begin()->first, dict->begin()->second.stringValue()});
    }
    return out;
}

// Taken from the expected table and not from the adaptor's, so the recorder's names do not depend
// on the code under test.
std::vector<std::string> tableNotifications() {
    std::vector<std::string> out;
    for (const auto& row : kExpectedTable) out.push_back(row.notification);
    return out;
}

class PolicyHeadersTest : public ::testing::Test {
protected:
    // config_ is already built by its member initializer when this runs. The adaptor shares it,
    // which lets a test change the button flag later without building a new adaptor.
    void SetUp() override { adaptor_ = std::make_shared<RestStorageServiceAdaptor>(config_); }

    std::shared_ptr<StorageServiceConfig> config_ = std::make_shared<StorageServiceConfig>();
    std::shared_ptr<RestStorageServiceAdaptor> adaptor_;
    NotificationRecorder recorder_{tableNotifications()};
};

TEST_F(PolicyHeadersTest, EveryHeaderOfTheTablePostsItsNotificationInTableOrder) {
    // Written in capitals, no header is one of the removed offline spellings.
    RestPolicyHeadersHeaders headers;
    // Filled in table order while the headers go into a dictionary, so the comparison below holds
    // only if posting follows the table and not the order in which the headers were given.
    std::vector<Posted> expected;
    int i = 0;
    for (const auto& row : kExpectedTable) {
        // Each row gets its own value, v0 for the first and v42 for the last, so two rows with
        // swapped values cannot pass. The offline-log row carries v30 here, so its default of "1"
        // must not appear.
        std::string value = "v" + std::to_string(i++);
        headers[upper(row.header)] = value;
        expected.push_back({row.notification, row.key, value});
    }
    adaptor_->postNotification(headers);
    EXPECT_EQ(posted(recorder_), expected);
    for (const auto& e : recorder_.entries()) EXPECT_EQ(e.object, adaptor_.get());

    // The adaptor's own table has the same rows.
    std::size_t count = 0;
    const auto* table = RestStorageServiceAdaptor::policyTable(&count);
    // Must be an ASSERT: the loop below indexes both tables up to count and would read past the
    // shorter one if the sizes differed.
    ASSERT_EQ(count, std::size(kExpectedTable));
    // Only the header spelling is compared here, case included. Notification names and keys were
    // already covered by the posting check above.
    for (std::size_t r = 0; r < count; ++r) EXPECT_STREQ(table[r].header, kExpectedTable[r].header);
}

TEST_F(PolicyHeadersTest, OfflineHeadersCountOnlyForRealTimeAndButtonSignIn) {
    const Posted offline{"DISABLE_OFFLINE", "disableOffLine", "1"};
    const Posted briefcase{"NOTIFICATION_OFFLINE_BRIEFCASE", "enableOfflineBriefCase", "1"};
    const Posted logDefault{"NOTIFICATION_DISABLE_OFFLINELOG", "disableOffLineLog", "1"};
    // A sign-in's answer without the idle policy turns it off.
    const Posted noIdlePolicy{"NOTIFICATION_AUTO_LOGOUT", "autoLogout", "0"};
    // One call of postNotification. The options travel with the call, whereas buttonLogin goes
    // through the shared config, and the sign-in marker "isLogin" is passed among the headers.
    struct Case {
        const char* what;
        RestPolicyHeadersHeaders headers;
        Options options;
        bool buttonLogin;
        std::vector<Posted> expected;
    };
    // Expected entries stand in table order, not in the order of the headers. For the button
    // sign-in that gives auto-logout, then the offline-log default, then the briefcase. No case
    // sends the offline-log header, so logDefault is in each expectation. The briefcase header
    // needs both the isLogin marker and the button flag; with just one of them it is dropped.
    const Case cases[] = {
        {"listing", {{"X-Qvr-Disableoffline", "1"}}, {}, false, {logDefault}},
        {"real-time listing",
         {{"X-Qvr-Disableoffline", "1"}},
         {{"isRealTime", "1"}},
         false,
         {offline, logDefault}},
        {"isRealTime not 1", {{"X-Qvr-Disableoffline", "1"}}, {{"isRealTime", "0"}}, false, {logDefault}},
        {"automatic sign-in",
         {{"x-qvr-use-offline-briefcase", "1"}, {"isLogin", "isLogin"}},
         {},
         false,
         {noIdlePolicy, logDefault}},
        {"button sign-in",
         {{"x-qvr-use-offline-briefcase", "1"}, {"isLogin", "isLogin"}},
         {},
         true,
         {noIdlePolicy, logDefault, briefcase}},
        {"sign-in with the idle policy",
         {{"x-qvr-auto-logout", "1"}, {"isLogin", "isLogin"}},
         {},
         false,
         {{"NOTIFICATION_AUTO_LOGOUT", "autoLogout", "1"}, logDefault}},
        {"button flag without the sign-in marker",
         {{"x-qvr-use-offline-briefcase", "1"}},
         {},
         true,
         {logDefault}},
        // Another spelling of a removed header is not removed.
        {"other capitals",
         {{"X-Qvr-DisableOfflineBriefcase", "1"}},
         {},
         false,
         {logDefault, {"NOTIFICATION_DISABLE_OFFLINE_BRIEFCASE", "disableOfflineBriefCase", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder and the config outlive a single case. Without the clear, earlier
        // notifications would be counted again, and without setting the flag each time, the true
        // of one case would carry over to the next.
        recorder_.clear();
        config_->setIsPressButtonLogin(c.buttonLogin);
        adaptor_->postNotification(c.headers, c.options);
        EXPECT_EQ(posted(recorder_), c.expected);
    }
}

TEST_F(PolicyHeadersTest, ValuesAndDefaults) {
    // Nothing at all for no headers.
    adaptor_->postNotification(RestPolicyHeadersHeaders{});
    // Even the real-time option brings out no offline-log default when the dictionary is empty;
    // the default needs at least one header.
    adaptor_->postNotification(RestPolicyHeadersHeaders{}, Options{{"isRealTime", "1"}});
    EXPECT_TRUE(recorder_.entries().empty());

    // An empty value is posted empty; the offline-log header takes its own value when present.
    adaptor_->postNotification(
        RestPolicyHeadersHeaders{{"x-qvr-disableChat", ""}, {"X-QVR-DISABLEOFFLINELOG", "0"}});
    // The offline-log entry comes first although its header was given second, again because of
    // table order. Its capital spelling is matched too, and its "0" replaces the default "1"
    // instead of being posted beside it.
    EXPECT_EQ(posted(recorder_),
              (std::vector<Posted>{{"NOTIFICATION_DISABLE_OFFLINELOG", "disableOffLineLog", "0"},
                                   {"NOTIFICATION_DISABLE_CHAT", "disableChat", ""}}));

    // The connect check's answer gets no offline-log default.
    recorder_.clear();
    // The unrelated Content-Type header keeps the dictionary from being empty, so the silence is
    // due to isConnect and not to the empty case tested above.
    adaptor_->postNotification(RestPolicyHeadersHeaders{{"Content-Type", "text/xml"}},
                               Options{{"isConnect", "1"}});
    EXPECT_TRUE(recorder_.entries().empty());

    // Of two names that differ only in case one value survives, posted once.
    recorder_.clear();
    // isConnect keeps the offline-log default out, so the chat entry is the only one expected.
    // Which of the two values wins is left open on purpose: the check accepts either, but not
    // both.
    adaptor_->postNotification(
        RestPolicyHeadersHeaders{{"x-qvr-disablechat", "a"}, {"X-QVR-DISABLECHAT", "b"}},
        Options{{"isConnect", "1"}});
    auto chat = posted(recorder_);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_TRUE(chat[0].value == "a" || chat[0].value == "b");
}

TEST_F(PolicyHeadersTest, ChatRoomAccessTime) {
    // Of the four calls below only the first may post: it has the exact header name and a
    // chat-room path. The others each break one condition, and their values "1" and "2" would
    // reveal which one slipped through.
    NotificationRecorder access({kNotificationLastAccessTime});
    adaptor_->refreshAccessTime(RestPolicyHeadersHeaders{{"x-qvr-access-time", "20240101120000"}},
                                "/CHATROOM/room1/CHATPLAIN");
    adaptor_->refreshAccessTime(RestPolicyHeadersHeaders{{"x-qvr-access-time", "1"}}, "/FOLDER/room1");
    adaptor_->refreshAccessTime(RestPolicyHeadersHeaders{{"X-Qvr-Access-Time", "2"}},
                                "/CHATROOM/room1");  // exact spelling only
    adaptor_->refreshAccessTime(RestPolicyHeadersHeaders{}, "/CHATROOM/room1");
    auto entries = access.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].object, adaptor_.get());
    // Comparing the whole dictionary also rules out further keys beside accessTime. The time is
    // passed on as the text received.
    EXPECT_EQ(entries[0].userInfo, ns::Value::dictionary({{"accessTime", "20240101120000"}}));
}

// Goes through connect() against the emulated server, where PolicyHeadersTest calls
// postNotification directly. This checks that connect itself hands over the answer's headers with
// the right options.
class PolicyHeadersConnectTest : public resttest::RestFixture {};

TEST_F(PolicyHeadersConnectTest, ConnectAnswerPostsItsPolicyWithoutTheDefaults) {
    server().addRoute("GET", "/Version", [](const emu::Request&) { return resttest::versionAnswer(); });
    emu::Fault policy;
    // The fault is used here only to add headers to an otherwise good answer. Storage and chat are
    // posted despite their changed capitals, X-Qvr-Disableoffline is dropped because this is no
    // real-time listing, and no offline-log default is added.
    policy.extraHeaders = {
        {"x-qvr-Storage", "100/2000"}, {"X-Qvr-Disableoffline", "1"}, {"X-QVR-DISABLECHAT", "1"}};
    server().setFault("/Version", policy);
    NotificationRecorder recorder(tableNotifications());
    ASSERT_EQ(adaptor().connect(), CloudServiceResult::kSuccess);
    EXPECT_EQ(posted(recorder), (std::vector<Posted>{{"STORAGE_SIZE_CHANGE", "storage", "100/2000"},
                                                     {"NOTIFICATION_DISABLE_CHAT", "disableChat", "1"}}));

    // A failed check posts none.
    recorder.clear();
    // The fault keeps its extra headers and changes only the status, so the policy is withheld
    // because of the failed check and not for lack of headers.
    policy.status = 503;
    server().setFault("/Version", policy);
    EXPECT_EQ(adaptor().connect(), CloudServiceResult::kNoServerConnection);
    EXPECT_TRUE(recorder.entries().empty());
}

}  // namespace
