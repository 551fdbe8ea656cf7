#pragma once
// The memo screens against the emulator on loopback, signed in as the demo user (the browser
// tests' fixture: a key window with a plain root screen), the memo module installed, and a
// delegate whose split view is that root, so that the openers and the binder header present
// their editors over it. Helpers present an editor, tap toolbar items, count "REFRESH_CONTENT",
// read the upload queue and the memo tree, and render screens to PNG under UI_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/Settings.h"
#include "Classes/memo/MemoModule.h"
#include "Classes/memo/NewMemoEditViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/data/QueuedUploads.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/SmallFileSystem.h"

namespace memotest {

// The root screen stands for the main window's split view.
class SplitViewDelegate : public browsertest::RecordingDelegate {
public:
    std::weak_ptr<ui::ViewController> split;
    std::shared_ptr<ui::ViewController> openerSplitViewController() const override { return split.lock(); }
};

using datatest::QueuedUpload;

// The device's temporary store (where the upload queue keeps its files) refusing every write:
// full, or mounted read-only (filled where it cannot be remounted), until release().
enum class StoreRefusal { full, readOnly };
class RefusingStore {
public:
    explicit RefusingStore(StoreRefusal refusal) : disk_(PathLocalStore::temporaryDirectory()) {
        if (refusal == StoreRefusal::readOnly && disk_.makeReadOnly()) return;
        disk_.fill();
    }
    void release() { disk_.release(); }

private:
    testsupport::SmallFileSystem disk_;
};

// The storage client's alerts (the upload queue's) shown on the screen as the application shows
// them, once the action that met them has returned, and kept in order, while this lives.
class ShownClientAlerts {
public:
    ShownClientAlerts() {
        NeighbourServices::setAlertHook([this](const NeighbourServices::Alert& alert) {
            {
                std::lock_guard lock(mutex_);
                messages_.push_back(alert.message.value_or(""));
            }
            // Shown once the action that met it has returned, as a window shows it over what
            // the action left on the screen.
            ns::dispatch::mainAsync([alert] { AlertView::alertWithTitle(alert.title, alert.message); });
        });
    }
    ~ShownClientAlerts() { NeighbourServices::setAlertHook({}); }
    ShownClientAlerts(const ShownClientAlerts&) = delete;
    ShownClientAlerts& operator=(const ShownClientAlerts&) = delete;

    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }
    // Whether the queue said that the upload of this name could not be queued.
    bool saidNotQueued(const std::string& name) const {
        const std::string said = ns::localizedFormat("message_upload_not_queued", name);
        for (const auto& message : messages())
            if (message == said) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

class MemoScreenTest : public browsertest::BrowserServerTest {
protected:
    void SetUp() override {
        BrowserServerTest::SetUp();
        StorageServiceLogic::forceStopBatch();
        auto delegate = std::make_shared<SplitViewDelegate>();
        delegate->split = root_;
        replaceDelegate(delegate);
        MemoModule::install();
        ui::Keyboard::reset();
        refreshObserver_ = ns::ObserverToken(
            ns::NotificationCenter::defaultCenter(),
            ns::NotificationCenter::defaultCenter().addObserver(NewMemoEditViewController::kRefreshContentNotification,
                                                                [this](const ns::Notification&) { ++refreshes; }));
        manager_->setCurrentBinderName(std::string("Site notes"));
    }
    void TearDown() override {
        refreshObserver_.reset();
        closeAlerts();
        if (root_->presentedViewController()) root_->dismissViewController(false);
        turn();
        OpenerScreens::resetAll();
        ui::Keyboard::reset();
        BrowserServerTest::TearDown();
    }

public:
    static void turn(double seconds = 0.1) {
        testsupport::turn(seconds);
        ui::ScreenInspector::settle();
    }
    void present(const std::shared_ptr<ui::ViewController>& screen) {
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        SafeModalViewControllerPresenter::present(root_, screen, false);
        turn();
        ASSERT_EQ(root_->presentedViewController(), screen) << ui::ScreenInspector::describeScreen();
    }
    bool shown(const std::shared_ptr<ui::ViewController>& screen) const {
        return root_->presentedViewController() == screen;
    }
    // An editor made by the module's slot, as the openers make it.
    template <typename Editor>
    std::shared_ptr<Editor> make(OpenerScreenKind kind, const OpenerScreenRequest& request) {
        return std::dynamic_pointer_cast<Editor>(OpenerScreens::make(kind, request).controller);
    }
    // The request of an opened memo: the key path, the name and what the opener stores.
    OpenerScreenRequest opened(const std::string& key, const std::string& name, const std::string& text,
                               bool readOnly = false) {
        OpenerScreenRequest request;
        request.remoteFileUrl = key;
        request.displayName = name;
        request.isReadOnly = readOnly;
        const auto node = tree().find(demo(), key);
        if (node) request.timestamp = std::to_string(node->timestampMs);
        settings_->setRemotePathOfCurrentFile(Path::filePathFromPath(key));
        settings_->setInitialContentOfCurrentFile(text);
        return request;
    }

    static void tapItem(const std::shared_ptr<ui::Toolbar>& toolbar, const std::shared_ptr<ui::BarButtonItem>& item) {
        ASSERT_TRUE(item);
        const cg::Rect r = toolbar->frameForItem(*item);
        ui::TestInput::tap(toolbar, {r.midX(), r.midY()});
        turn();
    }
    // Taps the alert's button titled so and lets the screen settle.
    static bool answer(const std::string& title) {
        const bool tapped = ui::ScreenInspector::tapButton(title);
        turn();
        return tapped;
    }
    static std::string alertMessage() {
        auto alert = ui::ScreenInspector::currentAlert();
        return alert ? alert->message : std::string();
    }

    // The uploads on the queue, oldest first, with their bodies.
    static std::vector<QueuedUpload> queuedUploads() { return datatest::queuedUploads(); }
    // The memo files below a binder of the demo user, by key path.
    std::vector<std::string> memoFiles(const std::string& binder) {
        std::vector<std::string> out;
        for (const auto& path : tree().listing(demo(), "/FOLDER/.MEMO./" + binder))
            if (path.back() != '/') out.push_back("/FILE" + path);
        return out;
    }
    std::vector<emu::Request> requests(const std::string& method, const std::string& prefix) {
        std::vector<emu::Request> out;
        for (auto& r : emuServer_->requests())
            if (r.method == method && r.path.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }
    // What the person's Cancel met: how often it was pressed and how many waits were live then.
    struct CancelPress {
        int cancels = 0;
        std::size_t liveAtCancel = 0;
    };
    // Runs `start` (a read the server never answers) and presses the overlay's Cancel through
    // `split` once a GET of `stalled` has reached the server (the main run loop is served while
    // the read waits).
    CancelPress cancelOnceItArrives(VarnholtHDSplitViewController& split, const char* stalled,
                                    const std::function<void()>& start) {
        CancelPress press;
        const auto timer = ns::RunLoop::main().addTimer(0.01, true, [&] {
            if (press.cancels == 0 && !requests("GET", stalled).empty()) {
                ++press.cancels;
                press.liveAtCancel = OverlayWait::liveCount();
                split.doCancel();
            }
        });
        start();
        ns::RunLoop::main().cancelTimer(timer);
        return press;
    }
    // `stalled` made a route the server never answers, then `start` run and the overlay's Cancel
    // pressed once its GET has arrived: the Cancel met that one wait, offered by the overlay, and
    // left nothing behind (no wait live, the process's cancel flag down).
    void expectTheOverlaysCancelEnds(VarnholtHDSplitViewController& split, const char* stalled,
                                     const std::function<void()>& start) {
        emuServer_->setFault(stalled, emu::Fault{.stall = true});
        clearRequests();
        ui::ScreenInspector::clearAlertLog();
        const int withCancel = recorder_->overlayShown;
        const CancelPress press = cancelOnceItArrives(split, stalled, start);
        EXPECT_EQ(press.cancels, 1);
        EXPECT_EQ(press.liveAtCancel, 1u);
        EXPECT_EQ(OverlayWait::liveCount(), 0u);
        EXPECT_GE(recorder_->overlayShown, withCancel + 1) << "the wait's overlay offers no Cancel";
        EXPECT_FALSE(requestCancelFlag.load()) << "the Cancel left the process's flag up for the next request";
    }
    // Serves the run loop until `done` holds, for at most `seconds` of real time, looking every
    // 20 ms too (it may turn true on another thread with nothing for the run loop to serve).
    bool waitFor(const std::function<bool()>& done, double seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            ns::RunLoop::current().runUntil(done, ns::now() + 0.02);
        }
        return true;
    }
    void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }

    int refreshes = 0;

private:
    ns::ObserverToken refreshObserver_;
};

}  // namespace memotest
