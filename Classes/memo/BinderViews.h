#pragma once
// The two views the binder screens share.
//
// BinderDefaulteHeader: the 44-point header above the binder list, the memo lists and the binder
// chooser: the binder's name on its first line, and on its second a button that starts a new
// memo in that binder (newMemo: the title becomes the current binder and the binder memo editor
// is presented full screen by the main window's split view, on the main queue). Each screen
// sets the texts, colours and widths it needs.
//
// VHBinderViewCell: the row of the binder list and of the memo lists: two lines of text and an
// option button with the image "ic_menu_group", placed anew at every use so that a reused row
// follows the table's width.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/View.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace ui {
class Button;
class Label;
class TableView;
}  // namespace ui

class BinderDefaulteHeader : public ui::View {
public:
    // The header with its three subviews (built once the header is held, as subviews need).
    static std::shared_ptr<BinderDefaulteHeader> make(const cg::Rect& frame);
    explicit BinderDefaulteHeader(const cg::Rect& frame);

    // Builds the three subviews at their default frames.
    void customLayout();
    // The button's action: a new memo in the binder the title names.
    void newMemo();

    const std::shared_ptr<ui::Label>& binderDefaultTitle() const { return binderDefaultTitle_; }
    const std::shared_ptr<ui::Button>& binderDefaultBtn() const { return binderDefaultBtn_; }
    const std::shared_ptr<ui::Label>& lineLabel() const { return lineLabel_; }

private:
    std::shared_ptr<ui::Label> binderDefaultTitle_;
    std::shared_ptr<ui::Button> binderDefaultBtn_;
    std::shared_ptr<ui::Label> lineLabel_;
};

class VHBinderViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VHBinderViewCell";
    using OptionAction = std::function<void(ui::Button& optionButton)>;

    explicit VHBinderViewCell(const std::string& reuseIdentifier);

    // The row for a table: `time` on the first line, `nameAndPhone` on the second, the option
    // button tagged `btnTag` running `action` on touch-up. The image name is not used.
    static std::shared_ptr<VHBinderViewCell> folderListCellFromTableView(ui::TableView& tableView, const std::string& time,
                                                                         const std::string& nameAndPhone,
                                                                         const std::string& accessImageName,
                                                                         OptionAction action, int btnTag);

    const std::shared_ptr<ui::Label>& labTimeSize() const { return labTimeSize_; }
    const std::shared_ptr<ui::Label>& labName() const { return labName_; }
    const std::shared_ptr<ui::Button>& optionBtn() const { return optionBtn_; }

private:
    std::shared_ptr<ui::Label> labTimeSize_;
    std::shared_ptr<ui::Label> labName_;
    std::shared_ptr<ui::Button> optionBtn_;
    OptionAction action_;
};
