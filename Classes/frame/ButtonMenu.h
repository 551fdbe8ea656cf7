#pragma once
// ButtonMenu and its items: a ready grid of icon-and-title buttons for a menu screen.
//
// ButtonMenuItem: a white button with an icon over a small title. It sends its action (by name,
// e.g. "enterChat:") to its delegate on touch-up-inside; the icon is fitted, square, into the
// upper three quarters of the button (inset by 3) and the title runs along the bottom.
//
// Make items with create(): the parts are added once the item is shared.
//
// ButtonMenu: lays out items in rows from a list where any entry that is not an item (nullptr
// or any other view) ends a row: getLayout takes the items and answers the per-row counts,
// setItems places them in equal cells 1 point apart. setViewForOffLine hides or shows the top
// row while the items keep their place on screen; setViewForChatRoomOfflineOn gives the chat
// item room beside the offline item or takes it away, following the brand configuration.
//
// Threading: main thread only (setViewForChatRoomOfflineOn hands its changes to the main
// queue). Ownership: views are held by std::shared_ptr; delegates weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// What an item's delegate does with the action the item names.
class ButtonMenuItemDelegate {
public:
    virtual ~ButtonMenuItemDelegate() = default;
    virtual void performButtonMenuAction(const std::string& action, class ButtonMenuItem& sender) = 0;
};

class ButtonMenuItem : public ui::Button {
public:
    // A white item showing the title (system font 11, centred) and the image; `action` names
    // what it sends to its delegate.
    static std::shared_ptr<ButtonMenuItem> create(const std::string& title, ui::ImagePtr image,
                                                  std::string action);
    ButtonMenuItem(const std::string& title, ui::ImagePtr image, std::string action);

    // Stores the delegate and makes it the receiver of the item's action on touch-up-inside.
    void setDelegate(std::weak_ptr<ButtonMenuItemDelegate> delegate);
    std::shared_ptr<ButtonMenuItemDelegate> delegate() const { return delegate_.lock(); }
    void setFrame(const cg::Rect& frame) override;
    void setEnabled(bool enabled) override;
    std::string title() const;
    void setTitle(const std::string& title);

    const std::string& action3() const { return action3_; }
    const std::shared_ptr<ui::ImageView>& myImageView() const { return myImageView_; }
    const std::shared_ptr<ui::Label>& myLabel() const { return myLabel_; }

private:
    std::weak_ptr<ButtonMenuItemDelegate> delegate_;
    std::string action3_;
    ui::ImagePtr image_;
    std::shared_ptr<ui::ImageView> myImageView_;
    std::shared_ptr<ui::Label> myLabel_;
};

class ButtonMenu : public ui::View {
public:
    explicit ButtonMenu(const cg::Rect& frame);

    // The per-row item counts of the list (nullopt for an empty list); the items, in order,
    // become internalItems.
    std::optional<std::vector<std::int64_t>> getLayout(const std::vector<std::shared_ptr<ui::View>>& objects);
    // Places internalItems in rows of the given counts; nullopt changes nothing.
    void setItems(const std::optional<std::vector<std::int64_t>>& rows);
    // YES: the menu loses its top row (the items keep their place on screen); NO: back.
    void setViewForOffLine(bool offline);
    // Shows the chat item exactly when chat is enabled and arranges the chat and offline items.
    void setViewForChatRoomOfflineOn(bool on);

    std::shared_ptr<ButtonMenuItemDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ButtonMenuItemDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::shared_ptr<ButtonMenuItem>>& internalItems() const { return internalItems_; }
    std::int64_t rowcount() const { return rowcount_; }
    bool isNormal() const { return isNormal_; }
    const cg::Rect& normalFrame() const { return normalFrame_; }

private:
    // The height of one row of the full menu.
    double rowHeight() const;
    cg::Rect frameWithoutTopRow() const;
    std::shared_ptr<ButtonMenuItem> itemWithAction(const std::string& action) const;

    std::weak_ptr<ButtonMenuItemDelegate> delegate_;
    std::vector<std::shared_ptr<ButtonMenuItem>> internalItems_;
    std::int64_t rowcount_ = 0;
    bool isNormal_ = true;
    cg::Rect normalFrame_;
};
