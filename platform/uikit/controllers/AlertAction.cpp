#include "platform/uikit/controllers/AlertAction.h"

#include "platform/uikit/controllers/AlertController.h"

namespace ui {

AlertAction::AlertAction(std::string title, AlertActionStyle style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(const std::string& title, AlertActionStyle style,
                                                          Handler handler) {
    return std::make_shared<AlertAction>(title, style, std::move(handler));
}

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(const std::string& title, AlertActionStyle style,
                                                          std::function<void()> handler) {
    Handler wrapped;
    if (handler) wrapped = [handler = std::move(handler)](AlertAction&) { handler(); };
    return std::make_shared<AlertAction>(title, style, std::move(wrapped));
}

void AlertAction::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (auto alert = alert_.lock()) alert->actionStateChanged(*this);
}

}  // namespace ui
