#pragma once
// The rows of the phone book tab. VHPhoneBookListCell: the two-line row of the contact list and
// of the group list (upper and lower text, the access mark and an option button at the right).
// VHCallHistoryListCell: the row of the call history (direction icon, time above, name and
// number below). Each class has one reuse identifier; a row's subviews are built when the row is
// made and refilled on every factory call. The option button's target and action are bound only
// when the row is built: a reused row keeps the binding it was built with.
//
// Rows hold no data and decide nothing but layout. Main thread only; rows live in the table's
// reuse pool (std::shared_ptr).

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/controls/Control.h"
#include "platform/uikit/scrolling/TableViewCell.h"

class fileInformation;
namespace ui {
class Button;
class ImageView;
class Label;
class TableView;
}  // namespace ui

// What both rows have: their views (a factory builds only some of them) and the setters, which
// leave a view the factory did not build alone.
class VHPhoneRowCell : public ui::TableViewCell {
public:
    explicit VHPhoneRowCell(const std::string& reuseIdentifier);

    // The file record's icon (StorageServiceLogic::getFileImageByFileInfo): 48 x 34 at y 14 for
    // the flat icon heights (60, 62, 31, 30), else 48 x 48 at y 6; no name clears it.
    void setIconImage(const std::shared_ptr<fileInformation>& entry);
    void setInfoName(const std::string& text);
    void setTimeAndSize(const std::string& text);
    void setAuthor(const std::string& text);
    // No or an empty name clears the image.
    void setAccessImage(const std::optional<std::string>& name);

    const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<ui::Label>& labName() const { return labName_; }
    const std::shared_ptr<ui::Label>& labTimeSize() const { return labTimeSize_; }
    const std::shared_ptr<ui::Label>& labAuthor() const { return labAuthor_; }
    const std::shared_ptr<ui::ImageView>& accessImageView() const { return accessImageView_; }

protected:
    // The background by selection: the tool bar colour while selected, else the white.
    void paintSelection();

    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> labName_;
    std::shared_ptr<ui::Label> labTimeSize_;
    std::shared_ptr<ui::Label> labAuthor_;
    std::shared_ptr<ui::ImageView> accessImageView_;
};

class VHPhoneBookListCell : public VHPhoneRowCell {
public:
    static constexpr const char* kReuseIdentifier = "VHPhoneBookListCell_TYPE_PHONE_IN_OUT";

    explicit VHPhoneBookListCell(const std::string& reuseIdentifier);

    // The filled row; none for no table. `time` is the upper line, `nameAndPhone` the lower one;
    // the option button carries btnTag and, on a new row only, runs `action` (bound under
    // btnTarget; no target: no binding). isHiddenRightBtn hides the button and the access mark.
    static std::shared_ptr<VHPhoneBookListCell> folderListCellFromTableView(
        ui::TableView* tableView, const std::string& time, const std::string& nameAndPhone,
        const std::optional<std::string>& accessImageName, const void* btnTarget, ui::Control::Action action,
        int btnTag, bool isHiddenRightBtn);

    const std::shared_ptr<ui::Button>& optionBtn() const { return optionBtn_; }

private:
    void build(const void* btnTarget, ui::Control::Action action);
    std::shared_ptr<ui::Button> optionBtn_;
};

class VHCallHistoryListCell : public VHPhoneRowCell {
public:
    static constexpr const char* kReuseIdentifier = "VHCallHistoryListCell_TYPE_PHONE_IN_OUT";

    explicit VHCallHistoryListCell(const std::string& reuseIdentifier);

    // The filled row; no or an empty icon name: no icon.
    static std::shared_ptr<VHCallHistoryListCell> folderListCellFromTableView(
        ui::TableView& tableView, const std::string& time, const std::string& nameAndPhone,
        const std::optional<std::string>& iconName);

private:
    void build();
};
