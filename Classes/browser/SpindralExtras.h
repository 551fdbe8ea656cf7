#pragma once
// Image helpers of the cover flow (the image category SpindralExtras): exact-size stretching,
// which other screens use too, the faded mirror image below a cover, and centred cropping.
//
// Pure functions on immutable images; any thread.

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace SpindralExtras {

// The image itself when it already has exactly this size (in points); otherwise a new image of
// exactly that size with the image drawn stretched into it. Null for a null image or an empty size.
ui::ImagePtr rescaleImageToSize(const ui::ImagePtr& image, cg::Size size);

// The image with its mirror image below it: w x (h + r), r = h x fraction truncated. The mirror
// is the whole image squeezed into r, upside down, masked by a grey ramp that is half opaque next
// to the image and fades to nothing at the far end. Null for a null image.
ui::ImagePtr addImageReflection(const ui::ImagePtr& image, double fraction);

// The part of the image inside the rectangle (points of the image).
ui::ImagePtr cropImageToRect(const ui::ImagePtr& image, const cg::Rect& rect);
// The size the image takes when scaled to cover the box entirely, keeping its proportions.
cg::Size calculateNewSizeForCroppingBox(const ui::ImagePtr& image, cg::Size box);
// Scaled to cover the size, then the centre of that size cut out.
ui::ImagePtr cropCenterAndScaleImageToSize(const ui::ImagePtr& image, cg::Size size);

}  // namespace SpindralExtras
