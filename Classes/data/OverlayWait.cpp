// The waits under the activity overlay that its Cancel ends (see OverlayWait.h).
#include "Classes/data/OverlayWait.h"

#include <algorithm>
#include <vector>

#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "platform/foundation/RunLoop.h"

namespace {

// The waits started and not finished, in the order started (a wait whose last holder let it go
// unfinished drops out). Main thread only.
std::vector<std::weak_ptr<OverlayWait>>& overlayWaits() {
    static std::vector<std::weak_ptr<OverlayWait>> waits;
    auto gone = [](const std::weak_ptr<OverlayWait>& w) { return w.expired(); };
    waits.erase(std::remove_if(waits.begin(), waits.end(), gone), waits.end());
    return waits;
}

}  // namespace

OverlayWait::OverlayWait() : cancel_(std::make_shared<RequestCancel>()) {}

OverlayWait::~OverlayWait() {
    // Let go unfinished (on any thread): its overlay comes down all the same.
    if (!finished_) takeDown();
}

std::shared_ptr<OverlayWait> OverlayWait::start() {
    auto wait = std::make_shared<OverlayWait>();
    wait->putUp();
    return wait;
}

std::shared_ptr<OverlayWait> OverlayWait::startSoon() {
    auto wait = std::make_shared<OverlayWait>();
    ns::performOnMain([wait] { wait->putUp(); }, false);
    return wait;
}

void OverlayWait::putUp() {
    if (finished_) return;
    overlayShows_ = 1;
    commonAppDelegate::showActivitorWithCancelButton();
    overlayWaits().push_back(shared_from_this());
}

std::shared_ptr<OverlayWait> OverlayWait::start(const std::string& text) {
    // The overlay put up with the text, and its Cancel shown over it.
    commonAppDelegate::showActivitor2(text);
    auto wait = start();
    wait->overlayShows_ = 2;
    return wait;
}

bool OverlayWait::cancelled() const { return cancel_->cancelled(); }

void OverlayWait::takeDown() {
    for (; overlayShows_ > 0; --overlayShows_) commonAppDelegate::hideActivitor();
}

bool OverlayWait::finish() {
    if (!finished_) {
        finished_ = true;
        auto& waits = overlayWaits();
        waits.erase(std::remove_if(waits.begin(), waits.end(),
                                   [this](const std::weak_ptr<OverlayWait>& w) { return w.lock().get() == this; }),
                    waits.end());
        takeDown();
    }
    return !cancelled();
}

bool OverlayWait::readHere(const std::function<void()>& read) { return readHere(std::string(), read); }

bool OverlayWait::readHere(const std::string& text, const std::function<void()>& read) {
    auto wait = text.empty() ? start() : start(text);
    {
        RequestCancelScope scope(wait->cancel());
        read();
    }
    return wait->finish();
}

bool OverlayWait::cancelAll() {
    std::vector<std::shared_ptr<OverlayWait>> waits;
    for (const auto& w : overlayWaits()) {
        if (auto wait = w.lock()) waits.push_back(std::move(wait));
    }
    for (const auto& wait : waits) {
        wait->cancel_->cancel();
        wait->takeDown();
    }
    return !waits.empty();
}

std::size_t OverlayWait::liveCount() { return overlayWaits().size(); }
