#include "platform/uikit/Transaction.h"

#include <vector>

#include "platform/foundation/RunLoop.h"

namespace ui {
namespace {

struct Frame {
    bool disableActions = false;
    double duration = 0.25;
    std::vector<std::function<void()>> completions;
};

struct Stack {
    std::vector<Frame> frames;
    std::vector<std::function<void()>> pending;  // completions of committed inner transactions
};

Stack& stack() {
    static Stack s;
    return s;
}

void runLater(std::vector<std::function<void()>> blocks) {
    if (blocks.empty()) return;
    ns::RunLoop::main().perform([blocks = std::move(blocks)] {
        for (const auto& b : blocks) {
            if (b) b();
        }
    });
}

}  // namespace

void Transaction::begin() {
    Frame f;
    if (!stack().frames.empty()) {
        f.disableActions = stack().frames.back().disableActions;
        f.duration = stack().frames.back().duration;
    }
    stack().frames.push_back(std::move(f));
}

void Transaction::commit() {
    auto& s = stack();
    if (s.frames.empty()) return;
    Frame f = std::move(s.frames.back());
    s.frames.pop_back();
    for (auto& c : f.completions) s.pending.push_back(std::move(c));
    if (s.frames.empty()) {
        auto blocks = std::move(s.pending);
        s.pending.clear();
        runLater(std::move(blocks));
    }
}

void Transaction::setDisableActions(bool on) {
    if (!stack().frames.empty()) stack().frames.back().disableActions = on;
}

bool Transaction::disableActions() {
    return !stack().frames.empty() && stack().frames.back().disableActions;
}

void Transaction::setAnimationDuration(double seconds) {
    if (!stack().frames.empty()) stack().frames.back().duration = seconds;
}

double Transaction::animationDuration() {
    return stack().frames.empty() ? 0.25 : stack().frames.back().duration;
}

void Transaction::setCompletionBlock(std::function<void()> block) {
    if (stack().frames.empty()) {
        runLater({std::move(block)});
        return;
    }
    stack().frames.back().completions.push_back(std::move(block));
}

}  // namespace ui
