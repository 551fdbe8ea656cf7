/*
 * Builds the popover's views and passes the chosen month on. loadView lays the month tiles side by
 * side in index order, reading the shown month from the data manager once, and scrolls the strip
 * to that month. A choice comes back through changeYearMonthOver as a tile index, goes to the
 * receiver and closes the picker; the close button takes the shorter way, straight to the
 * dismissal.
 */
#include "Classes/calendar/MonthSelectViewController.h"

#include "Classes/calendar/DatePick.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"

void MonthSelectViewController::loadView() {
    ui::ViewController::loadView();
    auto root = view();

    dateTitleBack = std::make_shared<ui::View>(cg::Rect(0, 14, 320, 96));
    dateTitleBack->setBackgroundColor(VHCommonUI::createiOS13UIColor(230, 230, 230, 1.0, 43, 43, 43, 1.0));
    root->addSubview(dateTitleBack);

    datePickView = std::make_shared<SSScrollView>();
    datePickView->setFrame(cg::Rect(110, 38, 100, 68));
    datePickView->delegateSS = ns::weakSelf<SSScrollViewDelegate>(this);
    datePickView->setDelegate(ns::weakSelf<ui::ScrollViewDelegate>(this));
    datePickView->setBackgroundColor(ui::Color::clear());
    // Paging comes to rest at multiples of the view's own width, 100, so the frame above and
    // SSScrollView::kTileWidth have to agree for a month to stop inside the frame.
    datePickView->setPagingEnabled(true);
    datePickView->setShowsHorizontalScrollIndicator(false);
    datePickView->setShowsVerticalScrollIndicator(false);
    // The frame covers just the middle 100 of the popover's 320 points; without clipping, the
    // neighbouring months are drawn to its left and right.
    datePickView->setClipsToBounds(false);
    datePickView->setUserInteractionEnabled(true);
    root->addSubview(datePickView);

    dateTitleText = std::make_shared<ui::Label>(cg::Rect(2, 16, 200, 22));
    dateTitleText->setText(ns::localizedString("message_please_select_date"));
    dateTitleText->setFont(ui::Font::systemFont(14));
    dateTitleText->setTextColor(VHCommonUI::dynamicBlackColor());
    dateTitleText->setBackgroundColor(ui::Color::clear());
    root->addSubview(dateTitleText);

    dateClose = std::make_shared<ui::Button>(cg::Rect(296, 14, 24, 24));
    dateClose->setBackgroundImage(ui::Image::named("exit.png"), ui::ControlStates::Normal);
    dateClose->addTarget(this, ns::weakly(this, [](MonthSelectViewController& self, ui::Control&, ui::Event*) {
                             self.closeChangeYearMonth();
                         }),
                         ui::ControlEvent::TouchUpInside, "closeChangeYearMonth:");
    root->addSubview(dateClose);

    datePickEnhancer = std::make_shared<ARScrollViewEnhancer>();
    datePickEnhancer->setFrame(cg::Rect(0, 38, 320, 68));
    datePickEnhancer->scrollView = datePickView;
    datePickEnhancer->setBackgroundColor(ui::Color::clear());
    datePickEnhancer->setUserInteractionEnabled(false);
    root->addSubview(datePickEnhancer);

    // The strip is rebuilt from scratch.
    for (const auto& sub : datePickView->subviews()) {
        if (std::dynamic_pointer_cast<DatePick>(sub)) sub->removeFromSuperview();
    }
    // Without a data manager both stay 0: no tile has month 0, so the strip opens at its left end.
    std::int64_t shownYear = 0;
    std::int64_t shownMonth = 0;
    if (auto manager = commonAppDelegate::calDataManger()) {
        shownYear = manager->currentYear();
        shownMonth = manager->currentMonth();
    }
    double shownX = 0;
    std::int64_t index = 0;
    for (std::int64_t year = shownYear - 1; year <= shownYear + 1; ++year) {
        // The index runs on across the years. With May 2024 shown, January 2023 is tile 0 and May
        // 2024 is tile 12 + 4 = 16, which puts shownX at 16 tile widths.
        for (std::int64_t month = 1; month <= 12; ++month, ++index) {
            const double x = SSScrollView::kTileWidth * static_cast<double>(index);
            datePickView->addSubview(DatePick::initWithFrame(cg::Rect(x, 0, 0, 0), year, month));
            if (year == shownYear && month == shownMonth) shownX = x;
        }
    }
    // kTileCount must match the number of tiles the loops make, or the last months could not be
    // scrolled to.
    datePickView->setContentSize(cg::Size(SSScrollView::kTileWidth * SSScrollView::kTileCount, 68));
    datePickView->setContentOffset(cg::Point(shownX, 0));
}

void MonthSelectViewController::changeYearMonthOver(std::int64_t index) {
    // The report goes out before the dismissal starts. A receiver that no longer exists is passed
    // over, and the picker still closes.
    if (auto receiver = calView_.lock()) receiver->changeYearMonthOver(index);
    dismissViewController(true);
}

void MonthSelectViewController::closeChangeYearMonth() {
    dismissViewController(true);
}
