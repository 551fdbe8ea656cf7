/*
 * Carries unsaved work across a sign-out. keepWorkOfScreens() walks the window's screens, stores
 * what each holds under the account that opened it, and ties the stored path to the screen. At
 * sign-in reopenKeptWork() lists that account's paths and starts a chain of timed turns on the
 * main queue, each handling at most one path through the reopener registered for its kind. A round
 * number shared by all chains lets a new sign-in stop the old one. A keep is released here only
 * through workSettled(), so work that fails to reopen stays stored.
 */
#include "Classes/frame/UnsavedWork.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/TabBarController.h"
#include "platform/uikit/controllers/Transitions.h"
#include "platform/uikit/controllers/ViewController.h"

namespace {

// Seconds; serves as the delay before the first work, the polling interval while the window is
// busy, and the gap between two works.
constexpr double kUnsavedWorkReopenRetry = 0.1;
// Counted in bytes of UTF-8, not characters; the ellipsis of a cut name comes on top.
constexpr std::size_t kUnsavedWorkNameLength = 40;

std::map<std::string, UnsavedWork::Reopener>& unsavedWorkReopeners() {
    // A function-local static is built on first use, so a module may register its reopener during
    // static initialisation whatever the order of the files.
    static std::map<std::string, UnsavedWork::Reopener> reopeners;
    return reopeners;
}

// Each sign-in's reopening replaces the one before (which stops at its next turn).
std::uint64_t& unsavedWorkReopenRound() {
    static std::uint64_t round = 0;
    return round;
}

// Every screen of the window that holds unsaved work, once each: what it presents, its children,
// the screens of its tabs and navigation stacks.
void unsavedWorkCollect(const std::shared_ptr<ui::ViewController>& screen,
                        std::vector<std::shared_ptr<ui::ViewController>>& seen,
                        std::vector<std::shared_ptr<HoldsUnsavedWork>>& holders) {
    // One screen can be reached by several routes, for instance as a child and as a tab. The seen
    // list keeps it from being kept twice and ends the recursion if screens refer to each other in
    // a circle.
    if (!screen || std::find(seen.begin(), seen.end(), screen) != seen.end()) return;
    seen.push_back(screen);
    // A cross-cast: a screen class derives from both the controller and HoldsUnsavedWork, and the
    // result shares ownership of the same screen.
    if (auto holder = std::dynamic_pointer_cast<HoldsUnsavedWork>(screen)) holders.push_back(holder);
    for (const auto& child : screen->childViewControllers()) unsavedWorkCollect(child, seen, holders);
    if (auto split = std::dynamic_pointer_cast<VarnholtHDSplitViewController>(screen)) {
        unsavedWorkCollect(split->tabVCLeft(), seen, holders);
        unsavedWorkCollect(split->tabVCRight(), seen, holders);
    }
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(screen))
        for (const auto& tab : tabs->viewControllers()) unsavedWorkCollect(tab, seen, holders);
    if (auto stack = std::dynamic_pointer_cast<ui::NavigationController>(screen))
        for (const auto& pushed : stack->viewControllers()) unsavedWorkCollect(pushed, seen, holders);
    unsavedWorkCollect(screen->presentedViewController(), seen, holders);
}

// One turn of the chain. It either waits and tries the same index again, or deals with paths[next]
// and schedules next + 1. The path list moves from turn to turn inside the closure, which is why
// the lambdas are mutable.
void unsavedWorkReopenNext(std::weak_ptr<ui::ViewController> weak, QueueAccount account,
                           std::vector<std::string> paths, std::size_t next, std::uint64_t round) {
    // The round is compared on every turn because a timer already queued cannot be called back; a
    // chain from an earlier sign-in ends here.
    if (round != unsavedWorkReopenRound() || next >= paths.size()) return;
    auto window = weak.lock();
    // Signed out meanwhile: what is left stays kept for the next sign-in.
    if (!window || !sameAccount(StorageServiceLogic::signedInAccount(), account)) return;
    // After what the sign-in says (its alerts) and the screen reopened before, each closed.
    if (ui::Transitions::inProgress() > 0 || window->presentedViewController()) {
        // The index is unchanged, so nothing is skipped while the user reads an alert or works in
        // a reopened screen. There is no limit on the number of tries.
        ns::dispatch::after(kUnsavedWorkReopenRetry, ns::dispatch::mainQueue(),
                            [weak, account, paths = std::move(paths), next, round]() mutable {
                                unsavedWorkReopenNext(weak, account, std::move(paths), next, round);
                            });
        return;
    }
    // This refers into the list that the closure at the end moves away, so every use of it must
    // come before that.
    const std::string& path = paths[next];
    const auto record = PersonalItems::unsavedWorkRecord(path);
    std::shared_ptr<HoldsUnsavedWork> holder;
    std::string name;
    // An unreadable record, an unknown kind and a reopener that answers nullptr all leave holder
    // null: no alert is shown and the keep is not touched.
    if (record) {
        HeldWork work{(*record)["kind"].stringValue(), (*record)["name"].stringValue(), (*record)["state"]};
        name = work.name;
        const auto& reopeners = unsavedWorkReopeners();
        if (const auto it = reopeners.find(work.kind); it != reopeners.end() && it->second)
            holder = it->second(work, window);
    }
    if (holder) {
        // Ties the keep to the reopened screen, so that workSettled() can release it and another
        // sign-out passes the same path back to the keeper.
        holder->holdKeptWork(path, account);
        AlertView::alertWithTitle(ns::localizedString("title_kept_work_reopened"),
                                  ns::localizedFormat("message_kept_work_reopened", name),
                                  ns::localizedString("alert_ok"));
    }
    // Moves on whether or not this work reopened, so one failure does not hold up the rest.
    ns::dispatch::after(kUnsavedWorkReopenRetry, ns::dispatch::mainQueue(),
                        [weak, account, paths = std::move(paths), next, round]() mutable {
                            unsavedWorkReopenNext(weak, account, std::move(paths), next + 1, round);
                        });
}

}  // namespace

