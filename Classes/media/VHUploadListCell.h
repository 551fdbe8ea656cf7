#pragma once
// VHUploadListCell: a row of the upload-queue tab: the file-type icon, the name, the size, the
// percentage sent and a bar filled to that percentage. The row lays itself out for the table's
// width (T): icon (6, 5, 48, 34); name at x 60, T x 0.5 - 186 wide; size 16 points right of the
// name, 60 wide; percentage 6 points right of the size, 44 wide; the bar's frame at
// (T x 0.5 + 6, 14), T x 0.5 - 18 wide and 16 high, its fill 2 points inside.
//
// While the table shows the row's delete button (changeCellWhenEditBegin), the icon and the
// labels move right by the button's width and the bar starts that much further right, that much
// narrower; changeCellWhenEditEnd puts them back. The fill always follows the stored percentage.
//
// The name is fitted to its width as the person tells rows apart (fittedName): a recording's
// moment, "(2026-12-26 03:07:47)", and a file's extension stay whole, the part before them is
// shortened.
//
// Main thread only; rows are held by the table's reuse queue.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
class TableView;
}  // namespace ui

class VHUploadListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VHUploadListCell_TYPE_FOLDER";
    static constexpr double kRowHeight = 44;

    explicit VHUploadListCell(const std::string& reuseIdentifier);

    // A reusable row of the table, or a new one, laid out for the table's width, showing the
    // icon (none: no icon), the name, the size text and the percentage (0 to 100) as "N%" and as
    // the bar's fill.
    static std::shared_ptr<VHUploadListCell> folderListCellFromTableView(ui::TableView& tableView,
                                                                        const ui::ImagePtr& image,
                                                                        const std::string& str1,
                                                                        const std::string& str2,
                                                                        std::int64_t progress);

    // The delete button shows (contents aside) and went (contents back); the table's width.
    void changeCellWhenEditBegin(const ui::TableView& tableView);
    void changeCellWhenEditEnd(const ui::TableView& tableView);
    // The width of the delete button: 66 points with the Japanese interface, else 80.
    static double getBtnWidth();
    // `name` as it fits `width` in `font`: whole when it fits; else the part before the closing
    // parenthesised parts (a recording's moment, the number that tells two alike apart) and the
    // extension is cut short, with an ellipsis, and they are kept whole. A width too narrow for them alone gives the ellipsis and
    // them (the label then cuts that).
    static std::string fittedName(const std::string& name, const ui::Font& font, double width);

    void setSelected(bool selected, bool animated) override;

    const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<ui::Label>& lab1() const { return lab1_; }
    // The row's whole name (lab1 shows it fitted).
    const std::string& name() const { return name_; }
    const std::shared_ptr<ui::Label>& lab2() const { return lab2_; }
    const std::shared_ptr<ui::Label>& lab3() const { return lab3_; }
    const std::shared_ptr<ui::View>& labProgressBack() const { return labProgressBack_; }
    const std::shared_ptr<ui::View>& labProgressShow() const { return labProgressShow_; }
    std::int64_t progress() const { return progress_; }
    bool movedAside() const { return movedAside_; }

private:
    // Places the contents for the table's width, moved right by `shift` (0 or the button width).
    void layoutForWidth(double width, double shift);
    void layoutFill();
    void showName();

    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> lab1_;
    std::shared_ptr<ui::Label> lab2_;
    std::shared_ptr<ui::Label> lab3_;
    std::shared_ptr<ui::View> labProgressBack_;
    std::shared_ptr<ui::View> labProgressShow_;
    std::string name_;
    std::int64_t progress_ = 0;
    bool movedAside_ = false;
};
