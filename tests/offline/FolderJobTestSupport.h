#pragma once
// Offline folder jobs against the emulator: the offline fixture with a key window (so that the
// engine's alerts are presented and can be read and dismissed), jobs put straight into the
// engine's list, start events as the settings screen posts them, and readers of the offline
// store's copies. Whatever a test switched (free space, network, request listener) is put back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "tests/offline/OfflineTestSupport.h"

namespace offlinetest {

class FolderJobTest : public OfflineServerTest {
protected:
    void SetUp() override {
        ui::ApplicationDriver::reset();
        OfflineServerTest::SetUp();
        makeKeyWindow();
        ui::ScreenInspector::clearAlertLog();
    }
    void TearDown() override {
        if (server_) server_->server().setRequestListener(nullptr);
        OffLineBatchThread::setFreeSpaceSourceForTesting({});
        CurrentNetworkStatus::setDebug(false);
        dismissAlerts();
        OfflineServerTest::TearDown();
        dropKeyWindow();
    }

    // A live job of the folder, appended to the engine's list.
    std::shared_ptr<JobObject> addJob(const std::string& name, std::int64_t folderType = JobObject::kFolderTypeMyFolder) {
        auto job = JobObject::create();
        job->setFolderName(name);
        job->folderType.store(folderType);
        auto engine = this->engine();
        std::lock_guard<std::mutex> guard(engine->offlinelock);
        engine->targetList.push_back(job);
        return job;
    }

    // A start event for the job's folder, posted by the settings controller.
    std::shared_ptr<OfflineEventObject> startEvent(const std::shared_ptr<JobObject>& job) {
        return std::make_shared<OfflineEventObject>(
            kOfflineEventStartDownload, controller().get(),
            ns::Value::dictionary({{"filepath", ns::Value(job->folderName())}, {"uk", ns::Value(job->folderPath())}}));
    }

    // Runs the download of a start event on this (the main) thread, as the handler of the job's
    // current status would.
    void download(const std::shared_ptr<JobObject>& job) {
        const std::int64_t status = job->status.load();
        const char* handler = status == kOfflineJobDone          ? "-[OffLineBatchThread onDone:OfflineEvent:]"
                              : status == kOfflineJobDownloading ? "-[OffLineBatchThread onDownloading:OfflineEvent:]"
                                                                 : "-[OffLineBatchThread onInit:OfflineEvent:]";
        engine()->runFolderDownload(job, startEvent(job), status, handler);
    }

    // The server's key of a seeded item.
    std::string keyOf(const std::string& path) {
        auto node = tree().find(ann(), path);
        EXPECT_TRUE(node) << path;
        return node ? node->key : std::string();
    }

    // The bytes of the offline copy of a file key after the store's leading block (filler of
    // kOffLineHeaderSize bytes that nobody reads); nullopt without a copy.
    static std::optional<std::string> heldContent(const std::string& key) {
        const auto local = Path::getOffLineLocalPath(key);
        if (!local) return std::nullopt;
        const auto bytes = ns::FileManager::readFile(*local);
        const auto header = static_cast<std::ptrdiff_t>(CloudServiceCommand::kOffLineHeaderSize);
        if (!bytes || bytes->size() < static_cast<std::size_t>(header)) return std::nullopt;
        return std::string(bytes->begin() + header, bytes->end());
    }
    static bool hasCommandFile(const std::string& key) {
        const auto local = Path::getOffLineLocalPath(key, std::string("cmd"));
        return local && ns::FileManager::fileExists(*local);
    }

    // The titles of the alerts presented since the last clearAlertLog().
    static std::vector<std::string> alertsShown() {
        std::vector<std::string> titles;
        for (const auto& alert : ui::ScreenInspector::presentedAlerts()) titles.push_back(alert.info.title);
        return titles;
    }
    static std::string text(const std::string& key) { return ns::localizedString(key); }
    // Taps "OK" on every alert on screen.
    static void dismissAlerts() {
        for (int i = 0; i < 10 && ui::ScreenInspector::currentAlert(); ++i) {
            if (!ui::ScreenInspector::tapButton("OK")) break;
        }
        ui::ScreenInspector::settle();
    }
    // The GET requests of file contents (paths of the personal or the shared file tree).
    std::vector<std::string> fileDownloads() {
        std::vector<std::string> paths;
        for (const auto& request : server_->server().requests()) {
            if (request.method == "GET" &&
                (request.path.rfind("/FILE/", 0) == 0 || request.path.rfind("/SHAREFILE/", 0) == 0))
                paths.push_back(request.path);
        }
        return paths;
    }

};

}  // namespace offlinetest
