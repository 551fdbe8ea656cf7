// The net-print registration list and the page thumbnails against the emulator: the rows by
// result code, deletion, the grid of downloaded pages and the viewer over them.
#include "tests/media/SharingTestSupport.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <random>
#include <set>
#include <thread>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/NetPrintInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/media/NetPrintInfoListViewController.h"
#include "Classes/media/NetPrintPhotoModel.h"
#include "Classes/media/NetPrintPhotoShowViewController.h"
#include "Classes/media/NetPrintPhotoViewController.h"
#include "Classes/media/SharingRules.h"
#include "Classes/media/VHNetPrintListCell.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/SwipeGestureRecognizer.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"

namespace mediatest {
namespace {

class NetPrintListTest : public SharingScreenTest {
protected:
    void SetUp() override {
        SharingScreenTest::SetUp();
        add("k-print", "handbook.pdf", "0", "48213907", 10);
        add("k-refused", "huge.pdf", "-2", "", 1);
        add("k-not", "odd.doc", "3", "", 1);
    }
    void add(const std::string& key, const std::string& name, const std::string& code, const std::string& printId,
             int pages) {
        emu::NetPrintRegistration r;
        r.key = key;
        r.user = ann();
        r.fileName = name;
        r.printId = printId;
        r.resultCode = code;
        r.pages = pages;
        r.uploadDate = "Mon, 14 Dec 2026 09:00:00 GMT";
        r.endDate = "Mon, 21 Dec 2026 09:00:00 GMT";
        if (key == "k-print") r.missingPages = {3};
        tree().addNetPrint(r);
    }
    // The list as the information screen's net-print row opens it.
    std::shared_ptr<NetPrintInfoListViewController> openList() {
        FrameHooks::runNetPrintListHook();
        // The hook presents on the main queue.
        ui::TestInput::wait(0.1);
        settle();
        EXPECT_TRUE(waitUntil([this] { return overlayDone(); }));
        settle();
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(host->presentedViewController());
        if (!navigation) return nullptr;
        EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
        return std::dynamic_pointer_cast<NetPrintInfoListViewController>(navigation->viewControllers().front());
    }
    std::shared_ptr<VHNetPrintListCell> cell(NetPrintInfoListViewController& list, long row) {
        return std::dynamic_pointer_cast<VHNetPrintListCell>(list.tableView()->cellForRowAtIndexPath({0, row}));
    }
    long rowOf(NetPrintInfoListViewController& list, const std::string& key) {
        for (std::size_t i = 0; i < list.dataArray().size(); ++i)
            if (list.dataArray()[i]->key() == key) return static_cast<long>(i);
        return -1;
    }
    // The list, then the page grid of the registration `key` as a tap on its row opens it.
    void openGrid(const std::string& key, std::shared_ptr<NetPrintInfoListViewController>& list,
                  std::shared_ptr<ui::NavigationController>& sheet, std::shared_ptr<NetPrintPhotoViewController>& grid) {
        list = openList();
        ASSERT_TRUE(list);
        ui::TestInput::tap(cell(*list, rowOf(*list, key)));
        ui::TestInput::wait(0.1);
        settle();
        sheet = presentedNavigation(*list);
        ASSERT_TRUE(sheet);
        grid = std::dynamic_pointer_cast<NetPrintPhotoViewController>(sheet->viewControllers().front());
        ASSERT_TRUE(grid);
    }
    // Every page of the registration `key` answered with `bytes` (a picture of `type`).
    // The grid of registration "k-print", every page of which is a JPEG of `width` x `height` in
    // one colour.
    void openGridOfOneColour(int width, int height, cg::Pixel colour,
                             std::shared_ptr<NetPrintInfoListViewController>& list,
                             std::shared_ptr<ui::NavigationController>& sheet,
                             std::shared_ptr<NetPrintPhotoViewController>& grid) {
        cg::Bitmap page(width, height, cg::PixelFormat::RGB24);
        page.fill(colour);
        const auto jpeg = page.jpegData(0.8);
        ASSERT_TRUE(jpeg);
        serveEveryPage("k-print", *jpeg, "image/jpeg");
        ASSERT_NO_FATAL_FAILURE(openGrid("k-print", list, sheet, grid));
    }
    void serveEveryPage(const std::string& key, const ns::Data& bytes, const std::string& type) {
        emu::Fault answer;
        answer.status = 200;
        answer.body.assign(bytes.begin(), bytes.end());
        answer.headers = {{"Content-Type", type}};
        server_->server().setFault("/netprint-pages/" + key + "/", answer);
    }
    static std::shared_ptr<ui::NavigationController> presentedNavigation(ui::ViewController& from) {
        return std::dynamic_pointer_cast<ui::NavigationController>(from.presentedViewController());
    }
    std::vector<std::string> netPrintRequests() const {
        std::vector<std::string> out;
        for (const auto& line : requestLines())
            if (line.find("/NETPRINT") != std::string::npos) out.push_back(line);
        return out;
    }
};

TEST_F(NetPrintListTest, RowsByResultCodeAndOnlyPrintableOnesOpen) {
    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(netPrintRequests(), (std::vector<std::string>{"GET /NETPRINT"}));
    ASSERT_EQ(list->dataArray().size(), 3u);
    struct Row {
        const char* key;
        std::string line1;
        const char* name;
        bool opens;
    };
    const std::vector<Row> rows = {
        {"k-print", ns::localizedFormat("custom_print_number", std::string("48213907")), "handbook.pdf", true},
        {"k-refused",
         ns::localizedFormat("custom_no_print_number", ns::localizedString("message_can_not_plan_for_big_file_size")),
         "huge.pdf", false},
        {"k-not", ns::localizedFormat("custom_can_not_print", std::string("3")), "odd.doc", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const long row = rowOf(*list, r.key);
        ASSERT_GE(row, 0);
        auto shown = cell(*list, row);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->lab1()->text(), r.line1);
        EXPECT_EQ(shown->lab2()->text(), r.name);
        EXPECT_EQ(shown->lab3()->text(), sharing::registrationUploadLine("Mon, 14 Dec 2026 09:00:00 GMT"));
        EXPECT_EQ(shown->lab4()->text(), sharing::registrationEndLine("Mon, 21 Dec 2026 09:00:00 GMT"));
        EXPECT_EQ(shown->optionBtn()->tag(), row);
        EXPECT_EQ(shown->optionBtn()->frame(), (cg::Rect{540 - 38, 30, 24, 24}));
        EXPECT_EQ(shown->frame().height(), 84);
        ui::TestInput::tap(shown);
        ui::TestInput::wait(0.1);
        settle();
        EXPECT_EQ(static_cast<bool>(list->presentedViewController()), r.opens);
        if (auto grid = presentedNavigation(*list)) {
            EXPECT_TRUE(std::dynamic_pointer_cast<NetPrintPhotoViewController>(grid->viewControllers().front()));
            SafeModalViewControllerPresenter::dismiss(grid, false);
            settle();
            ASSERT_TRUE(waitUntil([&list] { return !list->presentedViewController(); }));
        }
    }
    snapshot("net-print-list.png");
    EXPECT_EQ(list->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::Landscape);
}

// A server that takes the connection and never answers the registrations' listing (made on the
// main thread): the wait's overlay offers its Cancel, pressed while the listing waits, which ends
// it; the rows shown stay, the bar takes taps again, and nothing is said.
TEST_F(NetPrintListTest, TheOverlaysCancelEndsAListingTheServerNeverAnswers) {
    auto list = openList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->dataArray().size(), 3u);
    auto manager = commonAppDelegate::calDataManger();
    ASSERT_TRUE(manager);
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    server_->server().setFault("/NETPRINT", emu::Fault{.stall = true});
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    const int withCancel = signedIn_->shownWithCancel.load();
    auto split = std::make_shared<VarnholtHDSplitViewController>();
    int cancels = 0;
    std::size_t liveAtCancel = 0;
    const auto timer = ns::RunLoop::main().addTimer(0.01, true, [&] {
        if (cancels == 0 && !netPrintRequests().empty()) {
            ++cancels;
            liveAtCancel = OverlayWait::liveCount();
            split->doCancel();
        }
    });
    manager->setNetprintArrayNeedRefresh(true);
    list->refreshDataAndView();
    ns::RunLoop::main().cancelTimer(timer);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(liveAtCancel, 1u);
    EXPECT_EQ(signedIn_->shownWithCancel.load(), withCancel + 1) << "the listing's overlay offers no Cancel";
    EXPECT_TRUE(overlayDone());
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_FALSE(requestCancelFlag.load());
    settle();
    EXPECT_EQ(list->dataArray().size(), 3u);
    EXPECT_EQ(manager->netPrintArray().size(), 3u);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(list->navigationController()->navigationBar()->isUserInteractionEnabled());
    EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());

