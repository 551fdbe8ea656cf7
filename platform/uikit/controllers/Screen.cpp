#include "platform/uikit/controllers/Screen.h"

namespace ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

cg::Rect Screen::boundsFor(InterfaceOrientation orientation) {
    const cg::Size portrait = main().portraitSize_;
    if (isPortrait(orientation)) return {0, 0, portrait.width, portrait.height};
    return {0, 0, portrait.height, portrait.width};
}

cg::Rect Screen::bounds() const {
    return boundsFor(orientation_);
}

cg::Rect Screen::nativeBounds() const {
    return {0, 0, portraitSize_.width * scale_, portraitSize_.height * scale_};
}

void Screen::setScale(double scale) {
    scale_ = scale > 0 ? scale : 1;
}

void Screen::setInterfaceOrientation(InterfaceOrientation orientation) {
    if (orientation != InterfaceOrientation::Unknown) orientation_ = orientation;
}

void Screen::setPortraitSize(cg::Size size) {
    if (size.width > 0 && size.height > 0) portraitSize_ = size;
}

void Screen::reset() {
    scale_ = 1;
    portraitSize_ = {768, 1024};
    orientation_ = InterfaceOrientation::LandscapeRight;
}

}  // namespace ui
