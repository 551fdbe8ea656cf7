#include "Classes/media/NetPrintPhotoViewController.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/media/NetPrintPhotoModel.h"
#include "Classes/media/NetPrintPhotoShowViewController.h"
#include "Classes/media/SharingRules.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

constexpr double kBarsHeight = 64;
constexpr double kButtonInset = 2;

// The grid's pictures are made one at a time, in the order their pages arrive: a page that cannot
// be decoded at the grid's size is decoded whole (up to 40 megapixels) before it is scaled, and
// one such page at a time is all the grid holds.
ns::dispatch::Queue& netPrintGridDecodeQueue() {
    static const std::shared_ptr<ns::dispatch::Queue> queue = ns::dispatch::makeSerialQueue("net-print grid");
    return *queue;
}

}  // namespace

NetPrintPhotoViewController::NetPrintPhotoViewController(const std::vector<std::string>& thumbnails) {
    for (const auto& address : thumbnails) showThumbnails_.push_back(std::make_shared<NetPrintPhotoModel>(address));
    setTitle(ns::localizedString("word_thumbnail_list"));
}

NetPrintPhotoViewController::~NetPrintPhotoViewController() {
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
    const auto placeholder = ui::Image::named("NetPrintThumbnail");
    for (std::size_t i = 0; i < showThumbnails_.size(); ++i) {
        const cg::Rect frame = sharing::thumbnailFrame(i);
        auto image = std::make_shared<ui::ImageView>(frame);
        image->setImage(placeholder);
        scroll_->addSubview(image);
        placeholders_.push_back(image);
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        button->setFrame(frame.insetBy(kButtonInset, kButtonInset));
        button->setClipsToBounds(true);
        button->setTag(kButtonTagBase + static_cast<int>(i));
        button->addTarget(this, ns::weakly(this, [](NetPrintPhotoViewController& self, ui::Control& control, ui::Event*) {
                              self.clickNetPrintThumbnail(control.tag());
                          }),
                          ui::ControlEvent::TouchUpInside, "clickNetPrintThumbnail");
        scroll_->addSubview(button);
        buttons_.push_back(button);
    }
    scroll_->setContentSize({w, sharing::gridContentHeight(showThumbnails_.size())});
    backItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_back"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](NetPrintPhotoViewController& self, ui::BarButtonItem&) { self.clickBack(); }));
    navigationItem()->setLeftBarButtonItem(backItem_);
}

void NetPrintPhotoViewController::viewDidLoad() {
    VHViewController::viewDidLoad();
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

void NetPrintPhotoViewController::WaitingBodies::add(std::uint64_t bytes) {
    const std::uint64_t total = now.fetch_add(bytes) + bytes;
    std::uint64_t seen = most.load();
    while (total > seen && !most.compare_exchange_weak(seen, total)) {
    }
}

void NetPrintPhotoViewController::startDownloads() {
    asked_.assign(showThumbnails_.size(), false);
    askNextPages();
}

void NetPrintPhotoViewController::askNextPages() {
    while (inFlight_ < kPagesInFlight) {
        const auto next = nextPageToAsk();
        if (!next) return;
        askPage(*next);
    }
}

std::optional<std::size_t> NetPrintPhotoViewController::nextPageToAsk() const {
    std::optional<std::size_t> first;
    const cg::Rect shown = scroll_ ? scroll_->bounds() : cg::Rect{};
    for (std::size_t i = 0; i < asked_.size(); ++i) {
        if (asked_[i]) continue;
        if (!first) first = i;
        if (i < placeholders_.size() && placeholders_[i]->frame().intersects(shown)) return i;
    }
    return first;
}

void NetPrintPhotoViewController::askPage(std::size_t index) {
    asked_[index] = true;
    ++inFlight_;
    std::weak_ptr<NetPrintPhotoViewController> weak = ns::weakSelf(this);
    const bool validate = NetPrintPhotoModel::validatesCertificates();
    const std::string url = showThumbnails_[index]->urlStr();
    const auto waiting = waiting_;
    ns::dispatch::globalAsync([weak, index, url, validate, waiting] {
        if (weak.expired()) return;  // the grid went: nothing to fetch for
        int status = 0;
        auto body = std::make_shared<const ns::Data>(NetPrintPhotoModel::downloadPageBytes(url, validate, &status));
        waiting->add(body->size());
        netPrintGridDecodeQueue().async([weak, index, status, body, waiting] {
            // The grid went: nothing to decode for.
            auto image = weak.expired() ? nullptr : NetPrintPhotoModel::gridImage(status, *body);
            waiting->remove(body->size());
            ns::dispatch::mainAsync([weak, index, image] {
                auto self = weak.lock();
                if (!self) return;
                if (image) self->pageArrived(index, image);
                self->pageDone();
            });
        });
    });
}

namespace {

std::atomic<std::uint64_t> netPrintGridBytesForTesting{0};

std::uint64_t netPrintGridBytes() {
    const std::uint64_t set = netPrintGridBytesForTesting.load();
    return set > 0 ? set : NetPrintPhotoModel::kGridBytes;
}

}  // namespace

void NetPrintPhotoViewController::setGridBytesForTesting(std::uint64_t bytes) { netPrintGridBytesForTesting.store(bytes); }

void NetPrintPhotoViewController::pageDone() {
    if (inFlight_ > 0) --inFlight_;
    askNextPages();
}

void NetPrintPhotoViewController::pageArrived(std::size_t index, const ui::ImagePtr& image) {
    if (index >= showThumbnails_.size() || index >= buttons_.size() || !image) return;
    auto model = showThumbnails_[index];
    if (model->image()) return;
    const auto bytes = static_cast<std::uint64_t>(image->pixelWidth()) * static_cast<std::uint64_t>(image->pixelHeight()) * 4;
    if (keptBytes_ + bytes > netPrintGridBytes()) return;  // past the grid's budget: the placeholder stays
    keptBytes_ += bytes;
    model->setImage(image);
    auto view = std::make_shared<ui::ImageView>(cg::Rect{0, 0, buttons_[index]->frame().width(),
                                                         buttons_[index]->frame().height()});
    view->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    view->setClipsToBounds(true);
    view->setImage(image);
    view->setUserInteractionEnabled(false);
    buttons_[index]->addSubview(view);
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
    viewer->scrollToIndex(page);
    std::weak_ptr<NetPrintPhotoViewController> weak = ns::weakSelf(this);
    VHCommon::runInMainThread([weak, viewer] {
        auto self = weak.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        if (navigation) navigation->pushViewController(viewer, true);
    });
}

void NetPrintPhotoViewController::clickBack() {
    auto navigation = navigationController();
    SafeModalViewControllerPresenter::dismiss(
        navigation ? std::static_pointer_cast<ui::ViewController>(navigation) : sharedController(), true);
}