    // The server answering again, the next listing shows what it holds now.
    server_->server().clearFaults();
    add("k-new", "new.pdf", "0", "1234", 1);
    manager->setNetprintArrayNeedRefresh(true);
    list->refreshDataAndView();
    settle();
    EXPECT_EQ(list->dataArray().size(), 4u);
}

TEST_F(NetPrintListTest, DeleteAsksThenSendsOneDeleteAndReloads) {
    auto list = openList();
    ASSERT_TRUE(list);
    server_->server().clearRequests();
    const long row = rowOf(*list, "k-refused");
    ui::TestInput::tap(cell(*list, row)->optionBtn());
    settle();
    auto question = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title, L("message_question_delete_ok"));
    EXPECT_EQ(question->buttonTitles(), (std::vector<std::string>{L("alert_cancel"), "OK"}));
    ui::ScreenInspector::tapButton(L("alert_cancel"));
    settle();
    ui::TestInput::wait(0.05);
    EXPECT_TRUE(netPrintRequests().empty());
    EXPECT_EQ(list->dataArray().size(), 3u);

    ui::TestInput::tap(cell(*list, row)->optionBtn());
    settle();
    ui::ScreenInspector::tapButton("OK");
    ASSERT_TRUE(waitUntil([this] { return netPrintRequests().size() >= 2; }));
    settle();
    EXPECT_EQ(netPrintRequests(), (std::vector<std::string>{"DELETE /NETPRINT/k-refused", "GET /NETPRINT"}));
    EXPECT_EQ(list->dataArray().size(), 2u);
    EXPECT_EQ(rowOf(*list, "k-refused"), -1);
    EXPECT_TRUE(overlayDone());
    EXPECT_TRUE(list->navigationController()->navigationBar()->isUserInteractionEnabled());
}

