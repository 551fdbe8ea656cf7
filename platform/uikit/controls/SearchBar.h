#pragma once
// ui::SearchBar: a search field with an optional cancel button.
//
// The tree is part of the contract (screens walk it to re-enable the cancel button): the bar
// holds one plain content view that fills it, and the content view holds the search field
// (a TextField) and then the cancel button (a Button), in that order. The button is hidden
// unless showsCancelButton.
//
// Editing goes through the field: becomeFirstResponder()/resignFirstResponder() of the bar
// are the field's. The delegate hears searchBarShouldBeginEditing / ...TextDidBeginEditing,
// searchBarShouldChangeTextInRange (UTF-16 ranges) and searchBarTextDidChange for each change
// (typing, pasting, the clear button), searchBarShouldEndEditing / ...TextDidEndEditing, the
// keyboard's search key (the field's return key: searchBarSearchButtonClicked; the field keeps
// the keyboard) and a tap on the cancel button (searchBarCancelButtonClicked; the bar does
// nothing else by itself). Setting `text` from code tells nobody.
//
// As on the platform, the cancel button is enabled while the field edits and disables when
// the bar gives up the keyboard; a screen that wants it usable afterwards enables it again.
//
// Main thread only. The delegate is held weakly.

#include <memory>
#include <string>

#include "platform/foundation/NSString.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextField.h"

namespace ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& bar) {
        (void)bar;
        return true;
    }
    virtual void searchBarTextDidBeginEditing(SearchBar& bar) { (void)bar; }
    virtual bool searchBarShouldEndEditing(SearchBar& bar) {
        (void)bar;
        return true;
    }
    virtual void searchBarTextDidEndEditing(SearchBar& bar) { (void)bar; }
    virtual bool searchBarShouldChangeTextInRange(SearchBar& bar, ns::Range range,
                                                  const std::string& replacement) {
        (void)bar;
        (void)range;
        (void)replacement;
        return true;
    }
    virtual void searchBarTextDidChange(SearchBar& bar, const std::string& searchText) {
        (void)bar;
        (void)searchText;
    }
    virtual void searchBarSearchButtonClicked(SearchBar& bar) { (void)bar; }
    virtual void searchBarCancelButtonClicked(SearchBar& bar) { (void)bar; }
};

class SearchBar : public View {
public:
    static constexpr double kDefaultHeight = 44;

    // Use make(): the bar wires its subviews to itself once it is held by a shared_ptr.
    static std::shared_ptr<SearchBar> make(const cg::Rect& frame = {});
    ~SearchBar() override;

    const std::string& text() const { return field_->text(); }
    void setText(const std::string& text) { field_->setText(text); }
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows, bool animated = false);

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<SearchBarDelegate>& delegate) { delegate_ = delegate; }

    // The parts (also reachable as subviews()[0]->subviews()[0] and [1]).
    const std::shared_ptr<View>& contentView() const { return content_; }
    const std::shared_ptr<TextField>& searchTextField() const { return field_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancel_; }

    // The field's first-responder state.
    bool canBecomeFirstResponder() const override { return field_->canBecomeFirstResponder(); }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isEditing() const { return field_->isEditing(); }

    // Width as given (or the current one), the bar's standard height.
    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;

private:
    class FieldDelegate;
    explicit SearchBar(const cg::Rect& frame);
    void wire();

    std::shared_ptr<View> content_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    bool showsCancelButton_ = false;
};

}  // namespace ui
