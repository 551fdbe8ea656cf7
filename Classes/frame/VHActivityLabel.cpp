/*
 * Lays out a box whose parts are created once and placed again on each new title. The build sets
 * starting frames, then setText measures the title and arranges spinner, title and bar around it.
 * On a tablet the box keeps its width and the content is centred; on a phone the box takes its
 * width from the title.
 */
#include "Classes/frame/VHActivityLabel.h"

#include "Classes/data/commonAppDelegate.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/ProgressView.h"

std::shared_ptr<VHActivityLabel> VHActivityLabel::initNewVHActivityLabel() {
    auto box = std::make_shared<VHActivityLabel>();
    box->build(commonAppDelegate::isIPad());
    return box;
}

void VHActivityLabel::build(bool tablet) {
    setFrame({0, 0, tablet ? 206.0 : 160.0, 60});
    setBackgroundColor(ui::Color::black().withAlphaComponent(0.7f));
    layer()->setCornerRadius(10);

    labTitle_ = std::make_shared<ui::Label>(cg::Rect{46, 15, 116, 40});
    labTitle_->setTextColor(ui::Color::white());
    labTitle_->setBackgroundColor(ui::Color::clear());
    addSubview(labTitle_);

    progressView_ = std::make_shared<ui::ProgressView>(ui::ProgressViewStyle::Default);
    progressView_->setFrame({5, 15, 150, progressView_->frame().height()});
    progressView_->setProgress(0);
    addSubview(progressView_);

    activityIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    activityIndicator_->setFrame({4, 20, 40, 40});
    activityIndicator_->startAnimating();
    addSubview(activityIndicator_);
}

void VHActivityLabel::setText(const std::string& text) {
    labTitle_->setText(text);
    labTitle_->sizeToFit();
    // Read after sizeToFit, which changed the title's size; the height goes back to 40 below.
    const cg::Rect title = labTitle_->frame();
    const double barHeight = progressView_->frame().height();
    if (commonAppDelegate::isIPad()) {
        const double width = frame().width();
        // Spinner and title are centred as one block, with 42 reserved for the spinner. A title 80
        // wide in the 206 box gives x = 84, spinner at 42, and 42 left free on each side.
        const double x = (width - title.width() - 42) / 2 + 42;
        labTitle_->setFrame({x, title.origin.y, title.width(), 40});
        activityIndicator_->setFrame({x - 42, 20, 40, 40});
        progressView_->setFrame({10, 15, width - 20, barHeight});
    } else {
        labTitle_->setFrame({title.origin.x, title.origin.y, title.width(), 40});
        const cg::Rect box = frame();
        // A title at 46 and 80 wide makes the box 136 and the bar 126. The origin returns to 0,0,
        // so a caller positions the box after setting the text.
        setFrame({0, 0, title.origin.x + title.width() + 10, box.height()});
        progressView_->setFrame({5, 15, frame().width() - 10, barHeight});
    }
}

void VHActivityLabel::setProgress(float progress) { progressView_->setProgress(progress); }

float VHActivityLabel::progress() const { return progressView_->progress(); }