// A server that takes the delete and holds it unanswered (the request time an hour): the
// overlay's Cancel ends it at once and says once that the change may or may not have reached the
// server; the registrations are read again, and the late answer changes nothing on screen.
TEST_F(NetPrintListTest, TheOverlaysCancelEndsADeleteTheServerHoldsAndTheListIsReadAgain) {
    auto list = openList();
    ASSERT_TRUE(list);
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    ui::TestInput::tap(cell(*list, rowOf(*list, "k-refused"))->optionBtn());
    settle();
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    const auto held = datatest::cancelHeldWrite(server_->server(), "DELETE", "/NETPRINT/",
                                                [] { ASSERT_TRUE(ui::ScreenInspector::tapButton("OK")); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the delete offers no Cancel of its own";
    ASSERT_TRUE(waitUntil([&] { return overlayDone(); }));
    settle();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
    EXPECT_EQ(datatest::requestsSince(server_->server(), held), std::vector<std::string>{"GET /NETPRINT"})
        << "the registrations were not read again";
    EXPECT_EQ(list->dataArray().size(), 3u);

    // The late answer: the delete was made; said, and the registrations read again without it.
    ASSERT_TRUE(datatest::answerLate(server_->server(), held));
    ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
    ASSERT_TRUE(waitUntil([&] { return overlayDone() && list->dataArray().size() == 2u; }));
    EXPECT_EQ(rowOf(*list, "k-refused"), -1);
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_TRUE(list->navigationController()->navigationBar()->isUserInteractionEnabled());
}

TEST_F(NetPrintListTest, ThumbnailsGridViewerAndBackWithoutARequest) {
    // Page 2 comes late: it is drawn in the viewer once it arrives.
    emu::Fault slow;
    slow.delaySeconds = 4;
    server_->server().setFault("/netprint-pages/k-print/2.jpg", slow);
    std::shared_ptr<NetPrintInfoListViewController> list;
    std::shared_ptr<ui::NavigationController> sheet;
    std::shared_ptr<NetPrintPhotoViewController> grid;
    ASSERT_NO_FATAL_FAILURE(openGrid("k-print", list, sheet, grid));
    EXPECT_EQ(grid->title(), L("word_thumbnail_list"));
    ASSERT_EQ(grid->showThumbnails().size(), 10u);
    EXPECT_EQ(grid->placeholderOf(8)->frame(), (cg::Rect{7, 134, 120, 120})) << "the ninth page starts row two";
    EXPECT_EQ(grid->buttonOf(8)->frame(), (cg::Rect{9, 136, 116, 116}));
    EXPECT_EQ(grid->buttonOf(8)->tag(), 1008);
    EXPECT_EQ(grid->scroll()->contentSize().height, 134 + 120 + 7);

    // Every page but the late one and the one the service answers 404 for arrives.
    auto arrived = [&grid] {
        int n = 0;
        for (const auto& model : grid->showThumbnails()) n += model->image() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return arrived() >= 8; }));
    ASSERT_FALSE(grid->showThumbnails()[1]->image()) << "the late page is still on its way";
    EXPECT_FALSE(grid->showThumbnails()[2]->image()) << "the 404 page keeps its placeholder";
    EXPECT_FALSE(grid->pictureShownOn(2));
    EXPECT_EQ(grid->pictureShownOn(0), grid->showThumbnails()[0]->image());
    snapshot("net-print-grid.png");

    // The viewer on the late page: an empty page until its image comes, then drawn at once.
    ui::TestInput::tap(grid->buttonOf(1));
    ui::TestInput::wait(0.1);
    settle();
    auto viewer = std::dynamic_pointer_cast<NetPrintPhotoShowViewController>(sheet->topViewController());
    ASSERT_TRUE(viewer);
    const double pitch = viewer->scroll()->frame().width();
    EXPECT_EQ(viewer->title(), "2 / 10");
    EXPECT_EQ(viewer->scroll()->contentOffset().x, pitch);
    EXPECT_FALSE(viewer->pageImageView(1)->image());
    ASSERT_TRUE(waitUntil([&] { return viewer->pageImageView(1)->image() != nullptr; }));
    EXPECT_TRUE(viewer->previousButton()->isEnabled());
    EXPECT_TRUE(viewer->nextButton()->isEnabled());
    snapshot("net-print-viewer.png");

    // Previous and next do nothing between pages.
    viewer->scroll()->setContentOffset({pitch * 1.5, 0});
    viewer->nextAction();
    viewer->previousAction();
    EXPECT_EQ(viewer->scroll()->contentOffset().x, pitch * 1.5);
    EXPECT_EQ(viewer->title(), "2 / 10");
    viewer->scrollToIndex(0);
    EXPECT_FALSE(viewer->previousButton()->isEnabled());
    EXPECT_TRUE(viewer->nextButton()->isEnabled());
    viewer->scrollToIndex(9);
    EXPECT_TRUE(viewer->previousButton()->isEnabled());
    EXPECT_FALSE(viewer->nextButton()->isEnabled());
    EXPECT_FALSE(viewer->pageView(2)) << "a page far from the one shown has no view";
    viewer->scrollToIndex(2);
    ASSERT_TRUE(viewer->pageImageView(2));
    EXPECT_FALSE(viewer->pageImageView(2)->image()) << "the 404 page is empty in the viewer";

    // A zoomed page goes back to 1.0 once the pager has stopped on another page.
    viewer->scrollToIndex(0);
    viewer->pageView(0)->setZoomScale(2.0);
    viewer->nextAction();
    EXPECT_EQ(viewer->title(), "2 / 10");
    ASSERT_TRUE(waitUntil([&] { return viewer->scroll()->contentOffset().x == pitch; })) << "the pager's animation ends";
    viewer->scrollViewDidEndDecelerating(*viewer->scroll());
    EXPECT_EQ(viewer->pageView(0)->zoomScale(), 1.0);
    EXPECT_TRUE(viewer->previousButton()->isEnabled());

    // A tap hides both bars; another shows them again.
    ui::TestInput::tap(viewer->view());
    settle();
    EXPECT_TRUE(sheet->isNavigationBarHidden());
    EXPECT_TRUE(viewer->toolbar()->isHidden());
    ui::TestInput::tap(viewer->view());
    settle();
    EXPECT_FALSE(sheet->isNavigationBarHidden());
    EXPECT_FALSE(viewer->toolbar()->isHidden());

    // Back to the grid and the list: the list redraws without asking; the refresh item asks.
    server_->server().clearRequests();
    sheet->popViewController(false);
    settle();
    grid->navigationItem()->leftBarButtonItem()->performAction();
    settle();
    EXPECT_FALSE(list->presentedViewController());
    EXPECT_TRUE(netPrintRequests().empty());
    list->refreshItem()->performAction();
    settle();
    EXPECT_EQ(netPrintRequests(), (std::vector<std::string>{"GET /NETPRINT"}));
}

