#pragma once
// One button of an alert controller: a title, a style and a handler. The handler runs after
// the alert has been dismissed by a tap on the button. Disabling an action greys its button
// out; taps on it do nothing.

#include <functional>
#include <memory>
#include <string>

namespace ui {

class AlertController;

enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction : public std::enable_shared_from_this<AlertAction> {
public:
    using Handler = std::function<void(AlertAction& action)>;

    AlertAction(std::string title, AlertActionStyle style, Handler handler = {});
    AlertAction(const AlertAction&) = delete;
    AlertAction& operator=(const AlertAction&) = delete;

    static std::shared_ptr<AlertAction> actionWithTitle(const std::string& title, AlertActionStyle style,
                                                        Handler handler = {});
    // The same with a handler that does not look at the action.
    static std::shared_ptr<AlertAction> actionWithTitle(const std::string& title, AlertActionStyle style,
                                                        std::function<void()> handler);

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const Handler& handler() const { return handler_; }

private:
    friend class AlertController;

    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
    // The alert that shows this action (told when the enabled state changes).
    std::weak_ptr<AlertController> alert_;
};

}  // namespace ui
