#include "app/ScreenImage.h"

#include "app/Viewport.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Window.h"

namespace host {

ui::ImagePtr renderScreen(double scale) {
    auto windows = ui::Application::sharedApplication().windows();
    for (const auto& w : windows) w->layoutIfNeeded();
    return ui::Image::render({Viewport::kScreenWidth, Viewport::kScreenHeight}, scale > 0 ? scale : 1.0, true,
                             [&](cg::Context& ctx) {
                                 ctx.setFillColor(ui::Color::rgba(0, 0, 0, 1));
                                 ctx.fillRect({0, 0, Viewport::kScreenWidth, Viewport::kScreenHeight});
                                 for (const auto& w : windows) {
                                     if (w->isHidden()) continue;
                                     cg::Rect f = w->frame();
                                     cg::Rect b = w->bounds();
                                     ctx.save();
                                     ctx.translate(f.origin.x - b.origin.x, f.origin.y - b.origin.y);
                                     w->layer()->renderInContext(ctx);
                                     ctx.restore();
                                 }
                             });
}

bool RedrawTracker::needsRedraw() const {
    return invalid_ || ui::Layer::changeCount() != drawnAt_ || ui::Animator::shared().runningCount() > 0;
}

void RedrawTracker::didDraw() {
    invalid_ = false;
    drawnAt_ = ui::Layer::changeCount();
}

}  // namespace host
