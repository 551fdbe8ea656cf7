/*
 * Draws the application's windows into one screen-sized image, searches those windows for visible
 * text, and decides when a new drawing is due. Drawing and searching both lay the windows out
 * first, so they see current positions. The layers' change count ties drawing to tracking:
 * renderScreen() reports the count its layout reached, and the caller passes it to
 * RedrawTracker::didDraw().
 */
#include "app/ScreenImage.h"

#include "app/Viewport.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"

namespace host {

// A scale of zero or less is taken as 1.
ui::ImagePtr renderScreen(double scale, std::uint64_t* laidOut) {
    auto windows = ui::Application::sharedApplication().windows();
    for (const auto& w : windows) w->layoutIfNeeded();
    if (laidOut) *laidOut = ui::Layer::changeCount();
    return ui::Image::render({Viewport::kScreenWidth, Viewport::kScreenHeight}, scale > 0 ? scale : 1.0, true,
                             [&](cg::Context& ctx) {
                                 ctx.setFillColor(ui::Color::rgba(0, 0, 0, 1));
                                 ctx.fillRect({0, 0, Viewport::kScreenWidth, Viewport::kScreenHeight});
                                 for (const auto& w : windows) {
                                     if (w->isHidden()) continue;
                                     cg::Rect f = w->frame();
                                     cg::Rect b = w->bounds();
                                     ctx.save();
                                     // Maps the window's bounds origin onto its frame origin. With
                                     // the frame at (100, 50) and bounds starting at (0, 20), the
                                     // shift is (100, 30), so content at y 20 lands at 50.
                                     ctx.translate(f.origin.x - b.origin.x, f.origin.y - b.origin.y);
                                     w->layer()->renderInContext(ctx);
                                     ctx.restore();
                                 }
                             });
}

namespace {

// `clip`: what of the window the view's superviews leave visible, in window coordinates.
bool viewShowsScreenText(const ui::View& view, const std::string& text, const cg::Rect& clip) {
    // Returning here also leaves out all subviews, which is how a hidden superview hides them.
    if (view.isHidden() || view.alpha() <= 0.01) return false;
    const cg::Rect onWindow = view.convertRectToView(view.bounds(), nullptr);
    const cg::Rect seen = onWindow.intersection(clip);
    std::string shown;
    if (const auto* label = dynamic_cast<const ui::Label*>(&view)) {
        shown = label->text();
    } else if (const auto* field = dynamic_cast<const ui::TextField*>(&view)) {
        // An empty field shows its placeholder, so that is what counts.
        if (!field->isSecureTextEntry()) shown = field->text().empty() ? field->placeholder() : field->text();
    } else if (const auto* textView = dynamic_cast<const ui::TextView*>(&view)) {
        shown = textView->text();
    }
    if (!shown.empty() && !seen.isNull() && !seen.isEmpty() && shown.find(text) != std::string::npos) return true;
    // A view that does not clip lets subviews show outside its own bounds, so they keep the wider
    // clip; even a view of no size can have visible subviews.
    const cg::Rect inner = view.clipsToBounds() ? seen : clip;
    if (inner.isNull() || inner.isEmpty()) return false;
    for (const auto& sub : view.subviews()) {
        if (sub && viewShowsScreenText(*sub, text, inner)) return true;
    }
    return false;
}

}  // namespace

bool screenShowsText(const std::string& text) {
    // An empty string would be found in any shown text.
    if (text.empty()) return false;
    for (const auto& w : ui::Application::sharedApplication().windows()) {
        if (!w || w->isHidden()) continue;
        w->layoutIfNeeded();
        // The screen's rectangle in the window's coordinates.
        const cg::Rect f = w->frame();
        const cg::Rect b = w->bounds();
        // For a window at (100, 50) with bounds at zero this starts at (-100, -50) and ends at x
        // 924, so a label at x 950 is off screen.
        const cg::Rect screen{b.origin.x - f.origin.x, b.origin.y - f.origin.y, Viewport::kScreenWidth,
                              Viewport::kScreenHeight};
        if (viewShowsScreenText(*w, text, screen)) return true;
    }
    return false;
}

bool RedrawTracker::needsRedraw() const {
    // Asking changes nothing; the answer stays true until didDraw(), and for as long as an
    // animation runs.
    return invalid_ || ui::Layer::changeCount() != drawnAt_ || ui::Animator::shared().runningCount() > 0;
}

void RedrawTracker::didDraw(std::uint64_t laidOut) {
    invalid_ = false;
    // If layout ended at count 41 and drawing raised it to 42, storing 41 keeps needsRedraw()
    // true.
    drawnAt_ = laidOut;
}

void RedrawTracker::didDraw() {
    didDraw(ui::Layer::changeCount());
}

}  // namespace host
