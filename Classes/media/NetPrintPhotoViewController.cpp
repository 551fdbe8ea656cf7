/*
 * Shows a registration's pages as a scrolling grid of small pictures, fetched and decoded in the
 * background and let go when memory runs short. Each page has an entry in states_, and work runs
 * in a loop on the main thread: askNextPages picks a page through nextPageToAsk, askPage sends it
 * out, and pageDone records the result and asks again. A limit on fetches is shared by all grids
 * in the process, while the budget for kept pictures is counted per grid. Cells are recycled, so
 * the models and states_, not the views, hold the truth about a page.
 */
#include "Classes/media/NetPrintPhotoViewController.h"

#include <cmath>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/media/NetPrintPhotoModel.h"
#include "Classes/media/NetPrintPhotoShowViewController.h"
#include "Classes/media/SharingRules.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/net/PlainGet.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/ReusedSlots.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

constexpr double kBarsHeight = 64;
// Leaves a rim of the placeholder visible around the button and its picture.
constexpr double kButtonInset = 2;

// The grid's pictures are made one at a time, in the order their pages arrive: a page that cannot
// be decoded at the grid's size is decoded whole (up to 40 megapixels) before it is scaled, and
// one such page at a time is all the grid holds.
ns::dispatch::Queue& netPrintGridDecodeQueue() {
    static const std::shared_ptr<ns::dispatch::Queue> queue = ns::dispatch::makeSerialQueue("net-print grid");
    return *queue;
}

}  // namespace

// Makes one model per address in the given order, so a page's index is the same in
// showThumbnails_, states_, attempts_ and failedAt_. The one cancel token is shared by all fetches
// of this grid.
NetPrintPhotoViewController::NetPrintPhotoViewController(const std::vector<std::string>& thumbnails, bool cut)
    : cut_(cut), fetches_(std::make_shared<ns::net::PlainGetCancel>()) {
    for (const auto& address : thumbnails) showThumbnails_.push_back(std::make_shared<NetPrintPhotoModel>(address));
    setTitle(ns::localizedString("word_thumbnail_list"));
}

NetPrintPhotoViewController::~NetPrintPhotoViewController() {
    // The page fetches under way end with the grid.
    fetches_->cancel();
    showThumbnails_.clear();
}

void NetPrintPhotoViewController::loadView() {
    VHViewController::loadView();
    setEdgesForExtendedLayout(ui::RectEdge::None);
    const double w = CommonAppConfig::getScreenWidth();
    const double h = CommonAppConfig::getScreenHeight();
    scroll_ = std::make_shared<ui::ScrollView>(cg::Rect{0, 0, w, h - kBarsHeight});
    scroll_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    view()->addSubview(scroll_);
    double contentHeight = sharing::gridContentHeight(showThumbnails_.size());
    if (cut_) {
        // More pages than the grid takes: said below the last row.
        cutLabel_ = std::make_shared<ui::Label>(cg::Rect{sharing::kGridMargin, contentHeight, w - 2 * sharing::kGridMargin, 44});
        cutLabel_->setText(ns::localizedFormat("netprint_pages_cut", static_cast<long>(showThumbnails_.size())));
        cutLabel_->setTextAlignment(ui::TextAlignment::Center);
        cutLabel_->setNumberOfLines(2);
        scroll_->addSubview(cutLabel_);
        // The label's height and a margin below it are added before the content size is set, so
        // the grid can scroll far enough to show it.
        contentHeight += 44 + sharing::kGridMargin;
    }
    scroll_->setContentSize({w, contentHeight});
    layoutCells();
    backItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_back"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](NetPrintPhotoViewController& self, ui::BarButtonItem&) { self.clickBack(); }));
    navigationItem()->setLeftBarButtonItem(backItem_);
}

void NetPrintPhotoViewController::viewDidLoad() {
    VHViewController::viewDidLoad();
    if (scroll_) scroll_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(ns::weakSelf(this)));
    startDownloads();
}

void NetPrintPhotoViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setBarStyle(ui::BarStyle::Default);
        navigation->setNavigationBarHidden(false, false);
    }
}

