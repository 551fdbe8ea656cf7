#include "platform/uikit/controllers/Screen.h"

namespace ui {

namespace {
constexpr double kLongSide = 1024;
constexpr double kShortSide = 768;
}  // namespace

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

cg::Rect Screen::boundsFor(InterfaceOrientation orientation) {
    if (isPortrait(orientation)) return {0, 0, kShortSide, kLongSide};
    return {0, 0, kLongSide, kShortSide};
}

cg::Rect Screen::bounds() const {
    return boundsFor(orientation_);
}

cg::Rect Screen::nativeBounds() const {
    return {0, 0, kShortSide * scale_, kLongSide * scale_};
}

void Screen::setScale(double scale) {
    scale_ = scale > 0 ? scale : 1;
}

void Screen::setInterfaceOrientation(InterfaceOrientation orientation) {
    if (orientation != InterfaceOrientation::Unknown) orientation_ = orientation;
}

void Screen::reset() {
    scale_ = 1;
    orientation_ = InterfaceOrientation::LandscapeRight;
}

}  // namespace ui
