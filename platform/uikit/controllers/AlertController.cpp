#include "platform/uikit/controllers/AlertController.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/PresentationController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Transitions.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace ui {

namespace {

constexpr double kAlertButtonTitleMargin = 12;

// What Return in an alert's text field presses: the preferred action, else the one action other
// than the cancel action (none when there are several).
std::shared_ptr<AlertAction> returnAction(const AlertController& alert) {
    if (auto preferred = alert.preferredAction()) return preferred;
    auto cancel = alert.cancelAction();
    std::shared_ptr<AlertAction> only;
    for (const auto& action : alert.actions()) {
        if (action == cancel) continue;
        if (only) return nullptr;
        only = action;
    }
    return only;
}

constexpr double kAlertWidth = 270;
constexpr double kSheetWidth = 304;
constexpr double kPadding = 16;
constexpr double kAlertButtonHeight = 44;
constexpr double kSheetButtonHeight = 57;
constexpr double kTextFieldHeight = 26;
constexpr double kSeparator = 0.5;

Color boxColor() {
    return Color::dynamic(Color::white(0.97), Color::rgb255(44, 44, 46));
}

double measuredHeight(const Label& label, double width) {
    if (label.text().empty()) return 0;
    return std::ceil(label.sizeThatFits({width, 10000}).height);
}

// Whether two actions of an alert lie side by side: when each title fits half the alert's width
// on one line (measured bold, the wider face, with the button's margins). A longer title puts
// them one above the other, each on the whole width, as any other number of actions.
bool alertActionsFitSideBySide(const std::vector<std::string>& titles, double width) {
    if (titles.size() != 2) return false;
    for (const auto& title : titles) {
        Label probe;
        probe.setFont(Font::boldSystemFont(17));
        probe.setText(title);
        if (std::ceil(probe.sizeThatFits({10000, 10000}).width) > width / 2 - 2 * kAlertButtonTitleMargin) return false;
    }
    return true;
}

// Centres the alert's box over a light dimming view; the box fades in and out.
class AlertPresentationController : public PresentationController {
public:
    explicit AlertPresentationController(const std::shared_ptr<ViewController>& presented)
        : PresentationController(presented, ModalPresentationStyle::Custom) {}

    cg::Rect frameOfPresentedViewInContainerView() const override {
        cg::Rect b = container_ ? container_->bounds() : cg::Rect(0, 0, 1024, 768);
        cg::Size s{kAlertWidth, 0};
        if (auto vc = presented_.lock()) s = vc->preferredContentSize();
        s.height = std::min(s.height, b.height());
        return {std::round(b.midX() - s.width / 2), std::round(b.midY() - s.height / 2), s.width, s.height};
    }
    bool shouldRemovePresentersView() const override { return false; }
    bool shouldPresentInFullscreen() const override { return false; }

protected:
    void prepareContainer() override {
        dimmingView_ = std::make_shared<View>(container_->bounds());
        dimmingView_->setBackgroundColor(Color::rgba(0, 0, 0, 0.2));
        dimmingView_->setUserInteractionEnabled(false);
        container_->addSubview(dimmingView_);
    }
    void animateIn(std::function<void()> done) override { fade(0, 1, std::move(done)); }
    void animateOut(std::function<void()> done) override { fade(1, 0, std::move(done)); }

private:
    void fade(double from, double to, std::function<void()> done) {
        auto container = container_;
        if (!container) {
            done();
            return;
        }
        container->setAlpha(from);
        View::animate(
            0.2, [container, to] { container->setAlpha(to); }, [done = std::move(done)](bool) { done(); });
    }
};

}  // namespace

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
    ViewController::setTitle(title);
}

AlertController::~AlertController() = default;

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(const std::string& title,
                                                                           const std::string& message,
                                                                           AlertControllerStyle style) {
    return std::make_shared<AlertController>(title, message, style);
}

ModalPresentationStyle AlertController::modalPresentationStyle() const {
    return style_ == AlertControllerStyle::ActionSheet ? ModalPresentationStyle::Popover
                                                       : ModalPresentationStyle::Custom;
}

bool AlertController::isSheetInPopover() const {
    return style_ == AlertControllerStyle::ActionSheet;
}

std::shared_ptr<PresentationController> AlertController::makePresentationController(
    ModalPresentationStyle style) {
    if (style == ModalPresentationStyle::Popover) return ViewController::makePresentationController(style);
    return std::make_shared<AlertPresentationController>(sharedController());
}

