#pragma once
// UITouchScrollView: the picture viewer's full-screen zooming scroll view. Its four touch
// handlers hand the touches to its touch delegate, with itself as the view, and nothing else:
// the standard handling never sees them. TouchesDelegate's four operations are optional.
//
// UITouchesImageView: an image view with a drag start and a weak back reference to a controller
// whose touch handlers do nothing. No screen makes one today; it is kept for screens that want
// an image view that swallows its touches.
//
// Main thread only. The touch delegate is held weakly.

#include <cstdint>
#include <memory>

#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/scrolling/ScrollView.h"

class TouchesDelegate {
public:
    virtual ~TouchesDelegate() = default;
    virtual void viewTouchesBegan(ui::View& view, const ui::TouchSet& touches, ui::Event* event) {
        (void)view, (void)touches, (void)event;
    }
    virtual void viewTouchesMoved(ui::View& view, const ui::TouchSet& touches, ui::Event* event) {
        (void)view, (void)touches, (void)event;
    }
    virtual void viewTouchesEnded(ui::View& view, const ui::TouchSet& touches, ui::Event* event) {
        (void)view, (void)touches, (void)event;
    }
    virtual void viewTouchesCancelled(ui::View& view, const ui::TouchSet& touches, ui::Event* event) {
        (void)view, (void)touches, (void)event;
    }
};

class UITouchScrollView : public ui::ScrollView {
public:
    using ui::ScrollView::ScrollView;

    std::shared_ptr<TouchesDelegate> touchDelegate() const { return touchDelegate_.lock(); }
    void setTouchDelegate(std::weak_ptr<TouchesDelegate> delegate) { touchDelegate_ = std::move(delegate); }

    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;

private:
    std::weak_ptr<TouchesDelegate> touchDelegate_;
};

class UITouchesImageView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;

    std::int64_t dragStart() const { return dragStart_; }
    void setDragStart(std::int64_t start) { dragStart_ = start; }
    std::shared_ptr<ui::ViewController> superViewController() const { return superViewController_.lock(); }
    void setSuperViewController(std::weak_ptr<ui::ViewController> controller) {
        superViewController_ = std::move(controller);
    }

    void touchesBegan(const ui::TouchSet&, ui::Event*) override {}
    void touchesMoved(const ui::TouchSet&, ui::Event*) override {}
    void touchesEnded(const ui::TouchSet&, ui::Event*) override {}
    void touchesCancelled(const ui::TouchSet&, ui::Event*) override {}

private:
    std::int64_t dragStart_ = 0;
    std::weak_ptr<ui::ViewController> superViewController_;
};
