#pragma once
// VHFolderListColumnViewCell: a row of one column of the browser's column display: the entry's
// icon and name, small (the layout beside the left column) or big (the full-width layout), and
// the disclosure indicator on folders. Rows are reused per type.
//
// Main thread only.

#include <memory>
#include <string>

#include "platform/uikit/scrolling/TableViewCell.h"

class FinderViewStyle;
class fileInformation;
namespace ui {
class ImageView;
class Label;
class TableView;
}  // namespace ui

class VHFolderListColumnViewCell : public ui::TableViewCell {
public:
    using Entry = std::shared_ptr<fileInformation>;

    static constexpr const char* kTypeFolderSmall = "VHFolderListColumnViewCell_TYPE_FOLDER_SMALL";
    static constexpr const char* kTypeFolderBig = "VHFolderListColumnViewCell_TYPE_FOLDER_BIG";
    static constexpr const char* kTypeNull = "VHFolderListColumnViewCell_TYPE_NULL";

    explicit VHFolderListColumnViewCell(const std::string& reuseIdentifier);

    // The filled row of a column for an entry (none: an empty row), sized by the layout style.
    static std::shared_ptr<VHFolderListColumnViewCell> folderListCellFromTableView(ui::TableView* tableView,
                                                                                   const Entry& entry,
                                                                                   const Entry& currentDirInfo,
                                                                                   const FinderViewStyle& currentStyle);
    static std::string cellType(const ui::TableView* tableView, const Entry& entry, const FinderViewStyle& style);

    // Shows the entry's icon framed for the row type (any type but big counts as small).
    void setIconImage(const Entry& entry, const std::string& type);
    void setInfoName(const std::string& text);

    std::shared_ptr<ui::ImageView> iconImageView() const { return iconImageView_; }
    std::shared_ptr<ui::Label> labName() const { return labName_; }

private:
    std::string type_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> labName_;
};
