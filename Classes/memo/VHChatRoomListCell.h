#pragma once
// VHChatRoomListCell: a row of the chat tab's room column: the room's name in bold over its
// location, the location in a horizontal strip that scrolls when it is wider than the row, and
// the room's menu button at the right. The icon and author fields are kept for the row's other
// uses and left empty here. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/scrolling/TableViewCell.h"

namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class TableView;
}  // namespace ui

class VHChatRoomListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VHChatRoomListCell_TYPE_PHONE_IN_OUT";
    static constexpr double kStripWidth = 280;
    static constexpr double kStripHeight = 30;
    using MenuAction = std::function<void(ui::Button&)>;

    explicit VHChatRoomListCell(const std::string& reuseIdentifier);

    // A cell of `tableView` (nullptr for none) with the location and the name; the menu button
    // calls `action` with the button tagged `btnTag`, and hides when both texts are empty.
    static std::shared_ptr<VHChatRoomListCell> folderListCellFromTableView(ui::TableView* tableView,
                                                                          const std::string& time,
                                                                          const std::string& nameAndPhone,
                                                                          MenuAction action, long btnTag);

    const std::shared_ptr<ui::Label>& labUpText() const { return labUpText_; }
    const std::shared_ptr<ui::Label>& labDownText() const { return labDownText_; }
    const std::shared_ptr<ui::ScrollView>& scView() const { return scView_; }
    const std::shared_ptr<ui::Button>& optionBtn() const { return optionBtn_; }

private:
    std::shared_ptr<ui::Label> labUpText_;
    std::shared_ptr<ui::Label> labDownText_;
    std::shared_ptr<ui::ScrollView> scView_;
    std::shared_ptr<ui::Button> optionBtn_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::ImageView> accessImageView_;
    std::shared_ptr<ui::Label> labAuthor_;
    MenuAction action_;
};
