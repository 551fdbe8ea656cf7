#pragma once
// SendingViewController: the upload-queue tab of the main window (right tab kind 4). It shows the
// storage client's persisted upload queue, one row (VHUploadListCell) per entry in queue order:
// the file-type icon, the name, the size and the percentage sent. A momentary control in the top
// bar stops the queue ("word_stop") or starts it again ("word_open_again"); its title is the
// only state the tab keeps and follows "BATCH_STARTED" and "BATCH_STOPED", whoever posted them
// (the upload thread stops the queue itself on storage full and the like). While the queue is
// held, a row can be swiped away: the entry, its archived command and its local file go.
//
// The queue is shared with the upload thread: the tab takes the storage client's queue lock for
// each read (the count, one entry) and never holds it while drawing; an index past the current
// count reads as an empty row. A repeating 1.0 s timer refreshes the rows while the queue runs;
// a finished upload ("BatchCommandCompleted") refreshes them at once.
//
// Layout by the width W of the data manager's browser style: top bar (0, 64, W, 44) with the
// control 60 x 28 at 82 points from its right edge (620 beside the left column), the table
// (0, 108, W, 624) of 44-point rows, the bottom bar (0, 736, W, 40) with the count label.
//
// Main thread only, except the notification observers, which carry their work to the main
// thread. Made with make(), which registers the tab with the data manager; held by
// std::shared_ptr like every controller; the timer and the observers hold it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/TabScreenViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/scrolling/TableView.h"

class TaskInfo;
namespace ui {
class Label;
class SegmentedControl;
class Toolbar;
}  // namespace ui

class SendingViewController : public TabScreenViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    static constexpr double kRefreshInterval = 1.0;
    static constexpr double kTop = 64;
    static constexpr double kTopBarHeight = 44;
    static constexpr double kTableHeight = 624;
    static constexpr double kBottomBarTop = 736;
    static constexpr double kBottomBarHeight = 40;
    static constexpr double kControlRightDistance = 82;

    // What one row shows of a queue entry: the name with percent-coding removed, the icon's
    // image name, the size as the data manager formats it and the whole percentage sent. A row
    // without an entry (the queue shrank meanwhile) shows nothing and 0%.
    struct Row {
        std::string name;
        std::string iconName;
        std::string size;
        std::int64_t percent = 0;
    };
    static Row rowForEntry(const TaskInfo* entry);
    // The names the rows show, in the list's order: the signed-in account's uploads each as the
    // person knows it ("Photo (2026-12-25 20:44:21)" for a name the client made), none two alike.
    static std::vector<std::string> shownNames();

    // A new tab, registered with the data manager as its upload-queue screen.
    static std::shared_ptr<SendingViewController> make();

    SendingViewController();
    ~SendingViewController() override;

    std::string className() const override { return "SendingViewController"; }
    std::int64_t rightTabKind() const override;

    void loadView() override;
    void doManualWillAppear() override;
    void refreshStyle() override;

    // The control's action: stops the queue when it reads "word_stop", else starts it again
    // (the forced start that clears the stop request); then refreshView.
    void retry();
    void onStartUpload();
    void onEndUpload();
    void startTimer();
    void stopTimer();
    // The count label and the rows, read again.
    void refreshView();

    // ---- the table
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;
    std::string titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) override;
    void willBeginEditingRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didEndEditingRowAtIndexPath(ui::TableView& tableView, const std::optional<ui::IndexPath>& indexPath) override;

    // The queue as the tab reads it: the count, and the entry at an index (nullptr past the end).
    static std::size_t queueCount();
    static std::shared_ptr<TaskInfo> entryAt(std::size_t index);

    const std::shared_ptr<ui::Toolbar>& toolBar() const { return toolBar_; }
    const std::shared_ptr<ui::SegmentedControl>& retryControl() const { return retryControl_; }
    const std::shared_ptr<ui::TableView>& tableInfoView() const { return tableInfoView_; }
    const std::shared_ptr<ui::Toolbar>& bottomToolBar() const { return bottomToolBar_; }
    const std::shared_ptr<ui::Label>& pathInfoLabel() const { return pathInfoLabel_; }
    bool timerRunning() const { return refreshTimer_ != 0; }

private:
    void createTableView();
    // The bars, the control and the table placed for the current browser width.
    void layoutForWidth(double width);
    void observeQueue();

    std::shared_ptr<ui::Toolbar> toolBar_;
    std::shared_ptr<ui::SegmentedControl> retryControl_;
    std::shared_ptr<ui::TableView> tableInfoView_;
    std::shared_ptr<ui::Toolbar> bottomToolBar_;
    std::shared_ptr<ui::Label> pathInfoLabel_;
    ns::RunLoop::TimerId refreshTimer_ = 0;
};
