#pragma once
// The paging page viewer under test: a test-only subclass that serves a folder of page images
// (its own data source, delegate, full-image source and strip source), counts the data source's
// calls per page and thread, records the hooks it is given, and can hold pages back ("late")
// until the test lets them arrive from a worker thread with one of the two download
// notifications. And a fixture that presents it full screen in a window on the manual clock.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/slides/PdfInfoModel.h"
#include "Classes/viewers/pageimage/ImageViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/viewers/PageViewTestSupport.h"

class TestPageViewer : public ImageViewController,
                       public ImageViewControllerDataSource,
                       public ImageViewControllerDelegate,
                       public FullImageDataSource,
                       public ImageThumbViewDataSource {
public:
    TestPageViewer(const PageImageFolder& folder, std::uint64_t count) : folder_(folder), count_(count) {}

    std::string className() const override { return "TestPageViewer"; }
    // The viewer's own page window and title besides the data source's answers.
    using ImageViewController::imageAtIndex;
    using ImageViewController::titleForImageAtIndex;

    void loadView() override {
        ImageViewController::loadView();
        setDataSource(ns::weakSelf<ImageViewControllerDataSource>(this));
        setDelegate(ns::weakSelf<ImageViewControllerDelegate>(this));
        setFullImageDataSource(ns::weakSelf<FullImageDataSource>(this));
        if (imageThumbView()) imageThumbView()->setDataSource(ns::weakSelf<ImageThumbViewDataSource>(this));
    }

    // ---------------------------------------------------------------- pages
    // The page image served for a page: one of the folder's four, by page.
    ui::ImagePtr pageImage(std::uint64_t index) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto replaced = replaced_.find(index);
        if (replaced != replaced_.end()) return replaced->second;
        return folder_.preview(index % 4);
    }
    // Pages answered with nothing until they arrive.
    void holdBack(std::set<std::uint64_t> pages) {
        std::lock_guard<std::mutex> lock(mutex_);
        late_ = std::move(pages);
    }
    // The page becomes available (with another image, when given) and its download is posted
    // from a worker thread, as the page-image viewer's workers do.
    void arrive(std::uint64_t index, const char* notification, ui::ImagePtr image = nullptr) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            late_.erase(index);
            if (image) replaced_[index] = image;
        }
        std::thread worker([notification, index] {
            ns::Notification note;
            note.name = notification;
            note.objectValue = ns::Value(static_cast<long long>(index));
            ns::NotificationCenter::defaultCenter().post(note);
        });
        worker.join();
    }
    // The number of pages the data source answers from now on (a list that lost pages).
    void setCount(std::uint64_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ = count;
    }
    std::map<std::uint64_t, int> loadsPerPage() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return loads_;
    }
    int backgroundLoads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return backgroundLoads_;
    }
    void resetCounts() {
        std::lock_guard<std::mutex> lock(mutex_);
        loads_.clear();
        backgroundLoads_ = 0;
    }

    // ImageViewControllerDataSource
    std::uint64_t imageCountForImageViewController(ImageViewController&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    PageObject imageAtIndex(std::uint64_t index, ImageViewController&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++loads_[index];
        if (std::this_thread::get_id() != mainThread_) ++backgroundLoads_;
        EXPECT_LT(index, count_);
        if (late_.count(index)) return {};
        auto replaced = replaced_.find(index);
        if (replaced != replaced_.end()) return replaced->second;
        return folder_.preview(index % 4);
    }
    std::optional<std::string> titleForImageAtIndex(std::uint64_t index, ImageViewController&) override {
        titleRequests.push_back(index);
        return "handbook.pdf";
    }

    // ImageViewControllerDelegate
    void imageViewControllerGoBack(ImageViewController&, ui::BarButtonItem&) override { ++backPresses; }

    // FullImageDataSource
    std::int64_t viewerCurrentPageIndex() override { return currentPageIndex(); }
    PageObject imageScrollView(ImageScrollView&, std::uint64_t index) override { return folder_.full(index % 4); }

    // ImageThumbViewDataSource
    std::uint64_t thumbCountForImageThumbView(ImageThumbView&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    PageObject thumbAtIndex(std::uint64_t index, ImageThumbView&) override { return folder_.thumb(index % 4); }

    // Hooks
    void startDownloadFromPage(std::int64_t index) override { downloadStarts.push_back(index); }
    void resetCurrentPageDialogCount() override { ++dialogCountResets; }
    bool canPressPSEdit() override { return canPress; }
    void showDialogDeleteXmlFile() override { ++deleteQuestions; }
    std::shared_ptr<PdfInfoModel> getcurrentPagePdfInfoModel() override { return currentRow; }

    std::vector<std::int64_t> downloadStarts;
    std::vector<std::uint64_t> titleRequests;
    int dialogCountResets = 0;
    bool canPress = true;
    int deleteQuestions = 0;
    std::shared_ptr<PdfInfoModel> currentRow;
    int backPresses = 0;

private:
    const PageImageFolder& folder_;
    std::uint64_t count_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::set<std::uint64_t> late_;
    std::map<std::uint64_t, ui::ImagePtr> replaced_;
    std::map<std::uint64_t, int> loads_;
    int backgroundLoads_ = 0;
};

// The viewer presented full screen over a plain root, on the manual clock.
class PageViewerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = commonAppDelegate::object();
        app = std::make_shared<AppDelegateShared>();
        config = std::make_shared<AppConfig>();
        config->setCurrentServerVersion("2.5");
        policy = std::make_shared<ConfigInfo>();
        policy->setDisablePDFNote(false);
        app->setConfig(config);
        app->setConfigDefine(policy);
        app->setSettings(std::make_shared<Settings>());
        commonAppDelegate::setObject(app);
    }
    void TearDown() override {
        SafeModalViewControllerPresenter::resetForTesting();
        if (window) {
            ui::ScreenInspector::settle();
            window.reset();
        }
        viewer.reset();
        ns::dispatch::drainGlobalQueues();
        ui::TestInput::wait(0.1);
        // A page's whole picture asked for meanwhile is read from this fixture's folder: done
        // before the folder goes.
        ns::dispatch::drainGlobalQueues();
        for (int i = 0; i < 1000 && ns::RunLoop::main().runOnce(0); ++i) {
        }
        ui::ApplicationDriver::reset();
        ui::Screen::main().reset();
        commonAppDelegate::setObject(previous_);
    }

    // Makes the viewer (its view loaded) without showing it.
    std::shared_ptr<TestPageViewer> make(std::uint64_t pages) {
        auto made = std::make_shared<TestPageViewer>(folder, pages);
        made->loadViewIfNeeded();
        return made;
    }
    // Presents a viewer of `pages` pages in a window of the screen's size.
    void open(std::uint64_t pages, std::set<std::uint64_t> late = {}) {
        viewer = std::make_shared<TestPageViewer>(folder, pages);
        viewer->holdBack(std::move(late));
        window = std::make_shared<ui::Window>();
        root = std::make_shared<VHViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        app->setWindow(window);
        viewer->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        SafeModalViewControllerPresenter::present(root, viewer, false);
        settle();
    }
