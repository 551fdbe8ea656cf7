#pragma once
// The tablet's screen: 1024 x 768 points in landscape, 768 x 1024 in portrait (a setting). Its bounds
// follow the interface orientation, which ApplicationDriver::rotate() moves (the application's
// statusBarOrientation reads it from here). The scale is a setting (1 unless set).

#include "platform/graphics/Geometry.h"
#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controllers/TraitCollection.h"

namespace ui {

class Screen {
public:
    static Screen& main();

    // The screen in points, for the current interface orientation, at the origin.
    cg::Rect bounds() const;
    // The screen of the portrait orientation in pixels (points times scale).
    cg::Rect nativeBounds() const;
    // The bounds of the given orientation.
    static cg::Rect boundsFor(InterfaceOrientation orientation);

    double scale() const { return scale_; }
    double nativeScale() const { return scale_; }
    // A setting: pixels per point (1, 2 or 3; other values are taken as given if positive).
    void setScale(double scale);

    // A setting: the screen's size in points in portrait (768 x 1024 unless set); tests set a
    // phone-sized screen (375 x 812, say) to try layouts made for it.
    cg::Size portraitSize() const { return portraitSize_; }
    void setPortraitSize(cg::Size size);

    InterfaceOrientation interfaceOrientation() const { return orientation_; }
    // Sets the orientation without resizing anything (ApplicationDriver::rotate does the rest).
    void setInterfaceOrientation(InterfaceOrientation orientation);

    TraitCollection traitCollection() const { return TraitCollection::current(); }

    // Landscape, scale 1, 768 x 1024 in portrait.
    void reset();

    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

private:
    Screen() = default;

    double scale_ = 1;
    cg::Size portraitSize_{768, 1024};
    InterfaceOrientation orientation_ = InterfaceOrientation::LandscapeRight;
};

}  // namespace ui
