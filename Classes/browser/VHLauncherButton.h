#pragma once
// VHLauncherButton: one cell of the icon grid, 160 x 80 points: a picture (a thumbnail at its own
// size, a kind icon in a 48 x 48 or flat 48 x 34 box) centred at (80, 30) above a centred grey
// name. Its tag is its cell index. Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class VHLauncherButton : public ui::Button {
public:
    static constexpr double kWidth = 160;
    static constexpr double kHeight = 80;

    // An empty button; createNewVHLauncherButton makes a cell with its picture and label.
    VHLauncherButton();
    static std::shared_ptr<VHLauncherButton> createNewVHLauncherButton();

    // Places and shows the picture (none: no picture) and the name.
    void setImage(const ui::ImagePtr& image, const std::string& name, bool isThumnail);
    // No picture and no name: a cell past the last entry.
    bool isNullButton() const;

    std::shared_ptr<ui::ImageView> imgView() const { return imgView_; }
    std::shared_ptr<ui::Label> lab() const { return lab_; }

private:
    void build();
    std::shared_ptr<ui::ImageView> imgView_;
    std::shared_ptr<ui::Label> lab_;
};