void NetPrintPhotoViewController::viewWillDisappear(bool animated) {
    VHViewController::viewWillDisappear(animated);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNetprintArrayNeedRefresh(false);
}

unsigned NetPrintPhotoViewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMask::Landscape;
}

// Adds to the bytes now waiting and raises the highest total seen, without a lock. A failed
// exchange reloads seen, so the loop ends once the mark is raised or another thread has set one at
// least as high. With now at 3 and most at 4, adding 2 gives a total of 5 and lifts most to 5.
void NetPrintPhotoViewController::WaitingBodies::add(std::uint64_t bytes) {
    const std::uint64_t total = now.fetch_add(bytes) + bytes;
    std::uint64_t seen = most.load();
    while (total > seen && !most.compare_exchange_weak(seen, total)) {
    }
}

namespace {

std::atomic<std::uint64_t> netPrintGridBytesForTesting{0};

std::uint64_t netPrintGridBytes() {
    // Zero stands for no override, so a test cannot set a budget of zero bytes.
    const std::uint64_t set = netPrintGridBytesForTesting.load();
    return set > 0 ? set : NetPrintPhotoModel::kGridBytes;
}

// The most a page's grid picture takes (kGridSide a side, 4 bytes a pixel).
constexpr std::uint64_t kNetPrintGridPictureBytes =
    std::uint64_t{NetPrintPhotoModel::kGridSide} * NetPrintPhotoModel::kGridSide * 4;

// The page fetches under way in the process (main thread), and the grids that wait for a place.
std::size_t netPrintPagesInFlight = 0;
std::vector<std::weak_ptr<NetPrintPhotoViewController>>& netPrintWaitingGrids() {
    static std::vector<std::weak_ptr<NetPrintPhotoViewController>> grids;
    return grids;
}

}  // namespace

void NetPrintPhotoViewController::setGridBytesForTesting(std::uint64_t bytes) { netPrintGridBytesForTesting.store(bytes); }

std::size_t NetPrintPhotoViewController::processPagesInFlight() { return netPrintPagesInFlight; }

void NetPrintPhotoViewController::wakeWaitingGrids() {
    // The list is taken out before the loop because askNextPages may add its grid to it again,
    // which would upset iteration in place. Grids that have gone drop off here, as their weak
    // pointers no longer lock.
    auto grids = std::move(netPrintWaitingGrids());
    netPrintWaitingGrids().clear();
    for (const auto& weak : grids)
        if (auto grid = weak.lock()) grid->askNextPages();
}

// Stacks the placeholder, then the button with the picture inside it, then the refusal label. The
// picture and label take no touches, so a tap on either still reaches the button.
NetPrintPhotoViewController::PageCell NetPrintPhotoViewController::makeCell() {
    PageCell cell;
    cell.placeholder = std::make_shared<ui::ImageView>(cg::Rect{});
    cell.placeholder->setImage(ui::Image::named("NetPrintThumbnail"));
    scroll_->addSubview(cell.placeholder);
    cell.button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    cell.button->setClipsToBounds(true);
    // The tag is read when the tap comes, so a reused cell opens the page it shows now, not the
    // one it was made for.
    cell.button->addTarget(this, ns::weakly(this, [](NetPrintPhotoViewController& self, ui::Control& control, ui::Event*) {
                               self.clickNetPrintThumbnail(control.tag());
                           }),
                           ui::ControlEvent::TouchUpInside, "clickNetPrintThumbnail");
    scroll_->addSubview(cell.button);
    cell.picture = std::make_shared<ui::ImageView>(cg::Rect{});
    cell.picture->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    cell.picture->setClipsToBounds(true);
    cell.picture->setUserInteractionEnabled(false);
    cell.button->addSubview(cell.picture);
    cell.refusal = std::make_shared<ui::Label>(cg::Rect{});
    cell.refusal->setText(ns::localizedString("netprint_page_not_shown"));
    cell.refusal->setTextAlignment(ui::TextAlignment::Center);
    cell.refusal->setNumberOfLines(2);
    cell.refusal->setFont(ui::Font::systemFont(12));
    cell.refusal->setUserInteractionEnabled(false);
    scroll_->addSubview(cell.refusal);
    ++cellsMade_;
    return cell;
}

