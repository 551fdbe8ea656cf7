/*
 * Draws and runs the offline settings table: one notice switch, a briefcase row, and a row per
 * offline job in the own-folder and shared-folder sections. Rows are computed afresh from the
 * batch thread's job list and the configuration records whenever the table asks, so a change is
 * made by altering a job or record first and redrawing afterwards. Switches and buttons carry the
 * job's list position in their tags; handlers decode it, update the job and post notifications. A
 * locked registry of live controllers lets code holding only an address, or nothing, find an
 * instance.
 */
#include "Classes/offline/OffLineSetViewController.h"

#include <algorithm>
#include <utility>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TitleTextAttributes.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

constexpr double kToolbarHeight = 44;
constexpr double kTableHeight = 576;
constexpr double kNoticeRowHeight = 44;
constexpr double kBriefCaseRowHeight = 88;
// A folder row that is on has three lines of 44 points: 3 x 44 = 132. The controls follow the same
// step, with tops at y 7, 51 and 95. A row that is off shows only the first line, so changing an
// offset in the cell builders means changing these heights too.
constexpr double kFolderRowOnHeight = 132;
constexpr double kFolderRowOffHeight = 44;
constexpr double kHeaderHeight = 44;
constexpr double kFolderHeaderWidth = 540;

using JobList = OffLineBatchThread::JobList;

// ---------------------------------------------------------------- live instances

struct LiveInstance {
    // Used for address comparison only and never dereferenced, so it may outlive the object
    // without harm.
    const OffLineSetViewController* identity;
    // Weak, so that being registered does not keep a closed screen alive.
    std::weak_ptr<OffLineSetViewController> controller;
};

std::mutex& registryLock() {
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe. No start-up order between source files matters. The mutex is not recursive, so
    // code holding it must not let a controller be destroyed: the destructor takes it as well.
    static std::mutex lock;
    return lock;
}

// In order of creation; guarded by registryLock().
std::vector<LiveInstance>& registry() {
    static std::vector<LiveInstance> live;
    return live;
}

// The application delegate's offLineSetView (none without the frame's delegate).
std::shared_ptr<OffLineSetViewController> delegateScreen() {
    auto delegate = appDelegate;
    // The cast yields null when the delegate's view is absent or of another class, so callers need
    // a single null check.
    return delegate ? std::dynamic_pointer_cast<OffLineSetViewController>(delegate->offLineSetView())
                    : nullptr;
}

// ---------------------------------------------------------------- what the rows read

std::shared_ptr<StorageServiceConfig> offLineSetStorageConfig() {
    // Each link of the chain may be missing, and the result is then null. The two grant checks
    // below read that as not granted.
    auto client = commonAppDelegate::cloudSrv();
    auto adaptor = client ? client->storage() : nullptr;
    return adaptor ? adaptor->config() : nullptr;
}

// The server's grants of offline use (nonzero: granted).
bool myFolderGranted() {
    auto config = offLineSetStorageConfig();
    return config && config->disableOfflineMyFolder() != 0;
}

bool shareFolderGranted() {
    auto config = offLineSetStorageConfig();
    return config && config->disableOfflineShareFolder() != 0;
}

// The vector is a snapshot, but its elements are shared pointers to the live jobs. Positions stay
// stable while one caller works on it, whereas job fields may still change, which is why they are
// read with load(). Two calls may return lists of different length, so an index taken from one
// snapshot must be range-checked against the next.
JobList jobListCopy() {
    auto engine = OffLineBatchThread::current();
    return engine ? engine->targetListCopy() : JobList{};
}

// The jobs of one folder type with their positions in the whole list.
std::vector<std::pair<std::size_t, std::shared_ptr<JobObject>>> jobsOfType(const JobList& jobs,
                                                                           std::int64_t folderType) {
    // Keeps list order and skips null entries. With the list [share A, own B, own C], the
    // own-folder result is {1, B}, {2, C}: the vector index is the table row, and the first member
    // of the pair is the position in the whole list.
    std::vector<std::pair<std::size_t, std::shared_ptr<JobObject>>> out;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i] && jobs[i]->folderType.load() == folderType) out.emplace_back(i, jobs[i]);
    }
    return out;
}

// False when there is no engine or no list, as well as when the list is empty.
bool briefCaseHoldsFiles() {
    auto engine = OffLineBatchThread::current();
    auto list = engine ? engine->arrayBriefCase() : nullptr;
    return list && !list->empty();
}

// Gives -1 for a job without info, which matches neither 0, 1 nor 2 in the comparisons made by the
// callers. The job itself must not be null; entries coming from jobsOfType satisfy that.
std::int64_t offlineFlagOf(const std::shared_ptr<JobObject>& job) {
    auto info = job->infoJob();
    return info ? info->offlineflg() : -1;
}

// Own folder "Docs" gives "/FOLDER/Docs", and a shared folder "Plans" gives "/SHAREFOLDER/Plans".
// Every type other than own folder gets the shared prefix, so callers with other types must check
// first. exeSwitchOn cuts these prefixes off again by length; change both together.
std::string folderPathFor(std::int64_t folderType, const std::string& name) {
    return (folderType == JobObject::kFolderTypeMyFolder ? "/FOLDER/" : "/SHAREFOLDER/") + name;
}

// ---------------------------------------------------------------- view helpers

