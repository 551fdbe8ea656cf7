#pragma once
// CustomPhoneBookTextView: a growing multi-line field of the contact editor. It shows a grey
// prompt (infoLabel) while it is empty; the editor sizes it and lays the form out again from its
// text view delegate callbacks (the field never calls cmDelegate itself). isCanRemove tells
// whether it may give up the keyboard.
//
// Main thread only; made with create() (the prompt label is added once the view is shared).
// cmDelegate is held weakly.

#include <memory>
#include <vector>

#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextView.h"

class CustomPhoneBookTextViewDelegate {
public:
    virtual ~CustomPhoneBookTextViewDelegate() = default;
    virtual void layoutALLViews() = 0;
};

class CustomPhoneBookTextView : public ui::TextView {
public:
    static constexpr double kPromptGrey = static_cast<double>(179.0f / 255.0f);

    static std::shared_ptr<CustomPhoneBookTextView> create(const cg::Rect& frame);
    explicit CustomPhoneBookTextView(const cg::Rect& frame);

    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    std::shared_ptr<CustomPhoneBookTextViewDelegate> cmDelegate() const { return cmDelegate_.lock(); }
    void setCmDelegate(std::weak_ptr<CustomPhoneBookTextViewDelegate> delegate) { cmDelegate_ = std::move(delegate); }
    bool isCanRemove() const { return isCanRemove_; }
    void setIsCanRemove(bool on) { isCanRemove_ = on; }
    bool isNil() const { return isNil_; }
    double heightPx() const { return heightPx_; }
    const std::vector<double>& heightArray() const { return heightArray_; }

    bool canResignFirstResponder() const override { return isCanRemove_; }

private:
    std::shared_ptr<ui::Label> infoLabel_;
    std::weak_ptr<CustomPhoneBookTextViewDelegate> cmDelegate_;
    bool isCanRemove_ = true;
    bool isNil_ = false;
    double heightPx_ = 0;
    std::vector<double> heightArray_;
};