public:
    // Lets the background loads finish and the main queue run, and the pictures the loads
    // handed back reach their pages.
    static void settle(double seconds = 0.05) {
        ns::dispatch::drainGlobalQueues();
        ui::TestInput::wait(seconds);
        ns::dispatch::drainGlobalQueues();
        for (int i = 0; i < 1000 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    }
    std::shared_ptr<ImageScrollView> visiblePage(std::uint64_t index) const {
        for (const auto& page : viewer->visiblePages()) {
            if (page->index() == index) return page;
        }
        return nullptr;
    }
    std::set<std::uint64_t> visibleIndexes() const {
        std::set<std::uint64_t> out;
        for (const auto& page : viewer->visiblePages()) out.insert(page->index());
        return out;
    }
    // The window rectangle of a view.
    static cg::Rect onScreen(const ui::View& view) { return view.convertRectToView(view.bounds(), nullptr); }
    // The first button below `view` showing `title`.
    static std::shared_ptr<ui::Button> findButton(const std::shared_ptr<ui::View>& view, const std::string& title) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) {
            if (button->currentTitle().value_or("") == title) return button;
        }
        for (const auto& child : view->subviews()) {
            if (auto found = findButton(child, title)) return found;
        }
        return nullptr;
    }
    static void tapItem(const std::shared_ptr<ui::BarButtonItem>& item) {
        ASSERT_NE(item->view(), nullptr);
        ui::TestInput::tap(item->view());
    }

protected:
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    // Page images: portrait ones (thumbnails 60 x 80) and one landscape.
    PageImageFolder folder{{{600, 800}, {800, 600}, {1200, 1600}, {1000, 1300}}};
    std::shared_ptr<AppDelegateShared> app;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<ConfigInfo> policy;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VHViewController> root;
    std::shared_ptr<TestPageViewer> viewer;

private:
    std::shared_ptr<AppDelegateShared> previous_;
};