template <class T>
std::shared_ptr<T> firstSubviewOf(const std::shared_ptr<ui::View>& parent) {
    if (!parent) return nullptr;
    // Looks at direct subviews only and returns the first match. The folder row's switch and
    // button are found by class in this way because their tags vary with the job and cannot serve
    // as fixed keys.
    for (const auto& view : parent->subviews()) {
        if (auto found = std::dynamic_pointer_cast<T>(view)) return found;
    }
    return nullptr;
}

std::shared_ptr<ui::Label> labelWithTag(ui::TableViewCell& cell, int tag) {
    // Null both when no view has the tag and when the tagged view is not a label.
    return std::dynamic_pointer_cast<ui::Label>(cell.contentView()->viewWithTag(tag));
}

std::shared_ptr<ui::Label> makeLabel(const cg::Rect& frame, int tag) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTag(tag);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

std::shared_ptr<ui::TableViewCell> makeCell(const char* identifier) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

std::shared_ptr<VHButton> makeCellButton(const std::string& key, const cg::Rect& frame, int tag) {
    auto button = VHButton::createNewVHButtonDefault();
    button->setTitle(ns::localizedString(key), ui::ControlStates::Normal);
    button->setTitleColor(ui::Color::gray(), ui::ControlStates::Disabled);
    button->setFrame(frame);
    button->setTag(tag);
    return button;
}

}  // namespace

// ==================================================================== instances

OffLineSetViewController::OffLineSetViewController() = default;

std::shared_ptr<OffLineSetViewController> OffLineSetViewController::create() {
    // The controller is declared before the guard, so the guard is released first on leaving. If
    // push_back threw, the destructor could then still take the registry lock instead of
    // deadlocking on it.
    std::shared_ptr<OffLineSetViewController> controller(new OffLineSetViewController());
    std::lock_guard<std::mutex> guard(registryLock());
    registry().push_back({controller.get(), controller});
    return controller;
}

OffLineSetViewController::~OffLineSetViewController() {
    // Observers go first, so the notification centre no longer holds entries for this object while
    // the rest of it is torn down.
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
    std::lock_guard<std::mutex> guard(registryLock());
    auto& live = registry();
    // Removes this object's entry by address, and drops any other entry whose controller is
    // already gone.
    live.erase(std::remove_if(live.begin(), live.end(),
                              [this](const LiveInstance& entry) {
                                  return entry.identity == this || entry.controller.expired();
                              }),
               live.end());
}

std::shared_ptr<OffLineSetViewController> OffLineSetViewController::instanceForObject(const void* object) {
    if (!object) return nullptr;
    std::lock_guard<std::mutex> guard(registryLock());
    for (const auto& entry : registry()) {
        // Compares addresses without touching the object, so a stale pointer is acceptable input.
        // lock() gives null if the controller is already being destroyed, which means a caller
        // receives either an instance it co-owns or nothing.
        if (static_cast<const void*>(entry.identity) == object) return entry.controller.lock();
    }
    return nullptr;
}

std::shared_ptr<OffLineSetViewController> OffLineSetViewController::shared() {
    // The delegate's screen takes precedence over the registry and is looked up before the lock is
    // taken, keeping delegate code out of the locked region.
    if (auto screen = delegateScreen()) return screen;
    std::lock_guard<std::mutex> guard(registryLock());
    const auto& live = registry();
    // Entries are appended on creation, so walking backwards finds the newest controller still
    // alive.
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        if (auto controller = it->controller.lock()) return controller;
    }
    return nullptr;
}

std::shared_ptr<OffLineSetViewController> OffLineSetViewController::sharedSelf() {
    // shared_from_this needs an existing shared owner, which create() provides. Calling this or
    // weakSelf() from a constructor throws std::bad_weak_ptr.
    return std::static_pointer_cast<OffLineSetViewController>(shared_from_this());
}

std::weak_ptr<OffLineSetViewController> OffLineSetViewController::weakSelf() {
    return sharedSelf();
}

std::shared_ptr<VHViewController> OffLineSetViewController::offlineSettingsController() {
    return sharedSelf();
}

// ==================================================================== building the view

void OffLineSetViewController::loadView() {
    VHViewController::loadView();
    setTitle(ns::localizedString("button_offline_setting"));
    auto root = view();
    root->setBackgroundColor(ui::Color::lightGray());
    const double width = root->bounds().width();
    // The button handler holds only a weak pointer. A strong one would form a cycle from
    // controller to toolbar to item to handler and back, and the screen would never be freed.
    const std::weak_ptr<OffLineSetViewController> weak = weakSelf();

    toolbar = std::make_shared<ui::Toolbar>(cg::Rect{0, 0, width, kToolbarHeight});
    toolbar->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    auto titleItem = std::make_shared<ui::BarButtonItem>(ns::localizedString("button_offline_setting"),
                                                         ui::BarButtonItemStyle::Plain);
    // The title is a bar item used as plain text, so it is disabled to ignore taps. Its colour is
    // set for the Disabled state too, because that is the state it is drawn in.
    titleItem->setEnabled(false);
    ui::TitleTextAttributes titleAttributes;
    titleAttributes.foregroundColor = VHCommonUI::dynamicBlackColor();
    titleItem->setTitleTextAttributes(titleAttributes, ui::ControlStates::Normal);
    titleItem->setTitleTextAttributes(titleAttributes, ui::ControlStates::Disabled);
    auto backItem = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_back"), ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) self->doCancel();
        });
    // The flexible spaces on both sides of the title share the free width, which leaves the back
    // button at the trailing edge.
    toolbar->setItems(
        {ui::BarButtonItem::flexibleSpace(), titleItem, ui::BarButtonItem::flexibleSpace(), backItem});
    root->addSubview(toolbar);

    setTableView = std::make_shared<ui::TableView>(cg::Rect{0, kToolbarHeight, width, kTableHeight},
                                                   ui::TableViewStyle::Grouped);
    setTableView->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    setTableView->setDataSource(static_cast<ui::TableViewDataSource*>(this));
    setTableView->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    root->addSubview(setTableView);
}

