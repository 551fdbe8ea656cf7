#include "platform/graphics/TextEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/foundation/Localization.h"

namespace ui::detail {

namespace {

// Latin text in Liberation Sans (metrics of the common sans-serif system faces; DejaVu Sans
// draws the scripts and symbols it lacks), Japanese in IPAGothic; for Simplified Chinese texts
// (the string tables' language) WenQuanYi Micro Hei comes before IPAGothic, so that Chinese texts are drawn in one
// Chinese face instead of Japanese glyph forms mixed with fallback ones.
constexpr const char* kFamilies = "Liberation Sans,DejaVu Sans,IPAGothic";
constexpr const char* kChineseFamilies = "Liberation Sans,DejaVu Sans,WenQuanYi Micro Hei,IPAGothic";
// Mincho faces: IPA Mincho first, whatever the language.
constexpr const char* kMinchoFamilies = "IPAMincho,Liberation Sans,DejaVu Sans,IPAGothic";
constexpr const char* kPrimaryFamily = "Liberation Sans";
constexpr std::size_t kLayoutCacheSize = 512;

double fromPango(int v) {
    return static_cast<double>(v) / PANGO_SCALE;
}

std::string validUtf8(std::string_view s) {
    if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return std::string(s);
    gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

const char* familiesForTexts() {
    return ns::preferredLanguage().starts_with("zh-Hans") ? kChineseFamilies : kFamilies;
}

// Fonts named for a mincho face draw with IPA Mincho first (see Font::familyName).
const char* familiesFor(const ui::Font& font) {
    const std::string& name = font.fontName();
    const bool mincho = name.find("HiraMin") != std::string::npos || name.find("Mincho") != std::string::npos;
    return mincho ? kMinchoFamilies : familiesForTexts();
}

}  // namespace

double LaidOutText::width() const {
    double w = 0;
    for (const Line& l : lines) w = std::max(w, l.width);
    return w;
}

double LaidOutText::height() const {
    return static_cast<double>(lines.size()) * lineHeight;
}

struct TextEngine::Impl {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;

    struct FontKey {
        bool bold, italic;
        double size;
        const char* families;  // one of the constants above
        bool operator<(const FontKey& o) const {
            return std::tie(bold, italic, size, families) < std::tie(o.bold, o.italic, o.size, o.families);
        }
    };
    std::map<FontKey, PangoFontDescription*> descriptions;
    std::map<FontKey, FontMetrics> metrics;

    // Layouts by everything that shapes them, least recently used at the back.
    std::list<std::pair<std::string, PangoLayout*>> lru;
    std::unordered_map<std::string, std::list<std::pair<std::string, PangoLayout*>>::iterator> cache;
    // The layout of texts that are measured and not kept (sizes, line counts), reused for each.
    PangoLayout* measuring = nullptr;
    std::string measuringKey;  // what `measuring` holds laid out

    Impl() {
        fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72.0);
        context = pango_font_map_create_context(fontMap);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_round_glyph_positions(context, FALSE);
        PangoLanguage* lang = pango_language_from_string("en");
        pango_context_set_language(context, lang);
        pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    }

    static FontKey keyOf(const Font& f) {
        return {f.isBold(), f.isItalic(), f.pointSize(), familiesFor(f)};
    }

