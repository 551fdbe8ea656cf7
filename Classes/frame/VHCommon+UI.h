#pragma once
// VHCommonUI: the interface half of the common utilities (VHCommon keeps the half that the
// storage client uses and must not reach the UI layer): colours for the light and dark
// appearance, the calendar colours, images that follow the appearance, image rescaling, the
// main screen's bounds, the top-most view controller and the presentation of alert
// controllers. A class of static members only.
//
// Threading: showAlertController() may be called from any thread (it presents on the main
// thread); every other member reads interface state and is called on the main thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace ui {
class ViewController;
}

class VHCommonUI {
public:
    VHCommonUI() = delete;

    // True from system version 13 on: the appearance-dependent colours and images resolve
    // against the interface style; before that they are the light ones.
    static bool supportsDarkMode();

    // Light components in the light (and unspecified) appearance, dark ones in the dark
    // appearance; 0-255 components, the light alpha for both.
    static ui::Color createiOS13UIColor(int lightR, int lightG, int lightB, double lightA, int darkR, int darkG,
                                        int darkB, double darkA);
    static ui::Color dynamicBlackColor();
    static ui::Color dynamicWhiteColor();
    static ui::Color getToolBarColor();

    // The calendar colours (the same in both appearances).
    static ui::Color getSundayHeaderBgColor();
    static ui::Color getSaturdayHeaderBgColor();
    static ui::Color getTodayHeaderBgColor();
    static ui::Color getTodayHeaderTitleColor();
    static ui::Color getOtherDayHeaderBgColor();
    static ui::Color getTodayCellBgColor();
    static ui::Color getOtherDayCellBgColor();
    static ui::Color getSplitLineColor();

    // Writes one line to the diagnostic log: the colour's description, then red, green and blue
    // times 255 and alpha ("%s %f %f %f %f"); answers the line.
    static std::string printUIColor(const ui::Color& color);
    // Diagnostic aid: prints the light / dark pair 235,235,241 / 0,0,0 and the platform's
    // semantic colours (nothing before system version 13); answers the lines printed.
    static std::vector<std::string> testDarkModeColors();

    // The named image with its "_dark" variant for the dark appearance (the light image when
    // there is no dark one); nullptr for an empty name or an unknown image.
    static ui::ImagePtr createDarkModeImage(const std::string& name);
    // nullptr for nullptr; the image itself when neither side exceeds maxSide; else a new image
    // (scale 1) whose longer side is maxSide.
    static ui::ImagePtr rescaleImage(const ui::ImagePtr& image, double maxSide);
    // A new image of exactly that size (scale 1) with the image stretched into it; nullptr for
    // nullptr or an empty size.
    static ui::ImagePtr resizeImage(const ui::ImagePtr& image, double width, double height);

    static cg::Rect getMainScreenBounds();
    // True when the main screen is exactly 812 points high or wide.
    static bool isIphoneXOverScreenSize();
    // From the main window's root controller along the chain of presented controllers to its
    // end; nullptr without a window or root controller.
    static std::shared_ptr<ui::ViewController> getAppCurrentTopViewController();
    // Presents the controller, animated, from the top-most view controller; from another thread
    // the presentation is queued on the main queue.
    // Asked for before the application has a window (what its start says while it clears the
    // last run's work files), it waits until showAlertsAskedBeforeTheWindow().
    static void showAlertController(const std::shared_ptr<ui::ViewController>& controller);
    // Presents, in the order they were asked for, the alerts asked for while there was no window
    // to show them; called by the start once its window and first screen are up.
    static void showAlertsAskedBeforeTheWindow();
    // Tests only: forgets such alerts (those a test asked for without a window).
    static void forgetAlertsAskedBeforeTheWindowForTesting();
};
