#include "platform/uikit/controllers/Window.h"

#include <algorithm>

#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ControllerHooks.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controls/TouchDispatcher.h"

namespace ui {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const cg::Rect& frame) : View(frame) {
    installControllerHooks();
    setHidden(true);
}

Window::~Window() = default;

void Window::joinApplication() {
    Application::sharedApplication().addWindow(sharedWindow());
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
    if (root_ == controller) return;
    joinApplication();
    auto old = root_;
    if (old) {
        bool shown = rootInstalled_;
        if (shown) old->beginAppearanceTransition(false, false);
        if (auto v = old->viewIfLoaded(); v && v->superview().get() == this) v->removeFromSuperview();
        if (shown) old->endAppearanceTransition();
        old->windowOfRoot_.reset();
    }
    root_ = controller;
    rootInstalled_ = false;
    if (controller) {
        controller->windowOfRoot_ = sharedWindow();
        if (!isHidden()) installRootView();
    }
}

void Window::installRootView() {
    if (!root_ || rootInstalled_) return;
    rootInstalled_ = true;
    auto vc = root_;
    vc->beginAppearanceTransition(true, false);
    auto view = vc->view();
    view->setFrame(bounds());
    insertSubview(view, 0);
    layoutIfNeeded();
    vc->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
    installRootView();
}

void Window::makeKeyWindow() {
    joinApplication();
    Application::sharedApplication().setKeyWindow(sharedWindow());
}

bool Window::isKeyWindow() const {
    return Application::sharedApplication().keyWindow().get() == this;
}

void Window::addPresentationContainer(const std::shared_ptr<View>& container) {
    container->setFrame(bounds());
    addSubview(container);
    containers_.erase(
        std::remove_if(containers_.begin(), containers_.end(), [](const auto& w) { return w.expired(); }),
        containers_.end());
    containers_.push_back(container);
}

void Window::layoutSubviews() {
    if (!isHidden() && root_ && !rootInstalled_) installRootView();
    cg::Rect b = bounds();
    if (root_ && rootInstalled_) {
        if (auto v = root_->viewIfLoaded(); v && v->superview().get() == this) v->setFrame(b);
    }
    for (const auto& weak : containers_) {
        if (auto c = weak.lock(); c && c->superview().get() == this) c->setFrame(b);
    }
}

void Window::sendEvent(Event& event) {
    TouchDispatcher::shared().sendEvent(*this, event);
}

std::shared_ptr<const Image> Window::snapshot(double scale) {
    return snapshotImage(scale > 0 ? scale : Screen::main().scale());
}

bool Window::writePNG(const std::string& path, double scale) {
    auto image = snapshot(scale);
    if (!image || !image->bitmap()) return false;
    return image->bitmap()->writePNG(path);
}

std::shared_ptr<Responder> Window::nextResponder() const {
    return Application::sharedApplicationPtr();
}

}  // namespace ui
