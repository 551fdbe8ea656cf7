// Rendering a full 1024 x 768 window of about 300 views to a bitmap: a toolbar of buttons, a
// list of rows (icon, title, date, button) and a grid of thumbnails with captions. The goal is
// under 16 ms per frame.
//
// The views here draw like labels, buttons and image views do (text through pango, images,
// rounded and bordered backgrounds), so the figure stays comparable whatever controls exist.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/View.h"

namespace {

using cg::Rect;
using ui::Color;
using ui::View;

class TextLine : public View {
public:
    TextLine(const Rect& frame, std::string text, ui::Font font, Color color,
             ui::TextAlignment alignment = ui::TextAlignment::Left)
        : View(frame), text_(std::move(text)), attrs_(std::move(font), color) {
        attrs_.alignment = alignment;
        attrs_.lineBreakMode = ui::LineBreakMode::TruncatingTail;
        setOpaque(false);
    }
    void drawRect(cg::Context& ctx, const Rect&) override {
        cg::Size s = ui::sizeWithAttributes(text_, attrs_);
        Rect b = bounds();
        ui::drawText(ctx, text_, Rect{b.minX(), b.midY() - s.height / 2, b.width(), s.height}, attrs_);
    }

private:
    std::string text_;
    ui::TextAttributes attrs_;
};

class Picture : public View {
public:
    Picture(const Rect& frame, ui::ImagePtr image) : View(frame), image_(std::move(image)) {}
    void drawRect(cg::Context& ctx, const Rect&) override { image_->draw(ctx, bounds()); }

private:
    ui::ImagePtr image_;
};

std::shared_ptr<View> makeButton(const Rect& frame, const std::string& title) {
    auto button = std::make_shared<View>(frame);
    button->setBackgroundColor(Color::rgba(0.93, 0.95, 1.0));
    button->layer()->setCornerRadius(6);
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(Color::rgba(0.2, 0.45, 0.9));
    button->addSubview(std::make_shared<TextLine>(Rect{0, 0, frame.width(), frame.height()}, title,
                                                  ui::Font::boldSystemFont(13), Color::rgba(0, 0.48, 1),
                                                  ui::TextAlignment::Center));
    return button;
}

ui::ImagePtr makeIcon(double hue) {
    return ui::Image::render({32, 32}, 1.0, false, [hue](cg::Context& ctx) {
        ctx.setFillColor(Color::hsb(hue, 0.6, 0.9));
        ctx.beginPath();
        ctx.addRoundedRect({2, 2, 28, 28}, 6);
        ctx.fillPath();
        ctx.setFillColor(Color::white());
        ctx.fillEllipseInRect({10, 10, 12, 12});
    });
}

// The window: 2 + 8 x 2 (toolbar) + 20 x 6 (rows) + 1 + 60 x 3 (grid) = 319 views.
std::shared_ptr<View> makeWindowContent(int* count) {
    int n = 0;
    auto add = [&n](const std::shared_ptr<View>& parent, std::shared_ptr<View> child) {
        parent->addSubview(child);
        ++n;
        return child;
    };
    auto root = std::make_shared<View>(Rect{0, 0, 1024, 768});
    root->setBackgroundColor(Color::white());
    ++n;

    auto toolbar = add(root, std::make_shared<View>(Rect{0, 0, 1024, 44}));
    toolbar->setBackgroundColor(Color::rgba(0.97, 0.97, 0.97));
    for (int i = 0; i < 8; ++i) {
        add(toolbar, makeButton({8.0 + i * 90, 7, 82, 30}, "Action " + std::to_string(i + 1)));
        ++n;  // the button's title
    }

    ui::ImagePtr icons[6];
    for (int i = 0; i < 6; ++i) icons[i] = makeIcon(i / 6.0);

    for (int r = 0; r < 20; ++r) {
        auto row = add(root, std::make_shared<View>(Rect{0, 44.0 + r * 36, 420, 36}));
        row->setBackgroundColor(r % 2 ? Color::rgba(0.96, 0.97, 0.99) : Color::white());
        add(row, std::make_shared<Picture>(Rect{8, 4, 28, 28}, icons[r % 6]));
        add(row, std::make_shared<TextLine>(Rect{44, 0, 200, 36},
                                            "Quarterly report " + std::to_string(r + 1) + ".pdf",
                                            ui::Font::systemFont(15), Color::black()));
        add(row,
            std::make_shared<TextLine>(Rect{248, 0, 100, 36}, "2024/05/" + std::to_string(10 + r),
                                       ui::Font::systemFont(12), Color::gray(), ui::TextAlignment::Right));
        add(row, makeButton({356, 6, 56, 24}, "Open"));
        ++n;
    }

    auto grid = add(root, std::make_shared<View>(Rect{430, 44, 594, 724}));
    grid->setBackgroundColor(Color::rgba(0.92, 0.92, 0.94));
    grid->setClipsToBounds(true);
    for (int i = 0; i < 60; ++i) {
        double x = 6 + (i % 6) * 98, y = 6 + (i / 6) * 71;
        auto cell = add(grid, std::make_shared<View>(Rect{x, y, 92, 66}));
        cell->setBackgroundColor(Color::white());
        cell->layer()->setCornerRadius(4);
        add(cell, std::make_shared<Picture>(Rect{30, 4, 32, 32}, icons[i % 6]));
        add(cell, std::make_shared<TextLine>(Rect{2, 40, 88, 22}, "写真 " + std::to_string(i + 1) + ".jpg",
                                             ui::Font::systemFont(11), Color::darkGray(),
                                             ui::TextAlignment::Center));
    }
    *count = n;
    return root;
}

void BM_RenderWindow(benchmark::State& state) {
    int count = 0;
    auto root = makeWindowContent(&count);
    auto ctx = cg::Context::makeImage({1024, 768}, 1.0);
    for (auto _ : state) {
        ctx->clearRect({0, 0, 1024, 768});
        ui::renderView(*root, *ctx);
        benchmark::DoNotOptimize(ctx->pixelAt(512, 384));
    }
    state.counters["views"] = count;
}
BENCHMARK(BM_RenderWindow)->Unit(benchmark::kMillisecond);

}  // namespace
