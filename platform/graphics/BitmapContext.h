#pragma once
// cg::drawingInto: a drawing context over a bitmap that already exists, for code that hands the
// finished bitmap on (a picture drawn on a background thread): no copy of the pixels is made,
// as Context::makeBitmapImage() makes one.

#include <memory>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"

namespace cg {

// A raw bitmap context (y up, one unit a pixel, as Context::makeBitmap) drawing straight into
// `bitmap`'s pixels. The caller keeps the bitmap alive while the context lives; what is drawn is
// in the bitmap once the context has been flushed or is gone. A Gray8 bitmap is held as alpha
// and cannot be drawn into as grey: nullptr.
std::unique_ptr<Context> drawingInto(Bitmap& bitmap);

}  // namespace cg
