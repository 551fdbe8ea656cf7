#include "platform/uikit/controls/SearchBar.h"

#include <algorithm>

namespace ui {
namespace {

constexpr double kFieldHeight = 28;
constexpr double kMargin = 8;
constexpr double kCancelWidth = 64;

}  // namespace

// The field's delegate: hands every question on to the bar's delegate.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(std::weak_ptr<SearchBar> bar) : bar_(std::move(bar)) {}

    bool textFieldShouldBeginEditing(TextField&) override {
        auto bar = bar_.lock();
        auto d = bar ? bar->delegate() : nullptr;
        return !d || d->searchBarShouldBeginEditing(*bar);
    }
    void textFieldDidBeginEditing(TextField&) override {
        auto bar = bar_.lock();
        if (!bar) return;
        bar->cancel_->setEnabled(true);
        if (auto d = bar->delegate()) d->searchBarTextDidBeginEditing(*bar);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto bar = bar_.lock();
        auto d = bar ? bar->delegate() : nullptr;
        return !d || d->searchBarShouldEndEditing(*bar);
    }
    void textFieldDidEndEditing(TextField&) override {
        auto bar = bar_.lock();
        if (!bar) return;
        bar->cancel_->setEnabled(false);
        if (auto d = bar->delegate()) d->searchBarTextDidEndEditing(*bar);
    }
    bool textFieldShouldChangeCharactersInRange(TextField&, ns::Range range,
                                                const std::string& replacement) override {
        auto bar = bar_.lock();
        auto d = bar ? bar->delegate() : nullptr;
        return !d || d->searchBarShouldChangeTextInRange(*bar, range, replacement);
    }
    bool textFieldShouldReturn(TextField&) override {
        auto bar = bar_.lock();
        if (!bar) return false;
        if (auto d = bar->delegate()) d->searchBarSearchButtonClicked(*bar);
        return false;  // the field keeps the keyboard; screens resign the bar themselves
    }

private:
    std::weak_ptr<SearchBar> bar_;
};

std::shared_ptr<SearchBar> SearchBar::make(const cg::Rect& frame) {
    std::shared_ptr<SearchBar> bar(new SearchBar(frame));
    bar->wire();
    return bar;
}

SearchBar::SearchBar(const cg::Rect& frame)
    : View(frame),
      content_(std::make_shared<View>(cg::Rect(0, 0, frame.width(), frame.height()))),
      field_(std::make_shared<TextField>()),
      cancel_(Button::make(ButtonType::System)) {
    setBackgroundColor(Color::systemGray6());
    content_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setEnablesReturnKeyAutomatically(true);
    cancel_->setTitle(std::string("Cancel"), ControlStates::Normal);
    cancel_->setHidden(true);
    cancel_->setEnabled(false);
    content_->addSubview(field_);
    content_->addSubview(cancel_);
}

SearchBar::~SearchBar() {
    cancel_->removeTarget(this);
    field_->removeTarget(this);
}

void SearchBar::wire() {
    addSubview(content_);  // needs the bar's shared_ptr
    std::weak_ptr<SearchBar> weak = std::static_pointer_cast<SearchBar>(sharedView());
    fieldDelegate_ = std::make_shared<FieldDelegate>(weak);
    field_->setDelegate(fieldDelegate_);
    field_->addTarget(
        this,
        [weak](Control&, Event*) {
            auto bar = weak.lock();
            if (!bar) return;
            if (auto d = bar->delegate()) d->searchBarTextDidChange(*bar, bar->text());
        },
        ControlEvent::EditingChanged);
    cancel_->addTarget(
        this,
        [weak](Control&, Event*) {
            auto bar = weak.lock();
            if (!bar) return;
            if (auto d = bar->delegate()) d->searchBarCancelButtonClicked(*bar);
        },
        ControlEvent::TouchUpInside);
}

void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    (void)animated;
    if (shows == showsCancelButton_) return;
    showsCancelButton_ = shows;
    cancel_->setHidden(!shows);
    setNeedsLayout();
}

cg::Size SearchBar::sizeThatFits(cg::Size size) const {
    return {size.width > 0 ? size.width : bounds().width(), kDefaultHeight};
}

void SearchBar::layoutSubviews() {
    const cg::Rect b = bounds();
    content_->setFrame(b);
    const double cancelSpace = showsCancelButton_ ? kCancelWidth + kMargin : 0;
    const double y = std::max(0.0, (b.height() - kFieldHeight) / 2);
    field_->setFrame(
        cg::Rect(kMargin, y, std::max(0.0, b.width() - 2 * kMargin - cancelSpace), kFieldHeight));
    cancel_->setFrame(cg::Rect(b.width() - kMargin - kCancelWidth, y, kCancelWidth, kFieldHeight));
}

}  // namespace ui