void OffLineSetViewController::viewDidAppear(bool animated) {
    VHViewController::viewDidAppear(animated);
    // The offline expiry check of the screen in the selected right tab (the file browser) first.
    if (auto delegate = appDelegate; delegate && delegate->varnholtSplitViewController) {
        if (auto screen = delegate->varnholtSplitViewController->selectedRightScreen())
            screen->isTurnOffFromTime();
    }
    // A full reload, since both the jobs and the number of sections may have changed while the
    // screen was away.
    reloadTable();
}

// ==================================================================== sections

bool OffLineSetViewController::isBriefCaseDisabled() {
    // A missing record counts as not disabled, so the briefcase section is then shown.
    auto record = commonAppDelegate::configDefine();
    return record && record->disableOfflineBriefCase();
}

long OffLineSetViewController::logicalSection(long section) const {
    // Translates a table section into the fixed numbering of the kSection constants. With the
    // briefcase disabled its section is left out, so displayed 1 becomes logical 2 and displayed 2
    // becomes 3, while 0 stays 0. Every table callback that depends on the kind of section must go
    // through this before comparing with a constant.
    return isBriefCaseDisabled() && section >= 1 ? section + 1 : section;
}

long OffLineSetViewController::displayedSectionOfType(std::int64_t folderType) const {
    // The inverse of logicalSection for the two folder sections: one place is subtracted when the
    // briefcase section is left out. Other folder types have no section and give -1, which callers
    // have to check before using it in an index path.
    const long shift = isBriefCaseDisabled() ? 1 : 0;
    if (folderType == JobObject::kFolderTypeMyFolder) return kSectionMyFolder - shift;
    if (folderType == JobObject::kFolderTypeShareFolder) return kSectionShareFolder - shift;
    return -1;
}

long OffLineSetViewController::numberOfSectionsInTableView(ui::TableView& tableView) {
    (void)tableView;
    // Must agree with logicalSection: three displayed sections when the briefcase is left out,
    // otherwise four. The redraw methods compare this value with the table's own count to notice a
    // policy change.
    return isBriefCaseDisabled() ? 3 : 4;
}

long OffLineSetViewController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    switch (logicalSection(section)) {
        case kSectionNotice:
        case kSectionBriefCase:
            return 1;
        case kSectionMyFolder:
            // Counts through the same filter that the height and cell callbacks use, so row
            // numbers mean the same job in all three as long as the list does not change.
            return static_cast<long>(jobsOfType(jobListCopy(), JobObject::kFolderTypeMyFolder).size());
        case kSectionShareFolder:
            return static_cast<long>(jobsOfType(jobListCopy(), JobObject::kFolderTypeShareFolder).size());
        default:
            return 0;
    }
}

std::optional<double> OffLineSetViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) {
    (void)tableView;
    const long logical = logicalSection(indexPath.section);
    if (logical == kSectionNotice) return kNoticeRowHeight;
    if (logical == kSectionBriefCase) return kBriefCaseRowHeight;
    const auto jobs =
        jobsOfType(jobListCopy(), logical == kSectionMyFolder ? JobObject::kFolderTypeMyFolder
                                                              : JobObject::kFolderTypeShareFolder);
    // The list is fetched anew here and may be shorter than when the rows were counted, so a row
    // past its end gets the one-line height instead of an out-of-range access.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= jobs.size())
        return kFolderRowOffHeight;
    // The height follows isDel alone: 44 when the folder is off, 132 when it is on. Flipping isDel
    // therefore needs a row reload and not just new label texts.
    return jobs[static_cast<std::size_t>(indexPath.row)].second->isDel.load() ? kFolderRowOffHeight
                                                                              : kFolderRowOnHeight;
}

std::optional<double> OffLineSetViewController::heightForHeaderInSection(ui::TableView& tableView,
                                                                         long section) {
    (void)tableView;
    // The notice section has no header; viewForHeaderInSection returns no view for it either.
    return section == 0 ? 0.0 : kHeaderHeight;
}

std::optional<double> OffLineSetViewController::heightForFooterInSection(ui::TableView& tableView,
                                                                         long section) {
    (void)tableView;
    (void)section;
    return 0.0;
}

std::string OffLineSetViewController::titleForHeaderInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    switch (logicalSection(section)) {
        case kSectionBriefCase:
            return ns::localizedString("folder_name_briefcase");
        case kSectionMyFolder:
            return ns::localizedString("folder_name_myfolder2");
        case kSectionShareFolder:
            return ns::localizedString("folder_name_sharefolder2");
        default:
            return {};
    }
}

