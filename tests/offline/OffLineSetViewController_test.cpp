// The offline settings screen presented as a form sheet in a window, over the emulator: its
// sections with and without the briefcase, the folder rows and what their switches and start
// buttons post, the grants and the server's offline flag, the state and progress texts, the
// redraw of a row from another thread, and a rendering of the whole screen (kept under
// UI_SNAPSHOT_DIR as offline-settings-<language>.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/offline/OfflineTestSupport.h"

namespace {

using Controller = OffLineSetViewController;

// A copy of what was posted, so that it can be checked after the delivery is over. The object is
// kept as a bare address, to be compared and looked up but not followed.
struct Post {
    std::string name;
    const void* object = nullptr;
    ns::Value userInfo;
};

// Builds a window with the screen's controller and records in posts_ what the screen posts, in
// order. A test usually adds jobs, calls show(), then works the controls and checks the rows, the
// posts and the jobs. After changing jobs or grants it must call reload(), or the rows keep
// showing the earlier state.
class OffLineSetViewControllerTest : public offlinetest::OfflineServerTest {
protected:
    void SetUp() override {
        OfflineServerTest::SetUp();
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        makeKeyWindow();
        // The observers are registered under this fixture's address, by which TearDown() removes
        // them together. They must not outlive it, since the callback writes to posts_.
        for (const char* name : {JobObject::kOnNotification, JobObject::kOffNotification,
                                 JobObject::kStartDownloadNotification}) {
            ns::NotificationCenter::defaultCenter().addObserverFor(
                this, name, nullptr, [this](const ns::Notification& n) {
                    posts_.push_back({n.name, n.object, n.userInfo});
                });
        }
        // The engine owns the job list that addJob() fills. If this fails, the test body is not
        // run.
        ASSERT_TRUE(engine());
        setGrants(1, 1);
        // With the briefcase off the sections are the notice switch at 0, My Folder at 1 and
        // Shared Folder at 2. Most tests address their rows by these numbers.
        setBriefCaseDisabled(true);
    }
    void TearDown() override {
        // Removed first, so that nothing is recorded while the screen closes.
        ns::NotificationCenter::defaultCenter().removeObserversFor(this);
        if (controller_ && controller_->presentingViewController()) {
            controller_->dismissViewController(false);
            // Lets the dismissal finish before the window goes away.
            ui::ScreenInspector::settle();
        }
        SafeModalViewControllerPresenter::resetForTesting();
        dropKeyWindow();
        OfflineServerTest::TearDown();
    }

    static std::shared_ptr<StorageServiceConfig> storageConfig() {
        return commonAppDelegate::cloudSrv()->storage()->config();
    }
    // The setters speak of disabling, but 1 gives the grant and 0 takes it away. With 0 the
    // switches of that section are shown off and cannot be used.
    static void setGrants(std::int64_t myFolder, std::int64_t shareFolder) {
        storageConfig()->setDisableOfflineMyFolder(myFolder);
        storageConfig()->setDisableOfflineShareFolder(shareFolder);
    }
    // False adds the briefcase as section 1 and moves the two folder sections to 2 and 3.
    static void setBriefCaseDisabled(bool disabled) {
        commonAppDelegate::configDefine()->setDisableOfflineBriefCase(disabled);
    }

    // Appends a job to the engine's list. offlineflg < -1 leaves the Shared Folder record out.
    std::shared_ptr<JobObject> addJob(const std::string& name, std::int64_t type, bool on,
                                      std::int64_t status = kOfflineJobInit, std::int64_t offlineflg = -1) {
        auto job = JobObject::create();
        job->setFolderName(name);
        job->folderType.store(type);
        // The job stores the opposite of on: isDel is true for a folder that is switched off.
        job->isDel.store(!on);
        job->status.store(status);
        auto info = std::make_shared<fileInformation>();
        info->setDisplayName(name);
        info->setFolderid("id-" + name);
        info->setOfflineflg(offlineflg);
        // The record goes into a different field for each folder type, and the job carries only
        // the one for its own.
        if (type == JobObject::kFolderTypeMyFolder) {
            job->setInfoJobMyFolder(info);
        } else {
            job->setInfoJob(info);
        }
        // The engine's list is shared with other threads and may only be changed under this lock.
        // A caller must not hold it already, as the mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> guard(engine()->offlinelock);
        engine()->targetList.push_back(job);
        return job;
    }

