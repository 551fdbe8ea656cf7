// Writes under the activity overlay that its Cancel ends (see OverlayWrite.h).
#include "Classes/frame/OverlayWrite.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Classes/data/OverlayWait.h"
#include "Classes/frame/AlertView.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/AlertController.h"

namespace OverlayWrite {

namespace {

// A stopped write whose outcome is still awaited (main thread).
struct AwaitedOutcome {
    std::uint64_t id = 0;
    std::string what;
    std::vector<std::string> targets;
};

// A target as compared: without a closing "/" (a folder named either way is the same folder).
std::string_view overlayWriteTargetTrimmed(std::string_view target) {
    while (target.size() > 1 && target.back() == '/') target.remove_suffix(1);
    return target;
}

// Whether two targets name the same thing, or one lies inside the other (a path's parts).
bool overlayWriteTargetMeets(std::string_view a, std::string_view b) {
    a = overlayWriteTargetTrimmed(a);
    b = overlayWriteTargetTrimmed(b);
    if (a.size() > b.size()) std::swap(a, b);
    if (a.empty()) return true;  // names nothing in particular
    if (b.substr(0, a.size()) != a) return false;
    return b.size() == a.size() || a.back() == '/' || b[a.size()] == '/';
}

// Whether writes to these targets meet: none named on either side meets all.
bool overlayWriteTargetsMeet(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() || b.empty()) return true;
    for (const auto& x : a)
        for (const auto& y : b)
            if (overlayWriteTargetMeets(x, y)) return true;
    return false;
}

std::vector<AwaitedOutcome>& awaitedOutcomes() {
    static std::vector<AwaitedOutcome> awaited;
    return awaited;
}

// Ends the wait for outcome `id`; answers whether it was still awaited (its outcome not said yet).
bool overlayWriteStopAwaiting(std::uint64_t id) {
    auto& awaited = awaitedOutcomes();
    const auto it = std::find_if(awaited.begin(), awaited.end(), [id](const AwaitedOutcome& a) { return a.id == id; });
    if (it == awaited.end()) return false;
    awaited.erase(it);
    return true;
}

std::shared_ptr<ui::AlertController> sayOverlayWriteText(const std::string& text,
                                                         std::function<void()> then) {
    return AlertView::alertWithTitle(text, std::nullopt, std::vector<std::string>{}, {},
                                     ns::localizedString("alert_ok"), std::move(then));
}

// The refusals said while an outcome was awaited, as long as one may still be on screen.
std::vector<std::weak_ptr<ui::AlertController>>& overlayWriteRefusalsShown() {
    static std::vector<std::weak_ptr<ui::AlertController>> shown;
    return shown;
}

bool overlayWriteRefusalOnScreen() {
    auto& shown = overlayWriteRefusalsShown();
    std::erase_if(shown, [](const std::weak_ptr<ui::AlertController>& weak) {
        const auto alert = weak.lock();
        return !alert || (!alert->presentingViewController() && !alert->isBeingPresented());
    });
    return !shown.empty();
}

// A stopped write's outcome, said once no refusal of a write that waited for it is on screen: over
// one, the outcome's step (an editor that closes) would close the refusal instead of its screen,
// and the person would be left with the editor, free to make the thing a second time.
void sayOverlayWriteOutcome(std::string text, std::function<void()> then) {
    if (overlayWriteRefusalOnScreen()) {
        ns::dispatch::after(0.1, ns::dispatch::mainQueue(),
                            [text = std::move(text), then = std::move(then)]() mutable {
                                sayOverlayWriteOutcome(std::move(text), std::move(then));
                            });
        return;
    }
    sayOverlayWriteText(text, std::move(then));
}

// The Cancel ended `wait`: what became of its writes is learned (their transfers end by
// themselves), then said, and the screen's own step for it runs once the alert is closed.
void learnStoppedOutcome(const std::shared_ptr<OverlayWait>& wait, AfterStop after) {
    static std::uint64_t lastId = 0;
    const std::uint64_t id = ++lastId;
    awaitedOutcomes().push_back({id, after.what, after.targets});
    // Not known within the bound: said as unknown, and writes go again (the late answer, if it
    // comes, then says nothing more).
    ns::dispatch::after(kOutcomeAwaitedAtMostSeconds, ns::dispatch::mainQueue(), [id, relist = after.relist] {
        if (overlayWriteStopAwaiting(id)) sayOverlayWriteOutcome(unknownText(), relist);
    });
    // The wait (and so its cancel and its writes) is held until the outcome is known.
    wait->cancel()->stoppedWrites()->whenSettled([wait, id, after = std::move(after)](StoppedWriteOutcome outcome) {
        if (!overlayWriteStopAwaiting(id)) return;  // said as unknown at the bound
        switch (outcome) {
            case StoppedWriteOutcome::Made:
                sayOverlayWriteOutcome(madeText(), after.showMade ? after.showMade : after.relist);
                break;
            case StoppedWriteOutcome::NotMade:
                sayOverlayWriteOutcome(notMadeText(), after.offerAgain);
                break;
            case StoppedWriteOutcome::Unknown:
                // Nothing is offered again: the person looks first, at what the server holds now.
                sayOverlayWriteOutcome(unknownText(), after.relist);
                break;
        }
    });
}

bool refusedWhileAwaited(const std::vector<std::string>& targets) {
    if (!outcomeAwaited(targets)) return false;
    if (auto alert = sayOverlayWriteText(awaitedText(targets), nullptr))
        overlayWriteRefusalsShown().push_back(alert);
    return true;
}

}  // namespace

