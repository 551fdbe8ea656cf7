#pragma once
// TodayInfoView: the company's current notice from the server, read-only, in a popover. The
// file browser, the binder list and the chat room list present it when the user taps their
// notice area; while it is up the main window stacks further screens on top of it.
//
// The view reads the notice once, when it is built: the settings record's `information`, or
// the text of "word_notice_none" when there is none. The text is blue system type of 26 points
// on the platform's yellow, inset by 5 points, with addresses, telephone numbers and links
// detected: a tap on one hands it to the open-URL service. The text can be neither edited nor
// given a keyboard.
//
// presentFrom() is the one way the screens present it: a new screen each time, as a popover of
// 667 x 665 anchored on the notice area with the arrow pointing down, the notice marked viewed
// first.
//
// Main thread only; held by std::shared_ptr like every controller. The text view holds the
// screen weakly as its delegate.

#include <memory>
#include <string>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controls/TextView.h"

class TodayInfoView : public VHViewController, public ui::TextViewDelegate {
public:
    static constexpr double kFontSize = 26;
    static constexpr double kTextInset = 5;
    // The popover's size in the file browser.
    static constexpr double kPopoverWidth = 667;
    static constexpr double kPopoverHeight = 665;

    TodayInfoView();
    ~TodayInfoView() override;

    std::string className() const override { return "TodayInfoView"; }
    // The view takes the preferred content size as its size; the text view fills it less 5 on
    // every side.
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Always NO: the notice is read-only.
    bool textViewShouldBeginEditing(ui::TextView& textView) override;

    const std::shared_ptr<ui::TextView>& notificationContent() const { return notificationContent_; }

    // Marks the notice viewed (Settings' notificationViewed) and presents a new notice screen
    // from `presenter`, animated, as a popover of kPopoverWidth x kPopoverHeight anchored on
    // `sourceRect` of `sourceView` with the arrow pointing down. Answers the screen.
    static std::shared_ptr<TodayInfoView> presentFrom(const std::shared_ptr<ui::ViewController>& presenter,
                                                      const std::shared_ptr<ui::View>& sourceView,
                                                      const cg::Rect& sourceRect);

private:
    std::shared_ptr<ui::TextView> notificationContent_;
};