std::shared_ptr<ui::View> OffLineSetViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                           long section) {
    const long logical = logicalSection(section);
    // Covers the notice section and anything outside the known range.
    if (logical < kSectionBriefCase || logical > kSectionShareFolder) return nullptr;
    const double width =
        logical == kSectionBriefCase ? VHCommonUI::getMainScreenBounds().width() : kFolderHeaderWidth;
    auto header = std::make_shared<ui::View>(cg::Rect{0, 0, width, kHeaderHeight});

    auto title = std::make_shared<ui::Label>(cg::Rect{40, 0, 140, kHeaderHeight});
    title->setFont(ui::Font::boldSystemFont(17));
    title->setTextColor(ui::Color::rgb255(88, 97, 118));
    title->setBackgroundColor(ui::Color::clear());
    // Takes the displayed section, not the logical one, because titleForHeaderInSection does its
    // own translation. Passing the logical number would shift it twice when the briefcase is
    // disabled.
    title->setText(titleForHeaderInSection(tableView, section));
    header->addSubview(title);

    auto button = VHButton::createNewVHButtonDefault();
    button->setTitle(ns::localizedString("word_all_sync"), ui::ControlStates::Normal);
    button->setTag(kTagAllSync);
    button->setFrame({180, 3, 130, 36});
    button->setTitleColor(ui::Color::gray(), ui::ControlStates::Disabled);
    const std::weak_ptr<OffLineSetViewController> weak = weakSelf();
    bool enabled = false;
    if (logical == kSectionBriefCase) {
        enabled = briefCaseHoldsFiles();
        button->addTarget(
            this,
            [weak](ui::Control&, ui::Event*) {
                if (auto self = weak.lock()) self->doUpdateALLBriefCaseFile2();
            },
            ui::ControlEvent::TouchUpInside, "doUpdateALLBriefCaseFile2");
    } else {
        // The normal title colour is read once from a newly created button and kept in the member
        // for all later folder headers.
        if (!titleDefaultColor) titleDefaultColor = button->titleColorForState(ui::ControlStates::Normal);
        const auto jobs = jobListCopy();
        const bool granted = logical == kSectionMyFolder ? myFolderGranted() : shareFolderGranted();
        if (granted && titleDefaultColor) button->setTitleColor(titleDefaultColor, ui::ControlStates::Normal);
        if (logical == kSectionMyFolder) {
            const auto mine = jobsOfType(jobs, JobObject::kFolderTypeMyFolder);
            // any_of over an empty list is false, so a section without folders gets a disabled
            // button. Otherwise one folder that is switched on is enough, provided the server
            // grants offline use.
            enabled = granted && std::any_of(mine.begin(), mine.end(),
                                             [](const auto& entry) { return !entry.second->isDel.load(); });
            button->addTarget(
                this,
                [weak](ui::Control&, ui::Event*) {
                    if (auto self = weak.lock()) self->clickMyFolderUpdate();
                },
                ui::ControlEvent::TouchUpInside, "clickMyFolderUpdate");
        } else {
            const auto shareJobs = jobsOfType(jobs, JobObject::kFolderTypeShareFolder);
            enabled = granted && std::any_of(shareJobs.begin(), shareJobs.end(), [](const auto& entry) {
                          const std::int64_t flag = offlineFlagOf(entry.second);
                          // A shared folder with flag 2 enables the button whatever its isDel
                          // says. Flag 0 never does, and any other value, including the -1 of a
                          // job without info, counts only while the folder is on. For example,
                          // flag 1 with isDel set does not enable it, but flag 2 with isDel set
                          // does.
                          return flag == 2 || (flag != 0 && !entry.second->isDel.load());
                      });
            button->addTarget(
                this,
                [weak](ui::Control&, ui::Event*) {
                    if (auto self = weak.lock()) self->clickShareFolderUpdate();
                },
                ui::ControlEvent::TouchUpInside, "clickShareFolderUpdate");
        }
    }
    button->setEnabled(enabled);
    header->addSubview(button);
    return header;
}

// ==================================================================== cells