// Large pages: the grid keeps each at its cell's size, and the viewer holds the whole page only
// of the page it shows, letting it go when it shows another and when it goes.
TEST_F(NetPrintListTest, LargePagesCostTheGridTheirCellsSizeAndTheViewerOneWholePage) {
    std::shared_ptr<NetPrintInfoListViewController> list;
    std::shared_ptr<ui::NavigationController> sheet;
    std::shared_ptr<NetPrintPhotoViewController> grid;
    ASSERT_NO_FATAL_FAILURE(openGridOfOneColour(4000, 3000, {200, 60, 40, 255}, list, sheet, grid));
    const auto& models = grid->showThumbnails();
    ASSERT_EQ(models.size(), 10u);
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& model : models)
            if (!model->image()) return false;
        return true;
    }));
    for (const auto& model : models) {
        EXPECT_EQ(model->image()->pixelWidth(), static_cast<int>(NetPrintPhotoModel::kGridSide));
        EXPECT_EQ(model->image()->pixelHeight(), static_cast<int>(NetPrintPhotoModel::kGridSide) * 3 / 4);
        EXPECT_FALSE(model->pageImage());
    }

    // The viewer on page 1: the whole page once it comes, then page 2's in its place.
    ui::TestInput::tap(grid->buttonOf(0));
    ui::TestInput::wait(0.1);
    settle();
    auto viewer = std::dynamic_pointer_cast<NetPrintPhotoShowViewController>(sheet->topViewController());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitUntil([&] { return models[0]->pageImage() != nullptr; }));
    EXPECT_EQ(models[0]->pageImage()->pixelWidth(), 4000);
    EXPECT_EQ(viewer->pageImageView(0)->image(), models[0]->pageImage());
    EXPECT_EQ(viewer->pageImageView(1)->image(), models[1]->image()) << "the next page shows its small picture";
    viewer->nextAction();
    ASSERT_TRUE(waitUntil([&] { return models[1]->pageImage() != nullptr; }));
    EXPECT_FALSE(models[0]->pageImage()) << "the page left is let go";
    EXPECT_EQ(viewer->pageImageView(0)->image(), models[0]->image());
    int whole = 0;
    for (const auto& model : models) whole += model->pageImage() ? 1 : 0;
    EXPECT_EQ(whole, 1);

    // The viewer goes: no whole page stays with the grid.
    sheet->popViewController(false);
    settle();
    viewer.reset();
    ASSERT_TRUE(waitUntil([&] { return !models[1]->pageImage(); }));
    grid->navigationItem()->leftBarButtonItem()->performAction();
    settle();
}

// The grid's pictures count against its budget: with room for three, three pages show their
// pictures and the rest keep their placeholders, whatever the page count; the bytes kept stay
// within the budget.
TEST_F(NetPrintListTest, TheGridsPicturesStayWithinItsBudget) {
    const std::uint64_t onePicture = static_cast<std::uint64_t>(NetPrintPhotoModel::kGridSide) *
                                     (NetPrintPhotoModel::kGridSide * 3 / 4) * 4;
    NetPrintPhotoViewController::setGridBytesForTesting(3 * onePicture);
    struct RestoreBudget {
        ~RestoreBudget() { NetPrintPhotoViewController::setGridBytesForTesting(0); }
    } restore;
    std::shared_ptr<NetPrintInfoListViewController> list;
    std::shared_ptr<ui::NavigationController> sheet;
    std::shared_ptr<NetPrintPhotoViewController> grid;
    ASSERT_NO_FATAL_FAILURE(openGridOfOneColour(800, 600, {30, 90, 200, 255}, list, sheet, grid));
    const auto& models = grid->showThumbnails();
    ASSERT_EQ(models.size(), 10u);
    ASSERT_TRUE(waitUntil([&] { return grid->everyPageAsked() && grid->pagesInFlight() == 0; }));
    std::size_t shown = 0;
    for (const auto& model : models) shown += model->image() ? 1 : 0;
    EXPECT_EQ(shown, 3u) << "pictures kept past the grid's budget";
    EXPECT_LE(grid->keptBytes(), 3 * onePicture);
    EXPECT_EQ(grid->keptBytes(), shown * onePicture);
    grid->navigationItem()->leftBarButtonItem()->performAction();
    settle();
}

// The pager asks for the whole page it shows only: swiped on from the first page (whose whole
// picture the server holds back meanwhile) through three more to the fifth, the pages it only
// passed are never fetched whole.
TEST_F(NetPrintListTest, ThePagerFetchesNoWholePageItHasLeft) {
    std::shared_ptr<NetPrintInfoListViewController> list;
    std::shared_ptr<ui::NavigationController> sheet;
    std::shared_ptr<NetPrintPhotoViewController> grid;
    ASSERT_NO_FATAL_FAILURE(openGrid("k-print", list, sheet, grid));
    const auto& models = grid->showThumbnails();
    ASSERT_TRUE(waitUntil([&] { return grid->everyPageAsked() && grid->pagesInFlight() == 0; }));
    server_->server().clearRequests();
    // The first page's whole picture is held at the server until the pager has gone on.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    server_->server().setRequestListener([gate](const emu::Request& request) {
        if (request.path != "/netprint-pages/k-print/1.jpg") return;
        std::unique_lock guard(gate->lock);
        gate->held = true;
        gate->changed.notify_all();
        gate->changed.wait_for(guard, std::chrono::seconds(60), [&] { return gate->open; });
    });
    const auto openGate = [gate] {
        std::lock_guard guard(gate->lock);
        gate->open = true;
        gate->changed.notify_all();
    };
    struct OpenAtTheEnd {
        std::function<void()> open;
        ~OpenAtTheEnd() { open(); }
    } openAtTheEnd{openGate};
    ui::TestInput::tap(grid->buttonOf(0));
    ui::TestInput::wait(0.1);
    settle();
    auto viewer = std::dynamic_pointer_cast<NetPrintPhotoShowViewController>(sheet->topViewController());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(gate->lock);
        return gate->held;
    })) << "the first page was not asked whole";
    // Swiped on page by page, each swipe coming to rest on its page.
    for (long k = 1; k <= 4; ++k) {
        const auto page = viewer->pageView(k);
        ASSERT_TRUE(page);
        viewer->scroll()->setContentOffset({page->frame().origin.x, 0}, false);
        viewer->scrollViewDidEndDecelerating(*viewer->scroll());
        settle();
    }
    openGate();
    ASSERT_TRUE(waitUntil([&] { return models[4]->pageImage() != nullptr; })) << "the page shown came whole";
    settle();
    server_->server().setRequestListener(nullptr);
    std::vector<std::string> asked;
    for (const auto& request : server_->server().requests())
        if (request.path.rfind("/netprint-pages/k-print/", 0) == 0) asked.push_back(request.path);
    for (const char* passed : {"/netprint-pages/k-print/2.jpg", "/netprint-pages/k-print/3.jpg", "/netprint-pages/k-print/4.jpg"})
        EXPECT_EQ(std::count(asked.begin(), asked.end(), passed), 0) << passed << " was fetched whole after the pager left it";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/netprint-pages/k-print/5.jpg"), 1);
    sheet->popViewController(false);
    settle();
    viewer.reset();
    grid->navigationItem()->leftBarButtonItem()->performAction();
    settle();
}