void NetPrintPhotoViewController::fillCell(PageCell& cell) {
    const std::size_t page = cell.page;
    const cg::Rect frame = sharing::thumbnailFrame(page);
    cell.placeholder->setFrame(frame);
    cell.button->setFrame(frame.insetBy(kButtonInset, kButtonInset));
    cell.button->setTag(kButtonTagBase + static_cast<int>(page));
    cell.picture->setFrame(cg::Rect{0, 0, cell.button->frame().width(), cell.button->frame().height()});
    cell.placeholder->setHidden(false);
    cell.button->setHidden(false);
    refreshCell(cell);
}

void NetPrintPhotoViewController::refreshCell(PageCell& cell) {
    const auto& image = showThumbnails_[cell.page]->image();
    cell.picture->setImage(image);
    // With no picture the view is hidden and the placeholder behind it shows through.
    cell.picture->setHidden(!image);
    cell.refusal->setFrame(sharing::thumbnailFrame(cell.page).insetBy(6, 40));
    // loadView lays out cells before startDownloads gives states_ its size, hence the bounds test.
    cell.refusal->setHidden(cell.page >= states_.size() || states_[cell.page] != PageState::Refused);
}

// Does nothing for a page without a cell; fillCell reads the model and state when the page comes
// near the view.
void NetPrintPhotoViewController::refreshCellOf(std::size_t page) {
    for (auto& cell : cells_)
        if (cell.page == page) refreshCell(cell);
}

void NetPrintPhotoViewController::layoutCells() {
    if (!scroll_) return;
    const auto [first, end] = pagesNearView();
    // The cells of pages that left the rows around the view are taken for those that came.
    ui::reuseSlotsForRange(
        cells_, &PageCell::page, kNoPage, first, end, [this] { return makeCell(); },
        [this](PageCell& cell, std::size_t) { fillCell(cell); },
        [](PageCell& cell) {
            // A parked cell must not keep alive a picture that the budget has let go.
            cell.picture->setImage(nullptr);
            cell.placeholder->setHidden(true);
            cell.button->setHidden(true);
            cell.refusal->setHidden(true);
        });
}

const NetPrintPhotoViewController::PageCell* NetPrintPhotoViewController::cellOf(std::size_t page) const {
    for (const auto& cell : cells_)
        if (cell.page == page) return &cell;
    return nullptr;
}

std::shared_ptr<ui::ImageView> NetPrintPhotoViewController::placeholderOf(std::size_t page) const {
    const PageCell* cell = cellOf(page);
    return cell ? cell->placeholder : nullptr;
}

std::shared_ptr<ui::Button> NetPrintPhotoViewController::buttonOf(std::size_t page) const {
    const PageCell* cell = cellOf(page);
    return cell ? cell->button : nullptr;
}

ui::ImagePtr NetPrintPhotoViewController::pictureShownOn(std::size_t page) const {
    const PageCell* cell = cellOf(page);
    return cell && !cell->picture->isHidden() ? cell->picture->image() : nullptr;
}

std::shared_ptr<ui::Label> NetPrintPhotoViewController::refusalLabelOf(std::size_t page) const {
    const PageCell* cell = cellOf(page);
    return cell && !cell->refusal->isHidden() ? cell->refusal : nullptr;
}

// Sizes the arrays that nextPageToAsk and askable index without a bounds test, so it has to run
// before the first askNextPages. The cells are already laid out by then.
void NetPrintPhotoViewController::startDownloads() {
    states_.assign(showThumbnails_.size(), PageState::NotAsked);
    attempts_.assign(showThumbnails_.size(), 0);
    failedAt_.assign(showThumbnails_.size(), 0);
    askNextPages();
}

void NetPrintPhotoViewController::scrollViewDidScroll(ui::ScrollView&) {
    layoutCells();
    askNextPages();
}

