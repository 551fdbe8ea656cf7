#include "platform/uikit/controllers/Transitions.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/ViewController.h"

namespace ui {

namespace {
struct State {
    int running = 0;
    std::vector<std::string> warnings;
};
State& state() {
    static State s;
    return s;
}
// The longest single turn of the main run loop while settling, in clock seconds.
constexpr double kSettleSlice = 0.05;
}  // namespace

void Transitions::begin() {
    ++state().running;
}

void Transitions::end() {
    if (state().running > 0) --state().running;
}

int Transitions::inProgress() {
    return state().running;
}

bool Transitions::settle(double timeout) {
    if (state().running == 0) return true;
    // Bounded in real time, not on the platform clock: under a test clock that other threads
    // move ahead while they wait on it (a reachability poll, a request's time-out), a clock
    // deadline can pass before the main thread has had its turn on a loaded machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (state().running != 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        ns::RunLoop::main().runOnce(kSettleSlice);
    }
    return true;
}

void Transitions::warn(const std::string& message) {
    state().warnings.push_back(message);
    std::fprintf(stderr, "[ui] %s\n", message.c_str());
}

const std::vector<std::string>& Transitions::warnings() {
    return state().warnings;
}

void Transitions::clearWarnings() {
    state().warnings.clear();
}

std::string Transitions::describe(const ViewController* controller) {
    if (!controller) return "<none>";
    const char* mangled = typeid(*controller).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (!controller->title().empty()) name += " \"" + controller->title() + "\"";
    return "<" + name + ">";
}

void Transitions::reset() {
    state().running = 0;
    state().warnings.clear();
}

}  // namespace ui
