// The layout pass: what marks a view, the order of layoutSubviews calls, and the pass the
// main run loop runs by itself.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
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

// Counts the blocks of views made with it that are still allocated (a view made by
// allocate_shared shares its block with its reference counts, freed when the last weak
// reference goes).
struct BlockCount {
    long live = 0;
};
template <class T>
struct CountingAllocator {
    using value_type = T;
    BlockCount* count;
    explicit CountingAllocator(BlockCount* c) : count(c) {}
    template <class U>
    CountingAllocator(const CountingAllocator<U>& other) : count(other.count) {}
    T* allocate(std::size_t n) {
        ++count->live;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) {
        --count->live;
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const CountingAllocator<U>& other) const {
        return count == other.count;
    }
};

TEST(LayoutQueue, ViewsBuiltAndDroppedBetweenPassesDoNotKeepTheirMemory) {
    drainMainLoop();
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    BlockCount blocks;
    // Rows built anew while scrolling: each view is marked for layout as it is added, then goes
    // before the main run loop gets to its pass.
    for (int i = 0; i < 5000; ++i) {
        auto view = std::allocate_shared<View>(CountingAllocator<View>(&blocks), Rect{0, 0, 10, 10});
        root->addSubview(view);
        view->setNeedsLayout();
        view->removeFromSuperview();
    }
    EXPECT_LT(blocks.live, 100);
    drainMainLoop();
    EXPECT_EQ(blocks.live, 0);
}

TEST(LayoutQueue, AViewMadeWhereAQueuedOneWentIsLaidOutByThePass) {
    drainMainLoop();
    std::vector<std::string> log;
    alignas(Recorder) unsigned char place[sizeof(Recorder)];
    auto destroyOnly = [](Recorder* r) { r->~Recorder(); };
    std::shared_ptr<Recorder> first(new (place) Recorder("first", &log), destroyOnly);
    first->setNeedsLayout();
    first.reset();
    std::shared_ptr<Recorder> second(new (place) Recorder("second", &log), destroyOnly);
    second->setNeedsLayout();
    second->setNeedsLayout();
    drainMainLoop();
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
}

}  // namespace