// A registration of many pages that decode only whole: the grid fetches a few at a time, so what
// waits for the decode stays within kPagesInFlight bodies whatever the page count, and every page
// still shows, the pages in view first (a grid scrolled to its end at once asks the pages there
// before those above them). Once all are in, nothing waits.
TEST_F(NetPrintListTest, ManyLargePagesWaitAFewAtATimeAndAllShow) {
    cg::Bitmap page(1500, 1000, cg::PixelFormat::RGB24);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 13 ^ x),
                                 static_cast<std::uint8_t>((x * y) >> 3), 255});
    const auto png = page.pngData();
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 256u << 10) << "a body worth counting";
    struct Case {
        const char* key;
        int pages;
        bool scrolledToTheEnd;
    } cases[] = {{"k-few", 3, false}, {"k-many", 40, false}, {"k-more", 160, true}};
    for (const Case& c : cases) {
        add(c.key, std::string(c.key) + ".pdf", "0", "77", c.pages);
        serveEveryPage(c.key, *png, "image/png");
    }
    std::shared_ptr<NetPrintInfoListViewController> list = openList();
    ASSERT_TRUE(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ui::TestInput::tap(cell(*list, rowOf(*list, c.key)));
        ui::TestInput::wait(0.1);
        settle();
        const auto sheet = presentedNavigation(*list);
        ASSERT_TRUE(sheet);
        const auto grid = std::dynamic_pointer_cast<NetPrintPhotoViewController>(sheet->viewControllers().front());
        ASSERT_TRUE(grid);
        const auto& models = grid->showThumbnails();
        ASSERT_EQ(models.size(), static_cast<std::size_t>(c.pages));
        const auto scroll = grid->scroll();
        // The pages asked before the scroll: those in and those under way.
        std::size_t askedBefore = grid->pagesInFlight();
        for (const auto& model : models) askedBefore += model->image() ? 1 : 0;
        if (c.scrolledToTheEnd)
            scroll->setContentOffset({0, scroll->contentSize().height - scroll->bounds().height()});
        // The pages in view now (all of them unless scrolled).
        std::vector<std::size_t> inView;
        for (std::size_t i = 0; i < models.size(); ++i)
            if (sharing::thumbnailFrame(i).intersects(scroll->bounds())) inView.push_back(i);
        ASSERT_FALSE(inView.empty());
        std::size_t mostInFlight = 0;
        ASSERT_TRUE(waitUntil([&] {
            mostInFlight = std::max(mostInFlight, grid->pagesInFlight());
            for (const auto& model : models)
                if (!model->image()) return false;
            return true;
        }));
        EXPECT_LE(mostInFlight, NetPrintPhotoViewController::kPagesInFlight);
        EXPECT_GE(grid->mostWaitingBodyBytes(), png->size()) << "the bodies that waited were counted";
        EXPECT_LE(grid->mostWaitingBodyBytes(), NetPrintPhotoViewController::kPagesInFlight * png->size())
            << "no more than the pages in flight waited";
        for (const auto& model : models) {
            ASSERT_TRUE(model->image());
            EXPECT_EQ(model->image()->pixelWidth(), static_cast<int>(NetPrintPhotoModel::kGridSide));
        }
        ASSERT_TRUE(waitUntil([&] { return grid->pagesInFlight() == 0 && grid->waitingBodyBytes() == 0; }));
        // Each page asked once; past the first pages asked before the scroll, those in view come
        // before every other.
        std::vector<std::size_t> asked;
        for (const auto& line : requestLines()) {
            for (std::size_t i = 0; i < models.size(); ++i)
                if (models[i]->urlStr().ends_with(line.substr(line.find(' ') + 1))) asked.push_back(i);
        }
        ASSERT_EQ(asked.size(), static_cast<std::size_t>(c.pages));
        EXPECT_EQ(std::set<std::size_t>(asked.begin(), asked.end()).size(), asked.size()) << "each page asked once";
        // (Pages under way at once may reach the server in either order.)
        if (c.scrolledToTheEnd) {
            ASSERT_LT(askedBefore + inView.size(), asked.size()) << "the grid is longer than its view";
            const std::set<std::size_t> first(asked.begin(), asked.begin() + askedBefore + inView.size());
            for (const std::size_t page : inView) EXPECT_TRUE(first.contains(page)) << page << " in view, asked late";
        } else {
            for (std::size_t k = 0; k < asked.size(); ++k)
                EXPECT_LT(asked[k], k + NetPrintPhotoViewController::kPagesInFlight) << "in their order";
        }
        grid->navigationItem()->leftBarButtonItem()->performAction();
        settle();
        ASSERT_TRUE(waitUntil([&] { return !list->presentedViewController(); }));
    }
}