std::shared_ptr<ui::TableViewCell> OffLineSetViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const long logical = logicalSection(indexPath.section);
    const std::weak_ptr<OffLineSetViewController> weak = weakSelf();

    if (logical == kSectionNotice) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kCellCheckData);
        // Subviews and handlers are added only when a cell is first built. A recycled cell already
        // has them, and adding them again would stack controls and fire handlers twice. Values
        // that change are set below this block for new and recycled cells alike.
        if (!cell) {
            cell = makeCell(kCellCheckData);
            auto label = makeLabel({40, 7, 392, 32}, 0);
            label->setText(ns::localizedString("word_check_over_notice"));
            cell->contentView()->addSubview(label);
            auto toggle = std::make_shared<ui::Switch>(cg::Rect{448, 7, 80, 32});
            toggle->addTarget(
                this,
                [weak](ui::Control& sender, ui::Event*) {
                    if (auto self = weak.lock()) self->DidSwitchCheckData(static_cast<ui::Switch&>(sender));
                },
                ui::ControlEvent::ValueChanged, "DidSwitchCheckData");
            cell->contentView()->addSubview(toggle);
        }
        auto manager = commonAppDelegate::calDataManger();
        auto record = commonAppDelegate::configDefine();
        if (auto toggle = firstSubviewOf<ui::Switch>(cell->contentView());
            toggle && manager && manager->offlineThread() && record) {
            toggle->setOn(record->offlineNotifyDifference());
        }
        return cell;
    }

    if (logical == kSectionBriefCase) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kCellBriefCase);
        if (!cell) {
            cell = makeCell(kCellBriefCase);
            cell->contentView()->addSubview(makeLabel({40, 7, 240, 32}, kTagState));
            cell->contentView()->addSubview(makeLabel({40, 51, 240, 32}, kTagBriefCaseValidity));
            auto button =
                makeCellButton("offline_briefcase_delete_all", {360, 50, 140, 32}, kTagBriefCaseDelete);
            button->addTarget(
                this,
                [weak](ui::Control&, ui::Event*) {
                    if (auto self = weak.lock()) self->doClickBriefCaseDelete();
                },
                ui::ControlEvent::TouchUpInside, "doClickBriefCaseDelete");
            cell->contentView()->addSubview(button);
        }
        // From here on the labels are filled on every call, because a recycled cell still carries
        // the texts of its last use.
        if (auto state = labelWithTag(*cell, kTagState)) state->setText(getStatusStringFromBriefCase());
        if (auto validity = labelWithTag(*cell, kTagBriefCaseValidity)) {
            auto record = commonAppDelegate::configDefine();
            if (record && record->enableOfflineBriefCase()) {
                validity->setText(StorageServiceLogic::TimeOfOffLineDisapper(record->timeOfflineBriefCase()));
                validity->setTextColor(VHCommonUI::dynamicBlackColor());
            } else {
                validity->setText(ns::localizedString("offline_briefcase_not_available"));
                validity->setTextColor(ui::Color::gray());
            }
        }
        if (auto button = std::dynamic_pointer_cast<ui::Button>(
                cell->contentView()->viewWithTag(kTagBriefCaseDelete))) {
            button->setEnabled(briefCaseHoldsFiles());
        }
        return cell;
    }

    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellData);
    if (!cell) {
        cell = makeCell(kCellData);
        // Built with placeholder values; the real name, tags and states are set further down, once
        // the job for the row is known.
        createDataCell(*cell, std::string(), false, 0);
        addStatusFromCell(*cell, nullptr, 0);
    }
    const std::int64_t folderType =
        logical == kSectionMyFolder ? JobObject::kFolderTypeMyFolder : JobObject::kFolderTypeShareFolder;
    const auto jobs = jobsOfType(jobListCopy(), folderType);
    // The job list may have shrunk since the rows were counted, so the row is checked against this
    // snapshot before it is used as an index.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= jobs.size()) return cell;
    const auto& [listIndex, job] = jobs[static_cast<std::size_t>(indexPath.row)];

    auto name = labelWithTag(*cell, kTagName);
    auto toggle = firstSubviewOf<ui::Switch>(cell->contentView());
    auto start = firstSubviewOf<VHButton>(cell->contentView());
    auto state = labelWithTag(*cell, kTagState);
    auto progress = labelWithTag(*cell, kTagProgress);
    auto validity = labelWithTag(*cell, kTagValidity);
    if (!name || !toggle || !start || !state || !progress || !validity) return cell;

    if (folderType == JobObject::kFolderTypeMyFolder) {
        auto info = job->infoJobMyFolder();
        name->setText(info ? StorageServiceLogic::convertJobFolderName(info) : job->folderName());
    } else {
        name->setText(job->folderName());
    }
    // The tag holds the position in the whole list, not the row. With [share A, own B, own C],
    // own-folder row 1 is C with list position 2, so its switch gets 2 x kTagSwitchFactor. The
    // handlers divide by the factor and look up entry 2 in the unfiltered list; storing the row
    // would make them act on B.
    const int index = static_cast<int>(listIndex);
    toggle->setTag(kTagSwitchFactor * index);
    start->setTag(kTagSwitchFactor * index + kTagStartOffset);

    const bool on = !job->isDel.load();
    bool showStatus = false;
    if (folderType == JobObject::kFolderTypeMyFolder) {
        const bool granted = myFolderGranted();
        // An own folder shows its status lines only if it is on and also granted; the switch
        // displays that same combination, not isDel alone.
        showStatus = on && granted;
        toggle->setEnabled(granted);
        toggle->setOn(showStatus);
    } else {
        const bool granted = shareFolderGranted();
        // Only flag 1 leaves the switch to the user. With any other flag it still shows the
        // current state but cannot be moved.
        const bool userChoice = offlineFlagOf(job) == 1;
        showStatus = on;
        toggle->setOn(on && granted);
        toggle->setEnabled(granted && userChoice);
    }
    // Set in both directions on each call, since a recycled cell may have been left hidden or
    // visible by another folder.
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>>{state, progress, validity, start}) {
        view->setHidden(!showStatus);
    }
    if (showStatus) {
        state->setText(getStatusStringFromJob(job));
        progress->setText(getPercentStringFromJob(job));
        validity->setText(getValidityStringFromJob(job));
    }
    return cell;
}