    // Presents the screen as a form sheet over the window's root and lets it appear.
    void show() {
        controller()->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        root_->presentViewController(controller(), false);
        // Waits for the presentation to end. On failure the message describes what is on the
        // screen; the assertion leaves only show(), not the test.
        ASSERT_TRUE(ui::ScreenInspector::settle()) << ui::ScreenInspector::describeScreen();
        // The rows are made during layout, so this has to come before a test asks for a cell.
        window_->layoutIfNeeded();
    }
    // Rebuilds the rows from the current jobs, grants and briefcase setting. Fetch cells again
    // afterwards, because those taken earlier may no longer be the ones shown.
    void reload() {
        controller()->reloadTable();
        window_->layoutIfNeeded();
    }

    ui::TableView& table() { return *controller()->setTableView; }
    // Lays out first, so that the answer fits the latest change. The result can be null, for
    // instance for a row that is scrolled out of view, so check it before use.
    std::shared_ptr<ui::TableViewCell> cell(long section, long row) {
        window_->layoutIfNeeded();
        return table().cellForRowAtIndexPath({section, row});
    }
    double rowHeight(long section, long row) {
        return table().rectForRowAtIndexPath({section, row}).height();
    }

    template <class T>
    static std::shared_ptr<T> control(const std::shared_ptr<ui::TableViewCell>& cell) {
        // Looks only at the direct children of the content view and returns the first of the
        // wanted kind, which is enough because a folder row is expected to have one switch and one
        // start button there. Labels need their tags instead, as a row has several.
        for (const auto& view : cell->contentView()->subviews()) {
            if (auto found = std::dynamic_pointer_cast<T>(view)) return found;
        }
        return nullptr;
    }
    static std::shared_ptr<ui::Label> label(const std::shared_ptr<ui::TableViewCell>& cell, int tag) {
        return std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(tag));
    }
    // The text of a shown label, "(hidden)" for a hidden one.
    static std::string shownText(const std::shared_ptr<ui::TableViewCell>& cell, int tag) {
        auto found = label(cell, tag);
        // A marker of its own, so that a missing label is not mistaken for a hidden or an empty
        // one.
        if (!found) return "(none)";
        return found->isHidden() ? "(hidden)" : found->text();
    }
    // Null when the header is not on screen as well as when it has no button, so assert it before
    // use.
    std::shared_ptr<ui::Button> headerButton(long section) {
        auto header = table().visibleHeaderViewForSection(section);
        return header ? std::dynamic_pointer_cast<ui::Button>(header->viewWithTag(Controller::kTagAllSync))
                      : nullptr;
    }
    // Covers both a missing key and a value that is not a text.
    static std::string text(const ns::Value& info, const char* key) {
        const auto* value = info[key].asString();
        return value ? *value : "(absent)";
    }
    // The address is taken from the controller's own type. A pointer to one of its base classes
    // may hold a different address, and the comparison with a post's object would then fail.
    const void* identity() { return static_cast<const void*>(controller().get()); }

    std::vector<Post> posts_;
};