// A registration of more pages than the grid takes: the grid takes the first kMostGridPages and
// says so below its last row; it makes a screenful of cells and reuses them; scrolled to a third,
// two thirds, its end and back to its top, with room for 100 pictures, every page in view shows its
// picture each time (those far from the view let go and asked again), and the next page to ask is
// found without walking every page.
TEST_F(NetPrintListTest, AGridOfManyPagesScrolledToItsEndShowsEveryPageInViewOnAScreenfulOfCells) {
    cg::Bitmap page(120, 90, cg::PixelFormat::RGB24);
    page.fill({20, 160, 90, 255});
    const auto jpeg = page.jpegData(0.8);
    ASSERT_TRUE(jpeg);
    const std::uint64_t onePicture = 120ull * 90 * 4;
    NetPrintPhotoViewController::setGridBytesForTesting(100 * onePicture);
    struct RestoreBudget {
        ~RestoreBudget() { NetPrintPhotoViewController::setGridBytesForTesting(0); }
    } restore;
    const int pages = static_cast<int>(sharing::kMostGridPages) + 300;
    add("k-huge", "huge-handbook.pdf", "0", "99", pages);
    serveEveryPage("k-huge", *jpeg, "image/jpeg");
    std::shared_ptr<NetPrintInfoListViewController> list;
    std::shared_ptr<ui::NavigationController> sheet;
    std::shared_ptr<NetPrintPhotoViewController> grid;
    ASSERT_NO_FATAL_FAILURE(openGrid("k-huge", list, sheet, grid));
    const auto& models = grid->showThumbnails();
    ASSERT_EQ(models.size(), sharing::kMostGridPages);
    ASSERT_TRUE(grid->cutLabel()) << "the registration's pages past the bound are said";
    EXPECT_EQ(grid->cutLabel()->text(), ns::localizedFormat("netprint_pages_cut", static_cast<long>(sharing::kMostGridPages)));
    const auto scroll = grid->scroll();
    EXPECT_GE(scroll->contentSize().height, grid->cutLabel()->frame().maxY());
    const double last = scroll->contentSize().height - scroll->bounds().height();
    std::size_t askedAtMost = 0;
    for (const double at : {0.0, last / 3, 2 * last / 3, last, 0.0}) {
        SCOPED_TRACE(at);
        scroll->setContentOffset({0, at});
        std::vector<std::size_t> inView;
        for (std::size_t i = 0; i < models.size(); ++i)
            if (sharing::thumbnailFrame(i).intersects(scroll->bounds())) inView.push_back(i);
        ASSERT_FALSE(inView.empty());
        ASSERT_TRUE(waitUntil([&] {
            for (const std::size_t i : inView)
                if (!grid->pictureShownOn(i)) return false;
            return true;
        })) << "a page in view never drawn";
        for (const std::size_t i : inView) {
            ASSERT_TRUE(grid->buttonOf(i));
            EXPECT_EQ(grid->buttonOf(i)->tag(), NetPrintPhotoViewController::kButtonTagBase + static_cast<int>(i));
            EXPECT_EQ(grid->placeholderOf(i)->frame(), sharing::thumbnailFrame(i));
        }
        EXPECT_LE(grid->keptBytes(), 100 * onePicture);
        if (at == last) {
            EXPECT_TRUE(grid->cutLabel()->frame().intersects(scroll->bounds()));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return grid->pagesInFlight() == 0; }));
    for (std::size_t i = 0; i < models.size(); ++i) askedAtMost += static_cast<std::size_t>(grid->attemptsOf(i));
    EXPECT_EQ(grid->attemptsOf(0), 2) << "the first page let go and asked again when back in view";
    // A screenful of rows and a row on each side: never a cell per page.
    const std::size_t rowsInView = static_cast<std::size_t>(scroll->bounds().height() / sharing::kGridPitch) + 2;
    EXPECT_LE(grid->cellsMade(), (rowsInView + 2) * sharing::kGridColumns);
    // The pages looked at to find those to ask: the rows around the view for each ask, and each
    // page once for the cursor (walking every page for each ask would be thousands each).
    EXPECT_LE(grid->pagesLookedAt(), askedAtMost * (rowsInView + 2) * sharing::kGridColumns + models.size());
    grid->navigationItem()->leftBarButtonItem()->performAction();
    settle();
}

// A page whose fetch failed is asked again while it is in view, after a pause: one that fails once
// shows; one that always fails (the service's 404) is asked kMostAttempts times in all and then
// says on its cell that it cannot be shown.
TEST_F(NetPrintListTest, AFailedPageIsAskedAgainInViewAndSaidOnItsCellAfterItsLastTry) {
    emu::Fault once;
    once.status = 503;
    once.times = 1;
    server_->server().setFault("/netprint-pages/k-print/5.jpg", once);
    std::shared_ptr<NetPrintInfoListViewController> list;
    std::shared_ptr<ui::NavigationController> sheet;
    std::shared_ptr<NetPrintPhotoViewController> grid;
    ASSERT_NO_FATAL_FAILURE(openGrid("k-print", list, sheet, grid));
    ASSERT_TRUE(waitUntil([&] { return grid->pictureShownOn(4) != nullptr; })) << "the page that failed once";
    EXPECT_EQ(grid->attemptsOf(4), 2);
    ASSERT_TRUE(waitUntil([&] { return grid->refusalLabelOf(2) != nullptr; })) << "the page that always fails";
    EXPECT_EQ(grid->attemptsOf(2), NetPrintPhotoViewController::kMostAttempts);
    EXPECT_EQ(grid->refusalLabelOf(2)->text(), L("netprint_page_not_shown"));
    EXPECT_FALSE(grid->pictureShownOn(2));
    for (std::size_t i = 0; i < grid->showThumbnails().size(); ++i) {
        if (i == 2) continue;
        EXPECT_TRUE(grid->pictureShownOn(i)) << i;
        EXPECT_FALSE(grid->refusalLabelOf(i)) << i;
    }
    grid->navigationItem()->leftBarButtonItem()->performAction();
    settle();
}

