#pragma once
// The traits a view controller is shown with: light or dark appearance, the horizontal and
// vertical size classes, the idiom and the display scale. A value type; controllers answer
// theirs through ViewController::traitCollection() and hear changes through
// traitCollectionDidChange().

#include <iosfwd>

#include "platform/graphics/Appearance.h"

namespace ui {

enum class UserInterfaceSizeClass { Unspecified = 0, Compact = 1, Regular = 2 };

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

struct TraitCollection {
    UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::Unspecified;
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Unspecified;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Unspecified;
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Unspecified;
    double displayScale = 0;

    bool operator==(const TraitCollection&) const = default;

    // The traits of the main screen now: the system appearance, regular in both directions,
    // the pad idiom and the screen's scale.
    static TraitCollection current();

    // True when dynamic colours would resolve differently under the two collections.
    bool hasDifferentColorAppearanceComparedTo(const TraitCollection& other) const;
    // The appearance with Unspecified read as Light.
    UserInterfaceStyle resolvedStyle() const;
};

std::ostream& operator<<(std::ostream& os, const TraitCollection& t);

}  // namespace ui