TEST_F(OffLineSetViewControllerTest, SectionsReachTheRightJobsWithAndWithoutTheBriefCase) {
    // The two types are mixed on purpose: Bravo is third in the engine's list but second in its
    // section, so a row number taken for a list position leads to the wrong job.
    addJob("Alpha", JobObject::kFolderTypeMyFolder, true);
    addJob("Xray", JobObject::kFolderTypeShareFolder, true, kOfflineJobInit, 1);
    addJob("Bravo", JobObject::kFolderTypeMyFolder, false);
    show();

    struct Case {
        bool briefCaseDisabled;
        long sections, mySection, shareSection;
    };
    for (const Case& c : {Case{true, 3, 1, 2}, Case{false, 4, 2, 3}}) {
        SCOPED_TRACE(c.briefCaseDisabled ? "briefcase off" : "briefcase on");
        setBriefCaseDisabled(c.briefCaseDisabled);
        reload();
        ASSERT_EQ(table().numberOfSections(), c.sections);
        // The notice switch is the only row without a header above it; the folder sections have
        // one of 44.
        EXPECT_EQ(rowHeight(0, 0), 44);
        EXPECT_EQ(table().rectForHeaderInSection(0).height(), 0);
        ASSERT_EQ(table().numberOfRowsInSection(c.mySection), 2);
        ASSERT_EQ(table().numberOfRowsInSection(c.shareSection), 1);
        EXPECT_EQ(table().rectForHeaderInSection(c.mySection).height(), 44);

        // Row order within a type, tags by the position in the whole list.
        struct Row {
            long section, row;
            const char* name;
            int switchTag;
        };
        for (const Row& r : {Row{c.mySection, 0, "Alpha", 0}, Row{c.mySection, 1, "Bravo", 200},
                             Row{c.shareSection, 0, "Xray", 100}}) {
            auto shown = cell(r.section, r.row);
            ASSERT_TRUE(shown) << r.name;
            EXPECT_EQ(shownText(shown, Controller::kTagName), r.name);
            // The tag is the list position times 100: Alpha 0, Xray 100, Bravo 200, although Bravo
            // is row 1 of its section. It is the same with and without the briefcase, because the
            // section numbers play no part in it.
            EXPECT_EQ(control<ui::Switch>(shown)->tag(), r.switchTag) << r.name;
            // The start button's tag is the switch's plus 92, so Bravo's is 292. Both controls
            // therefore lead back to the same job.
            EXPECT_EQ(control<ui::Button>(shown)->tag(), r.switchTag + 92) << r.name;
        }
        auto myHeader = table().visibleHeaderViewForSection(c.mySection);
        ASSERT_TRUE(myHeader);
        // The title carries no tag that is used here, so the test relies on its being the header's
        // first subview.
        auto headerTitle = std::dynamic_pointer_cast<ui::Label>(myHeader->subviews().front());
        ASSERT_TRUE(headerTitle);
        EXPECT_EQ(headerTitle->text(), ns::localizedString("folder_name_myfolder2"));
        ASSERT_TRUE(headerButton(c.mySection));
        EXPECT_EQ(headerButton(c.mySection)->currentTitle(), ns::localizedString("word_all_sync"));
    }

    // The briefcase row when the policy allows it: empty briefcase, not available, delete disabled.
    auto briefCase = cell(1, 0);
    ASSERT_TRUE(briefCase);
    EXPECT_EQ(rowHeight(1, 0), 88);
    EXPECT_EQ(shownText(briefCase, Controller::kTagState), ns::localizedString("word_status_none"));
    EXPECT_EQ(shownText(briefCase, Controller::kTagBriefCaseValidity),
              ns::localizedString("offline_briefcase_not_available"));
    auto remove = std::dynamic_pointer_cast<ui::Button>(
        briefCase->contentView()->viewWithTag(Controller::kTagBriefCaseDelete));
    ASSERT_TRUE(remove);
    // There is nothing to delete in an empty briefcase, and likewise nothing for the header button
    // to sync.
    EXPECT_FALSE(remove->isEnabled());
    ASSERT_TRUE(headerButton(1));
    EXPECT_FALSE(headerButton(1)->isEnabled());
}

