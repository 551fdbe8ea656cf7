/*
 * Gathers interface helpers: colours, images, screen queries and the presentation of alerts.
 * Appearance-dependent colours are delegated to AppearanceColors, while the calendar ones are
 * fixed. An alert goes from showAlertController to the main thread, then to the top-most
 * controller; it is retried while that controller is in transition and stored while there is none.
 * The start must call showAlertsAskedBeforeTheWindow once its window is up, or stored alerts stay
 * unseen.
 */
#include "Classes/frame/VHCommon+UI.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "Classes/data/AppearanceColors.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controllers/Device.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"

namespace {

// Red, green and blue are given as 0 to 255, but alpha is already a fraction from 0 to 1.
ui::Color fixed255(int r, int g, int b, double a = 1.0) {
    return ui::Color::rgba(static_cast<float>(r / 255.0f), static_cast<float>(g / 255.0f),
                           static_cast<float>(b / 255.0f), a);
}

}  // namespace

bool VHCommonUI::supportsDarkMode() { return AppearanceColors::supportsDarkMode(); }

ui::Color VHCommonUI::createiOS13UIColor(int lightR, int lightG, int lightB, double lightA, int darkR, int darkG,
                                         int darkB, double darkA) {
    return AppearanceColors::createiOS13UIColor(lightR, lightG, lightB, lightA, darkR, darkG, darkB, darkA);
}

ui::Color VHCommonUI::dynamicBlackColor() { return AppearanceColors::dynamicBlackColor(); }
ui::Color VHCommonUI::dynamicWhiteColor() { return createiOS13UIColor(255, 255, 255, 1, 0, 0, 0, 1); }
ui::Color VHCommonUI::getToolBarColor() { return createiOS13UIColor(239, 239, 244, 1, 50, 50, 53, 1); }

ui::Color VHCommonUI::getSundayHeaderBgColor() { return fixed255(255, 192, 203); }
ui::Color VHCommonUI::getSaturdayHeaderBgColor() { return fixed255(173, 216, 230); }
ui::Color VHCommonUI::getTodayHeaderBgColor() { return fixed255(255, 160, 122); }
ui::Color VHCommonUI::getTodayHeaderTitleColor() { return fixed255(108, 89, 123); }
ui::Color VHCommonUI::getOtherDayHeaderBgColor() { return fixed255(144, 238, 144); }
ui::Color VHCommonUI::getTodayCellBgColor() { return fixed255(213, 170, 116, 0.5); }
ui::Color VHCommonUI::getOtherDayCellBgColor() { return fixed255(255, 250, 205); }
ui::Color VHCommonUI::getSplitLineColor() { return fixed255(255, 149, 0); }

std::string VHCommonUI::printUIColor(const ui::Color& color) {
    const ui::RGBA c = color.components();
    char buffer[160];
    // snprintf never writes past the buffer; a longer line would be cut, and the cut text is what
    // is logged and returned.
    std::snprintf(buffer, sizeof buffer, "%s %f %f %f %f", color.hexString().c_str(), c.r * 255, c.g * 255,
                  c.b * 255, c.a);
    std::clog << buffer << '\n';
    return buffer;
}

std::vector<std::string> VHCommonUI::testDarkModeColors() {
    std::vector<std::string> lines;
    if (!supportsDarkMode()) return lines;
    using C = ui::Color;
    const std::vector<C> colors = {
        createiOS13UIColor(235, 235, 241, 1, 0, 0, 0, 1),
        C::systemBlue(), C::systemGreen(), C::systemIndigo(), C::systemOrange(), C::systemPink(),
        C::systemPurple(), C::systemRed(), C::systemTeal(), C::systemYellow(),
        C::systemGray(), C::systemGray2(), C::systemGray3(), C::systemGray4(), C::systemGray5(),
        C::systemGray6(), C::label(), C::secondaryLabel(), C::tertiaryLabel(), C::link(),
        C::placeholderText(), C::separator(), C::systemBackground(), C::systemGroupedBackground(),
        C::systemFill()};
    for (const auto& c : colors) lines.push_back(printUIColor(c));
    return lines;
}

ui::ImagePtr VHCommonUI::createDarkModeImage(const std::string& name) {
    if (name.empty()) return nullptr;
    ui::ImagePtr image = ui::Image::named(name);
    if (!image) return nullptr;
    if (!supportsDarkMode()) return image;
    // A named image already carries its "_dark" variant when one exists.
    if (image->hasAppearanceVariants()) return image;
    // The same image serves both appearances, so it looks unchanged in the dark one.
    return ui::Image::withAppearanceVariants(image, image);
}