// Fills free places until none is left or nothing is worth asking. The loop moves on because
// askPage marks the page and raises the count before it returns. With nothing to ask, the grid
// does not join the waiting list; a scroll, a finished page or a retry timer calls again.
void NetPrintPhotoViewController::askNextPages() {
    if (fetches_->cancelled()) return;
    while (netPrintPagesInFlight < kPagesInFlight) {
        const auto next = nextPageToAsk();
        if (!next) return;
        askPage(*next);
    }
    // No place now: asked again when a page of any grid is done.
    auto& waiting = netPrintWaitingGrids();
    std::weak_ptr<NetPrintPhotoViewController> self = ns::weakSelf(this);
    // Compares owners in both directions, which finds the same grid without locking either
    // pointer, so a grid is listed once at most.
    const bool listed = std::any_of(waiting.begin(), waiting.end(), [&](const auto& w) {
        return !w.owner_before(self) && !self.owner_before(w);
    });
    if (!listed) waiting.push_back(self);
}

// Gives a half-open range of pages in whole rows. With rows 3 to 5 in view and one row around,
// rows 2 to 6 count, so the range runs from 2 to 7 times the column count, cut at the last page.
// Before the scroll view exists, the first row stands in for the view.
std::pair<std::size_t, std::size_t> NetPrintPhotoViewController::pagesNearView(std::size_t rowsAround) const {
    const std::size_t count = showThumbnails_.size();
    if (!scroll_ || count == 0) return {0, std::min<std::size_t>(count, sharing::kGridColumns)};
    const cg::Rect shown = scroll_->bounds();
    const auto rowAt = [](double y) {
        // Pulling above the top gives a negative row, which must become 0 before the cast, since a
        // negative double has no defined value as an unsigned integer.
        const double row = std::floor((y - sharing::kGridMargin) / sharing::kGridPitch);
        return row < 0 ? std::size_t{0} : static_cast<std::size_t>(row);
    };
    const std::size_t firstRow = rowAt(shown.origin.y);
    const std::size_t lastRow = rowAt(shown.origin.y + shown.size.height);
    const std::size_t first = std::min(count, (firstRow > rowsAround ? firstRow - rowsAround : 0) * sharing::kGridColumns);
    const std::size_t end = std::min(count, (lastRow + 1 + rowsAround) * sharing::kGridColumns);
    return {first, end};
}

// Tells whether the state allows a request, leaving memory to the caller. A failed page needs both
// an attempt left and its pause over; a refused one is never asked again.
bool NetPrintPhotoViewController::askable(std::size_t index, double now) const {
    switch (states_[index]) {
        case PageState::NotAsked:
        case PageState::LetGo: return true;
        case PageState::Failed: return attempts_[index] < kMostAttempts && now >= failedAt_[index] + kRetryPauseSeconds;
        case PageState::Asked:
        case PageState::Shown:
        case PageState::Refused: return false;
    }
    return false;
}

std::optional<std::size_t> NetPrintPhotoViewController::nextPageToAsk() {
    const auto [first, end] = pagesNearView();
    const double now = ns::now();
    // Room for one more picture: within the budget, or a kept one outside the view to let go.
    const std::uint64_t budget = netPrintGridBytes();
    // Counts every page under way, and the one to be asked, at the largest size a picture can
    // have. If the budget holds ten such pictures, seven kept and two under way leave room for one
    // more; with three under way there is none.
    const std::uint64_t coming = keptBytes_ + (inFlight_ + 1) * kNetPrintGridPictureBytes;
    // shown_ is ordered, so its first and last entries are enough to tell whether a kept picture
    // lies outside the range.
    const bool room = coming <= budget || (!shown_.empty() && (*shown_.begin() < first || *shown_.rbegin() >= end));
    // The pages in view first, then the rows around them. A page never asked is asked there
    // whatever the budget; one let go only with room.
    const auto [shownFirst, shownEnd] = pagesNearView(0);
    // Three spans in order of need. With pages 8 to 15 in view and 4 to 19 near it, the order is 8
    // to 15, then 4 to 7, then 16 to 19.
    for (const auto& [from, to] : {std::pair{shownFirst, shownEnd}, std::pair{first, shownFirst}, std::pair{shownEnd, end}}) {
        for (std::size_t i = from; i < to; ++i) {
            ++pagesLookedAt_;
            if (states_[i] == PageState::NotAsked) return i;
            if (askable(i, now) && (states_[i] != PageState::LetGo || room)) return i;
        }
    }
    // No page returns to NotAsked once asked, so this cursor only moves forward and the search
    // does not start over at each call. Failed and let-go pages are left to the spans above.
    while (nextInOrder_ < states_.size() && states_[nextInOrder_] != PageState::NotAsked) {
        ++nextInOrder_;
        ++pagesLookedAt_;
    }
    // Away from the view a page must fit the budget as it stands; no kept picture is given up for
    // it.
    if (nextInOrder_ < states_.size() && coming <= budget) return nextInOrder_;
    return std::nullopt;
}