TEST_F(OffLineSetViewControllerTest, TheBriefCaseRowFollowsTheBriefCaseAndItsDownloads) {
    setBriefCaseDisabled(false);
    auto record = commonAppDelegate::configDefine();
    record->setEnableOfflineBriefCase(true);
    record->setTimeOfflineBriefCase(48);
    show();
    // Fetches the row each time, since the reloads in between can replace the cell.
    auto briefCaseRow = [this] { return cell(1, 0); };
    // An allowed but empty briefcase has no state yet, but already shows its time in place of the
    // "not available" text.
    EXPECT_EQ(shownText(briefCaseRow(), Controller::kTagState), ns::localizedString("word_status_none"));
    EXPECT_EQ(shownText(briefCaseRow(), Controller::kTagBriefCaseValidity),
              StorageServiceLogic::TimeOfOffLineDisapper(48));

    auto file = std::make_shared<fileInformation>();
    file->setUk("/FILE/briefcase-file");
    file->setFullPath("FOLDER/Alpha/plan.pdf");
    file->setDisplayName("plan.pdf");
    // The list is filled directly and nothing is downloaded. The screen does not look by itself,
    // hence the reload that follows.
    engine()->arrayBriefCase()->replace({file});
    controller()->reloadBriefCaseSections();
    window_->layoutIfNeeded();
    EXPECT_EQ(shownText(briefCaseRow(), Controller::kTagState), ns::localizedString("word_status_deal_over"));
    auto remove = std::dynamic_pointer_cast<ui::Button>(
        briefCaseRow()->contentView()->viewWithTag(Controller::kTagBriefCaseDelete));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(headerButton(1)->isEnabled());

    // A briefcase download: running, then cut short (the stored flag stays), then ended.
    engine()->setIsBriefCaseDownloading(true);
    // No reload is called here: the change reaches the row by way of the main loop, so the test
    // runs the loop until the text appears.
    EXPECT_TRUE(pumpUntil([&] {
        return shownText(briefCaseRow(), Controller::kTagState) ==
               ns::localizedString("word_status_downloading");
    }));
    engine()->setIsBriefCaseDownloading(false);
    // The engine is no longer downloading while the stored flag says a download was under way. The
    // two together make the state "interrupted", and it wins over "finished" although a file is
    // held.
    record->setIsOfflineBriefCaseDownloading(true);
    controller()->reloadBriefCaseSections();
    EXPECT_EQ(shownText(briefCaseRow(), Controller::kTagState),
              ns::localizedString("word_status_download_break"));

    // Emptying asks first.
    ui::TestInput::tap(remove);
    // The question is presented through the main loop and is not there yet when the tap returns.
    EXPECT_TRUE(pumpUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(ui::ScreenInspector::currentAlert()->title,
              ns::localizedString("offline_briefcase_delete_all_confirmation"));
    // The tap alone deletes nothing; the files stay until the question is answered.
    EXPECT_FALSE(engine()->arrayBriefCase()->empty());
}

TEST_F(OffLineSetViewControllerTest, SwitchingAFolderOnAndOffResizesItsRowAndPostsToItsJob) {
    auto job = addJob("Alpha", JobObject::kFolderTypeMyFolder, false);
    show();
    // A folder that is off has a row of 44 with only its name and switch. Switched on it grows to
    // 132 to make room for the state, progress and validity lines and the start button.
    ASSERT_EQ(rowHeight(1, 0), 44);
    auto row = cell(1, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(shownText(row, Controller::kTagName), "Alpha");
    for (int tag : {Controller::kTagState, Controller::kTagProgress, Controller::kTagValidity})
        EXPECT_EQ(shownText(row, tag), "(hidden)") << tag;
    EXPECT_TRUE(control<ui::Button>(row)->isHidden());

    ui::TestInput::tap(control<ui::Switch>(row));

    ASSERT_EQ(posts_.size(), 1u);
    EXPECT_EQ(posts_[0].name, "OEON_BUTTON");
    EXPECT_EQ(posts_[0].object, identity());
    // The receiver of a post gets only an address and finds the living controller through this
    // look-up.
    EXPECT_EQ(Controller::instanceForObject(posts_[0].object), controller());
    EXPECT_EQ(text(posts_[0].userInfo, "filename"), "Alpha");
    // The key is built from the root of the folder type and the folder's name.
    EXPECT_EQ(text(posts_[0].userInfo, "uk"), "/FOLDER/Alpha");
    EXPECT_FALSE(job->isDel.load());
    // Besides posting, the tap puts one event into the job's own queue.
    EXPECT_EQ(job->queuedEventCount(), 1u);
    EXPECT_EQ(rowHeight(1, 0), 132);
    // The row was rebuilt at its new height, so the cell has to be taken again.
    row = cell(1, 0);
    EXPECT_EQ(shownText(row, Controller::kTagState), ns::localizedString("word_status_none"));
    EXPECT_EQ(shownText(row, Controller::kTagProgress), ns::localizedString("word_progress_none"));
    EXPECT_NE(shownText(row, Controller::kTagValidity), "(hidden)");
    EXPECT_FALSE(control<ui::Button>(row)->isHidden());
    EXPECT_TRUE(control<ui::Switch>(row)->isOn());
    // The section now has a folder that is on, which is what "sync all" needs. It goes off again
    // below with the last such folder.
    EXPECT_TRUE(headerButton(1)->isEnabled());

    ui::TestInput::tap(control<ui::Switch>(row));

    ASSERT_EQ(posts_.size(), 2u);
    EXPECT_EQ(posts_[1].name, "OEOFF_BUTTON");
    EXPECT_EQ(posts_[1].object, identity());
    EXPECT_EQ(text(posts_[1].userInfo, "uk"), "/FOLDER/Alpha");
    EXPECT_TRUE(job->isDel.load());
    EXPECT_EQ(rowHeight(1, 0), 44);
    EXPECT_FALSE(headerButton(1)->isEnabled());
}

TEST_F(OffLineSetViewControllerTest, AFolderBeingListedOrDownloadedCannotBeSwitchedOnAgain) {
    for (std::int64_t status : {kOfflineJobTodoMaking, kOfflineJobDownloading}) {
        SCOPED_TRACE(status);
        // Switched off while its work is still under way: isDel is true, yet the status says
        // listing or downloading.
        auto job =
            addJob("Busy" + std::to_string(status), JobObject::kFolderTypeShareFolder, false, status, 1);
        // The screen is presented once; the second round only reloads it with the added job.
        if (!controller()->isViewLoaded()) show();
        reload();
        // The new job is the last of its section, so this is row 0 in the first round and row 1 in
        // the second.
        auto row = cell(2, static_cast<long>(table().numberOfRowsInSection(2) - 1));
        ASSERT_TRUE(row);
        auto toggle = control<ui::Switch>(row);
        ASSERT_TRUE(toggle->isEnabled());
        // The switch can be tapped but jumps back to off. Nothing is posted, no event is queued
        // and the job stays off, so a second run cannot start while the first is still busy.
        ui::TestInput::tap(toggle);
        EXPECT_FALSE(toggle->isOn());
        EXPECT_TRUE(posts_.empty());
        EXPECT_TRUE(job->isDel.load());
        EXPECT_EQ(job->queuedEventCount(), 0u);
    }

    // Switching off while downloading goes on.
    auto running = addJob("Running", JobObject::kFolderTypeShareFolder, true, kOfflineJobDownloading, 1);
    reload();
    // The two busy folders are rows 0 and 1, and this one follows them.
    auto row = cell(2, 2);
    ASSERT_TRUE(row);
    auto toggle = control<ui::Switch>(row);
    // The refusal is for switching on only. Switching off is let through in the middle of a
    // download.
    ui::TestInput::tap(toggle);
    ASSERT_EQ(posts_.size(), 1u);
    EXPECT_EQ(posts_[0].name, "OEOFF_BUTTON");
    EXPECT_EQ(text(posts_[0].userInfo, "uk"), "/SHAREFOLDER/Running");
    EXPECT_TRUE(running->isDel.load());
}

TEST_F(OffLineSetViewControllerTest, TheServersFlagAndGrantDecideTheSharedFolderSwitch) {
    struct Case {
        std::int64_t offlineflg;
        bool on;
        std::int64_t grant;
        bool shownOn, enabled;
    };
    // Flag 2 shows the switch on and locked, flag 1 leaves it to the user, and flag 0 shows it off
    // and locked. A missing grant comes before all of them: the last case has flag 2 and is still
    // off and locked.
    const Case cases[] = {
        {2, true, 1, true, false},    // kept offline by the server
        {1, true, 1, true, true},     // the user's choice
        {1, false, 1, false, true},   // the user's choice, off
        {0, false, 1, false, false},  // withdrawn
        {2, true, 0, false, false},   // no grant
    };
    // Shown before there is any job, so the screen also has to cope with an empty list.
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "offlineflg " << c.offlineflg << " on " << c.on << " grant " << c.grant);
        {
            // The extra braces release the lock before addJob() takes the same one; without them
            // the test would lock a mutex it already holds.
            std::lock_guard<std::mutex> guard(engine()->offlinelock);
            engine()->targetList.clear();
        }
        addJob("Shared", JobObject::kFolderTypeShareFolder, c.on, kOfflineJobDone, c.offlineflg);
        setGrants(1, c.grant);
        reload();
        auto row = cell(2, 0);
        ASSERT_TRUE(row);
        auto toggle = control<ui::Switch>(row);
        EXPECT_EQ(toggle->isOn(), c.shownOn);
        EXPECT_EQ(toggle->isEnabled(), c.enabled);
        // The state line follows the job, not the switch. In the last case the switch is shown off
        // for want of a grant while the state is still visible. A My Folder row without its grant
        // hides the line.
        EXPECT_EQ(shownText(row, Controller::kTagState) != "(hidden)", c.on);
        ASSERT_TRUE(headerButton(2));
        // The header button needs the grant and a folder that may sync: either kept by the server
        // with flag 2, or chosen by the user with flag 1. So the first two cases enable it and the
        // other three do not.
        EXPECT_EQ(headerButton(2)->isEnabled(),
                  c.grant != 0 && (c.offlineflg == 2 || (c.offlineflg != 0 && c.on)));
    }
    // A switch that cannot change takes no tap.
    {
        std::lock_guard<std::mutex> guard(engine()->offlinelock);
        engine()->targetList.clear();
    }
    addJob("Kept", JobObject::kFolderTypeShareFolder, true, kOfflineJobDone, 2);
    setGrants(1, 1);
    reload();
    // Neither a post nor a change of the switch may come from this tap.
    ui::TestInput::tap(control<ui::Switch>(cell(2, 0)));
    EXPECT_TRUE(posts_.empty());
    EXPECT_TRUE(control<ui::Switch>(cell(2, 0))->isOn());
}

