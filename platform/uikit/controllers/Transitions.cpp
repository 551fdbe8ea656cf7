#include "platform/uikit/controllers/Transitions.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/foundation/Clock.h"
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
    double deadline = ns::now() + timeout;
    return ns::RunLoop::main().runUntil([] { return state().running == 0; }, deadline);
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
