#pragma once
// The chat screens against the emulator: the memo screens' fixture with the demo company's room
// "/Projects" open (a chat room of the shared tree), the attachment switch on, a count of
// "CHATLIST_REFRESH_NOTIFICATION", and helpers for the room's messages, listed records, the file
// picker's answer and small camera and library pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/memo/ChatEditViewController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/memo/MemoScreenTestSupport.h"

namespace chattest {

// Serves the calling thread's run loop until `done` holds (at most a generous real while), without
// moving the clock (for a manual clock that stands while workers answer).
inline bool pumpUntil(const std::function<bool()>& done, int milliseconds = 30000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        ns::RunLoop::current().runOnce(0);
        if (done && done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done && done();
}

class ChatScreenTest : public memotest::MemoScreenTest {
protected:
    static constexpr const char* kRoom = "/Projects";

    void SetUp() override {
        MemoScreenTest::SetUp();
        tree().setChatRoom("DEMO", kRoom);
        manager_->setCurrentChatRoomFullPath(std::string(kRoom));
        config_->setEnableChatAddFolder(true);
        auto& center = ns::NotificationCenter::defaultCenter();
        chatRefreshObserver_ = ns::ObserverToken(
            center, center.addObserver(ChatEditViewController::kChatListRefreshNotification,
                                       [this](const ns::Notification&) { ++chatRefreshes; }));
    }
    void TearDown() override {
        chatRefreshObserver_.reset();
        ns::dispatch::drainGlobalQueues();
        MemoScreenTest::TearDown();
    }

    static std::string month() { return Path::partialCurrentMouthPathFromDate(); }
    // The message files of the room's current month: (name, body).
    std::vector<std::pair<std::string, std::string>> messages() {
        std::vector<std::pair<std::string, std::string>> out;
        const auto nodes = tree().children(demo(), std::string("/SHAREFOLDER") + kRoom + "/.CHAT./" + month());
        if (!nodes) return out;
        for (const auto& node : *nodes)
            out.emplace_back(node.name, tree().content(demo(), "/SHAREFILE" + node.fullPath).value_or(""));
        return out;
    }
    // The listed record named so in a folder (clear path, e.g. "/SHAREFOLDER/Projects").
    std::shared_ptr<fileInformation> listed(const std::string& folder, const std::string& name) {
        StorageServiceLogic::FileInfoList records;
        StorageServiceLogic::getFolderInfo(Path::urlPathFromPath(folder).value_or(folder), records, nullptr);
        for (const auto& record : records)
            if (record && record->displayName() == name) return record;
        return nullptr;
    }
    // The file picker's answer, as it posts it after "insert_file_as_attachment".
    static void pick(const std::string& displayPath, const std::shared_ptr<fileInformation>& record,
                     std::optional<bool> isFolder) {
        ns::Value answer = ns::Value::dictionary();
        answer.set("path", ns::Value(displayPath));
        if (isFolder) answer.set("PATH_SELECT_IS_FOLDER", ns::Value(*isFolder));
        ns::Notification note;
        note.name = "insert_file_or_folder_path_notification";
        note.objectValue = answer;
        if (record) note.payload = record;
        ns::NotificationCenter::defaultCenter().post(note);
        turn();
    }
    static std::string shared(const std::string& rest) {
        return "/" + ns::localizedString("folder_name_sharefolder2") + rest;
    }
    static std::string personal(const std::string& rest) {
        return "/" + ns::localizedString("folder_name_myfolder2") + rest;
    }
    // A small flat JPEG.
    static ns::Data jpegPicture(double red) {
        auto image = ui::Image::render({64, 48}, 1, true, [red](cg::Context& context) {
            context.setFillColor(red, 0.4, 0.2, 1);
            context.fillRect({0, 0, 64, 48});
        });
        return image->jpegData(0.9).value_or(ns::Data{});
    }
    static void writeFile(const std::filesystem::path& path, const ns::Data& data) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    // Presents the screen as the form sheet it is.
    void presentSheet(const std::shared_ptr<ui::ViewController>& screen) {
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        SafeModalViewControllerPresenter::present(root_, screen, false);
        turn();
        ASSERT_EQ(root_->presentedViewController(), screen) << ui::ScreenInspector::describeScreen();
    }
    std::shared_ptr<ChatEditViewController> newComposer() {
        auto composer = ChatEditViewController::make();
        presentSheet(composer);
        return composer;
    }
    static void type(const std::shared_ptr<ChatEditViewController>& composer, const std::string& text) {
        ui::TestInput::tap(composer->detailTextField());
        ASSERT_TRUE(ui::TestInput::typeText(text));
        turn();
    }
    bool closed(const std::shared_ptr<ui::ViewController>& screen) {
        return waitFor([&] { return !shown(screen); }, 5);
    }

    int chatRefreshes = 0;

private:
    ns::ObserverToken chatRefreshObserver_;
};

}  // namespace chattest