TEST_F(OffLineSetViewControllerTest, WithoutTheMyFolderGrantItsSwitchesAndButtonAreDisabled) {
    addJob("On", JobObject::kFolderTypeMyFolder, true, kOfflineJobDone);
    addJob("Off", JobObject::kFolderTypeMyFolder, false);
    setGrants(0, 1);
    show();
    // Both folders look the same without the grant, including the one whose job is on.
    for (long r : {0L, 1L}) {
        auto row = cell(1, r);
        ASSERT_TRUE(row);
        EXPECT_FALSE(control<ui::Switch>(row)->isEnabled()) << r;
        EXPECT_FALSE(control<ui::Switch>(row)->isOn()) << r;
        EXPECT_EQ(shownText(row, Controller::kTagState), "(hidden)") << r;
    }
    ASSERT_TRUE(headerButton(1));
    EXPECT_FALSE(headerButton(1)->isEnabled());
    // Read while the button is disabled, to show further down that this header already had the
    // default colour.
    const auto normalColour = headerButton(1)->titleColorForState(ui::ControlStates::Normal);
    ui::TestInput::tap(control<ui::Switch>(cell(1, 1)));
    EXPECT_TRUE(posts_.empty());

    // The grant changes only what is shown. The jobs were not touched, so the first folder comes
    // back on and the second stays off.
    setGrants(1, 1);
    reload();
    EXPECT_TRUE(control<ui::Switch>(cell(1, 0))->isEnabled());
    EXPECT_TRUE(control<ui::Switch>(cell(1, 0))->isOn());
    EXPECT_TRUE(control<ui::Switch>(cell(1, 1))->isEnabled());
    EXPECT_TRUE(headerButton(1)->isEnabled());
    // Granted headers take the colour of the first header built.
    EXPECT_EQ(headerButton(1)->titleColorForState(ui::ControlStates::Normal),
              controller()->titleDefaultColor);
    EXPECT_EQ(normalColour, controller()->titleDefaultColor);
}

