#include "platform/uikit/controllers/ScreenInspector.h"

#include <sstream>

#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/PresentationController.h"
#include "platform/uikit/controllers/Transitions.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TextField.h"

namespace ui {

namespace {
struct Log {
    std::vector<ScreenInspector::PresentedAlert> alerts;
    std::function<void(AlertController&)> hook;
};
Log& log() {
    static Log l;
    return l;
}
}  // namespace

std::vector<std::string> AlertInfo::buttonTitles() const {
    std::vector<std::string> out;
    out.reserve(buttons.size());
    for (const auto& b : buttons) out.push_back(b.title);
    return out;
}

std::shared_ptr<Window> ScreenInspector::mainWindow() {
    auto& app = Application::sharedApplication();
    if (auto key = app.keyWindow()) return key;
    auto windows = app.windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!(*it)->isHidden()) return *it;
    }
    return nullptr;
}

std::vector<std::shared_ptr<ViewController>> ScreenInspector::presentationChain() {
    std::vector<std::shared_ptr<ViewController>> chain;
    auto window = mainWindow();
    if (!window) return chain;
    for (auto vc = window->rootViewController(); vc; vc = vc->presented_) chain.push_back(vc);
    return chain;
}

std::shared_ptr<ViewController> ScreenInspector::topViewController() {
    auto chain = presentationChain();
    return chain.empty() ? nullptr : chain.back();
}

std::shared_ptr<ViewController> ScreenInspector::topFullScreenController(Window& window) {
    auto top = window.rootViewController();
    if (!top) return nullptr;
    for (auto p = top->presented_; p; p = p->presented_) {
        auto pc = p->presentationController_;
        if (pc && pc->shouldPresentInFullscreen()) top = p;
    }
    return top;
}

std::shared_ptr<AlertController> ScreenInspector::visibleAlert() {
    return std::dynamic_pointer_cast<AlertController>(topViewController());
}

AlertInfo ScreenInspector::describe(const AlertController& alert) {
    AlertInfo info;
    info.title = alert.title();
    info.message = alert.message();
    info.style = alert.preferredStyle();
    info.inPopover = alert.modalPresentationStyle() == ModalPresentationStyle::Popover;
    for (const auto& a : alert.visibleActions()) {
        info.buttons.push_back({a->title(), a->style(), a->isEnabled(), a == alert.preferredAction()});
    }
    for (const auto& tf : alert.textFields()) {
        info.textFields.push_back({tf->text(), tf->placeholder(), tf->isSecureTextEntry()});
    }
    return info;
}

std::optional<AlertInfo> ScreenInspector::currentAlert() {
    auto alert = visibleAlert();
    if (!alert) return std::nullopt;
    return describe(*alert);
}

std::shared_ptr<TextField> ScreenInspector::alertTextField(std::size_t index) {
    auto alert = visibleAlert();
    if (!alert || index >= alert->textFields().size()) return nullptr;
    return alert->textFields()[index];
}

bool ScreenInspector::tapButton(const std::string& title) {
    settle();
    auto alert = visibleAlert();
    if (!alert) return false;
    for (const auto& action : alert->visibleActions()) {
        if (action->title() != title || !action->isEnabled()) continue;
        if (!alert->triggerAction(action)) return false;
        settle();
        return true;
    }
    return false;
}

bool ScreenInspector::tapOutside() {
    settle();
    auto top = topViewController();
    if (!top || !top->presenting_.lock()) return false;
    auto popover = std::dynamic_pointer_cast<PopoverPresentationController>(top->presentationController_);
    if (!popover) return false;
    popover->handleOutsideTap();
    settle();
    return true;
}

const std::vector<ScreenInspector::PresentedAlert>& ScreenInspector::presentedAlerts() {
    return log().alerts;
}

void ScreenInspector::clearAlertLog() {
    log().alerts.clear();
}

void ScreenInspector::setAlertHook(std::function<void(AlertController&)> hook) {
    log().hook = std::move(hook);
}

void ScreenInspector::recordPresentedAlert(AlertController& alert) {
    log().alerts.push_back({describe(alert), alert.sharedAlert()});
    if (auto hook = log().hook) hook(alert);
}

const std::vector<std::string>& ScreenInspector::warnings() {
    return Transitions::warnings();
}

void ScreenInspector::clearWarnings() {
    Transitions::clearWarnings();
}

bool ScreenInspector::settle(double timeout) {
    return Transitions::settle(timeout);
}

std::string ScreenInspector::describeScreen() {
    std::ostringstream out;
    auto key = Application::sharedApplication().keyWindow();
    for (const auto& w : Application::sharedApplication().windows()) {
        out << "window" << (w == key ? " (key)" : "") << (w->isHidden() ? " (hidden)" : "") << " "
            << w->frame() << "\n";
        int depth = 1;
        for (auto vc = w->rootViewController(); vc; vc = vc->presented_, ++depth) {
            out << std::string(depth * 2, ' ') << Transitions::describe(vc.get());
            if (auto alert = std::dynamic_pointer_cast<AlertController>(vc)) {
                out << " message \"" << alert->message() << "\" buttons [";
                bool first = true;
                for (const auto& a : alert->visibleActions()) {
                    out << (first ? "" : ", ") << a->title();
                    first = false;
                }
                out << "]";
            }
            out << "\n";
        }
    }
    return out.str();
}

}  // namespace ui
