#pragma once
// A window: the top of a view tree, shown on the screen. It holds the root view controller
// (whose view fills the window) and the views of the controllers presented over it, takes
// input events and hands them to its views, and renders itself to a PNG file.
//
// A new window is hidden, as on the platform; makeKeyAndVisible() shows it, makes it the key
// window and brings the root controller's view in with its appearance calls. Windows join
// the application's list when they are made visible or given a root controller.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/View.h"
#include "platform/uikit/controllers/TraitCollection.h"

namespace ui {

class ViewController;
class Image;

// Window levels: higher levels are in front.
struct WindowLevel {
    static constexpr double Normal = 0;
    static constexpr double StatusBar = 1000;
    static constexpr double Alert = 2000;
};

class Window : public View {
public:
    // A window filling the main screen.
    Window();
    explicit Window(const cg::Rect& frame);
    ~Window() override;

    std::shared_ptr<Window> sharedWindow() { return std::static_pointer_cast<Window>(shared_from_this()); }

    bool isWindow() const override { return true; }

    // ---------------------------------------------------------------- root controller
    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Replaces the root. On a visible window the old root's view leaves (disappearing) and the
    // new one comes in (appearing), without animation.
    void setRootViewController(const std::shared_ptr<ViewController>& controller);

    // ---------------------------------------------------------------- key window
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Hooks: empty by default.
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level) { windowLevel_ = level; }

    // The window's traits: the screen's (its style follows the system appearance).
    TraitCollection traitCollection() const { return TraitCollection::current(); }

    // ---------------------------------------------------------------- events
    // Hands a touch event to the views its touches belong to (hit-testing new touches).
    virtual void sendEvent(Event& event);

    // ---------------------------------------------------------------- drawing
    // The window after a layout pass, as an image of its size at the given scale (0: the
    // screen's).
    std::shared_ptr<const Image> snapshot(double scale = 0);
    // The same written to a PNG file. False when it cannot be written (or nothing is shown).
    bool writePNG(const std::string& path, double scale = 0);

    // ---------------------------------------------------------------- layout
    // Keeps the root view and the presented controllers' containers filling the window.
    void layoutSubviews() override;
    // Responder: the application.
    std::shared_ptr<Responder> nextResponder() const override;

private:
    friend class ViewController;
    friend class PresentationController;
    friend class ApplicationDriver;

    void joinApplication();
    // Brings the root view in (with appearance calls) when the window is shown.
    void installRootView();
    // Where presentation containers go: above the root view, below nothing.
    void addPresentationContainer(const std::shared_ptr<View>& container);

    std::shared_ptr<ViewController> root_;
    bool rootInstalled_ = false;
    double windowLevel_ = WindowLevel::Normal;
    std::vector<std::weak_ptr<View>> containers_;
};

}  // namespace ui