// A folder never downloaded says so, and no time left of an offline copy it does not have.
TEST_F(OffLineSetViewControllerTest, ANeverDownloadedFolderShowsNoTimeLeft) {
    auto job = addJob("Alpha", JobObject::kFolderTypeMyFolder, true, kOfflineJobInit);
    show();
    auto row = cell(1, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(shownText(row, Controller::kTagState), ns::localizedString("word_status_none"));
    // The line is visible but empty; shownText() would say "(hidden)" otherwise.
    EXPECT_EQ(shownText(row, Controller::kTagValidity), "");
    job->status.store(kOfflineJobDone);
    // Updates the labels of the row on screen, so the cell taken before can still be read.
    controller()->ChangeLabelStatus(job);
    // rfind() with position 0 tests whether the text starts with these words. They are English, so
    // the check depends on the language in use.
    EXPECT_EQ(shownText(row, Controller::kTagValidity).rfind("Offline copy: ", 0), 0u);
}

TEST_F(OffLineSetViewControllerTest, StateAndProgressFollowTheJobAndTheEnginesRedraw) {
    auto job = addJob("Alpha", JobObject::kFolderTypeMyFolder, true, kOfflineJobDownloading);
    // The status says which stage the job has reached, this flag whether a download is running
    // right now. The two are changed separately below.
    job->isDownloading.store(true);
    job->data->downloadIndex.store(3);
    job->data->downloadCount.store(17);
    show();
    auto row = cell(1, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(shownText(row, Controller::kTagState), ns::localizedString("word_status_downloading"));
    const std::string progress = shownText(row, Controller::kTagProgress);
    EXPECT_EQ(progress, ns::localizedFormat("custom_progress_is", 3L, 17L));
    // The comparison above uses the same translated format as the screen and would also pass if
    // that format named the numbers in reverse. This checks that the index, 3, comes before the
    // count, 17.
    EXPECT_LT(progress.find('3'), progress.find("17")) << progress;

    // The engine's redraw of the visible row, without a reload.
    job->data->downloadIndex.store(4);
    // The status stays at downloading while nothing runs any more, which the row reports as an
    // interrupted download.
    job->isDownloading.store(false);
    controller()->ChangeLabelStatus(job);
    // Still the same cell object: the labels were changed in place.
    EXPECT_EQ(cell(1, 0), row);
    EXPECT_EQ(shownText(row, Controller::kTagProgress), ns::localizedFormat("custom_progress_is", 4L, 17L));
    EXPECT_EQ(shownText(row, Controller::kTagState), ns::localizedString("word_status_download_break"));

    // Once the job is done the progress line gives the finished text, although the counters still
    // stand at 4 of 17.
    job->status.store(kOfflineJobDone);
    controller()->ChangeLabelStatus(job);
    EXPECT_EQ(shownText(row, Controller::kTagState), ns::localizedString("word_status_deal_over"));
    EXPECT_EQ(shownText(row, Controller::kTagProgress), ns::localizedString("word_progress_over"));
    // Beside the finished download, the time left is the offline copy's, and says so.
    EXPECT_EQ(shownText(row, Controller::kTagValidity),
              ns::localizedFormat("custom_offline_copy_validity", StorageServiceLogic::TimeOfOffLineDisapper()));
    EXPECT_EQ(shownText(row, Controller::kTagValidity).rfind("Offline copy: ", 0), 0u);
    // A picture is written only when the variable names a folder.
    if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / "offline-settings-done.png").string()));
    }
}