// Only ever shrinks, keeping the proportions: 400 x 200 with maxSide 100 becomes 100 x 50. A
// square takes the second branch and ends with both sides at maxSide. For an image that has a
// size, a maxSide of zero or less ends in nullptr through resizeImage.
ui::ImagePtr VHCommonUI::rescaleImage(const ui::ImagePtr& image, double maxSide) {
    if (!image) return nullptr;
    const cg::Size size = image->size();
    if (size.width <= maxSide && size.height <= maxSide) return image;
    cg::Size target = size.width > size.height ? cg::Size{maxSide, size.height * maxSide / size.width}
                                               : cg::Size{size.width * maxSide / size.height, maxSide};
    return resizeImage(image, target.width, target.height);
}

ui::ImagePtr VHCommonUI::resizeImage(const ui::ImagePtr& image, double width, double height) {
    if (!image || width <= 0 || height <= 0) return nullptr;
    // The 1 is the scale, so one point is one pixel whatever the screen's density. Proportions are
    // not kept here; rescaleImage works them out beforehand.
    return ui::Image::render({width, height}, 1, false,
                             [&](cg::Context& ctx) { image->draw(ctx, cg::Rect{0, 0, width, height}); });
}

cg::Rect VHCommonUI::getMainScreenBounds() { return ui::Screen::main().bounds(); }

bool VHCommonUI::isIphoneXOverScreenSize() {
    const cg::Rect b = getMainScreenBounds();
    // Both sides are compared so that the answer is the same in portrait and landscape.
    return b.size.height == 812 || b.size.width == 812;
}

// Presenting from a controller that already presents another would fail, so the chain is followed
// to its last member.
std::shared_ptr<ui::ViewController> VHCommonUI::getAppCurrentTopViewController() {
    auto window = commonAppDelegate::rootViewWindow();
    if (!window) return nullptr;
    auto top = window->rootViewController();
    if (!top) return nullptr;
    while (auto next = top->presentedViewController()) top = next;
    return top;
}

namespace {

// Alerts asked for while there was no window; main thread only.
std::vector<std::shared_ptr<ui::ViewController>>& alertsAskedWithoutAWindow() {
    // Created on first use and kept for the life of the process; the shared pointers keep the
    // waiting alerts alive.
    static std::vector<std::shared_ptr<ui::ViewController>> waiting;
    return waiting;
}

// An alert shows over whatever is on screen. Asked for while the top screen still comes or goes
// (a sheet closed, animated, just before the request whose answer is the alert), it waits for that
// transition to end and then shows over what remains: tried again every 50 ms, for up to 2 s.
void presentOverTheTopScreen(const std::shared_ptr<ui::ViewController>& controller, int triesLeft) {
    // Looked up afresh on every try, because the controller that was on top may have gone since
    // the last one. A missing root controller counts as no window.
    auto top = VHCommonUI::getAppCurrentTopViewController();
    if (!top) {
        // Not lost: shown once the start has put up its window.
        alertsAskedWithoutAWindow().push_back(controller);
        return;
    }
    if ((top->isBeingDismissed() || top->isBeingPresented()) && triesLeft > 0) {
        ns::RunLoop::main().performAfter(0.05, [controller, triesLeft] {
            // The capture by value keeps the alert alive between tries. Forty tries at 0.05 s make
            // up the 2 s limit.
            presentOverTheTopScreen(controller, triesLeft - 1);
        });
        return;
    }
    // Also reached with no tries left, in which case the alert is presented even though the
    // transition has not ended.
    top->presentViewController(controller, true);
}

}  // namespace

void VHCommonUI::showAlertsAskedBeforeTheWindow() {
    // The list is emptied before the loop because presenting may store an alert again when there
    // is still no top controller; adding to the vector being walked would invalidate the
    // iteration.
    auto waiting = std::move(alertsAskedWithoutAWindow());
    // A moved-from vector has an unspecified content, so it is cleared explicitly.
    alertsAskedWithoutAWindow().clear();
    // Each alert gets its own 40 tries. One that finds the previous alert still coming up waits
    // for it, then shows over it.
    for (const auto& controller : waiting) presentOverTheTopScreen(controller, 40);
}

void VHCommonUI::forgetAlertsAskedBeforeTheWindowForTesting() { alertsAskedWithoutAWindow().clear(); }

void VHCommonUI::showAlertController(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return;
    // Holds its own reference to the controller, since the caller may have released it by the time
    // a queued call runs.
    auto present = [controller] { presentOverTheTopScreen(controller, 40); };
    if (ns::RunLoop::isMainThread()) {
        // On the main thread the attempt is made at once, before this call returns, rather than
        // queued.
        present();
    } else {
        VHCommon::runInMainThread(present);
    }
}
