#pragma once
// VHNetPrintListCell: a row of the net-print registration list: four lines (print number or
// reason, file name, upload date, end date) and the delete button at the right.
//
// Main thread only; rows are held by the table's reuse queue.

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/scrolling/TableViewCell.h"

namespace ui {
class Button;
class Label;
class TableView;
}  // namespace ui

class VHNetPrintListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VHNetPrintListCell";
    static constexpr double kRowHeight = 84;

    explicit VHNetPrintListCell(const std::string& reuseIdentifier);

    // A reusable row of the table, or a new one, with the four texts; the delete button runs the
    // action and carries the tag.
    static std::shared_ptr<VHNetPrintListCell> folderListCellFromTableView(
        ui::TableView& tableView, const std::string& lab1text, const std::string& lab2text,
        const std::string& lab3text, const std::string& lab4text, std::function<void(int tag)> action, int btnTag);

    void setInfoName(const std::string& text);
    void setTimeAndSize(const std::string& text);
    void setAuthor(const std::string& text);
    void setSelected(bool selected, bool animated) override;

    const std::shared_ptr<ui::Label>& lab1() const { return lab1_; }
    const std::shared_ptr<ui::Label>& lab2() const { return lab2_; }
    const std::shared_ptr<ui::Label>& lab3() const { return lab3_; }
    const std::shared_ptr<ui::Label>& lab4() const { return lab4_; }
    const std::shared_ptr<ui::Button>& optionBtn() const { return optionBtn_; }

private:
    void layoutForWidth(double width);

    std::shared_ptr<ui::Label> lab1_;
    std::shared_ptr<ui::Label> lab2_;
    std::shared_ptr<ui::Label> lab3_;
    std::shared_ptr<ui::Label> lab4_;
    std::shared_ptr<ui::Button> optionBtn_;
    std::function<void(int tag)> action_;
};
