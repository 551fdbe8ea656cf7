#pragma once
// VHFolderListCell: a row of the browser's list display (and of the calendar's day lists). The
// row's type, its reuse identifier, follows from the entry (a folder, a file of either tree, a
// file being sent, a briefcase file, the three kinds of search hit, or none); a row keeps the
// subviews built for its type for its whole life and every fill sets all its contents and widths,
// so nothing of an earlier entry stays visible. A view the type does not use is never built and
// the setters leave it alone.
//
// Main thread only. Rows are held by the table's reuse queues (std::shared_ptr).

#include <cstddef>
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
    ~VHFolderListCell() override;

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
    // with the icon grid. A thumbnail file is decoded off the main thread, once, and kept at the
    // size a cell draws it (at most 50 points a side) within the cache's byte budget (16 MiB, the
    // least recently used going first): none until it is decoded, and then the waiter's
    // `whenDecoded` runs on the main thread (without a waiter nothing is called back). A waiter
    // (a list row, a grid cell) waits for one thumbnail at a time with one callback: asking again
    // replaces its callback, and asking for another entry (or one with nothing to decode) drops
    // its earlier wait.
    static std::shared_ptr<const class ui::Image> thumbnailOf(const Entry& entry, const std::optional<std::string>& iconName,
                                                             const void* waiter = nullptr,
                                                             std::function<void()> whenDecoded = {});
    // The waiter waits for nothing any more (a cell that goes or shows nothing).
    static void stopWaitingForThumbnail(const void* waiter);
    // What the thumbnails' cache holds now: its bytes (pixels and keys), its budget, the
    // thumbnails kept and the callbacks waiting for decodes under way.
    struct ThumbnailCacheUse {
        std::size_t bytes = 0;
        std::size_t budget = 0;
        std::size_t kept = 0;
        std::size_t callbacks = 0;
    };
    static ThumbnailCacheUse thumbnailCacheUse();
    // Another budget (tests; 0: the default), the least recently used dropped to meet it.
    static void setThumbnailCacheBudget(std::size_t bytes);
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
