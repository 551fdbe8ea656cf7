#pragma once
// ShareRangeBlock: the part of an editor form that shows and edits a record's share range (0 the
// author only, 1 up to maxIndex departments, 2 the whole company), its department targets and
// the edit-permission switch. It owns the three-segment control, the label that describes the
// range, the switch, the department rows of its own "/SHAREFOLDER" listing and the chosen
// department ids; it opens the department picker (TagListViewController, fed with the data
// manager's shareFolderArray) when the department segment is tapped, restores the previous
// segment when the picker goes without a choice ("CHG_AUTH_CANCEL"), writes range and targets
// back into a record and tells whether they changed.
//
// The event, contact and group editors each own one. What differs between them is a small
// ShareRangeVariant: whether the block lists "/SHAREFOLDER" itself, how many departments may be
// chosen, where the label's text comes from when a department record opens, where the picker
// pops over from, how the form follows a range choice (through ShareRangeHost) and what the
// change test compares. ShareRangeVariant::event() is the event editor's.
//
// The chosen departments are kept in the order of the shared-folder list, whatever order they
// were ticked in; ids not in the list are dropped.
//
// Threading: main thread only (the listing is a synchronous request that keeps the main run loop
// turning under the activity overlay). Ownership: the editor holds the block by std::shared_ptr
// (the picker holds it weakly as its delegate); the host is held weakly; the observers are
// ns::ObserverTokens and go with the block.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/TagListViewController.h"
#include "Classes/frame/VHSegmentedControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"

class CalendarLogInfo;
class CalendarLogDirectoryInfo;
class fileInformation;
namespace ui {
class Label;
class Switch;
class ViewController;
}  // namespace ui

struct ShareRangeVariant {
    // Where the label's text comes from when a department-range record opens.
    enum class LabelSource {
        RangeDetail,          // the record's sharerangedetail
        FirstDepartmentName,  // the display name of the record's first target
    };
    // Where the department picker pops over from.
    enum class Anchor {
        ControlBoundsArrowDown,      // the control's bounds, arrow down only
        CentredSquareArrowLeft,      // a 2 x 2 rectangle centred in the control, arrow left only
    };
    // How the form follows a range choice (the host does it).
    enum class Layout {
        TableReloadAndContentSize,  // shareRangeReloadRows with the form's content height
        Relayout,                   // shareRangeRelayout
        PanelRows,                  // shareRangePanelRows with 4 or 5 rows
    };

    bool listsShareFolder = true;
    std::int64_t maxIndex = 3;
    LabelSource labelSource = LabelSource::RangeDetail;
    Anchor anchor = Anchor::ControlBoundsArrowDown;
    Layout layout = Layout::TableReloadAndContentSize;
    // Change test: how many of the department rows flagged chosen are compared with the targets
    // (0: departments are never compared), and whether the chosen departments themselves
    // (selectArray) are compared with the stored targets, in order.
    int comparedTargets = 3;
    bool comparesChosenDepartments = true;
    // With comparesChosenDepartments: only the first chosen department is compared, with the
    // first target (the group editor's single department).
    bool comparesFirstChosenOnly = false;
    // Whether the listing shows the activity overlay (the group editor over the contact editor
    // shows none of its own), and whether "CHG_AUTH_DONE" rewrites the label from the rows.
    bool listingShowsActivity = true;
    bool doneRewritesLabel = true;
    // Layout::TableReloadAndContentSize: the form's content height with and without the switch.
    double formHeight = 400;
    double formHeightWithoutSwitch = 360;

    // The schedule event editor's block (its form carries the participant and substitute rows
    // under the block: 480 and 440 points high).
    static ShareRangeVariant event();
};

// The editor form around the block.
class ShareRangeHost {
public:
    virtual ~ShareRangeHost() = default;
    // The screen that presents the department picker.
    virtual std::shared_ptr<ui::ViewController> shareRangePresenter() = 0;
    // Layout::TableReloadAndContentSize: reload the form's rows (one fewer while the switch is
    // hidden) and give the form this content size and its table the frame (0, 0, size).
    virtual void shareRangeReloadRows(cg::Size contentSize) { (void)contentSize; }
    // Layout::Relayout: lay the form out again.
    virtual void shareRangeRelayout() {}
    // Layout::PanelRows: show this many panel rows.
    virtual void shareRangePanelRows(int rows) { (void)rows; }
    // After the range became 0 or 2 (no folder id) or departments were chosen (the last chosen
    // department's id): the contact editor re-chooses the contact's group here.
    virtual void shareRangeTargetChanged(const std::optional<std::string>& folderId) { (void)folderId; }
};

