#include "platform/uikit/controllers/ControllerHooks.h"

#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TextView.h"

namespace ui {
namespace {

std::optional<TraitCollection> answerForView(const View& view) {
    if (auto vc = view.viewController(); vc && vc->viewIfLoaded().get() == &view)
        return vc->traitCollection();
    if (view.isWindow()) return static_cast<const Window&>(view).traitCollection();
    if (!view.superview()) return TraitCollection::current();
    return std::nullopt;
}

bool keepsKeyboard(View& input) {
    std::shared_ptr<ViewController> owner;
    for (auto v = input.sharedView(); v && !owner; v = v->superview()) {
        if (auto vc = v->viewController(); vc && vc->viewIfLoaded() == v) owner = vc;
    }
    if (!owner) return false;
    auto top = owner;
    while (auto parent = top->parentViewController()) top = parent;
    if (!top->presentingViewController() ||
        top->modalPresentationStyle() != ModalPresentationStyle::FormSheet)
        return false;
    return top->disablesAutomaticKeyboardDismissal();
}

bool openURL(const std::string& url) {
    return Application::sharedApplication().openURL(url);
}

}  // namespace

void installControllerHooks() {
    View::setTraitCollectionHook(&answerForView);
    Keyboard::setDismissalHook(&keepsKeyboard);
    TextView::setURLOpener(&openURL);
}

void ViewTraitSnapshot::add(const std::shared_ptr<View>& root) {
    if (!root) return;
    if (seen_.insert(root.get()).second) views_.emplace_back(root, root->traitCollection());
    auto subviews = root->subviews();
    for (const auto& s : subviews) add(s);
}

void ViewTraitSnapshot::notifyChanged() {
    auto views = std::move(views_);
    views_.clear();
    seen_.clear();
    for (auto& [weak, before] : views) {
        auto view = weak.lock();
        if (!view) continue;
        if (view->traitCollection() != before) {
            view->setNeedsDisplay();
            view->traitCollectionDidChange(&before);
        }
    }
}

}  // namespace ui
