#pragma once
// VHCalendarEventListCell: the row of one schedule event in the month page's day list: three
// text lines (time and place, owner and share range, title), the access mark and the option
// button. Rows come only from the factory, which reuses a row of the table or builds one; a row
// builds its subviews once, at creation, from the screen width of that moment, and the option
// button gets its target and action only then (a reused row keeps them; only the tag changes).
//
// Main thread only; held by the table (std::shared_ptr).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace ui {
class TableView;
}

class VHCalendarEventListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VHCalendarEventListCell_TYPE_SHAREFILE";
    static constexpr const char* kOptionImage = "ic_menu_group";
    // The option button's x on a tablet, whatever the screen width.
    static constexpr double kTabletOptionX = 280;
    // The option button's action: told the button (its tag is the row).
    using Action = std::function<void(ui::Button& sender)>;

    explicit VHCalendarEventListCell(const std::string& reuseIdentifier);

    // A row from the table (none without a table): texts from top to bottom, the access mark of
    // getAccessImageAccess(accessType, shareRange, editpermission), the option button's tag. When
    // the row is created and btnTarget is given, a touch-up-inside on the option button runs
    // action with the button, registered under btnTarget.
    static std::shared_ptr<VHCalendarEventListCell> folderListCellFromTableView(
        ui::TableView* tableView, const std::string& textTop, const std::string& textMiddle,
        const std::string& textBottom, std::int64_t accessType, std::int64_t shareRange, std::int64_t editpermission,
        const void* btnTarget, Action action, std::int64_t btnTag);

    void setInfoName(const std::string& text);
    void setTimeAndSize(const std::string& text);
    void setAuthor(const std::string& text);
    // The image of that name; none or "" clears the mark.
    void setAccessImage(const std::optional<std::string>& name);

    std::shared_ptr<ui::Label> labTimeSize;
    std::shared_ptr<ui::Label> labAuthor;
    std::shared_ptr<ui::Label> labName;
    std::shared_ptr<ui::ImageView> accessImageView;
    std::shared_ptr<ui::Button> optionBtn;
};