void AlertController::setTitle(const std::string& title) {
    ViewController::setTitle(title);
    if (titleLabel_) titleLabel_->setText(title);
    updatePreferredSize();
}

void AlertController::setMessage(const std::string& message) {
    message_ = message;
    if (messageLabel_) messageLabel_->setText(message);
    updatePreferredSize();
}

std::shared_ptr<AlertAction> AlertController::cancelAction() const {
    for (const auto& a : actions_) {
        if (a->style() == AlertActionStyle::Cancel) return a;
    }
    return nullptr;
}

void AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    if (!action) return;
    if (action->style() == AlertActionStyle::Cancel && cancelAction()) {
        Transitions::warn("An alert controller can only have one action with the cancel style; \"" +
                          action->title() + "\" was not added.");
        return;
    }
    action->alert_ = sharedAlert();
    actions_.push_back(action);
    if (isViewLoaded()) rebuildButtons();
    updatePreferredSize();
}

void AlertController::setPreferredAction(const std::shared_ptr<AlertAction>& action) {
    if (action && std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return;
    preferredAction_ = action;
    for (auto& [weak, button] : buttons_) {
        if (auto a = weak.lock()) styleButton(*button, *a);
    }
}

void AlertController::addTextField(const std::function<void(TextField&)>& configurationHandler) {
    if (style_ != AlertControllerStyle::Alert) {
        Transitions::warn("Text fields can only be added to an alert controller of the alert style.");
        return;
    }
    auto field =
        std::make_shared<TextField>(cg::Rect(kPadding, 0, kAlertWidth - 2 * kPadding, kTextFieldHeight));
    field->setFont(Font::systemFont(13));
    field->setBorderStyle(TextBorderStyle::Line);
    field->setBackgroundColor(Color::systemBackground());
    textFields_.push_back(field);
    if (configurationHandler) configurationHandler(*field);
    // Return in a field (its delegate agreeing) presses the alert's default button.
    std::weak_ptr<AlertController> weak = sharedAlert();
    field->addTarget(
        this,
        [weak](Control&, Event*) {
            if (auto self = weak.lock()) self->triggerAction(returnAction(*self));
        },
        ControlEvent::PrimaryActionTriggered, "alertReturn");
    if (isViewLoaded()) view()->addSubview(field);
    updatePreferredSize();
}

std::vector<std::shared_ptr<AlertAction>> AlertController::visibleActions() const {
    std::vector<std::shared_ptr<AlertAction>> out;
    auto cancel = cancelAction();
    for (const auto& a : actions_) {
        if (a != cancel) out.push_back(a);
    }
    if (!cancel || isSheetInPopover()) return out;
    if (style_ == AlertControllerStyle::Alert && actions_.size() == 2) {
        out.insert(out.begin(), cancel);
    } else {
        out.push_back(cancel);
    }
    return out;
}

std::shared_ptr<Button> AlertController::buttonForAction(const AlertAction& action) const {
    for (const auto& [weak, button] : buttons_) {
        if (weak.lock().get() == &action) return button;
    }
    return nullptr;
}

void AlertController::styleButton(Button& button, const AlertAction& action) const {
    Color colour = action.style() == AlertActionStyle::Destructive ? Color::systemRed() : Color::systemBlue();
    button.setTitle(action.title(), ControlStates::Normal);
    button.setTitleColor(colour, ControlStates::Normal);
    button.setTitleColor(colour.withAlphaComponent(0.5), ControlStates::Highlighted);
    button.setTitleColor(Color::systemGray(), ControlStates::Disabled);
    bool bold = preferredAction_
                    ? preferredAction_.get() == &action
                    : (style_ == AlertControllerStyle::Alert && action.style() == AlertActionStyle::Cancel);
    double size = style_ == AlertControllerStyle::Alert ? 17 : 20;
    button.titleLabel()->setFont(bold ? Font::boldSystemFont(size) : Font::systemFont(size));
    button.setEnabled(action.isEnabled());
}

void AlertController::rebuildButtons() {
    if (!view_) return;
    for (auto& [weak, button] : buttons_) button->removeFromSuperview();
    for (auto& s : separators_) s->removeFromSuperview();
    buttons_.clear();
    separators_.clear();
    std::weak_ptr<AlertController> weakSelf = sharedAlert();
    auto visible = visibleActions();
    for (const auto& action : visible) {
        auto button = std::make_shared<Button>(ButtonType::Custom);
        styleButton(*button, *action);
        // A title keeps a margin from the row's edges; one too long for a narrow sheet (a menu in
        // a popover) shrinks its font rather than touching them.
        button->setContentEdgeInsets({0, kAlertButtonTitleMargin, 0, kAlertButtonTitleMargin});
        button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        button->titleLabel()->setMinimumScaleFactor(0.6);
        std::weak_ptr<AlertAction> weakAction = action;
        button->addTarget(
            this,
            [weakSelf, weakAction](Control&, Event*) {
                auto self = weakSelf.lock();
                auto a = weakAction.lock();
                if (self && a) self->triggerAction(a);
            },
            ControlEvent::TouchUpInside);
        buttonArea_->addSubview(button);
        buttons_.emplace_back(action, button);
        auto separator = std::make_shared<View>();
        separator->setBackgroundColor(Color::separator());
        separator->setUserInteractionEnabled(false);
        buttonArea_->addSubview(separator);
        separators_.push_back(separator);
    }
    // The vertical line between two buttons side by side.
    if (style_ == AlertControllerStyle::Alert && visible.size() == 2) {
        auto separator = std::make_shared<View>();
        separator->setBackgroundColor(Color::separator());
        separator->setUserInteractionEnabled(false);
        buttonArea_->addSubview(separator);
        separators_.push_back(separator);
    }
    view_->setNeedsLayout();
}

void AlertController::actionStateChanged(AlertAction& action) {
    if (auto button = buttonForAction(action)) button->setEnabled(action.isEnabled());
}

void AlertController::loadView() {
    auto root = makeRootView({0, 0, isSheetInPopover() ? kSheetWidth : kAlertWidth, 100});
    root->setAutoresizingMask(ViewAutoresizing::None);
    root->setBackgroundColor(boxColor());
    if (!isSheetInPopover()) {
        root->layer()->setCornerRadius(13);
        root->setClipsToBounds(true);
    }
    setView(root);
}

void AlertController::viewDidLoad() {
    bool sheet = isSheetInPopover();
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrapping);
    titleLabel_->setFont(sheet ? Font::boldSystemFont(13) : Font::boldSystemFont(17));
    titleLabel_->setTextColor(sheet ? Color::secondaryLabel() : Color::label());
    titleLabel_->setText(title());
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setLineBreakMode(LineBreakMode::WordWrapping);
    messageLabel_->setFont(Font::systemFont(13));
    messageLabel_->setTextColor(sheet ? Color::secondaryLabel() : Color::label());
    messageLabel_->setText(message_);
    view_->addSubview(titleLabel_);
    view_->addSubview(messageLabel_);
    for (const auto& field : textFields_) view_->addSubview(field);
    // The buttons scroll under the title when there are more than the window has room for (a
    // file's menu of many rows, shown in a popover no taller than the window).
    buttonArea_ = std::make_shared<ScrollView>();
    buttonArea_->setClipsToBounds(true);
    buttonArea_->setShowsHorizontalScrollIndicator(false);
    view_->addSubview(buttonArea_);
    rebuildButtons();
    updatePreferredSize();
}

void AlertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!textFields_.empty()) textFields_.front()->becomeFirstResponder();
}

cg::Size AlertController::contentSizeForWidth(double width) const {
    bool sheet = isSheetInPopover();
    const double inner = width - 2 * kPadding;
    double y = 0;
    double titleH = titleLabel_ ? measuredHeight(*titleLabel_, inner) : 0;
    double messageH = messageLabel_ ? measuredHeight(*messageLabel_, inner) : 0;
    if (titleH > 0 || messageH > 0) {
        y += sheet ? 14 : 20;
        y += titleH;
        if (titleH > 0 && messageH > 0) y += 4;
        y += messageH;
        y += sheet ? 14 : 20;
    }
    if (!textFields_.empty()) y += static_cast<double>(textFields_.size()) * (kTextFieldHeight + 8) + 8;
    auto visible = visibleActions();
    double buttonH = sheet ? kSheetButtonHeight : kAlertButtonHeight;
    std::vector<std::string> titles;
    for (const auto& action : visible) titles.push_back(action->title());
    if (style_ == AlertControllerStyle::Alert && alertActionsFitSideBySide(titles, width)) {
        y += buttonH;
    } else {
        y += buttonH * static_cast<double>(visible.size());
    }
    return {width, std::max(y, buttonH)};
}

void AlertController::setPreferredContentSize(cg::Size size) {
    sizeSetByCaller_ = true;
    ViewController::setPreferredContentSize(size);
    if (view_) view_->setNeedsLayout();
}

