#include "Classes/slides/SlideSelectScreen.h"

#include <atomic>
#include <mutex>
#include <string>

#include "Classes/data/OpenerScreens.h"

namespace {

struct Slot {
    std::mutex lock;
    SlideSelectScreen::Factory factory;
    std::atomic<int> made{0};
};

Slot& slot() {
    static Slot instance;
    return instance;
}

class SlideSelectStandIn : public ui::ViewController {
public:
    explicit SlideSelectStandIn(std::int32_t fileInsertType) : fileInsertType_(fileInsertType) {}
    void loadView() override {
        ui::ViewController::loadView();
        layOutStandInView(*this, "SlideSelectViewController", {{"fileInsertType", std::to_string(fileInsertType_)}});
    }

private:
    std::int32_t fileInsertType_;
};

}  // namespace

void SlideSelectScreen::setFactory(Factory factory) {
    std::lock_guard guard(slot().lock);
    slot().factory = std::move(factory);
}

std::shared_ptr<ui::ViewController> SlideSelectScreen::make(std::int32_t fileInsertType) {
    Factory factory;
    {
        std::lock_guard guard(slot().lock);
        // Copied under the lock but called after its release: the mutex is not recursive, so a
        // factory that itself called setFactory() or make() would otherwise deadlock.
        factory = slot().factory;
    }
    ++slot().made;
    if (factory) {
        if (auto screen = factory(fileInsertType)) return screen;
    }
    return std::make_shared<SlideSelectStandIn>(fileInsertType);
}

int SlideSelectScreen::madeCount() { return slot().made.load(); }
