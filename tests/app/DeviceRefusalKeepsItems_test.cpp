// cloud-client's application in-process and headless, signed in to the emulator: a device the
// server refuses (result 16), met by the browser's listing or by the phone book's read, signs out
// through the application's own delegate, and what the device keeps for the account (a queued
// upload with its command file, a recording marked saved, the recorder's unsaved recording, the
// annotations saved on the device) stays whole, waiting for the account's next sign-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Classes/browser/BrowserException.h"
#include "Classes/browser/FinderViewController.h"
#include "Classes/data/VarnholtCloudService.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "tests/app/SignedInAppTestSupport.h"

namespace {

namespace fs = std::filesystem;

// For each way of meeting the refusal, the test signs in, queues an upload, writes three more
// files, triggers the sign-out, answers the alerts until the splash shows and then compares what
// is left. Both rounds use the same fixture and temporary directory, so a round ends by quitting
// the application and deleting that directory. The reader below gives an empty string for a file
// it cannot open, so a lost item shows up as a mismatch with its non-empty bytes.
std::string deviceRefusalBytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DeviceRefusalKeepsItemsTest : public apptest::SignedInAppTest {
public:
    // Public because the row functions call it through a reference to this fixture from inside the
    // test's own derived class, where C++ would not allow access to a protected member.
    std::shared_ptr<VarnholtHDSplitViewController> window() const { return mainWindow(); }
};

TEST_F(DeviceRefusalKeepsItemsTest, TheBrowsersAndThePhoneBooksRefusalSignOutKeepingEveryItem) {
    struct Row {
        const char* cause;
        std::function<void(DeviceRefusalKeepsItemsTest&)> meet;
    };
    const std::vector<Row> rows = {
        {"the browser's listing refused",
         [](DeviceRefusalKeepsItemsTest& t) {
             std::shared_ptr<FinderViewController> finder;
             for (const auto& screen : t.window()->tabVCRight()->viewControllers())
                 if (auto found = std::dynamic_pointer_cast<FinderViewController>(screen)) finder = found;
             ASSERT_TRUE(finder);
             // The exception is handed straight to the controller, so the emulator need not refuse
             // a real listing; the other row calls the static sign-out directly in the same way.
             finder->handleException(BrowserException("ls", "16"));
         }},
        {"the phone book's read refused", [](DeviceRefusalKeepsItemsTest&) { PhoneBookViewController::signOutRefusedDevice(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cause);
        signInWithSavedAccount();
        // A fatal assertion inside the sign-in helper returns only from that helper, so the test
        // has to look for it here before using the application.
        ASSERT_FALSE(HasFatalFailure());
        auto client = app->calDataManger()->cloudSrv();
        // Sending is stopped before the upload is queued; a running batch could send it and empty
        // the queue before the count is checked.
        StorageServiceLogic::forceStopBatch();
        const auto account = client->sendingAccount();
        ASSERT_TRUE(account);
        ASSERT_TRUE(PersonalItems::rememberAccount(*account));
        const std::string text = std::string("ann's words, ") + row.cause;
        auto memo = CommandFactory::makePutCommand(std::nullopt, std::string("/FILE/memo.txt"),
                                                   std::make_shared<ns::Data>(text.begin(), text.end()));
        memo->inputParameter()->setDisplayName(std::string("memo.txt"));
        ASSERT_TRUE(client->addCommand(memo));
        // The path is noted before the sign-out, so the later check looks for this very file. The
        // front command is the memo only if the queue was empty before, which the count of 1 below
        // confirms.
        const std::string commandFile = client->batchQueue()->front()->realFileName();
        // The saved recording carries the account's tag in its file name and the annotation slot
        // is derived from the same account, while the recorder's work file is asked for without
        // one. The three contents differ, so an exchanged file would be noticed too.
        const std::vector<std::pair<fs::path, std::string>> items = {
            {fs::path(PathLocalStore::fullPathOfTempFile("", std::string(PathLocalStore::kCategorySaved) + "/caf")) /
                 ("saved-@" + PersonalItems::accountTag(*account) + "@recording.caf"),
             "saved recording"},
            {StorageServiceLogic::recorderWorkFile(), "unsaved recording"},
            {PersonalItems::annotationSlot(*account), "annotations"},
        };
        for (const auto& [path, bytes] : items) {
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }

        row.meet(*this);
        // The refusal's alert, answered as the person does; the sign-in splash follows it.
        settle();
        // Answers at most five alerts with their first button and stops early when none is left.
        // The bound keeps an alert that returns each time from looping forever; the wait for the
        // splash then decides.
        for (int i = 0; i < 5; ++i) {
            const auto alert = ui::ScreenInspector::currentAlert();
            if (!alert || alert->buttonTitles().empty()) break;
            ASSERT_TRUE(ui::ScreenInspector::tapButton(alert->buttonTitles().front()));
            settle();
        }
        ASSERT_TRUE(serveUntil([this] { return splashShown(); })) << ui::ScreenInspector::describeScreen();
        settle();
        EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);
        // Asked of the client obtained before the refusal: 0 would mean the sign-out dropped the
        // upload, 2 that it was queued twice.
        ASSERT_EQ(client->getBatchCount(), 1u);
        EXPECT_TRUE(fs::exists(commandFile));
        EXPECT_TRUE(fs::exists(client->commandDataFilePath()));
        for (const auto& [path, bytes] : items) EXPECT_EQ(deviceRefusalBytesOf(path), bytes) << path;
        // The application ends before its files are deleted. Without the deletion, an upload left
        // from this round could be found after the next sign-in and raise the count to 2.
        quit();
        fs::remove_all(PathLocalStore::temporaryDirectory());
    }
}

}  // namespace
