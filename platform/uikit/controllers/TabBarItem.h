#pragma once
// One tab of a tab bar: a title, an image (and one for the selected state), a tag, a badge
// text and an enabled flag. A change redraws the tab bar that shows the item.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace ui {

class TabBarItem {
public:
    TabBarItem() = default;
    explicit TabBarItem(std::string title, ImagePtr image = nullptr, int tag = 0);
    TabBarItem(std::string title, ImagePtr image, ImagePtr selectedImage);
    TabBarItem(const TabBarItem&) = delete;
    TabBarItem& operator=(const TabBarItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);
    // The image of the selected tab (the normal image when unset).
    const ImagePtr& selectedImage() const { return selectedImage_ ? selectedImage_ : image_; }
    void setSelectedImage(ImagePtr image);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The text in the red badge; nullopt: no badge.
    const std::optional<std::string>& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> value);
    std::optional<Color> badgeColor() const { return badgeColor_; }
    void setBadgeColor(std::optional<Color> color);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

private:
    friend class TabBar;
    void changed();

    std::string title_;
    ImagePtr image_;
    ImagePtr selectedImage_;
    int tag_ = 0;
    std::optional<std::string> badgeValue_;
    std::optional<Color> badgeColor_;
    bool enabled_ = true;
    // Set by the tab bar that shows the item.
    std::function<void()> onChange_;
};

}  // namespace ui