// Adds the first line of a folder row: the name and the on/off switch. index is a position in the
// whole job list and goes into the switch's tag, which DidSwitch decodes. Call it once per cell,
// as it always adds new subviews.
void OffLineSetViewController::createDataCell(ui::TableViewCell& cell, const std::string& fileName, bool isOn,
                                              std::int64_t index) {
    auto name = makeLabel({40, 7, 392, 32}, kTagName);
    // Cutting long names in the middle keeps both their beginning and their end readable.
    name->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
    name->setText(fileName);
    cell.contentView()->addSubview(name);

    auto toggle = std::make_shared<ui::Switch>(cg::Rect{448, 7, 80, 32});
    toggle->setTag(static_cast<int>(kTagSwitchFactor * index));
    toggle->setOn(isOn);
    const std::weak_ptr<OffLineSetViewController> weak = weakSelf();
    toggle->addTarget(
        this,
        [weak](ui::Control& sender, ui::Event*) {
            if (auto self = weak.lock()) self->DidSwitch(static_cast<ui::Switch&>(sender));
        },
        ui::ControlEvent::ValueChanged, "DidSwitch");
    cell.contentView()->addSubview(toggle);
}

// Adds the second and third lines of a folder row: state, progress, validity and the download
// button. A null job leaves the texts empty for the caller to fill later. Like createDataCell it
// must run once per cell, and the tags given here are the ones ChangeLabelStatus uses to find the
// labels.
void OffLineSetViewController::addStatusFromCell(ui::TableViewCell& cell,
                                                 const std::shared_ptr<JobObject>& job, std::int64_t index) {
    auto state = makeLabel({40, 51, 240, 32}, kTagState);
    auto progress = makeLabel({350, 51, 180, 32}, kTagProgress);
    // As wide as the row allows beside the Download button: the copy's time in every language.
    auto validity = makeLabel({40, 95, 310, 32}, kTagValidity);
    if (job) {
        state->setText(getStatusStringFromJob(job));
        progress->setText(getPercentStringFromJob(job));
        validity->setText(getValidityStringFromJob(job));
    }
    cell.contentView()->addSubview(state);
    cell.contentView()->addSubview(progress);
    cell.contentView()->addSubview(validity);

    // The offset sets the button's tag apart from the switch's tag for the same job. Integer
    // division by kTagSwitchFactor still yields the index as long as the offset stays below the
    // factor.
    auto start = makeCellButton("title_status_download", {360, 91, 140, 32},
                                static_cast<int>(kTagSwitchFactor * index + kTagStartOffset));
    const std::weak_ptr<OffLineSetViewController> weak = weakSelf();
    start->addTarget(
        this,
        [weak](ui::Control& sender, ui::Event*) {
            if (auto self = weak.lock()) self->doClickStartButton(static_cast<ui::Button&>(sender));
        },
        ui::ControlEvent::TouchUpInside, "doClickStartButton");
    cell.contentView()->addSubview(start);
}

// ==================================================================== switches and buttons

void OffLineSetViewController::DidSwitchCheckData(ui::Switch& sender) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    // The record is changed first and then handed to keepSetting, so what is passed on already
    // holds the new value.
    record->setOfflineNotifyDifference(sender.isOn());
    keepSetting(*record);
}

void OffLineSetViewController::DidSwitch(ui::Switch& sender) {
    const auto jobs = jobListCopy();
    // Undoes the tag built for the row: 2 x kTagSwitchFactor gives list position 2. The snapshot
    // is new, so the position is range-checked before use.
    const long index = sender.tag() / kTagSwitchFactor;
    if (index < 0 || static_cast<std::size_t>(index) >= jobs.size()) return;
    const auto job = jobs[static_cast<std::size_t>(index)];
    const std::int64_t status = job->status.load();
    const bool busy = status == kOfflineJobTodoMaking || status == kOfflineJobDownloading;
    const bool on = sender.isOn();
    if (on && busy) {
        // Still being listed or downloaded: refused.
        sender.setOn(false);
        return;
    }
    if (!on && busy) sender.setEnabled(false);

    const std::string name = job->folderName();
    const std::string path = folderPathFor(job->folderType.load(), name);
    // Name and path are both sent: for a shared folder "Plans", filename is "Plans" and uk is
    // "/SHAREFOLDER/Plans".
    ns::Value userInfo = ns::Value::dictionary({{"filename", ns::Value(name)}, {"uk", ns::Value(path)}});
    // The poster is this object's address, cast from the same class type that instanceForObject
    // compares with, so a receiver can turn it back into a controller.
    const void* poster = static_cast<const void*>(this);
    if (on) {
        // isDel has to change before exeSwitchOn, because the redraw reads it for the row height,
        // the switch and the status lines. The notification goes out last, when job and screen
        // already agree.
        job->isDel.store(false);
        exeSwitchOn(path);
        ns::NotificationCenter::defaultCenter().post(JobObject::kOnNotification, poster, std::move(userInfo));
    } else {
        job->isDel.store(true);
        exeSwitchOff(path);
        ns::NotificationCenter::defaultCenter().post(JobObject::kOffNotification, poster,
                                                     std::move(userInfo));
    }
}

