#include "platform/uikit/controllers/TabBarItem.h"

namespace ui {

TabBarItem::TabBarItem(std::string title, ImagePtr image, int tag)
    : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}

TabBarItem::TabBarItem(std::string title, ImagePtr image, ImagePtr selectedImage)
    : title_(std::move(title)), image_(std::move(image)), selectedImage_(std::move(selectedImage)) {}

void TabBarItem::changed() {
    if (onChange_) onChange_();
}

void TabBarItem::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void TabBarItem::setImage(ImagePtr image) {
    image_ = std::move(image);
    changed();
}

void TabBarItem::setSelectedImage(ImagePtr image) {
    selectedImage_ = std::move(image);
    changed();
}

void TabBarItem::setBadgeValue(std::optional<std::string> value) {
    badgeValue_ = std::move(value);
    changed();
}

void TabBarItem::setBadgeColor(std::optional<Color> color) {
    badgeColor_ = color;
    changed();
}

void TabBarItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

}  // namespace ui
