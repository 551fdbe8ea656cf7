// The view tree: subview order and its operations, the layer order that follows it, the
// hooks around moves, windows, tags, and the responder chain.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/View.h"

namespace {

using ui::View;

class WindowView : public View {
public:
    using View::View;
    bool isWindow() const override { return true; }
};

// Writes every hook call to a shared log, as "name:hook".
class LoggingView : public View {
public:
    LoggingView(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void willMoveToSuperview(View* s) override {
        log_->push_back(name_ + ":willMoveToSuperview" + (s ? "" : "(null)"));
    }
    void didMoveToSuperview() override { log_->push_back(name_ + ":didMoveToSuperview"); }
    void willMoveToWindow(View* w) override {
        log_->push_back(name_ + ":willMoveToWindow" + (w ? "" : "(null)"));
    }
    void didMoveToWindow() override { log_->push_back(name_ + ":didMoveToWindow"); }
    void didAddSubview(View*) override { log_->push_back(name_ + ":didAddSubview"); }
    void willRemoveSubview(View*) override { log_->push_back(name_ + ":willRemoveSubview"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

std::shared_ptr<View> tagged(int tag) {
    auto v = std::make_shared<View>();
    v->setTag(tag);
    return v;
}

std::vector<int> tagsOf(const View& v) {
    std::vector<int> out;
    for (auto& s : v.subviews()) out.push_back(s->tag());
    return out;
}

// The order of the subviews' layers among the parent's sublayers.
std::vector<int> layerOrderOf(const View& v) {
    std::vector<int> out;
    for (auto& l : v.layer()->sublayers()) {
        if (l->view() != nullptr) out.push_back(l->view()->tag());
    }
    return out;
}

TEST(ViewTree, SubviewOperationsKeepViewAndLayerOrder) {
    auto root = std::make_shared<View>();
    auto a = tagged(1), b = tagged(2), c = tagged(3), d = tagged(4);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubview(c, 1);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{1, 3, 2}));
    root->insertSubviewAbove(d, a);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{1, 4, 3, 2}));
    root->insertSubviewBelow(b, a);  // moves an existing subview
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{2, 1, 4, 3}));
    root->bringSubviewToFront(b);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{1, 4, 3, 2}));
    root->sendSubviewToBack(c);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{3, 1, 4, 2}));
    root->exchangeSubview(0, 3);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{2, 1, 4, 3}));
    root->addSubview(a);  // adding again brings it to the front
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{2, 4, 3, 1}));
    root->insertSubview(tagged(5), 99);  // clamped
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{2, 4, 3, 1, 5}));
    d->removeFromSuperview();
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{2, 3, 1, 5}));
    EXPECT_EQ(d->superview(), nullptr);
    EXPECT_EQ(d->layer()->superlayer(), nullptr);
    EXPECT_EQ(layerOrderOf(*root), tagsOf(*root));
    EXPECT_EQ(a->superview(), root);
    EXPECT_EQ(a->layer()->superlayer(), root->layer());
}

TEST(ViewTree, PlainSublayersKeepTheirPlaceAmongSubviews) {
    auto root = std::make_shared<View>();
    auto gradient = std::make_shared<ui::Layer>();
    auto a = tagged(1), b = tagged(2);
    root->addSubview(a);
    root->layer()->insertSublayer(gradient, 0);
    root->addSubview(b);
    ASSERT_EQ(root->layer()->sublayers().size(), 3u);
    EXPECT_EQ(root->layer()->sublayers()[0], gradient);
    root->sendSubviewToBack(b);
    EXPECT_EQ(root->layer()->sublayers()[0], b->layer());
    EXPECT_EQ(layerOrderOf(*root), (std::vector<int>{2, 1}));
}

TEST(ViewTree, MovingAViewToAnotherSuperviewAndRefusingCycles) {
    auto p1 = std::make_shared<View>(), p2 = std::make_shared<View>();
    auto child = tagged(7);
    p1->addSubview(child);
    p2->addSubview(child);
    EXPECT_TRUE(p1->subviews().empty());
    EXPECT_EQ(child->superview(), p2);
    EXPECT_TRUE(p1->layer()->sublayers().empty());

    // A view cannot go inside itself or its own descendants.
    auto grandchild = tagged(8);
    child->addSubview(grandchild);
    grandchild->addSubview(p2);
    child->addSubview(child);
    EXPECT_TRUE(grandchild->subviews().empty());
    EXPECT_EQ(p2->superview(), nullptr);
    EXPECT_TRUE(grandchild->isDescendantOfView(p2.get()));
    EXPECT_FALSE(p2->isDescendantOfView(grandchild.get()));
}