void OffLineSetViewController::doClickStartButton(ui::Button& sender) {
    const auto jobs = jobListCopy();
    // The tag is factor x index + offset, and integer division drops the offset.
    const long index = sender.tag() / kTagSwitchFactor;
    if (index < 0 || static_cast<std::size_t>(index) >= jobs.size()) return;
    const auto job = jobs[static_cast<std::size_t>(index)];
    const std::string name = job->folderName();
    const std::int64_t folderType = job->folderType.load();
    ns::Value userInfo = ns::Value::dictionary({{"filepath", ns::Value(name)}});
    // folderPathFor would give any other type the shared prefix, so uk is added only for the two
    // known folder types.
    if (folderType == JobObject::kFolderTypeMyFolder || folderType == JobObject::kFolderTypeShareFolder) {
        userInfo.mutableDictionary()["uk"] = ns::Value(folderPathFor(folderType, name));
    }
    ns::NotificationCenter::defaultCenter().post(JobObject::kStartDownloadNotification,
                                                 static_cast<const void*>(this), std::move(userInfo));
}

// ==================================================================== redrawing

void OffLineSetViewController::exeSwitchOn(const std::string& folderPath) {
    // Table views may be changed on the main thread only, so a call from elsewhere is re-posted
    // there. The closure copies the path, which may be gone by then, and holds the controller
    // weakly in case the screen closes first.
    if (!ns::RunLoop::isMainThread()) {
        const std::weak_ptr<OffLineSetViewController> weak = weakSelf();
        ns::performOnMain(
            [weak, folderPath] {
                if (auto self = weak.lock()) self->exeSwitchOn(folderPath);
            },
            false);
        return;
    }
    if (!setTableView) return;
    std::int64_t folderType;
    std::string name;
    if (folderPath.rfind("/FOLDER", 0) == 0) {
        folderType = JobObject::kFolderTypeMyFolder;
        // "/FOLDER/" is 8 characters long, so "/FOLDER/Docs" yields "Docs". A path with nothing
        // after the prefix yields an empty name, which avoids calling substr past the end.
        name = folderPath.size() > 8 ? folderPath.substr(8) : std::string();
    } else if (folderPath.rfind("/SHAREFOLDER", 0) == 0) {
        folderType = JobObject::kFolderTypeShareFolder;
        // The same with the 13 characters of "/SHAREFOLDER/".
        name = folderPath.size() > 13 ? folderPath.substr(13) : std::string();
    } else {
        return;
    }
    const long sectionCount = numberOfSectionsInTableView(*setTableView);
    // Reloading single sections cannot change how many there are, so a differing count needs a
    // full reload and the batch below is skipped.
    if (setTableView->numberOfSections() != sectionCount) {
        // The briefcase policy changed since the last reload: the sections differ.
        setTableView->reloadData();
        return;
    }
    const auto jobs = jobsOfType(jobListCopy(), folderType);
    std::optional<long> row;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // The first folder with this name in its section is taken. If none matches, no single row
        // is reloaded, but the sections still are.
        if (jobs[i].second->folderName() == name) {
            row = static_cast<long>(i);
            break;
        }
    }
    const long section = displayedSectionOfType(folderType);
    std::vector<long> sections;
    // Starts at 1 to leave the notice section alone; the remaining sections are reloaded together
    // with their headers, whose buttons depend on the jobs' state.
    for (long s = 1; s < sectionCount; ++s) sections.push_back(s);
    setTableView->beginUpdates();
    // Checked against the table's own row count as well, because the job list may hold rows the
    // table has not loaded yet.
    if (row && *row < setTableView->numberOfRowsInSection(section)) {
        setTableView->reloadRowsAtIndexPaths({ui::IndexPath(section, *row)}, ui::TableViewRowAnimation::Fade);
    }
    setTableView->reloadSections(sections, ui::TableViewRowAnimation::Fade);
    setTableView->endUpdates();
}

void OffLineSetViewController::exeSwitchOff(const std::string& folderPath) {
    // The redraw takes on or off from the job's isDel and not from the call, so both directions
    // share one path. Set isDel before calling either.
    exeSwitchOn(folderPath);
}

void OffLineSetViewController::ChangeLabelStatus(const std::shared_ptr<JobObject>& job) {
    // Updates the three status labels of one visible row in place, without a reload or animation,
    // which suits frequent progress changes. It does not move itself to the main thread as
    // exeSwitchOn does, so it must be called there. Height, switch and header button are left as
    // they are; a change to isDel needs exeSwitchOn or exeSwitchOff.
    if (!job || !setTableView) return;
    const std::int64_t folderType = job->folderType.load();
    const long section = displayedSectionOfType(folderType);
    // Also rejects the -1 given for folder types that have no section.
    if (section < 0 || section >= setTableView->numberOfSections()) return;
    const std::string name = job->folderName();
    const auto jobs = jobsOfType(jobListCopy(), folderType);
    for (std::size_t row = 0; row < jobs.size(); ++row) {
        if (jobs[row].second->folderName() != name) continue;
        auto cell = setTableView->cellForRowAtIndexPath(ui::IndexPath(section, static_cast<long>(row)));
        // The table has no cell for a row that is scrolled out of view. Nothing is lost, since
        // cellForRowAtIndexPath fills in the current texts when the row comes back.
        if (!cell) return;
        const std::pair<int, std::string> texts[] = {
            {kTagState, getStatusStringFromJob(job)},
            {kTagProgress, getPercentStringFromJob(job)},
            {kTagValidity, getValidityStringFromJob(job)},
        };
        for (const auto& [tag, text] : texts) {
            if (auto label = labelWithTag(*cell, tag)) {
                label->setText(text);
                label->setNeedsDisplay();
            }
        }
        return;
    }
}

