#pragma once
// Device and interface orientations and the masks of allowed interface orientations.
//
// The values are the platform's: a device turned to landscape-left (home button on the
// right) shows the interface in landscape-right, and the other way round. The mask bits are
// 1 << interface orientation, so "landscape" is 24 and "all" is 30.

namespace ui {

enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6
};

enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,
    LandscapeRight = 3
};

// Bits of an interface orientation mask (combine with |).
struct InterfaceOrientationMask {
    static constexpr unsigned Portrait = 1u << 1;
    static constexpr unsigned PortraitUpsideDown = 1u << 2;
    static constexpr unsigned LandscapeRight = 1u << 3;
    static constexpr unsigned LandscapeLeft = 1u << 4;
    static constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
    static constexpr unsigned All = Portrait | PortraitUpsideDown | Landscape;
    static constexpr unsigned AllButUpsideDown = Portrait | Landscape;
};

constexpr unsigned maskOf(InterfaceOrientation o) {
    return 1u << static_cast<unsigned>(o);
}

constexpr bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
constexpr bool isPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
constexpr bool isLandscape(DeviceOrientation o) {
    return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
}
constexpr bool isPortrait(DeviceOrientation o) {
    return o == DeviceOrientation::Portrait || o == DeviceOrientation::PortraitUpsideDown;
}
// Face up, face down and unknown say nothing about how the interface should stand.
constexpr bool isValidInterfaceOrientation(DeviceOrientation o) {
    return isLandscape(o) || isPortrait(o);
}

// The interface orientation that follows a device orientation (Unknown for face up/down).
constexpr InterfaceOrientation interfaceOrientationFor(DeviceOrientation o) {
    switch (o) {
        case DeviceOrientation::Portrait:
            return InterfaceOrientation::Portrait;
        case DeviceOrientation::PortraitUpsideDown:
            return InterfaceOrientation::PortraitUpsideDown;
        case DeviceOrientation::LandscapeLeft:
            return InterfaceOrientation::LandscapeRight;
        case DeviceOrientation::LandscapeRight:
            return InterfaceOrientation::LandscapeLeft;
        default:
            return InterfaceOrientation::Unknown;
    }
}

}  // namespace ui
