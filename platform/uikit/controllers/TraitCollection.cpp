#include "platform/uikit/controllers/TraitCollection.h"

#include <ostream>

#include "platform/uikit/controllers/Screen.h"

namespace ui {

TraitCollection TraitCollection::current() {
    TraitCollection t;
    t.userInterfaceStyle = systemUserInterfaceStyle();
    t.horizontalSizeClass = UserInterfaceSizeClass::Regular;
    t.verticalSizeClass = UserInterfaceSizeClass::Regular;
    t.userInterfaceIdiom = UserInterfaceIdiom::Pad;
    t.displayScale = Screen::main().scale();
    return t;
}

UserInterfaceStyle TraitCollection::resolvedStyle() const {
    return userInterfaceStyle == UserInterfaceStyle::Dark ? UserInterfaceStyle::Dark
                                                          : UserInterfaceStyle::Light;
}

bool TraitCollection::hasDifferentColorAppearanceComparedTo(const TraitCollection& other) const {
    return resolvedStyle() != other.resolvedStyle();
}

namespace {
const char* sizeClassName(UserInterfaceSizeClass c) {
    switch (c) {
        case UserInterfaceSizeClass::Compact:
            return "compact";
        case UserInterfaceSizeClass::Regular:
            return "regular";
        default:
            return "unspecified";
    }
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const TraitCollection& t) {
    os << "{style " << (t.resolvedStyle() == UserInterfaceStyle::Dark ? "dark" : "light") << ", h "
       << sizeClassName(t.horizontalSizeClass) << ", v " << sizeClassName(t.verticalSizeClass) << ", scale "
       << t.displayScale << "}";
    return os;
}

}  // namespace ui