void OffLineSetViewController::reloadTable() {
    if (setTableView) setTableView->reloadData();
}

void OffLineSetViewController::reloadBriefCaseSections() {
    if (!setTableView) return;
    const long sectionCount = numberOfSectionsInTableView(*setTableView);
    // As in exeSwitchOn, a changed number of sections can only be handled by a full reload.
    if (setTableView->numberOfSections() != sectionCount) {
        setTableView->reloadData();
        return;
    }
    // The sections from 1 on hold the briefcase row (or, with the briefcase off, nothing of it).
    std::vector<long> sections;
    for (long s = 1; s < sectionCount; ++s) sections.push_back(s);
    setTableView->beginUpdates();
    setTableView->reloadSections(sections, ui::TableViewRowAnimation::Fade);
    setTableView->endUpdates();
}

// ==================================================================== texts

std::string OffLineSetViewController::getStatusStringFromJob(const std::shared_ptr<JobObject>& job) const {
    if (!job) return {};
    switch (job->status.load()) {
        case kOfflineJobInit:
            return ns::localizedString("word_status_none");
        case kOfflineJobDone:
            return ns::localizedString("word_status_deal_over");
        case kOfflineJobTodoMaking:
            return ns::localizedString("word_status_deal_obj_creating");
        case kOfflineJobDownloading:
            // The downloading status alone does not mean that data is moving: with isDownloading
            // false, the download stopped partway and is shown as interrupted.
            return ns::localizedString(job->isDownloading.load() ? "word_status_downloading"
                                                                 : "word_status_download_break");
        default:
            return {};
    }
}

std::string OffLineSetViewController::getPercentStringFromJob(const std::shared_ptr<JobObject>& job) const {
    if (!job) return {};
    switch (job->status.load()) {
        case kOfflineJobInit:
        case kOfflineJobTodoMaking:
            return ns::localizedString("word_progress_none");
        case kOfflineJobDone: {
            // Items that cannot be kept on the device were passed over: say so beside "Complete".
            const auto passedOver = static_cast<long>(job->passedOverItems.size());
            // With nothing passed over only the completion text is returned; with 3 items passed
            // over, the completion text is followed by " / " and the passed-over text formatted
            // with 3.
            if (passedOver == 0) return ns::localizedString("word_progress_over");
            return ns::localizedString("word_progress_over") + " / " +
                   ns::localizedFormat("custom_offline_passed_over", passedOver);
        }
        case kOfflineJobDownloading:
            // Index and count are loaded one after the other while a download may be running, so
            // the pair is a momentary reading for display and not a consistent state to decide on.
            return ns::localizedFormat("custom_progress_is",
                                       static_cast<long>(job->data->downloadIndex.load()),
                                       static_cast<long>(job->data->downloadCount.load()));
        default:
            return {};
    }
}

std::string OffLineSetViewController::getStatusStringFromBriefCase() const {
    auto engine = OffLineBatchThread::current();
    // The order of the checks matters. A running download wins even before any file is listed,
    // then an empty briefcase reads as not downloaded. Only with files present and no download
    // running does the record's flag decide: still set means interrupted, cleared or no record
    // means finished.
    if (engine && engine->isBriefCaseDownloading()) return ns::localizedString("word_status_downloading");
    if (!briefCaseHoldsFiles()) return ns::localizedString("word_status_none");
    auto record = commonAppDelegate::configDefine();
    return ns::localizedString(record && record->isOfflineBriefCaseDownloading()
                                   ? "word_status_download_break"
                                   : "word_status_deal_over");
}

std::string OffLineSetViewController::getValidityStringFromJob(const std::shared_ptr<JobObject>& job) const {
    // A folder never downloaded has no offline copy, so no time left beside its "Not downloaded".
    if (!job || job->status.load() == kOfflineJobInit) return {};
    // Said as the offline copy's time ("Offline copy: 1 h 59 min left"): beside a finished
    // download, a bare "1 h 59 min left" read as the download's own time.
    if (job->folderType.load() == JobObject::kFolderTypeMyFolder)
        return ns::localizedFormat("custom_offline_copy_validity", StorageServiceLogic::TimeOfOffLineDisapper());
    auto info = job->infoJob();
    // Without info, -1 is passed as the expiry time.
    std::string text = StorageServiceLogic::TimeOfOffLineDisapper(info ? info->expiretime() : -1);
    // For a shared folder with flag 2, the "none" text is replaced by the "ended" text. The test
    // compares translated strings, so it works only while TimeOfOffLineDisapper returns the text
    // of this same key.
    if (text == ns::localizedString("word_enabled_time_none") && info && info->offlineflg() == 2) {
        text = ns::localizedString("word_enabled_time_end");
    }
    return ns::localizedFormat("custom_offline_copy_validity", text);
}

// ==================================================================== closing

void OffLineSetViewController::doCancel() {
    // Dismisses the screen that shared() finds, which may be the application delegate's and not
    // this object. This controller is used only when no other is found. The local shared pointer
    // keeps the chosen screen alive throughout the dismiss call.
    std::shared_ptr<ui::ViewController> screen = shared();
    if (!screen) screen = sharedSelf();
    SafeModalViewControllerPresenter::dismiss(screen, true);
}