// A grid closed while the service holds its pages ends its fetches with it: closed and opened
// again five times, no page request is left under way once it is closed, and the pages under way
// in the process never pass kPagesInFlight, however many grids were opened.
TEST_F(NetPrintListTest, AClosedGridsFetchesEndWithItAndTheBoundHoldsForTheProcess) {
    // Only the close ends a page's fetch: its own limits are far away.
    NetPrintPhotoModel::setPageTimeLimitsForTesting(600, 600);
    struct RestoreLimits {
        ~RestoreLimits() { NetPrintPhotoModel::setPageTimeLimitsForTesting(0, 0); }
    } restoreLimits;
    emu::Fault held;
    held.gate = std::make_shared<emu::FaultGate>();
    server_->server().setFault("/netprint-pages/k-print/", held);
    struct OpenAtTheEnd {
        std::shared_ptr<emu::FaultGate> gate;
        ~OpenAtTheEnd() { gate->open(); }
    } openAtTheEnd{held.gate};
    std::shared_ptr<NetPrintInfoListViewController> list = openList();
    ASSERT_TRUE(list);
    std::size_t most = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        server_->server().clearRequests();
        ui::TestInput::tap(cell(*list, rowOf(*list, "k-print")));
        ui::TestInput::wait(0.1);
        settle();
        auto sheet = presentedNavigation(*list);
        ASSERT_TRUE(sheet);
        auto grid = std::dynamic_pointer_cast<NetPrintPhotoViewController>(sheet->viewControllers().front());
        ASSERT_TRUE(grid);
        ASSERT_TRUE(waitUntil([&] {
            most = std::max(most, NetPrintPhotoViewController::processPagesInFlight());
            std::size_t pageRequests = 0;
            for (const auto& request : server_->server().requests())
                pageRequests += request.path.rfind("/netprint-pages/k-print/", 0) == 0 ? 1 : 0;
            return pageRequests == NetPrintPhotoViewController::kPagesInFlight;
        })) << "the pages in view were not asked";
        grid->navigationItem()->leftBarButtonItem()->performAction();
        settle();
        ASSERT_TRUE(waitUntil([&] { return !list->presentedViewController(); }));
        ASSERT_TRUE(waitUntil([&] {
            most = std::max(most, NetPrintPhotoViewController::processPagesInFlight());
            return NetPrintPhotoViewController::processPagesInFlight() == 0;
        })) << "a closed grid's fetches kept going";
        EXPECT_EQ(grid->pagesInFlight(), 0u);
    }
    EXPECT_LE(most, NetPrintPhotoViewController::kPagesInFlight);
}


// Kills the picture decoder's helpers from outside while it lives, as the system's memory killer
// does: after a pause drawn at random (up to mostPause milliseconds, changed as it runs), one of the
// helpers alive drawn at random.
class NetPrintHelperKiller {
public:
    explicit NetPrintHelperKiller(int mostPauseMs) : mostPauseMs_(mostPauseMs), thread_([this] { run(); }) {}
    ~NetPrintHelperKiller() {
        stop_ = true;
        thread_.join();
    }
    NetPrintHelperKiller(const NetPrintHelperKiller&) = delete;
    NetPrintHelperKiller& operator=(const NetPrintHelperKiller&) = delete;
    void setMostPause(int ms) { mostPauseMs_ = ms; }
    int kills() const { return kills_; }

private:
    void run() {
        std::mt19937 random(155);
        while (!stop_) {
            std::uniform_int_distribution<int> pause(0, mostPauseMs_.load() * 1000);
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            const auto helpers = cg::PictureDecoder::helperProcessIds();
            if (helpers.empty()) continue;
            if (::kill(helpers[std::uniform_int_distribution<std::size_t>(0, helpers.size() - 1)(random)], SIGKILL) == 0)
                ++kills_;
        }
    }
    std::atomic<int> mostPauseMs_;
    std::atomic<bool> stop_{false};
    std::atomic<int> kills_{0};
    std::thread thread_;
};

// The pages in the grid's view now.
std::vector<std::size_t> netPrintPagesInView(const NetPrintPhotoViewController& grid) {
    std::vector<std::size_t> inView;
    for (std::size_t i = 0; i < grid.showThumbnails().size(); ++i)
        if (sharing::thumbnailFrame(i).intersects(grid.scroll()->bounds())) inView.push_back(i);
    return inView;
}

