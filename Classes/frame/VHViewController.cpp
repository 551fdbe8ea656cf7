/*
 * Applies the common layout settings and background once the inherited loadView has run; a
 * subclass that wants another background must set it after calling this loadView.
 */
#include "Classes/frame/VHViewController.h"

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/uikit/View.h"

void VHViewController::loadView() {
    ui::ViewController::loadView();
    setEdgesForExtendedLayout(ui::RectEdge::None);
    setAutomaticallyAdjustsScrollViewInsets(false);
    if (commonAppDelegate::isIPad()) {
        view()->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    } else {
        view()->setBackgroundColor(VHCommonUI::createiOS13UIColor(235, 235, 241, 1, 0, 0, 0, 1));
    }
}