// Takes a place for the page, fetches its bytes on a global worker, decodes them on the serial
// queue and reports to the main thread. Each path through the blocks calls done once, which
// balances the count raised here.
void NetPrintPhotoViewController::askPage(std::size_t index) {
    states_[index] = PageState::Asked;
    ++attempts_[index];
    ++inFlight_;
    ++netPrintPagesInFlight;
    std::weak_ptr<NetPrintPhotoViewController> weak = ns::weakSelf(this);
    const bool validate = NetPrintPhotoModel::validatesCertificates();
    const std::string url = showThumbnails_[index]->urlStr();
    const auto waiting = waiting_;
    const auto fetches = fetches_;
    // The block's end gives the place back, whether the grid is still there or not.
    const auto done = [weak, index](ui::ImagePtr image) {
        // The counts and states belong to the main thread. The place is given back first, then
        // this grid may take it through pageDone, and only after that are the waiting grids woken.
        ns::dispatch::mainAsync([weak, index, image] {
            if (netPrintPagesInFlight > 0) --netPrintPagesInFlight;
            if (auto self = weak.lock()) self->pageDone(index, image);
            wakeWaitingGrids();
        });
    };
    ns::dispatch::globalAsync([weak, url, validate, waiting, fetches, done] {
        // The grid went: nothing to fetch for.
        if (weak.expired() || fetches->cancelled()) return done(nullptr);
        int status = 0;
        auto body = std::make_shared<const ns::Data>(NetPrintPhotoModel::downloadPageBytes(url, validate, &status, fetches));
        waiting->add(body->size());
        // The page keeps its place until its decode is reported, so the bodies waiting on this
        // queue never outnumber kPagesInFlight in the whole process.
        netPrintGridDecodeQueue().async([weak, status, body, waiting, fetches, done] {
            // The grid went: nothing to decode for.
            auto image = weak.expired() || fetches->cancelled() ? nullptr : NetPrintPhotoModel::gridImage(status, *body);
            waiting->remove(body->size());
            done(image);
        });
    });
}

void NetPrintPhotoViewController::pageDone(std::size_t index, const ui::ImagePtr& image) {
    // Lowered before the result is handled, because nextPageToAsk reckons its room from this
    // count.
    if (inFlight_ > 0) --inFlight_;
    if (index < states_.size()) {
        if (image)
            pageArrived(index, image);
        else
            pageFailed(index);
    }
    askNextPages();
}

void NetPrintPhotoViewController::pageFailed(std::size_t index) {
    // Fetches ended by the cancel also come back without a picture, and those are not failures of
    // the page.
    if (fetches_->cancelled()) return;
    ++pageFailures_;
    // askPage has already counted this attempt. Were the limit 3, the first two failures would
    // lead to a pause and the third to a refusal.
    if (attempts_[index] >= kMostAttempts) {
        // Said on its cell: the page cannot be shown.
        states_[index] = PageState::Refused;
        refreshCellOf(index);
        return;
    }
    states_[index] = PageState::Failed;
    failedAt_[index] = ns::now();
    // Asked again once the pause is over, if it is in view then.
    std::weak_ptr<NetPrintPhotoViewController> weak = ns::weakSelf(this);
    ns::dispatch::after(kRetryPauseSeconds, ns::dispatch::mainQueue(), [weak] {
        if (auto self = weak.lock()) self->askNextPages();
    });
}

