#pragma once
// VHCalendarLogListCell: the row of one operation-log entry in the month page's day list: an icon
// and three text lines (what, bold; when; which action). Rows come only from the factory, which
// reuses a row of the table or builds one; the subviews are built once, at creation, from the
// screen width of that moment. The icon's frame follows the icon's height: the heights of the
// wide log icons (60, 62, 31, 30, 34) take the wide frame, any other the square one.
//
// Main thread only; held by the table (std::shared_ptr).

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace ui {
class TableView;
}

class VHCalendarLogListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VHCalendarLogListCell_TYPE_MYFILE";

    explicit VHCalendarLogListCell(const std::string& reuseIdentifier);

    // A row from the table (none without a table): text the second line, subText the first,
    // image the icon, subText3 the third.
    static std::shared_ptr<VHCalendarLogListCell> folderListCellFromTableView(ui::TableView* tableView,
                                                                              const std::string& text,
                                                                              const std::string& subText,
                                                                              const ui::ImagePtr& image,
                                                                              const std::string& subText3);
    // The icon frame an image of that height takes.
    static cg::Rect iconFrameForHeight(double height);

    void setInfoName(const std::string& text);
    void setTimeAndSize(const std::string& text);
    void setLab3Text(const std::string& text);
    void setIconImage(const ui::ImagePtr& image);

    std::shared_ptr<ui::ImageView> iconImageView;
    std::shared_ptr<ui::Label> labName;
    std::shared_ptr<ui::Label> labTimeSize;
    std::shared_ptr<ui::Label> lab3;
};
