// The facade's common pattern: the alert table of the file operations by result code, the alerts
// as the alert hook receives them, the network rule end to end, and the upload-queue controls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "platform/foundation/Localization.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

using Op = StorageServiceLogic::FileOperation;
using Keys = StorageServiceLogic::AlertKeys;

// Builds a title-only pair. The empty second key means no message at all, which showAlert has to
// carry through to the alert hook.
Keys T(const char* key) {
    return Keys{key, std::nullopt};
}
// The title is always "warning" and the given key goes into the message. Pairs hold keys rather
// than translated text, so the table can be compared whatever the language.
Keys W(const char* key) {
    return Keys{"warning", std::string(key)};
}
Keys A(const char* key) {
    return Keys{"alert", std::string(key)};
}
// Here the English sentences themselves serve as the keys; the end-to-end test below looks both up
// through ns::localizedString.
const Keys kNetwork{"Network Error", std::string("Can't connect to network.")};

// One call of fileOperationAlert and its answer. The last two fields have defaults so that a row
// names them only when they matter. errorCode is an input, the call's third argument, and not part
// of what is expected; an empty expected means no alert.
struct Case {
    Op operation;
    std::int64_t code;
    std::optional<Keys> expected;
    std::optional<std::int64_t> errorCode = std::nullopt;
    bool movingToTrash = false;
};

class StorageServiceLogicCommonTest : public datatest::DataLayerTest {
protected:
    // The base fixture goes first, since delegate_ comes from it. The sign-in time must not be
    // empty: without it a listing answers 3 and 9 with the sign-in alert, and the table below
    // expects the ordinary cells.
    void SetUp() override {
        DataLayerTest::SetUp();
        auto record = std::make_shared<ConfigInfo>();
        record->setLastLoginTime(std::string("Mon, 14 Dec 2026 10:00:00 GMT"));
        delegate_->setConfigDefine(record);
    }
};

