#pragma once
// SlidePanelView: the small dialog in which a PDF or a picture is put into a slide list. It
// browses the user's slide folder "/FOLDER/.MySlide." (folders first, then files, by name), one
// folder at a time with a back button, offers a new slide list and a new folder (the browser
// answers those buttons), and lets the user choose one slide list with its round button. The
// browser is told of the bottom buttons through the dialog's delegate and reads the choice
// through SlideListDialog.
//
// Content: 280 x 440 points: the title row (44 high) with back (left), new list and new folder
// (right), then the table, rows 44 high. infoArray is the stack of folders from the slide root to
// the folder shown; a slide root the server does not have yet shows as an empty folder.
//
// Main thread only; listings are synchronous through the storage facade, without the overlay
// and without alerts. Held by std::shared_ptr (by its window while shown, and by the browser).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/browser/SlideListDialog.h"
#include "Classes/frame/TessaraAlertView.h"
#include "platform/uikit/scrolling/TableView.h"

class fileInformation;
namespace ui {
class Button;
class Label;
}  // namespace ui

class SlidePanelView : public TessaraAlertView,
                       public SlideListDialog,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
public:
    using Entry = std::shared_ptr<fileInformation>;
    using Option = std::map<std::string, std::string>;

    static constexpr double kWidth = 280;
    static constexpr double kHeight = 440;
    static constexpr double kRowHeight = 44;
    static constexpr int kNameLabelTag = 313;
    static constexpr int kChoiceButtonTag = 314;
    static constexpr int kTimeLabelTag = 317;
    static constexpr const char* kCellIdentifier = "SlidePanelViewCell";

    SlidePanelView();

    void setTitle(const std::string& title);
    // Lists the folder and shows it; options "isGoBack" "1" (pop on success) and "isRefresh" "1"
    // (the stack stays).
    void accessFolder(const Entry& folder, const std::optional<Option>& option);
    void goBack();
    void refreshFolderList();
    // Whether an entry of the shown folder shows exactly this name.
    bool fileAlreadyExistWithName(const std::string& name) const;
    void clickBtn(ui::Button& sender);
    // The folder shown (the last of the stack); nullptr before the first listing.
    Entry shownFolder() const { return infoArray_.empty() ? nullptr : infoArray_.back(); }

    // SlideListDialog.
    std::int64_t selectIndex() const override { return selectIndex_; }
    std::vector<Entry> dataArray() const override { return dataArray_; }
    void close() override { TessaraAlertView::close(); }

    const std::vector<Entry>& infoArray() const { return infoArray_; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ui::TableView> tableview() const { return tableview_; }
    std::shared_ptr<ui::Button> btnAddFile() const { return btnAddFile_; }
    std::shared_ptr<ui::Button> btnAddFolder() const { return btnAddFolder_; }
    std::shared_ptr<ui::Button> btnBack() const { return btnBack_; }

    // The table.
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The date and time of a file row: the facade's time text up to its run of seven blanks.
    static std::string rowTimeText(const Entry& file);

private:
    std::shared_ptr<ui::TableViewCell> makeCell();
    void fillCell(ui::TableViewCell& cell, long row);

    std::vector<Entry> dataArray_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::TableView> tableview_;
    std::int64_t selectIndex_ = -1;
    std::shared_ptr<ui::Button> btnAddFile_;
    std::shared_ptr<ui::Button> btnAddFolder_;
    std::shared_ptr<ui::Button> btnBack_;
    std::vector<Entry> infoArray_;
};