TEST_F(OffLineSetViewControllerTest, TheStartButtonPostsTheFolderToDownload) {
    // Takes list position 0, so that the tapped folder is row 0 of its section but position 1 in
    // the list. A button that went by its row would post Alpha.
    addJob("Alpha", JobObject::kFolderTypeMyFolder, false);
    auto job = addJob("Xray", JobObject::kFolderTypeShareFolder, true, kOfflineJobDone, 1);
    show();
    auto row = cell(2, 0);
    ASSERT_TRUE(row);
    ui::TestInput::tap(control<ui::Button>(row));
    ASSERT_EQ(posts_.size(), 1u);
    EXPECT_EQ(posts_[0].name, "OESTART_DOWNLOAD_BUTTON");
    EXPECT_EQ(posts_[0].object, identity());
    // This post has the folder name under "filepath", while the switch posts have it under
    // "filename".
    EXPECT_EQ(text(posts_[0].userInfo, "filepath"), "Xray");
    EXPECT_EQ(text(posts_[0].userInfo, "uk"), "/SHAREFOLDER/Xray");
    EXPECT_EQ(job->queuedEventCount(), 1u);
}

TEST_F(OffLineSetViewControllerTest, ASwitchOffFromAnotherThreadRedrawsTheRowOnTheMainThread) {
    auto job = addJob("Alpha", JobObject::kFolderTypeMyFolder, true, kOfflineJobDone);
    show();
    ASSERT_EQ(rowHeight(1, 0), 132);
    // The test switches the job off itself, so the call from the other thread only has to bring
    // the row up to date.
    job->isDel.store(true);
    std::thread other([this] { controller()->exeSwitchOff("/FOLDER/Alpha"); });
    // After the join the call has returned, but the main loop has not run yet. The row must
    // therefore still have its old height in the next check.
    other.join();
    EXPECT_EQ(rowHeight(1, 0), 132);  // not touched off the main thread
    // Running the main loop lets the handed-over redraw happen, and the row shrinks from 132 to
    // 44.
    EXPECT_TRUE(pumpUntil([this] { return rowHeight(1, 0) == 44; }));
    // Paths of neither root, or without a name, change nothing and do not fail.
    for (const char* path : {"/FILE/x", "/FOLDER", "/SHAREFOLDER", ""}) controller()->exeSwitchOff(path);
    EXPECT_EQ(rowHeight(1, 0), 44);
}

TEST_F(OffLineSetViewControllerTest, TheNoticeSwitchShowsAndStoresTheSetting) {
    commonAppDelegate::configDefine()->setOfflineNotifyDifference(false);
    show();
    auto row = cell(0, 0);
    ASSERT_TRUE(row);
    auto toggle = control<ui::Switch>(row);
    EXPECT_FALSE(toggle->isOn());
    ui::TestInput::tap(toggle);
    EXPECT_TRUE(commonAppDelegate::configDefine()->offlineNotifyDifference());
    // A second settings object reads the stored copy, which shows that the tap saved the setting
    // and did not only change it in memory.
    auto stored = std::make_shared<ConfigInfo>();
    ASSERT_TRUE(stored->load());
    EXPECT_TRUE(stored->offlineNotifyDifference());
}

TEST_F(OffLineSetViewControllerTest, PostersAreFoundAgainOnlyWhileAlive) {
    // Holds the controller for the whole test, so that it is still there to fall back on at the
    // end.
    auto first = controller();
    EXPECT_EQ(Controller::instanceForObject(identity()), first);
    EXPECT_EQ(Controller::shared(), first);
    // An address that belongs to no controller gives null and is not followed.
    EXPECT_EQ(Controller::instanceForObject(this), nullptr);
    EXPECT_EQ(first->offlineSettingsController(), first);
    const void* gone = nullptr;
    {
        auto other = Controller::create();
        // Only the address is kept. It serves as a key for the look-up after the object is gone
        // and must not be dereferenced.
        gone = other.get();
        // The controller created last is the shared one while it lives.
        EXPECT_EQ(Controller::shared(), other);
    }
    EXPECT_EQ(Controller::instanceForObject(gone), nullptr);
    // When the newer controller has gone, the earlier one that is still alive takes its place
    // again.
    EXPECT_EQ(Controller::shared(), first);
}

