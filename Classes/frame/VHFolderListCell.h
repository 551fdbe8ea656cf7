#pragma once
// VHFolderListCell: a row of the browser's list display (and of the calendar's day lists). The
// row's type, its reuse identifier, follows from the entry (a folder, a file of either tree, a
// file being sent, a briefcase file, the three kinds of search hit, or none); a row keeps the
// subviews built for its type for its whole life and every fill sets all its contents and widths,
// so nothing of an earlier entry stays visible. A view the type does not use is never built and
// the setters leave it alone.
//
// Main thread only. Rows are held by the table's reuse queues (std::shared_ptr).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/uikit/scrolling/TableViewCell.h"

class fileInformation;
namespace ui {
class ImageView;
class Label;
class TableView;
}  // namespace ui

class VHFolderListCell : public ui::TableViewCell {
public:
    using Entry = std::shared_ptr<fileInformation>;

    static constexpr const char* kTypeFolder = "VHFolderListCell_TYPE_FOLDER";
    static constexpr const char* kTypeMyFile = "VHFolderListCell_TYPE_MYFILE";
    static constexpr const char* kTypeSendFile = "VHFolderListCell_TYPE_SENDFILE";
    static constexpr const char* kTypeShareFile = "VHFolderListCell_TYPE_SHAREFILE";
    static constexpr const char* kTypeBriefCaseFile = "VHFolderListCell_TYPE_BRIEFCASEFILE";
    static constexpr const char* kTypeFolderSearched = "VHFolderListCell_TYPE_FOLDER_SEARCHED";
    static constexpr const char* kTypeMyFileSearched = "VHFolderListCell_TYPE_MYFILE_SEARCHED";
    static constexpr const char* kTypeShareFileSearched = "VHFolderListCell_TYPE_SHAREFILE_SEARCHED";
    static constexpr const char* kTypeNull = "VHFolderListCell_TYPE_NULL";

    explicit VHFolderListCell(const std::string& reuseIdentifier);

    // The filled row for an entry (none: an empty row); the current folder names the place of a
    // search hit. A reusable row of the entry's type is taken from the table when there is one.
    static std::shared_ptr<VHFolderListCell> folderListCellFromTableView(ui::TableView& tableView, const Entry& entry,
                                                                         const Entry& currentDirInfo,
                                                                         bool selected = false);
    // The row height of an entry (none: 60).
    static double folderListCellHeight(const Entry& entry);
    // The row type (reuse identifier) of an entry.
    static std::string cellType(const Entry& entry);
    // Where a briefcase file came from, for its owner line.
    static std::string briefCaseLocation(const std::optional<std::string>& fullPath);

    void setIconImage(const Entry& entry);
    void setInfoName(const std::string& text);
    void setAuthor(const std::string& text);
    void setSearchPath(const std::string& text);
    // No colour: black.
    void setTimeAndSize(const std::string& text, const std::optional<ui::Color>& textColor);
    // No or an empty name removes the image.
    void setAccessImage(const std::optional<std::string>& name);

    std::shared_ptr<ui::ImageView> iconImageView() const { return iconImageView_; }
    std::shared_ptr<ui::Label> labName() const { return labName_; }
    std::shared_ptr<ui::Label> labTimeSize() const { return labTimeSize_; }
    std::shared_ptr<ui::Label> labAuthor() const { return labAuthor_; }
    std::shared_ptr<ui::ImageView> accessImageView() const { return accessImageView_; }
    std::shared_ptr<ui::Label> searchPathLabel() const { return searchPathLabel_; }

    // The image an entry shows in place of its kind icon: its 50-point thumbnail, when one is
    // attached and the icon is not a pending offline update or deletion; none otherwise. Shared
    // with the icon grid. A thumbnail file is decoded off the main thread, once (the decoded
    // thumbnails are kept): none until it is, and `whenDecoded` runs on the main thread then.
    static std::shared_ptr<const class ui::Image> thumbnailOf(const Entry& entry, const std::optional<std::string>& iconName,
                                                             std::function<void()> whenDecoded = {});
    // Whether icon artwork of this height is drawn in the flat box (48 x 34 in a list row).
    static bool isFlatIconHeight(double height);

private:
    void build();
    void fill(ui::TableView& tableView, const Entry& entry, const Entry& currentDirInfo, bool selected);

    std::string type_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> labName_;
    std::shared_ptr<ui::Label> labTimeSize_;
    std::shared_ptr<ui::Label> labAuthor_;
    std::shared_ptr<ui::ImageView> accessImageView_;
    std::shared_ptr<ui::Label> searchPathLabel_;
    std::weak_ptr<fileInformation> shownEntry_;  // the entry whose icon the row shows
};