void AlertController::updatePreferredSize() {
    double width = isSheetInPopover() ? kSheetWidth : kAlertWidth;
    if (!sizeSetByCaller_) preferredContentSize_ = contentSizeForWidth(width);
    if (presentationController_) {
        if (auto container = presentationController_->containerView()) container->setNeedsLayout();
    }
    if (view_) view_->setNeedsLayout();
}

void AlertController::layoutContentViews() {
    if (!view_) return;
    bool sheet = isSheetInPopover();
    const double width = view_->bounds().width();
    const double inner = width - 2 * kPadding;
    double y = 0;
    double titleH = measuredHeight(*titleLabel_, inner);
    double messageH = measuredHeight(*messageLabel_, inner);
    titleLabel_->setHidden(titleH == 0);
    messageLabel_->setHidden(messageH == 0);
    if (titleH > 0 || messageH > 0) {
        y += sheet ? 14 : 20;
        titleLabel_->setFrame({kPadding, y, inner, titleH});
        y += titleH;
        if (titleH > 0 && messageH > 0) y += 4;
        messageLabel_->setFrame({kPadding, y, inner, messageH});
        y += messageH;
        y += sheet ? 14 : 20;
    }
    if (!textFields_.empty()) {
        for (const auto& field : textFields_) {
            field->setFrame({kPadding, y, inner, kTextFieldHeight});
            y += kTextFieldHeight + 8;
        }
        y += 8;
    }
    double buttonH = sheet ? kSheetButtonHeight : kAlertButtonHeight;
    std::vector<std::string> titles;
    for (const auto& [action, button] : buttons_) titles.push_back(button->titleForState(ControlStates::Normal).value_or(std::string()));
    bool sideBySide = style_ == AlertControllerStyle::Alert && alertActionsFitSideBySide(titles, width);
    if (sizeSetByCaller_ && !sideBySide && !buttons_.empty()) {
        buttonH = std::max(0.0, (view_->bounds().height() - y) / static_cast<double>(buttons_.size()));
    }
    // The buttons lie in their own area below the texts, y counted from its top; the area takes
    // the height that is left and scrolls what does not fit.
    const double areaTop = y;
    const double rows = sideBySide ? 1.0 : static_cast<double>(buttons_.size());
    buttonArea_->setFrame({0, areaTop, width, std::max(0.0, view_->bounds().height() - areaTop)});
    buttonArea_->setContentSize({width, buttonH * rows});
    buttonArea_->setContentOffset(buttonArea_->clampedContentOffset(buttonArea_->contentOffset()), false);
    y = 0;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto& button = buttons_[i].second;
        if (sideBySide) {
            double half = width / 2;
            button->setFrame({half * static_cast<double>(i), y, half, buttonH});
            if (i == 0) separators_[0]->setFrame({0, y, width, kSeparator});
            if (separators_.size() > 2) separators_[2]->setFrame({half, y, kSeparator, buttonH});
            if (i == 1) separators_[1]->setFrame({0, y, 0, 0});
        } else {
            if (i > 0 || areaTop > 0) {
                separators_[i]->setFrame({0, y, width, kSeparator});
            } else {
                separators_[i]->setFrame({0, 0, 0, 0});
            }
            button->setFrame({0, y, width, buttonH});
            y += buttonH;
        }
    }
}

void AlertController::presentationWillBegin() {
    updatePreferredSize();
    if (auto popover = popoverPresentationController()) {
        if (!popover->sourceView() && !popover->barButtonItem()) {
            Transitions::warn(
                "An action sheet was presented as a popover without a source view or bar button "
                "item; it is shown in the middle of the screen.");
        }
        std::weak_ptr<AlertController> weak = sharedAlert();
        popover->setOutsideDismissHandler([weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto cancel = self->cancelAction(); cancel && cancel->handler()) cancel->handler()(*cancel);
        });
    }
    ScreenInspector::recordPresentedAlert(*this);
}

bool AlertController::triggerAction(const std::shared_ptr<AlertAction>& action) {
    if (!action || !action->isEnabled() || handlingTap_) return false;
    auto visible = visibleActions();
    if (std::find(visible.begin(), visible.end(), action) == visible.end()) return false;
    auto presenter = presenting_.lock();
    if (!presenter || transitionInFlight_ || isBeingDismissed()) return false;
    handlingTap_ = true;
    auto self = sharedAlert();
    for (const auto& field : textFields_) {
        if (field->isFirstResponder()) field->resignFirstResponder();
    }
    presenter->dismissViewController(true, [self, action] {
        self->handlingTap_ = false;
        if (action->handler()) action->handler()(*action);
    });
    return true;
}

}  // namespace ui