std::string madeText() { return ns::localizedString("message_write_stopped_made"); }
std::string notMadeText() { return ns::localizedString("message_write_stopped_not_made"); }
std::string unknownText() { return ns::localizedString("message_write_stopped_unknown"); }
std::string awaitedText(const std::vector<std::string>& targets) {
    const auto& awaited = awaitedOutcomes();
    const auto it = std::find_if(awaited.begin(), awaited.end(),
                                 [&](const AwaitedOutcome& a) { return overlayWriteTargetsMeet(a.targets, targets); });
    if (it == awaited.end() || it->what.empty()) return ns::localizedString("message_write_stopped_awaited");
    return ns::format(ns::localizedString("message_write_stopped_awaited_named"), it->what);
}

bool outcomeAwaited(const std::vector<std::string>& targets) {
    const auto& awaited = awaitedOutcomes();
    return std::any_of(awaited.begin(), awaited.end(),
                       [&](const AwaitedOutcome& a) { return overlayWriteTargetsMeet(a.targets, targets); });
}

std::string draftTarget(const std::string& kind) {
    static std::uint64_t lastDraft = 0;
    // "#" is sent percent-encoded in a record's key segment: no record made has this path.
    return ns::appendingPathComponent(kind, "#draft" + std::to_string(++lastDraft));
}

void learnWritesOf(const std::shared_ptr<OverlayWait>& wait) {
    if (wait) wait->cancel()->setKeepsStoppedWrites(true);
}

std::shared_ptr<OverlayWait> start(const std::vector<std::string>& targets) {
    if (refusedWhileAwaited(targets)) return nullptr;
    auto wait = OverlayWait::start();
    learnWritesOf(wait);
    return wait;
}

bool finish(const std::shared_ptr<OverlayWait>& wait, AfterStop after) {
    if (!wait || wait->finish()) return true;
    learnStoppedOutcome(wait, std::move(after));
    return false;
}

bool here(const std::function<void()>& write, AfterStop after) { return here(std::string(), write, std::move(after)); }

bool here(const std::string& text, const std::function<void()>& write, AfterStop after) {
    if (refusedWhileAwaited(after.targets)) return false;
    auto wait = text.empty() ? OverlayWait::start() : OverlayWait::start(text);
    learnWritesOf(wait);
    {
        RequestCancelScope scope(wait->cancel());
        write();
    }
    return finish(wait, std::move(after));
}

}  // namespace OverlayWrite