TEST_F(OffLineSetViewControllerTest, BackButtonClosesTheScreen) {
    show();
    ASSERT_TRUE(controller()->presentingViewController());
    // The test expects the back button to be the last item of the toolbar and checks its title
    // before tapping.
    auto back = controller()->toolbar->items().back();
    ASSERT_EQ(back->title(), ns::localizedString("button_back"));
    ui::TestInput::tap(back->view());
    // The controller counts as presented until the dismissal has finished.
    ASSERT_TRUE(ui::ScreenInspector::settle());
    EXPECT_FALSE(controller()->presentingViewController());
}

// Every language: the screen with each kind of row, every text inside its label and button.
TEST_F(OffLineSetViewControllerTest, TheWholeScreenRendersWithEveryTextInsideItsControl) {
    setBriefCaseDisabled(false);
    commonAppDelegate::configDefine()->setEnableOfflineBriefCase(true);
    commonAppDelegate::configDefine()->setTimeOfflineBriefCase(72);
    // A name far too long for its label, which the text check leaves out because such names are
    // cut in the middle.
    addJob("Quarterly reports and planning documents of the sales department 2026",
           JobObject::kFolderTypeMyFolder, true, kOfflineJobDone);
    addJob("Archive", JobObject::kFolderTypeMyFolder, false);
    auto downloading = addJob("Design", JobObject::kFolderTypeShareFolder, true, kOfflineJobDownloading, 2);
    downloading->isDownloading.store(true);
    downloading->data->downloadIndex.store(128);
    downloading->data->downloadCount.store(1024);
    addJob("Team", JobObject::kFolderTypeShareFolder, true, kOfflineJobTodoMaking, 1);
    // Kept so that it can be put back at the end, as the setting applies to the whole process.
    const std::string language = ns::preferredLanguage();
    // The labels shown, checked for text that does not fit (names truncate in the middle by design).
    auto checkTexts = [this] {
        // Walks the whole view tree with its own stack, so labels at any depth are reached,
        // including those inside other controls.
        std::vector<std::shared_ptr<ui::View>> pending{controller()->view()};
        // Returned to the caller, which demands a minimum. Without it a screen that showed no
        // labels would pass.
        int checked = 0;
        while (!pending.empty()) {
            auto view = pending.back();
            pending.pop_back();
            for (const auto& sub : view->subviews()) pending.push_back(sub);
            auto text = std::dynamic_pointer_cast<ui::Label>(view);
            if (!text || text->isHidden() || text->text().empty() ||
                text->lineBreakMode() == ui::LineBreakMode::TruncatingMiddle)
                continue;
            ++checked;
            // Compares the width the text asks for with the width the label has. The half point
            // allows for rounding.
            EXPECT_LE(text->sizeThatFits({0, 0}).width, text->bounds().width() + 0.5)
                << "\"" << text->text() << "\"";
        }
        return checked;
    };
    auto keep = [this](const std::string& name) {
        if (const char* folder = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(folder) / name).string()));
        }
    };
    for (const char* lang : {"en", "ja", "zh-Hans"}) {
        SCOPED_TRACE(lang);
        // Set before show(), so that the new controller builds its texts in this language.
        ns::setPreferredLanguage(lang);
        show();
        ASSERT_EQ(table().numberOfSections(), 4);
        EXPECT_GE(checkTexts(), 12);
        keep("offline-settings-" + std::string(lang) + ".png");
        auto image = ui::renderViewToImage(*controller()->view());
        ASSERT_TRUE(image);
        // The form sheet has a fixed size, so each language has to fit its texts into the same 540
        // by 620.
        EXPECT_EQ(image->size().width, 540);
        EXPECT_EQ(image->size().height, 620);

        // The rows below the fold.
        const double bottom = table().contentSize().height - table().bounds().height();
        // Content height less visible height is the furthest the table can scroll. It must be
        // above zero, or there would be no lower rows to look at.
        ASSERT_GT(bottom, 0);
        table().setContentOffset({0, bottom});
        // The rows that have just scrolled into view get their cells here.
        window_->layoutIfNeeded();
        EXPECT_GE(checkTexts(), 8);
        // With the briefcase on, Shared Folder is section 3, and row 1 is Team, whose list of
        // files is still being made.
        EXPECT_EQ(shownText(cell(3, 1), Controller::kTagState),
                  ns::localizedString("word_status_deal_obj_creating"));
        keep("offline-settings-" + std::string(lang) + "-bottom.png");

        controller()->dismissViewController(false);
        ASSERT_TRUE(ui::ScreenInspector::settle());
        SafeModalViewControllerPresenter::resetForTesting();
        // Drops the controller so that the next round builds a new one; a kept one would still
        // carry the texts of the language before.
        controller_.reset();
    }
    ns::setPreferredLanguage(language);
}

}  // namespace
