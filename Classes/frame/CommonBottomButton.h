#pragma once
// CommonBottomButton: an icon-and-title button of a bottom bar of two, three or four equal
// buttons on a 320-point-wide phone screen, 60 points high. The position within the bar (with
// the bar's button count) chooses its x and width; a pair it does not know keeps the frame
// given. The icon sits centred at the top at its own size, the title (12 points) below it.
//
// Make it with create(): the parts are added once the button is shared.
//
// Threading: main thread only. Ownership: held by std::shared_ptr like every view.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class CommonBottomButton : public ui::Button {
public:
    static constexpr double kHeight = 60;

    // The button for position `position` of a bar of `total` buttons, `offset` points down.
    static std::shared_ptr<CommonBottomButton> create(const cg::Rect& frame, std::int64_t offset,
                                                      std::int64_t total, std::int64_t position,
                                                      ui::ImagePtr image, const std::string& text);
    CommonBottomButton(const cg::Rect& frame, std::int64_t offset, std::int64_t total, std::int64_t position,
                       ui::ImagePtr image, const std::string& text);

    void setEnabled(bool enabled) override;
    std::string getTitle() const;
    void setTitle(const std::string& title);

    const std::shared_ptr<ui::View>& buttonView() const { return buttonView_; }
    const std::shared_ptr<ui::ImageView>& buttonImage() const { return buttonImage_; }
    const std::shared_ptr<ui::Label>& buttonLabel() const { return buttonLabel_; }

private:
    std::shared_ptr<ui::View> buttonView_;
    std::shared_ptr<ui::ImageView> buttonImage_;
    std::shared_ptr<ui::Label> buttonLabel_;
};
