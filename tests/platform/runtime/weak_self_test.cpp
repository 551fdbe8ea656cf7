// Callbacks made with ns::weakly and delegates handed over with ns::weakSelf keep nobody
// alive: the owner is freed (its clean-up runs) while the centre still holds the callback.
#include "platform/foundation/WeakSelf.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace {

class Listener {
public:
    virtual ~Listener() = default;
    virtual void heard(const std::string& what) = 0;
};

class Base : public std::enable_shared_from_this<Base> {
public:
    virtual ~Base() = default;
};

// Like a controller: derives from a shared base and from a delegate interface.
class Screen : public Base, public Listener {
public:
    explicit Screen(std::vector<std::string>& log) : log_(log) {}
    ~Screen() override { log_.push_back("cleaned up"); }
    void heard(const std::string& what) override { log_.push_back("heard " + what); }

    void observe(ns::NotificationCenter& center) {
        token_ = ns::ObserverToken(
            center,
            center.addObserver("Changed", ns::weakly(this, [](Screen& self, const ns::Notification& n) {
                                   self.heard(n.userInfo["what"].stringValue());
                               })));
    }
    std::function<void(int)> callback() {
        return ns::weakly(this, [](Screen& self, int n) { self.heard(std::to_string(n)); });
    }

private:
    std::vector<std::string>& log_;
    ns::ObserverToken token_;
};

TEST(WeakSelfTest, CallbacksRunWhileTheOwnerLivesAndItsDestructorStillRuns) {
    std::vector<std::string> log;
    ns::NotificationCenter center;
    auto screen = std::make_shared<Screen>(log);
    screen->observe(center);
    auto held = screen->callback();  // as a control would keep it

    center.post("Changed", nullptr, ns::Value::dictionary({{"what", "a"}}));
    held(7);
    screen.reset();  // neither the centre nor the control keeps it alive
    center.post("Changed", nullptr, ns::Value::dictionary({{"what", "b"}}));
    held(8);

    EXPECT_EQ(log, (std::vector<std::string>{"heard a", "heard 7", "cleaned up"}));
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(WeakSelfTest, WeakSelfAnswersTheObjectAsItsInterface) {
    std::vector<std::string> log;
    auto screen = std::make_shared<Screen>(log);
    std::weak_ptr<Listener> delegate = ns::weakSelf<Listener>(screen.get());
    ASSERT_FALSE(delegate.expired());
    delegate.lock()->heard("x");
    EXPECT_EQ(delegate.lock().get(), static_cast<Listener*>(screen.get()));
    screen.reset();
    EXPECT_TRUE(delegate.expired());
    EXPECT_EQ(log, (std::vector<std::string>{"heard x", "cleaned up"}));
}

TEST(WeakSelfTest, AnObjectNotHeldBySharedPtrFailsLoudly) {
    std::vector<std::string> log;
    Screen onStack(log);
    EXPECT_THROW((void)ns::weakSelf<Listener>(&onStack), std::bad_weak_ptr);
}

}  // namespace