    PangoFontDescription* description(const Font& f) {
        FontKey k = keyOf(f);
        auto it = descriptions.find(k);
        if (it != descriptions.end()) return it->second;
        PangoFontDescription* d = pango_font_description_new();
        pango_font_description_set_family(d, k.families);
        pango_font_description_set_weight(d, f.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(d, f.isItalic() ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
        pango_font_description_set_absolute_size(d, f.pointSize() * PANGO_SCALE);
        descriptions.emplace(k, d);
        return d;
    }

    FontMetrics metricsOf(const Font& f) {
        FontKey k = keyOf(f);
        auto it = metrics.find(k);
        if (it != metrics.end()) return it->second;
        FontMetrics m;
        PangoFontDescription* d = pango_font_description_copy(description(f));
        pango_font_description_set_family(d, kPrimaryFamily);
        if (PangoFont* font = pango_font_map_load_font(fontMap, context, d)) {
            PangoFontMetrics* pm = pango_font_get_metrics(font, nullptr);
            m.ascent = fromPango(pango_font_metrics_get_ascent(pm));
            m.descent = fromPango(pango_font_metrics_get_descent(pm));
            pango_font_metrics_unref(pm);
            g_object_unref(font);
        }
        auto inkHeight = [&](const char* sample) {
            PangoLayout* l = pango_layout_new(context);
            pango_layout_set_font_description(l, d);
            pango_layout_set_text(l, sample, -1);
            PangoRectangle ink;
            pango_layout_get_extents(l, &ink, nullptr);
            double h = fromPango(pango_layout_get_baseline(l) - ink.y);
            g_object_unref(l);
            return h;
        };
        m.capHeight = inkHeight("H");
        m.xHeight = inkHeight("x");
        pango_font_description_free(d);
        metrics.emplace(k, m);
        return m;
    }

    // Sets what shapes the text on `l` (pango keeps a setting that does not change as it is).
    void configure(PangoLayout* l, const std::string& text, const Font& font, double width, PangoWrapMode wrap,
                   PangoEllipsizeMode ellipsize, bool justify) {
        pango_layout_set_font_description(l, description(font));
        pango_layout_set_width(l, width > 0 ? static_cast<int>(width * PANGO_SCALE) : -1);
        pango_layout_set_wrap(l, wrap);
        pango_layout_set_ellipsize(l, width > 0 ? ellipsize : PANGO_ELLIPSIZE_NONE);
        pango_layout_set_justify(l, justify);
        pango_layout_set_auto_dir(l, FALSE);
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    }

    static std::string keyOf(const std::string& text, const Font& font, double width, PangoWrapMode wrap,
                             PangoEllipsizeMode ellipsize, bool justify) {
        std::string key;
        key.reserve(text.size() + 64);
        key += std::string(familiesFor(font)) + "|" + std::to_string(font.isBold()) +
               std::to_string(font.isItalic()) + "|" + std::to_string(font.pointSize()) + "|" +
               std::to_string(width) + "|" + std::to_string(static_cast<int>(wrap)) + "|" +
               std::to_string(static_cast<int>(ellipsize)) + std::to_string(justify) + "|";
        key += text;
        return key;
    }

    // The cached layout of the text when there is one; else, for a text that is only measured,
    // the one reused layout (laid out anew, the cache left as it is), otherwise a new layout
    // that the cache keeps.
    PangoLayout* layoutFor(const std::string& text, const Font& font, double width, PangoWrapMode wrap,
                           PangoEllipsizeMode ellipsize, bool justify, bool measureOnly = false) {
        std::string key = keyOf(text, font, width, wrap, ellipsize, justify);
        auto it = cache.find(key);
        if (it != cache.end()) {
            lru.splice(lru.begin(), lru, it->second);
            return it->second->second;
        }
        const bool measuredLast = measuring && key == measuringKey;
        if (measureOnly) {
            if (measuredLast) return measuring;
            if (!measuring) measuring = pango_layout_new(context);
            configure(measuring, text, font, width, wrap, ellipsize, justify);
            measuringKey = std::move(key);
            return measuring;
        }
        PangoLayout* l = nullptr;
        if (measuredLast) {
            // The text measured last is now drawn: its layout goes into the cache as it is.
            l = measuring;
            measuring = nullptr;
            measuringKey.clear();
        } else {
            l = pango_layout_new(context);
            configure(l, text, font, width, wrap, ellipsize, justify);
        }
        lru.emplace_front(key, l);
        cache.emplace(std::move(key), lru.begin());
        while (lru.size() > kLayoutCacheSize) {
            cache.erase(lru.back().first);
            g_object_unref(lru.back().second);
            lru.pop_back();
        }
        return l;
    }
};

TextEngine& TextEngine::shared() {
    static TextEngine* engine = new TextEngine;  // kept for the life of the process
    return *engine;
}

TextEngine::TextEngine() : impl_(new Impl) {}

FontMetrics TextEngine::metrics(const Font& font) {
    std::lock_guard lock(impl_->mutex);
    return impl_->metricsOf(font);
}

void TextEngine::layout(std::string_view rawText, const TextAttributes& attrs, const LayoutRequest& req,
                        const std::function<void(const LaidOutText&)>& fn) {
    std::lock_guard lock(impl_->mutex);
    Impl& im = *impl_;
    const FontMetrics fm = im.metricsOf(attrs.font);
    LaidOutText out;
    out.ascent = fm.ascent;
    out.lineHeight = fm.ascent + fm.descent + std::max(0.0, attrs.lineSpacing);
    if (rawText.empty()) {
        fn(out);
        return;
    }
    const std::string text = validUtf8(rawText);

    PangoWrapMode wrap = PANGO_WRAP_WORD_CHAR;
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    double width = req.width;
    switch (attrs.lineBreakMode) {
        case LineBreakMode::WordWrapping:
            wrap = PANGO_WRAP_WORD_CHAR;
            break;
        case LineBreakMode::CharWrapping:
            wrap = PANGO_WRAP_CHAR;
            break;
        case LineBreakMode::Clipping:
            width = 0;
            break;
        case LineBreakMode::TruncatingHead:
            ellipsize = PANGO_ELLIPSIZE_START;
            break;
        case LineBreakMode::TruncatingMiddle:
            ellipsize = PANGO_ELLIPSIZE_MIDDLE;
            break;
        case LineBreakMode::TruncatingTail:
            ellipsize = PANGO_ELLIPSIZE_END;
            break;
    }
    const bool justify = attrs.alignment == TextAlignment::Justified;
    PangoLayout* layout = im.layoutFor(text, attrs.font, width, wrap, ellipsize, justify, req.measureOnly);

    auto addLine = [&](PangoLayoutLine* line) {
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        out.lines.push_back({line, fromPango(logical.width), fromPango(logical.x)});
    };

    GSList* lines = pango_layout_get_lines_readonly(layout);
    const int count = static_cast<int>(g_slist_length(lines));
    const int limit = req.maxLines > 0 ? std::min(req.maxLines, count) : count;
    int index = 0;
    for (GSList* l = lines; l && index < limit; l = l->next, ++index) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        const bool lastKept = index == limit - 1 && limit < count;
        if (lastKept && req.truncateLast && width > 0) {
            // The rest of the text on one line, cut at its tail.
            std::string rest = text.substr(static_cast<std::size_t>(line->start_index));
            std::replace(rest.begin(), rest.end(), '\n', ' ');
            PangoLayout* tail =
                im.layoutFor(rest, attrs.font, width, PANGO_WRAP_WORD_CHAR, PANGO_ELLIPSIZE_END, false);
            addLine(pango_layout_get_line_readonly(tail, 0));
            // The tail layout may have pushed `layout` out of the cache; it is not used below.
            break;
        }
        addLine(line);
    }
    fn(out);
}

}  // namespace ui::detail