namespace {

// The account signed in now; in an offline session, which sends for nobody yet, the settings'.
std::optional<QueueAccount> unsavedWorkAccountNow() {
    if (auto signedIn = StorageServiceLogic::signedInAccount()) return signedIn;
    const QueueAccount settings = StorageServiceLogic::queueAccountOfSettings();
    // One filled field is enough to name an account; with both empty the screen is recorded as
    // opened by nobody.
    if (!settings.company.empty() || !settings.user.empty()) return settings;
    return std::nullopt;
}

}  // namespace

HoldsUnsavedWork::HoldsUnsavedWork() : openedBy_(unsavedWorkAccountNow()) {}

void HoldsUnsavedWork::workBegun() {
    openedBy_ = unsavedWorkAccountNow();
    // The path is forgotten without a release, so the earlier keep survives and the next one
    // starts with an empty path.
    keptPath_.clear();
}

void HoldsUnsavedWork::holdKeptWork(const std::string& path, const QueueAccount& account) {
    keptPath_ = path;
    openedBy_ = account;
}

void HoldsUnsavedWork::workSettled() {
    if (keptPath_.empty()) return;
    // A keep that could not be removed stays this screen's: kept again over it, never twice.
    if (PersonalItems::releaseUnsavedWork(keptPath_)) keptPath_.clear();
}

void UnsavedWork::setReopener(const std::string& kind, Reopener reopener) {
    // An empty function unregisters the kind; setting a kind again replaces its reopener.
    if (reopener) unsavedWorkReopeners()[kind] = std::move(reopener);
    else unsavedWorkReopeners().erase(kind);
}

std::size_t UnsavedWork::keepWorkOfScreens(const std::shared_ptr<ui::ViewController>& window) {
    std::vector<std::shared_ptr<ui::ViewController>> seen;
    std::vector<std::shared_ptr<HoldsUnsavedWork>> holders;
    // The screens are gathered completely before any of them is asked for its work.
    unsavedWorkCollect(window, seen, holders);
    std::size_t refused = 0;
    for (const auto& holder : holders) {
        const auto work = holder->heldWork();
        if (!work) continue;
        // The account the screen was opened under, never the one signed in now.
        const QueueAccount account = holder->openedBy().value_or(QueueAccount{});
        // unsavedWorkReopenNext() reads these three keys back, so both places must change
        // together.
        const ns::Value record =
            ns::Value::dictionary({{"kind", work->kind}, {"name", work->name}, {"state", work->state}});
        // Passing the path held so far lets work that was reopened and is still unsaved go over
        // its own keep instead of becoming a second one.
        const auto kept = PersonalItems::keepUnsavedWork(account, record, holder->keptPath());
        // Done even when the device refused the write, so a later attempt names the same keep.
        holder->holdKeptWork(kept.path, account);
        if (!kept.onDevice) ++refused;
    }
    return refused;
}

void UnsavedWork::sayKeptInMemory(std::size_t count) {
    if (count == 0) return;
    AlertView::alertWithTitle(ns::localizedString("title_kept_work_reopened"),
                              ns::localizedFormat("message_unsaved_work_kept_in_memory", static_cast<std::int64_t>(count)),
                              ns::localizedString("alert_ok"));
}

void UnsavedWork::reopenKeptWork(const std::shared_ptr<ui::ViewController>& window) {
    const auto account = StorageServiceLogic::signedInAccount();
    // Raised before the checks below, so a call without an account or window still stops a chain
    // that is running.
    const std::uint64_t round = ++unsavedWorkReopenRound();
    if (!account || !window) return;
    std::vector<std::string> paths;
    for (const auto& item : PersonalItems::of(nullptr, *account))
        if (item.kind == PersonalItemKind::unsavedWork) paths.push_back(item.path);
    if (paths.empty()) return;
    // A turn later: the alerts of the sign-in come first.
    std::weak_ptr<ui::ViewController> weak = window;
    ns::dispatch::after(kUnsavedWorkReopenRetry, ns::dispatch::mainQueue(),
                        [weak, account = *account, paths = std::move(paths), round]() mutable {
                            unsavedWorkReopenNext(weak, account, std::move(paths), 0, round);
                        });
}

// Walks the text line by line until one has something besides spaces and tabs, and trims it. For
// "\r\n  Hello \nx" the first two passes find empty lines at 0 and 1, and the third takes
// positions 2 to 9 and yields "Hello".
std::string UnsavedWork::nameOfText(const std::string& text, const std::string& otherwise) {
    std::size_t start = 0;
    std::string line;
    while (start <= text.size()) {
        // With no further break the search gives npos, which min() turns into the text's end;
        // start then becomes size + 1 and the loop stops. An empty text makes one pass.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        line = text.substr(start, end - start);
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos) {
            line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
            break;
        }
        line.clear();
        start = end + 1;
    }
    if (line.empty()) return otherwise;
    // A longer line has a byte at index 40, so the cut below may look at it. If a three-byte
    // character starts at byte 39, the cut steps back from 40 to 39 and drops that character
    // whole.
    if (line.size() <= kUnsavedWorkNameLength) return line;
    // Cut at a character's start, never inside one.
    std::size_t cut = kUnsavedWorkNameLength;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return line.substr(0, cut) + "\u2026";
}