// The picture helpers killed at random while the grid's pages come: first so often that decodes
// fail past the decoder's own retry (the grid sees pages fail), then now and then while the grid is
// scrolled to its middle, its end and its top. Every page that comes into view is shown, after its
// retry where it failed, or its cell says it cannot be shown; none keeps its placeholder for good.
TEST_F(NetPrintListTest, PagesWhoseHelpersAreKilledAreShownAfterTheirRetryOrSaidNotShown) {
    cg::Bitmap page(640, 480, cg::PixelFormat::RGB24);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, {static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), 255});
    const auto jpeg = page.jpegData(0.8);
    ASSERT_TRUE(jpeg);
    add("k-killed", "killed.pdf", "0", "55", 160);
    serveEveryPage("k-killed", *jpeg, "image/jpeg");
    std::shared_ptr<NetPrintInfoListViewController> list;
    std::shared_ptr<ui::NavigationController> sheet;
    std::shared_ptr<NetPrintPhotoViewController> grid;
    std::uint64_t failuresInTheStorm = 0;
    {
        NetPrintHelperKiller killer(1);
        ASSERT_NO_FATAL_FAILURE(openGrid("k-killed", list, sheet, grid));
        ASSERT_TRUE(waitUntil([&] { return grid->pageFailures() >= 4; })) << "no page failed with its helpers killed";
        failuresInTheStorm = grid->pageFailures();
        killer.setMostPause(40);
        const auto scroll = grid->scroll();
        const double last = scroll->contentSize().height - scroll->bounds().height();
        for (const double at : {last / 2, last, 0.0}) {
            SCOPED_TRACE(at);
            scroll->setContentOffset({0, at});
            const auto inView = netPrintPagesInView(*grid);
            ASSERT_FALSE(inView.empty());
            ASSERT_TRUE(waitUntil([&] {
                for (const std::size_t i : inView)
                    if (!grid->pictureShownOn(i) && !grid->refusalLabelOf(i)) return false;
                return true;
            })) << "a page in view kept its placeholder while helpers were killed";
        }
        EXPECT_GT(killer.kills(), 0);
    }
    // Every page that failed and came into view was asked again: the top's pages, with the
    // helpers left alone now, are shown or said.
    const auto inView = netPrintPagesInView(*grid);
    ASSERT_TRUE(waitUntil([&] {
        for (const std::size_t i : inView)
            if (!grid->pictureShownOn(i) && !grid->refusalLabelOf(i)) return false;
        return true;
    }));
    int shownAfterARetry = 0;
    for (std::size_t i = 0; i < grid->showThumbnails().size(); ++i) {
        if (grid->attemptsOf(i) > 1 && grid->showThumbnails()[i]->image()) ++shownAfterARetry;
        if (grid->refusalLabelOf(i)) {
            EXPECT_EQ(grid->attemptsOf(i), NetPrintPhotoViewController::kMostAttempts) << i << " said before its last try";
            EXPECT_EQ(grid->refusalLabelOf(i)->text(), L("netprint_page_not_shown"));
        }
    }
    EXPECT_GE(failuresInTheStorm, 4u);
    EXPECT_GT(shownAfterARetry, 0) << "no page that failed was shown after its retry";
    grid->navigationItem()->leftBarButtonItem()->performAction();
    settle();
}

// The page viewer of a registration of as many pages as the grid takes, paged through from its
// first page to its last (the pager coming to rest on each) and jumped about: it holds views for the
// page shown and one on each side, each showing its own page's picture, and never makes more.
TEST_F(NetPrintListTest, ThePageViewerPagedThroughManyPagesMakesAViewForThePagesNearTheOneShown) {
    cg::Bitmap page(120, 90, cg::PixelFormat::RGB24);
    page.fill({90, 40, 160, 255});
    const auto jpeg = page.jpegData(0.8);
    ASSERT_TRUE(jpeg);
    const long pages = static_cast<long>(sharing::kMostGridPages);
    add("k-long", "long-handbook.pdf", "0", "98", static_cast<int>(pages));
    serveEveryPage("k-long", *jpeg, "image/jpeg");
    std::shared_ptr<NetPrintInfoListViewController> list;
    std::shared_ptr<ui::NavigationController> sheet;
    std::shared_ptr<NetPrintPhotoViewController> grid;
    ASSERT_NO_FATAL_FAILURE(openGrid("k-long", list, sheet, grid));
    ASSERT_TRUE(waitUntil([&] { return grid->pictureShownOn(0) != nullptr; }));
    ui::TestInput::tap(grid->buttonOf(0));
    ui::TestInput::wait(0.1);
    settle();
    auto viewer = std::dynamic_pointer_cast<NetPrintPhotoShowViewController>(sheet->topViewController());
    ASSERT_TRUE(viewer);
    const auto& models = viewer->showThumbnails();
    ASSERT_EQ(static_cast<long>(models.size()), pages);
    const double pitch = viewer->scroll()->frame().width();
    const std::size_t most = 2 * NetPrintPhotoShowViewController::kPagesAround + 1;
    const auto checkAround = [&](long shown) {
        for (long k = shown - 2; k <= shown + 2; ++k) {
            const bool near = k >= shown - NetPrintPhotoShowViewController::kPagesAround &&
                              k <= shown + NetPrintPhotoShowViewController::kPagesAround && k >= 0 && k < pages;
            const auto view = viewer->pageView(k);
            ASSERT_EQ(view != nullptr, near) << "page " << k << " with page " << shown << " shown";
            if (!view) continue;
            EXPECT_EQ(view->frame().origin.x, pitch * static_cast<double>(k));
            EXPECT_FALSE(view->isHidden());
            EXPECT_EQ(viewer->pageImageView(k)->image(), models[static_cast<std::size_t>(k)]->shownImage()) << k;
        }
    };
    ASSERT_NO_FATAL_FAILURE(checkAround(0));
    // Swiped on page by page to the last, each swipe coming to rest on its page.
    for (long k = 1; k < pages; ++k) {
        viewer->scroll()->setContentOffset({pitch * static_cast<double>(k), 0}, false);
        viewer->scrollViewDidEndDecelerating(*viewer->scroll());
        if (k % 97 == 0 || k == pages - 1) {
            SCOPED_TRACE(k);
            ASSERT_NO_FATAL_FAILURE(checkAround(k));
            EXPECT_EQ(viewer->title(), ns::format("%ld / %ld", k + 1, pages));
        }
    }
    EXPECT_FALSE(viewer->nextButton()->isEnabled());
    // Jumped to pages far apart, and a zoomed page's view given to another page unzoomed.
    viewer->pageView(pages - 1)->setZoomScale(2.0);
    for (const long k : {0L, pages / 2, 3L, pages - 1}) {
        SCOPED_TRACE(k);
        viewer->scrollToIndex(k);
        ASSERT_NO_FATAL_FAILURE(checkAround(k));
        EXPECT_EQ(viewer->pageView(k)->zoomScale(), 1.0);
    }
    EXPECT_LE(viewer->pageViewsMade(), most) << "a view made for each page";
    sheet->popViewController(false);
    settle();
    viewer.reset();
    grid->navigationItem()->leftBarButtonItem()->performAction();
    settle();
}

}  // namespace
}  // namespace mediatest