class ShareRangeBlock : public TagListViewControllerDelegate,
                        public std::enable_shared_from_this<ShareRangeBlock> {
public:
    static constexpr const char* kChgAuthDone = "CHG_AUTH_DONE";
    static constexpr const char* kChgAuthCancel = TagListViewController::kChgAuthCancel;
    static constexpr const char* kShareFolderPath = "/SHAREFOLDER";
    static constexpr double kSegmentWidth = 100;
    static constexpr double kLabelWidth = 300;
    static constexpr double kPickerWidth = 320;
    static constexpr double kPickerHeight = 280;
    static constexpr double kFormWidth = 540;

    static std::shared_ptr<ShareRangeBlock> create(std::weak_ptr<ShareRangeHost> host,
                                                   ShareRangeVariant variant = ShareRangeVariant::event());

    // Builds the block for the record (the editor's, changed only by saveAuthInfo): the department
    // rows, the observers, the label, the control on the record's range, the switch; then the
    // form follows the range. Called once, while the editor builds its view.
    void loadAuthCtrl(const std::shared_ptr<CalendarLogInfo>& record);
    // The chosen departments from the record's targets and, when the variant lists them, the
    // department rows of a fresh "/SHAREFOLDER" listing. Always true.
    bool refreshContents();
    // The control's value-changed action: the range chosen (the picker opens for departments).
    void selectAuth(VHSegmentedControl& sender);
    void selectArrayResult(const std::vector<std::string>& folderIds) override;
    void dismissPopoverAndAnimated() override {}
    // The label names every department row flagged chosen, each followed by a blank.
    void onChgAuthDone();
    // The picker went without a choice: back to the range selected before the last touch.
    void onChgAuthCancel();
    // Range and targets (from the chosen departments, whatever the range) into the record.
    void saveAuthInfo(CalendarLogInfo& record) const;
    // The switch's touch-up-inside action.
    void permissionClick(ui::Switch& sender);
    // The share-range steps of the editor's change check (reached when every other field
    // compared equal).
    bool isShareRangeChanged() const;

    const ShareRangeVariant& variant() const { return variant_; }
    const std::shared_ptr<VHSegmentedControl>& segControl() const { return segControl_; }
    const std::shared_ptr<ui::Label>& authLabel() const { return authLabel_; }
    const std::shared_ptr<ui::Switch>& permissionBtn() const { return permissionBtn_; }
    bool isPermission() const { return isPermission_; }
    const std::vector<std::shared_ptr<fileInformation>>& branchDetailInfo() const { return branchDetailInfo_; }
    const std::vector<std::shared_ptr<CalendarLogDirectoryInfo>>& branchArray() const { return branchArray_; }
    const std::vector<std::string>& selectArray() const { return selectArray_; }
    // The picker while it is open from this block.
    std::shared_ptr<TagListViewController> picker() const { return picker_.lock(); }

private:
    ShareRangeBlock(std::weak_ptr<ShareRangeHost> host, ShareRangeVariant variant);
    void openPicker();
    // The label's text for the record's range when the block is built.
    void setLabelForOpening(std::int64_t range);
    // Switch shown or hidden, then the form's layout for the range.
    void followRange(std::int64_t range);
    std::string departmentName(const std::string& folderId) const;

    std::weak_ptr<ShareRangeHost> host_;
    ShareRangeVariant variant_;
    std::shared_ptr<CalendarLogInfo> record_;
    std::shared_ptr<VHSegmentedControl> segControl_;
    std::shared_ptr<ui::Label> authLabel_;
    std::shared_ptr<ui::Switch> permissionBtn_;
    bool isPermission_ = false;
    std::vector<std::shared_ptr<fileInformation>> branchDetailInfo_;
    std::vector<std::shared_ptr<CalendarLogDirectoryInfo>> branchArray_;
    std::vector<std::string> selectArray_;
    std::weak_ptr<TagListViewController> picker_;
    ns::ObserverToken doneObserver_;
    ns::ObserverToken cancelObserver_;
};