TEST(ViewTree, HooksAroundAddAndRemoveInOrder) {
    std::vector<std::string> log;
    auto window = std::make_shared<WindowView>(cg::Rect{0, 0, 100, 100});
    auto parent = std::make_shared<LoggingView>("parent", &log);
    auto child = std::make_shared<LoggingView>("child", &log);
    parent->addSubview(child);
    EXPECT_EQ(log, (std::vector<std::string>{"child:willMoveToSuperview", "child:didMoveToSuperview",
                                             "parent:didAddSubview"}));
    log.clear();
    window->addSubview(parent);
    EXPECT_EQ(log, (std::vector<std::string>{"parent:willMoveToSuperview", "parent:willMoveToWindow",
                                             "child:willMoveToWindow", "parent:didMoveToWindow",
                                             "child:didMoveToWindow", "parent:didMoveToSuperview"}));
    EXPECT_EQ(child->windowView(), window);
    log.clear();
    child->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"parent:willRemoveSubview", "child:willMoveToSuperview(null)",
                                             "child:willMoveToWindow(null)", "child:didMoveToWindow",
                                             "child:didMoveToSuperview"}));
    EXPECT_EQ(child->windowView(), nullptr);
    EXPECT_EQ(parent->windowView(), window);
}

TEST(ViewTree, ViewWithTagSearchesDepthFirstIncludingItself) {
    auto root = tagged(1);
    auto a = tagged(2), b = tagged(3), deep = tagged(3);
    root->addSubview(a);
    a->addSubview(deep);
    root->addSubview(b);
    EXPECT_EQ(root->viewWithTag(1), root);
    EXPECT_EQ(root->viewWithTag(3), deep);  // a's subtree comes before b
    EXPECT_EQ(root->viewWithTag(42), nullptr);
}

class Field : public View {
public:
    bool canBecomeFirstResponder() const override { return true; }
    bool refuse = false;
    bool canResignFirstResponder() const override { return !refuse; }
};

TEST(ViewTree, FirstResponderSwitchesAndLeavesWithItsView) {
    auto window = std::make_shared<WindowView>(cg::Rect{0, 0, 100, 100});
    auto f1 = std::make_shared<Field>(), f2 = std::make_shared<Field>();
    auto plain = std::make_shared<View>();
    window->addSubview(f1);
    window->addSubview(f2);
    EXPECT_FALSE(plain->becomeFirstResponder());
    EXPECT_TRUE(f1->becomeFirstResponder());
    EXPECT_TRUE(f1->isFirstResponder());
    f1->refuse = true;
    EXPECT_FALSE(f2->becomeFirstResponder());
    EXPECT_TRUE(f1->isFirstResponder());
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(f1->isFirstResponder());
    f1->refuse = false;
    EXPECT_TRUE(f2->becomeFirstResponder());
    EXPECT_EQ(ui::Responder::currentFirstResponder(), f2);
    f2->removeFromSuperview();
    EXPECT_FALSE(f2->isFirstResponder());
    EXPECT_EQ(ui::Responder::currentFirstResponder(), nullptr);
}

// Touches travel up the chain to the first responder that handles them.
class TouchSink : public View {
public:
    int began = 0;
    void touchesBegan(const ui::TouchSet&, ui::Event*) override { ++began; }
};

TEST(ViewTree, UnhandledTouchesGoUpTheResponderChain) {
    auto sink = std::make_shared<TouchSink>();
    auto middle = std::make_shared<View>(), leaf = std::make_shared<View>();
    sink->addSubview(middle);
    middle->addSubview(leaf);
    EXPECT_EQ(leaf->nextResponder(), middle);
    ui::Event event;
    leaf->touchesBegan({std::make_shared<ui::Touch>()}, &event);
    EXPECT_EQ(sink->began, 1);
}

}  // namespace
