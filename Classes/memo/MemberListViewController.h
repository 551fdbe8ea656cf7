#pragma once
// MemberListViewController: the members of the current chat room, by user name, from the room
// folder's access list ("/ACL" + the room's path). Entries switched off ("flg" "0") are left
// out. The root of the chat tab's panel, under the room's messages; no actions of its own.
//
// Main thread only: the listing blocks it under the overlay while the run loop turns. The rows
// are replaced under their own lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class BinderLogDirectoryInfo;

class MemberListViewController : public VHViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    using Rows = std::vector<std::shared_ptr<BinderLogDirectoryInfo>>;
    static constexpr double kRowHeight = 44;
    static constexpr double kTableHeight = 616;
    static constexpr const char* kCellIdentifier = "SettingCellFormerMemberList";

    MemberListViewController();
    ~MemberListViewController() override;

    std::string className() const override { return "MemberListViewController"; }

    // Once: hides the bottom bar when pushed, the room's access list path, the title, no rows.
    void initialize();
    // Points at the current room again and empties the rows; the caller reloads.
    void resetViewController();
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void syncTable();

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;

    // The members a listing shows: every entry but those whose "flg" is the text "0", in order.
    static Rows activeMembers(const Rows& listed);

    const std::string& homeDirPath() const { return homeDirPath_; }
    Rows tableSource() const;
    const std::shared_ptr<ui::TableView>& memberTableView() const { return memberTableView_; }
    // Reloads the table at the current panel width.
    void refreshStyle();

private:
    void takeRoom();

    std::string homeDirPath_;
    mutable std::mutex rowsLock_;
    Rows tableSource_;
    std::shared_ptr<ui::TableView> memberTableView_;
    bool initialized_ = false;
};
