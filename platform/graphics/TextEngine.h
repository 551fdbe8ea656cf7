#pragma once
// The pango side of fonts and text, internal to the graphics library (Font.cpp, Text.cpp).
// One pango context serves the whole process, guarded by one lock: pango objects are not
// thread-safe, and text is measured and drawn from the main thread almost always.
//
// The context renders without hinting and without rounding glyph positions, at 1 pixel per
// point (absolute font sizes), so measurements depend only on the fonts and the text.

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/Text.h"

typedef struct _PangoLayoutLine PangoLayoutLine;

namespace ui::detail {

struct FontMetrics {
    double ascent = 0;
    double descent = 0;  // positive
    double capHeight = 0;
    double xHeight = 0;
};

// Text laid out in lines, ready to measure or draw. Valid only inside the callback of
// TextEngine::layout (it points into cached pango layouts).
struct LaidOutText {
    struct Line {
        PangoLayoutLine* line;
        double width;    // logical width in points
        double xOffset;  // the line's logical x inside its pango line (subtract when drawing)
    };
    std::vector<Line> lines;
    double ascent = 0;
    double lineHeight = 0;  // font line height plus the attributes' line spacing
    double width() const;
    double height() const;
};

struct LayoutRequest {
    double width = 0;           // 0 or less: no width limit
    int maxLines = 0;           // 0: no limit
    bool truncateLast = false;  // when lines are cut, the last one kept gets a tail ellipsis
    // The lines are only measured, not drawn: a text whose layout is not cached is laid out in
    // the engine's one reused layout instead of a new one that would push another out of the cache.
    bool measureOnly = false;
};

class TextEngine {
public:
    static TextEngine& shared();

    FontMetrics metrics(const Font& font);
    // Lays the text out (under the engine's lock) and hands the lines to fn, which must not
    // call back into the engine (no font metrics, no other text) — the lock is not recursive.
    void layout(std::string_view text, const TextAttributes& attrs, const LayoutRequest& request,
                const std::function<void(const LaidOutText&)>& fn);

private:
    TextEngine();
    struct Impl;
    Impl* impl_;  // lives as long as the process
};

}  // namespace ui::detail
