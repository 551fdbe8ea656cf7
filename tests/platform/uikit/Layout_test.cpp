// The layout pass: what marks a view, the order of layoutSubviews calls, and the pass the
// main run loop runs by itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/View.h"

namespace {

using cg::Rect;
using ui::View;

class Recorder : public View {
public:
    Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void layoutSubviews() override {
        log_->push_back(name_);
        if (onLayout) onLayout();
    }
    std::function<void()> onLayout;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

void drainMainLoop() {
    while (ns::RunLoop::main().runOnce(0)) {
    }
}

struct LayoutFixture : ::testing::Test {
    std::vector<std::string> log;
    std::shared_ptr<Recorder> root = std::make_shared<Recorder>("root", &log);
    std::shared_ptr<Recorder> child = std::make_shared<Recorder>("child", &log);
    std::shared_ptr<Recorder> grandchild = std::make_shared<Recorder>("grandchild", &log);
    std::shared_ptr<Recorder> sibling = std::make_shared<Recorder>("sibling", &log);

    void SetUp() override {
        root->setFrame({0, 0, 300, 300});
        root->addSubview(child);
        child->addSubview(grandchild);
        root->addSubview(sibling);
        root->layoutIfNeeded();
        drainMainLoop();
    }
};

TEST_F(LayoutFixture, ParentsAreLaidOutBeforeChildrenAndOnlyOnce) {
    EXPECT_EQ(log, (std::vector<std::string>{"root", "child", "grandchild", "sibling"}));
    log.clear();
    root->layoutIfNeeded();
    EXPECT_TRUE(log.empty());
}

TEST_F(LayoutFixture, WhatMarksAViewForLayout) {
    log.clear();
    grandchild->setNeedsLayout();
    child->setCenter({10, 10});  // moving does not need a layout
    root->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"grandchild"}));

    log.clear();
    child->setFrame({0, 0, 50, 60});  // a new size does
    sibling->addSubview(std::make_shared<View>());
    root->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"child", "sibling"}));
}

TEST_F(LayoutFixture, FramesSetByAParentAreLaidOutInTheSamePass) {
    root->onLayout = [this] { child->setFrame({0, 0, root->bounds().size.width / 2, 100}); };
    child->onLayout = [this] { grandchild->setFrame(child->bounds()); };
    log.clear();
    root->setBounds({0, 0, 400, 300});
    root->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"root", "child", "grandchild"}));
    EXPECT_EQ(grandchild->frame(), (Rect{0, 0, 200, 100}));
}

TEST_F(LayoutFixture, TheMainRunLoopRunsThePassByItself) {
    log.clear();
    grandchild->setNeedsLayout();
    sibling->setNeedsLayout();
    EXPECT_TRUE(log.empty());
    drainMainLoop();
    EXPECT_EQ(log, (std::vector<std::string>{"grandchild", "sibling"}));
    EXPECT_FALSE(grandchild->needsLayout());
}

}  // namespace