TEST_F(StorageServiceLogicCommonTest, AlertTableOfTheFileOperations) {
    // The code alone doesn't pick the cell. Chmod with 9 gives "warning" and share_file_failed,
    // but with error code 12 it gives "alert" and file_not_exist. Move with 23 speaks of renaming,
    // and of the trash once movingToTrash is true. When a cell changes, look for other rows with
    // the same operation and code.
    const std::vector<Case> cases = {
        // 1 and 4 never alert; 3 is the network rule everywhere, the web link included.
        {Op::MakeFolder, 1, std::nullopt},
        {Op::Copy, 4, std::nullopt},
        {Op::Publish, 3, kNetwork},
        {Op::DeleteFile, 3, kNetwork},
        // Column cells that differ from the last row.
        {Op::MakeFolder, 5, T("message_have_file")},
        {Op::DeleteFile, 5, W("delete_file_failed")},
        {Op::Copy, 5, std::nullopt},
        {Op::Move, 5, std::nullopt},
        {Op::MakeFolder, 8, T("message_capacity_lack")},
        {Op::Copy, 8, A("message_space_max_please_delete_file_or_add_space")},
        {Op::DeleteFile, 9, A("file_not_exist")},
        {Op::Copy, 9, A("message_item_no_longer_located")},
        {Op::Move, 9, std::nullopt},
        {Op::Chmod, 9, W("share_file_failed")},
        {Op::Chmod, 9, A("file_not_exist"), 12},
        {Op::Chmod, 24, T("FileCopyDestErrorMessage"), 12},
        {Op::Chmod, 23, T("message_copying_can_not_change_authority"), 12},
        {Op::Chmod, 6, A("file_not_exist"), 12},
        {Op::Copy, 12, A("file_not_exist")},
        {Op::Move, 14, T("message_upload_failed_name_may_be_changed")},
        {Op::FolderInfoOnLine, 14, W("get_folder_failed")},
        {Op::Move, 22, T("message_sharefolder_gone")},
        {Op::DeleteFile, 23, T("message_copying_can_not_delete")},
        {Op::Move, 23, T("message_copying_can_not_rename")},
        {Op::Move, 23, T("message_copying_cannot_be_moved_to_trash"), std::nullopt, true},
        {Op::Publish, 23, T("FileCopySourceErrorMessage")},
        {Op::MakeFolder, 24, W("download_file_failed")},
        {Op::DeleteFile, 24, T("FileCopyDestErrorMessage")},
        {Op::Publish, 26, T("message_error_bad_requst_400")},
        {Op::FolderInfoOnLine, 27, T("message_network_error_ex_css")},
        {Op::FolderInfoOnLine, 6, std::nullopt},
        // A listing the device could not write is said to be the device's, not the server's.
        {Op::FolderInfoOnLine, 32, Keys{"get_folder_failed", std::string("message_device_storage_full")}},
        {Op::FolderInfoOnLine, 33, Keys{"get_folder_failed", std::string("message_local_write_failed")}},
        // Codes the table does not name fall to the last row; the web link shows nothing there.
        {Op::MakeFolder, 19, W("download_file_failed")},
        {Op::DeleteFile, 19, W("delete_file_failed")},
        {Op::Copy, 0, W("share_file_failed")},
        {Op::FolderInfoOnLine, 19, W("get_folder_failed")},
        {Op::Publish, 19, std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace names the operation by its enum number and the code. Rows that share both,
        // such as the two for Move with 23, are told apart by the expected value in the failure
        // text.
        SCOPED_TRACE(::testing::Message()
                     << "operation " << static_cast<int>(c.operation) << " code " << c.code);
        EXPECT_EQ(StorageServiceLogic::fileOperationAlert(c.operation, c.code, c.errorCode, c.movingToTrash),
                  c.expected);
    }
}

TEST_F(StorageServiceLogicCommonTest, ListingWithoutARecordedSignInAsksToSignIn) {
    // Empties the time that SetUp recorded; an empty string counts as never having signed in.
    commonAppDelegate::configDefine()->setLastLoginTime(std::string());
    const Keys signIn{"word_login", std::string("message_can_not_login_please_check")};
    // The missing sign-in outranks even the network rule: 3 would otherwise give kNetwork. Code 1
    // still stays silent, so only a result that alerts is replaced.
    EXPECT_EQ(StorageServiceLogic::fileOperationAlert(Op::FolderInfoOnLine, 3), signIn);
    EXPECT_EQ(StorageServiceLogic::fileOperationAlert(Op::FolderInfoOnLine, 9), signIn);
    EXPECT_EQ(StorageServiceLogic::fileOperationAlert(Op::FolderInfoOnLine, 1), std::nullopt);
    // Other operations keep their own cells.
    EXPECT_EQ(StorageServiceLogic::fileOperationAlert(Op::DeleteFile, 9), A("file_not_exist"));
}

TEST_F(StorageServiceLogicCommonTest, UnreachableNetworkGivesOneNetworkAlertAndResultThree) {
    // The server runs although the network is reported as down, so that the empty request list at
    // the end shows the command was stopped before it sent anything.
    startServer();
    makeManager();
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);

    auto command = CommandFactory::makeMakeDirCommand(std::string("/FOLDER/new"));
    // runCommand reports the result but must not alert by itself. The alert comes from
    // showResultAlert, which is handed the command and not the returned 3, so two alerts here
    // would mean both had raised one.
    EXPECT_EQ(StorageServiceLogic::runCommand(command), 3);
    StorageServiceLogic::showResultAlert(Op::MakeFolder, command);
    const auto alerts = NeighbourServices::recordedAlerts();
    // An ASSERT, because alerts[0] below would read past the end of an empty list.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, ns::localizedString("Network Error"));
    EXPECT_EQ(alerts[0].message, ns::localizedString("Can't connect to network."));
    EXPECT_TRUE(server_->server().requests().empty());
}

TEST_F(StorageServiceLogicCommonTest, TitleOnlyAlertsCarryNoMessage) {
    StorageServiceLogic::showAlert(T("message_have_file"));
    const auto alerts = NeighbourServices::recordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, ns::localizedString("message_have_file"));
    EXPECT_FALSE(alerts[0].message);
}

TEST_F(StorageServiceLogicCommonTest, BatchControlsAnswerOneAndFollowTheQueue) {
    // Without a storage client nothing runs and the answers stay the same.
    EXPECT_EQ(StorageServiceLogic::startBatch(true), 1);
    EXPECT_FALSE(StorageServiceLogic::isForceStop());

    startServer();
    makeManager();
    // The steps build on each other: stopping raises the flag, startBatch(false) leaves it raised,
    // and only startBatch(true) lowers it. Since all three calls answer 1, the flag is the only
    // thing here that tells them apart.
    EXPECT_EQ(StorageServiceLogic::forceStopBatch(), 1);
    EXPECT_TRUE(StorageServiceLogic::isForceStop());
    EXPECT_EQ(StorageServiceLogic::startBatch(false), 1);
    EXPECT_TRUE(StorageServiceLogic::isForceStop());
    EXPECT_EQ(StorageServiceLogic::startBatch(true), 1);
    EXPECT_FALSE(StorageServiceLogic::isForceStop());
}

}  // namespace
