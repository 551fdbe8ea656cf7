#include "platform/uikit/Transaction.h"

#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Animator.h"

namespace ui {
namespace {

constexpr double kDefaultDuration = 0.25;

struct Frame {
    bool disableActions = false;
    double duration = kDefaultDuration;
    std::vector<std::function<void()>> completions;
};

std::vector<Frame>& frames() {
    static std::vector<Frame> stack;
    return stack;
}

}  // namespace

void Transaction::begin() {
    Frame f;
    if (!frames().empty()) {
        f.disableActions = frames().back().disableActions;
        f.duration = frames().back().duration;
    }
    Animator::shared().openTransaction(f.duration);
    frames().push_back(std::move(f));
}

void Transaction::commit() {
    auto& s = frames();
    if (s.empty()) return;
    Frame f = std::move(s.back());
    s.pop_back();
    std::function<void()> completion;
    if (!f.completions.empty()) {
        completion = [blocks = std::move(f.completions)] {
            for (const auto& b : blocks) {
                if (b) b();
            }
        };
    }
    Animator::shared().closeTransaction(std::move(completion), s.empty());
}

void Transaction::setDisableActions(bool on) {
    if (!frames().empty()) frames().back().disableActions = on;
}

bool Transaction::disableActions() {
    return !frames().empty() && frames().back().disableActions;
}

void Transaction::setAnimationDuration(double seconds) {
    if (frames().empty()) return;
    frames().back().duration = seconds;
    Animator::shared().setTransactionDuration(seconds);
}

double Transaction::animationDuration() {
    return frames().empty() ? kDefaultDuration : frames().back().duration;
}

bool Transaction::animatesPlainLayers() {
    return !frames().empty() && !frames().back().disableActions && Animator::shared().shouldAnimateInTransaction();
}

void Transaction::setCompletionBlock(std::function<void()> block) {
    if (frames().empty()) {
        ns::RunLoop::main().perform([block = std::move(block)] {
            if (block) block();
        });
        return;
    }
    frames().back().completions.push_back(std::move(block));
}

}  // namespace ui