// Frees one picture outside the rows around the view and returns false when there is none, which
// is what ends the loop in pageArrived.
bool NetPrintPhotoViewController::letGoFarthest() {
    if (shown_.empty()) return false;
    const auto [first, end] = pagesNearView();
    const std::size_t low = *shown_.begin(), high = *shown_.rbegin();
    const bool lowOut = low < first, highOut = high >= end;
    if (!lowOut && !highOut) return false;
    // Picks the end farther from the range, and the high one on a tie. For a range of 20 up to but
    // not including 32, with pages 5 and 40 kept, the distances are 15 and 9, so page 5 goes. Each
    // unsigned difference is taken only after its side is known to be outside.
    const std::size_t page = !highOut || (lowOut && first - low > high - end + 1) ? low : high;
    shown_.erase(page);
    const auto& model = showThumbnails_[page];
    // Subtracts the same product that showPicture added, and has to do so while the model still
    // holds the picture.
    if (const auto& image = model->image())
        keptBytes_ -= static_cast<std::uint64_t>(image->pixelWidth()) * static_cast<std::uint64_t>(image->pixelHeight()) * 4;
    model->setImage(nullptr);
    states_[page] = PageState::LetGo;
    refreshCellOf(page);
    return true;
}

void NetPrintPhotoViewController::pageArrived(std::size_t index, const ui::ImagePtr& image) {
    if (index >= showThumbnails_.size() || !image) return;
    auto model = showThumbnails_[index];
    // Already counted in keptBytes_, so the second picture is dropped and the first stays.
    if (model->image()) {
        states_[index] = PageState::Shown;
        return;
    }
    // Uses the real size, 4 bytes a pixel: a picture of 300 by 200 pixels takes 240000 bytes.
    const auto bytes = static_cast<std::uint64_t>(image->pixelWidth()) * static_cast<std::uint64_t>(image->pixelHeight()) * 4;
    // Past the budget: the pictures farthest from the view go first; with none outside the view
    // the page waits let go until it comes into view again.
    while (keptBytes_ + bytes > netPrintGridBytes())
        if (!letGoFarthest()) {
            states_[index] = PageState::LetGo;
            return;
        }
    showPicture(index, image);
}

// Updates the byte count, model, state and shown_ together; letGoFarthest undoes the same four,
// and they must stay in step.
void NetPrintPhotoViewController::showPicture(std::size_t index, const ui::ImagePtr& image) {
    auto model = showThumbnails_[index];
    keptBytes_ += static_cast<std::uint64_t>(image->pixelWidth()) * static_cast<std::uint64_t>(image->pixelHeight()) * 4;
    model->setImage(image);
    states_[index] = PageState::Shown;
    shown_.insert(index);
    refreshCellOf(index);
    // A viewer on top shares these models but does not watch them, so it is told to redraw the
    // page.
    auto navigation = navigationController();
    if (auto viewer = std::dynamic_pointer_cast<NetPrintPhotoShowViewController>(
            navigation ? navigation->topViewController() : nullptr)) {
        viewer->refreshModel(static_cast<int>(index), model);
    }
}


void NetPrintPhotoViewController::clickNetPrintThumbnail(int tag) {
    const int page = tag - kButtonTagBase;
    if (page < 0 || static_cast<std::size_t>(page) >= showThumbnails_.size()) return;
    auto viewer = std::make_shared<NetPrintPhotoShowViewController>(showThumbnails_);
    // Called before the push: it loads the viewer's view, so the viewer slides in already at the
    // tapped page.
    viewer->scrollToIndex(page);
    std::weak_ptr<NetPrintPhotoViewController> weak = ns::weakSelf(this);
    // The block owns the viewer until it is pushed but holds the grid weakly. If the grid or its
    // navigation controller is gone by then, the viewer is simply released.
    VHCommon::runInMainThread([weak, viewer] {
        auto self = weak.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        if (navigation) navigation->pushViewController(viewer, true);
    });
}

// After the cancel, askNextPages returns at once and pageFailed ignores late results, so a closing
// grid starts no new work.
void NetPrintPhotoViewController::clickBack() {
    // Closed: its page fetches end now, not when the server answers.
    fetches_->cancel();
    auto navigation = navigationController();
    SafeModalViewControllerPresenter::dismiss(
        navigation ? std::static_pointer_cast<ui::ViewController>(navigation) : sharedController(), true);
}
