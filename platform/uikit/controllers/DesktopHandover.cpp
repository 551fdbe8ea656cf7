#include "platform/uikit/controllers/DesktopHandover.h"

namespace ui {
namespace {

std::shared_ptr<DesktopHandover>& installed() {
    static std::shared_ptr<DesktopHandover> handover;
    return handover;
}

}  // namespace

std::shared_ptr<DesktopHandover> DesktopHandover::current() {
    return installed();
}

void DesktopHandover::setCurrent(std::shared_ptr<DesktopHandover> handover) {
    installed() = std::move(handover);
}

}  // namespace ui
