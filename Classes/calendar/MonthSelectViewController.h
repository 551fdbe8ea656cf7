#pragma once
// MonthSelectViewController: the year-month picker, a 320 x 106 popover of the month page. One
// paged strip of 36 month tiles, January of the year before the shown year to December of the
// year after, opens on the shown month (read from the data manager when the view is built). A tap
// on a tile reports its index (0-35: year shownYear - 1 + i / 12, month i % 12 + 1) to calView
// and closes the picker; the close button closes it without a report.
//
// Main thread only. calView is held weakly.

#include <cstdint>
#include <memory>

#include "Classes/calendar/ARScrollViewEnhancer.h"
#include "Classes/calendar/SSScrollView.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

// What receives the picker's choice: the month page.
class MonthSelectReceiver {
public:
    virtual ~MonthSelectReceiver() = default;
    virtual void changeYearMonthOver(std::int64_t index) = 0;
};

class MonthSelectViewController : public ui::ViewController,
                                  public SSScrollViewDelegate,
                                  public ui::ScrollViewDelegate {
public:
    static constexpr double kContentWidth = 320;
    static constexpr double kContentHeight = 106;

    MonthSelectViewController() = default;

    void setCalView(std::weak_ptr<MonthSelectReceiver> receiver) { calView_ = std::move(receiver); }
    std::shared_ptr<MonthSelectReceiver> calView() const { return calView_.lock(); }

    // The year and month of a tile index for a shown year.
    static std::int64_t yearForIndex(std::int64_t shownYear, std::int64_t index) { return shownYear - 1 + index / 12; }
    static std::int64_t monthForIndex(std::int64_t index) { return index % 12 + 1; }

    void loadView() override;
    // Reports the index to calView, then dismisses the picker (animated).
    void changeYearMonthOver(std::int64_t index) override;
    // Dismisses the picker (animated) without a report.
    void closeChangeYearMonth();

    std::shared_ptr<ui::View> dateTitleBack;
    std::shared_ptr<ui::Label> dateTitleText;
    std::shared_ptr<ui::Button> dateClose;
    std::shared_ptr<SSScrollView> datePickView;
    std::shared_ptr<ARScrollViewEnhancer> datePickEnhancer;

private:
    std::weak_ptr<MonthSelectReceiver> calView_;
};
