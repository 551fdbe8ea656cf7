// The facade's offline icons fed from the offline store and a recording engine's briefcase
// lists, the contact and group badges, the row time colour, the date titles of labels and
// buttons, the snapshot image of a view, and the data manager's forwarders of the memo and chat
// hooks to the application delegate.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/Device.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/data/DataLayerTestSupport.h"
#include "tests/data/OfflineEngineDoubles.h"
#include "tests/support/ScopedLanguage.h"

namespace {

using SSL = StorageServiceLogic;
using Strings = std::vector<std::string>;
using Records = std::vector<std::shared_ptr<fileInformation>>;

// For folder records the icon functions are expected to return these marks whole. A file record
// gets the suffix worked into its own type icon instead, so a changed PDF is "icon_pdf_upd.png"
// and a changed folder is just kUpd.
constexpr const char* kUpd = StorageServiceLogic::kOfflineUpdateMark;
constexpr const char* kDel = StorageServiceLogic::kOfflineDeleteMark;
// The expected icon of an offline folder when neither the jobs nor the briefcase report anything
// for it.
constexpr const char* kPlain = "icon_folder_offline.png";

// Builds an offline record. The uk is what a job's update and delete lists are matched against,
// and the extension in the name gives the file icon, "a.pdf" leading to icon_pdf. Path and name
// may stay empty where the uk alone decides, as for the root folders.
std::shared_ptr<fileInformation> offline(const std::string& uk, bool folder, const std::string& fullPath = "",
                                         const std::string& name = "") {
    auto info = std::make_shared<fileInformation>();
    info->setUk(uk);
    info->setFileType(folder ? fileInformation::kFileTypeFolder : fileInformation::kFileTypeFile);
    info->setFullPath(fullPath);
    info->setDisplayName(name);
    info->setIsOffLineMode(true);
    return info;
}

// A briefcase entry (local or as the server has it).
std::shared_ptr<fileInformation> entry(const std::string& fullPath, std::optional<std::string> timestamp,
                                       bool downloaded = true) {
    // The name is fixed while the path varies, so the expected icon stays in the icon_pdf family
    // whatever path a case uses. Entries built with the same fullPath on the local and server side
    // stand for the same file, and their timestamps then tell whether it changed.
    auto info = offline("/FILE/" + fullPath, false, fullPath, "report.pdf");
    info->setIsBriefCaseFile(true);
    info->setTimestamp(std::move(timestamp));
    info->setIsBriefCaseFileDownloaded(downloaded);
    return info;
}

// Builds one store job. Updates and deletes hold uks, while pending holds whole records that are
// still to be downloaded. Setting isDel marks the job itself as being deleted, and the root folder
// cases expect such a job to be passed over.
OffLineStoreJob job(std::int64_t folderType, Strings updates, Strings deletes, Records pending = {},
                    bool isDel = false) {
    OffLineStoreJob result;
    result.folderName = "Docs";
    result.folderType = folderType;
    result.isDel = isDel;
    result.data.updateFiles = std::move(updates);
    result.data.deleteFiles = std::move(deletes);
    result.data.downloadNeedFile = std::move(pending);
    return result;
}

// The folder type decides which records a job may answer for: a job of one type stays silent about
// keys and roots of the other.
constexpr std::int64_t kMy = OffLineStoreJob::kFolderTypeMyFolder;
constexpr std::int64_t kShare = OffLineStoreJob::kFolderTypeShareFolder;

// Feeds the icon functions from their two sources. Those functions take only a record, so the
// store's job list and the engine's briefcase lists have to be in place on the manager before each
// call.
class StorageServiceLogicOfflineIconsTest : public datatest::DataLayerTest {
protected:
    // The base set-up comes first, and the manager must exist before the engine can be attached to
    // it.
    void SetUp() override {
        DataLayerTest::SetUp();
        makeManager();
        manager_->setOfflineThread(engine_);
    }
    // Detaches the engine before the base class takes its fixture down. GoogleTest runs TearDown
    // even after a fatal failure in SetUp, hence the check for a manager that was never made.
    void TearDown() override {
        if (manager_) manager_->setOfflineThread(nullptr);
        DataLayerTest::TearDown();
    }
    // Replaces the whole target list, so no job of an earlier case stays behind. The callback
    // holds jobs by reference and moves from it, which relies on update running it before
    // returning.
    void setJobs(std::vector<OffLineStoreJob> jobs) {
        manager_->offLineStore()->update([&](OffLineStore::Snapshot& s) { s.targetList = std::move(jobs); });
    }
    // Replaces both lists at once, the local one first and the server's second. Swapping them
    // would turn "held here, gone there" into a server entry without a local one, which counts for
    // nothing.
    void setBriefCase(Records local, Records online) {
        engine_->setBriefCaseLists(std::make_shared<BriefCaseList>(std::move(local)),
                                   std::make_shared<BriefCaseList>(std::move(online)));
    }

    // GoogleTest constructs a new fixture for each test, so every test starts with its own engine
    // and no recorded lists from another.
    std::shared_ptr<offlinedoubles::RecordingOfflineEngine> engine_ =
        std::make_shared<offlinedoubles::RecordingOfflineEngine>();
};

// A held file is looked up among the server entries by path, then the timestamps are compared.
// With "t1" held, "t1" on the server leaves the icon plain, "t2" marks it updated, and an empty or
// missing timestamp marks it deleted. A path missing from the server list is not a deletion: the
// icon stays plain.
TEST_F(StorageServiceLogicOfflineIconsTest, BriefCaseFileAgainstItsServerEntry) {
    struct Case {
        const char* name;
        Records online;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no server entry", {entry("FOLDER/other.pdf", "t9")}, "icon_pdf.png"},
        {"gone from the server", {entry("FOLDER/report.pdf", "")}, "icon_pdf_del.png"},
        {"gone, no timestamp at all", {entry("FOLDER/report.pdf", std::nullopt)}, "icon_pdf_del.png"},
        {"unchanged", {entry("FOLDER/report.pdf", "t1")}, "icon_pdf.png"},
        {"changed on the server", {entry("FOLDER/report.pdf", "t2")}, "icon_pdf_upd.png"},
    };
    // The same object serves as the single local entry and as the record asked about, so only the
    // server side differs between the cases.
    const auto held = entry("FOLDER/report.pdf", "t1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setBriefCase({held}, c.online);
        EXPECT_EQ(SSL::getFileImageByFileInfoOffLine(held), c.expected);
        // For an offline record the general entry point must give the same answer as the offline
        // one.
        EXPECT_EQ(SSL::getFileImageByFileInfo(held), c.expected);
    }
}

// The jobs are asked in list order and the first one with something to say about the record
// decides. Within one job, a file in both lists is shown as deleted, but a folder in both lists is
// shown as updated.
TEST_F(StorageServiceLogicOfflineIconsTest, RecordsBelowTheRootsTakeTheFirstAnsweringJob) {
    const std::string uk = "/FILE/Docs/a.pdf";
    const auto file = offline(uk, false, "/Docs/a.pdf", "a.pdf");
    const auto folder = offline("/FOLDER/Docs/sub", true, "/Docs/sub", "sub");
    // This file's path /Docs/sub/x.txt lies below the folder's /Docs/sub, though its uk is not the
    // folder's. A folder must therefore show the update mark for a pending download inside it.
    const auto pendingInSub = offline("/FILE/Docs/sub/x.txt", false, "/Docs/sub/x.txt", "x.txt");
    // Shares the uk of the file but has another path, so the pending download can only be matched
    // by uk.
    const auto pendingFile = offline(uk, false, "/elsewhere/a.pdf", "a.pdf");
    struct Case {
        const char* name;
        std::shared_ptr<fileInformation> record;
        std::vector<OffLineStoreJob> jobs;
        std::string expected;
    };
    // In "the first answer wins" the first job lists the uk as deleted and the second as updated,
    // so the result is the deleted icon. In "a silent job passes to the next" the first job knows
    // only /FILE/other, and the second one decides.
    const std::vector<Case> cases = {
        {"changed file", file, {job(kMy, {uk}, {})}, "icon_pdf_upd.png"},
        {"gone file", file, {job(kMy, {}, {uk})}, "icon_pdf_del.png"},
        {"in both lists", file, {job(kMy, {uk}, {uk})}, "icon_pdf_del.png"},
        {"changed folder", folder, {job(kMy, {"/FOLDER/Docs/sub"}, {"/FOLDER/Docs/sub"})}, kUpd},
        {"gone folder", folder, {job(kMy, {}, {"/FOLDER/Docs/sub"})}, kDel},
        {"file still to download", file, {job(kMy, {}, {}, {pendingFile})}, "icon_pdf_upd.png"},
        {"folder holding a file to download", folder, {job(kMy, {}, {}, {pendingInSub})}, kUpd},
        {"shared-folder job does not look at My Folder keys", file, {job(kShare, {uk}, {})}, "icon_pdf.png"},
        {"a silent job passes to the next",
         file,
         {job(kMy, {"/FILE/other"}, {}), job(kMy, {}, {uk})},
         "icon_pdf_del.png"},
        {"the first answer wins", file, {job(kMy, {}, {uk}), job(kMy, {uk}, {})}, "icon_pdf_del.png"},
        {"no job answers: plain offline folder", folder, {job(kMy, {}, {})}, kPlain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setJobs(c.jobs);
        EXPECT_EQ(SSL::getFileImageByFileInfoOffLine(c.record), c.expected);
    }

    // Shared Folder keys are looked at by Shared Folder jobs only.
    const auto shared = offline("/SHAREFILE/Team/b.xlsx", false, "/Team/b.xlsx", "b.xlsx");
    // The first job lists the shared key as updated. Had it been consulted, the icon would be
    // icon_excel_upd.png, so the deleted icon proves that the My Folder job was skipped.
    setJobs({job(kMy, {"/SHAREFILE/Team/b.xlsx"}, {}), job(kShare, {}, {"/SHAREFILE/Team/b.xlsx"})});
    EXPECT_EQ(SSL::getFileImageByFileInfoOffLine(shared), "icon_excel_del.png");

    // Without an answer the online icon shows, the favourite folder icon in its offline form.
    auto shortcut = offline(fileInformation::kOffLineFvrtFileUk, false, "/x", "Plans.folder.fvrt");
    // Empties the job list so that no job can answer and the fallback icon is reached.
    setJobs({});
    EXPECT_EQ(SSL::getFileImageByFileInfoOnLine(shortcut), "icon_folder_fvrt.png");
    EXPECT_EQ(SSL::getFileImageByFileInfoOffLine(shortcut), "icon_folder_offline_fvrt.png");
    // This folder has neither path nor name, so its uk alone has to lead to the favourites icon.
    const auto favourites = offline("UK_OFFLINE_FVRTFOLDER", true);
    EXPECT_EQ(SSL::getFileImageByFileInfoOffLine(favourites), "icon_folder_offline_fvrt.png");
}

// A root folder summarises its jobs instead of looking for its own uk in them: a non-empty list in
// a job of the matching type is enough, which is why the key "k" belongs to no record. The offline
// root joins the jobs of both types with the briefcase, and an update from either source outranks
// a deletion from the other.
TEST_F(StorageServiceLogicOfflineIconsTest, TheFourRoots) {
    // My Folder, Shared Folder and the briefcase count as roots only as folders whose father is
    // the offline root. The two flags let a case break one of these conditions. The offline root
    // itself is built without a father.
    auto root = [](const std::string& uk, bool childOfRoot = true, bool folder = true) {
        auto info = offline(uk, folder);
        if (childOfRoot) info->setFatherid(std::string("UK_OFFLINEFOLDER"));
        return info;
    };
    // These three lists describe the same path. Against the held timestamp "old", "new" means
    // changed on the server and the empty one means gone.
    const Records changedBriefCase = {entry("FOLDER/r.pdf", "new")};
    const Records goneBriefCase = {entry("FOLDER/r.pdf", "")};
    const Records held = {entry("FOLDER/r.pdf", "old")};
    struct Case {
        const char* name;
        std::shared_ptr<fileInformation> record;
        std::vector<OffLineStoreJob> jobs;
        Records online;
        // Optional, because a record with a root's uk that is not a folder gets no icon at all.
        std::optional<std::string> expected;
    };
    // Example of a skipped job: the first My Folder job has an update but isDel set, the second
    // has only a deletion, so the mark is kDel. Were the first one counted, it would be kUpd.
    // Within one live job the update list is looked at before the deletions, so "k" in both gives
    // kUpd.
    const std::vector<Case> cases = {
        {"My Folder with a change",
         root("UK_OFFLINE_MYFOLDER"),
         {job(kShare, {}, {"k"}), job(kMy, {"k"}, {})},
         {},
         kUpd},
        {"My Folder: update before deletion in a job",
         root("UK_OFFLINE_MYFOLDER"),
         {job(kMy, {"k"}, {"k"})},
         {},
         kUpd},
        {"My Folder: a job being deleted counts not",
         root("UK_OFFLINE_MYFOLDER"),
         {job(kMy, {"k"}, {}, {}, true), job(kMy, {}, {"k"})},
         {},
         kDel},
        {"My Folder without changes", root("UK_OFFLINE_MYFOLDER"), {job(kShare, {"k"}, {})}, {}, kPlain},
        {"Shared Folder with a deletion",
         root("UK_OFFLINE_SHAREFOLDER"),
         {job(kMy, {"k"}, {}), job(kShare, {}, {"k"})},
         {},
         kDel},
        {"a root that is not an entry of the offline root",
         root("UK_OFFLINE_MYFOLDER", false),
         {job(kMy, {"k"}, {})},
         {},
         kPlain},
        {"a root that is no folder",
         root("UK_OFFLINE_MYFOLDER", true, false),
         {job(kMy, {"k"}, {})},
         {},
         std::nullopt},
        {"briefcase folder", root("UK_OFFLINE_BRIEFCASEFOLDER"), {}, goneBriefCase, kDel},
        {"offline root: only one briefcase file changed on the server",
         root("UK_OFFLINEFOLDER", false),
         {},
         changedBriefCase,
         kUpd},
        {"offline root: jobs deleted, briefcase changed",
         root("UK_OFFLINEFOLDER", false),
         {job(kMy, {}, {"k"})},
         changedBriefCase,
         kUpd},
        {"offline root: jobs changed, briefcase gone",
         root("UK_OFFLINEFOLDER", false),
         {job(kShare, {"k"}, {})},
         goneBriefCase,
         kUpd},
        {"offline root: jobs deleted, briefcase gone",
         root("UK_OFFLINEFOLDER", false),
         {job(kMy, {}, {"k"})},
         goneBriefCase,
         kDel},
        {"offline root: briefcase gone only", root("UK_OFFLINEFOLDER", false), {}, goneBriefCase, kDel},
        {"offline root: jobs deleted, briefcase plain",
         root("UK_OFFLINEFOLDER", false),
         {job(kMy, {}, {"k"})},
         {},
         kDel},
        {"offline root: nothing",
         root("UK_OFFLINEFOLDER", false),
         {job(kMy, {"k"}, {}, {}, true)},
         {},
         kPlain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setJobs(c.jobs);
        // The held file is present locally in every case. Where the online list is empty it finds
        // no counterpart and adds nothing to the result.
        setBriefCase(held, c.online);
        EXPECT_EQ(SSL::getFileImageByFileInfoOffLine(c.record), c.expected);
    }
}

// The folder icon sums up the local entries against their server entries. One changed or not yet
// downloaded file is enough for the update mark, a gone file gives the deletion mark only if no
// update is found, and a server entry without a local one is ignored.
TEST_F(StorageServiceLogicOfflineIconsTest, BriefCaseFolderIcon) {
    struct Case {
        const char* name;
        Records local;
        Records online;
        std::string expected;
    };
    // The last two cases hold the same pair, "a" changed from t to u and "b" gone, with the server
    // entries in opposite order. Both expect kUpd, so the scan must not settle on the deletion
    // when it meets that first.
    const std::vector<Case> cases = {
        {"empty", {}, {}, kPlain},
        {"server entry without a local one", {}, {entry("FOLDER/a", "")}, kPlain},
        {"unchanged and downloaded", {entry("FOLDER/a", "t")}, {entry("FOLDER/a", "t")}, kPlain},
        {"unchanged but not downloaded", {entry("FOLDER/a", "t", false)}, {entry("FOLDER/a", "t")}, kUpd},
        {"changed", {entry("FOLDER/a", "t")}, {entry("FOLDER/a", "u")}, kUpd},
        {"gone", {entry("FOLDER/a", "t")}, {entry("FOLDER/a", "")}, kDel},
        {"gone after a change",
         {entry("FOLDER/a", "t"), entry("FOLDER/b", "t")},
         {entry("FOLDER/a", "u"), entry("FOLDER/b", "")},
         kUpd},
        {"a change after a gone one",
         {entry("FOLDER/a", "t"), entry("FOLDER/b", "t")},
         {entry("FOLDER/b", ""), entry("FOLDER/a", "u")},
         kUpd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setBriefCase(c.local, c.online);
        EXPECT_EQ(SSL::getIconNameBriefCase(), c.expected);
    }
    // Without an engine the briefcase is empty.
    manager_->setOfflineThread(nullptr);
    // The engine still holds the lists of the last case, which gave kUpd, so the plain icon shows
    // that the answer follows the engine attached to the manager at the time of the call.
    EXPECT_EQ(SSL::getIconNameBriefCase(), kPlain);
}

// The job lists this record's uk as updated, which would give icon_pdf_upd.png if the record were
// offline. With the offline flag cleared the offline function answers with no value, and the
// general one falls back to the plain type icon.
TEST_F(StorageServiceLogicOfflineIconsTest, OnlineRecordsHaveNoOfflineIcon) {
    auto online = offline("/FILE/a", false, "/a", "a.pdf");
    online->setIsOffLineMode(false);
    setJobs({job(kMy, {"/FILE/a"}, {})});
    EXPECT_EQ(SSL::getFileImageByFileInfoOffLine(online), std::nullopt);
    EXPECT_EQ(SSL::getFileImageByFileInfo(online), "icon_pdf.png");
    // A null record is accepted and yields no icon.
    EXPECT_EQ(SSL::getFileImageByFileInfoOffLine(nullptr), std::nullopt);
}

// With share range 0 the badge names one access level. With canedit 1 and a range other than 0,
// editpermission shapes the name: 0 appends ReadOnly, 1 appends CanEditPartially, and 5 with range
// 1 leaves CanEditPartially alone. Contacts and groups must agree in each case.
TEST_F(StorageServiceLogicOfflineIconsTest, ContactAndGroupBadges) {
    struct Case {
        std::int64_t canedit;
        std::int64_t editpermission;
        std::int64_t shareRange;
        std::optional<std::string> expected;
    };
    // canedit 1 is access type 1, editpermission 1 without it 2, anything else 3.
    const std::vector<Case> cases = {
        {1, 0, 0, "CanEdit.png"},          {1, 1, 2, "CanEdit_CanEditPartially.png"},
        {1, 0, 1, "CanEdit_ReadOnly.png"}, {1, 5, 1, "CanEditPartially.png"},
        {0, 1, 0, "CanEditPartially.png"}, {0, 0, 0, "ReadOnly.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.canedit) + "/" + std::to_string(c.editpermission) + "/" +
                     std::to_string(c.shareRange));
        auto contact = std::make_shared<PhoneBookItem>();
        auto group = std::make_shared<PhoneGroupItem>();
        // The two pointers have different types, so both are cast to the common base to form one
        // initializer list. The shared pointers above keep ownership while the loop fills both
        // rows alike.
        for (CalendarLogInfo* row :
             {static_cast<CalendarLogInfo*>(contact.get()), static_cast<CalendarLogInfo*>(group.get())}) {
            row->setCanedit(c.canedit);
            row->setEditpermission(c.editpermission);
            row->setShareRange(c.shareRange);
        }
        EXPECT_EQ(SSL::getAccessImageNamePhoneBook(contact), c.expected);
        EXPECT_EQ(SSL::getAccessImageNamePhoneGroup(group), c.expected);
    }
    EXPECT_EQ(SSL::getAccessImageNamePhoneBook(nullptr), std::nullopt);
    EXPECT_EQ(SSL::getAccessImageNamePhoneGroup(nullptr), std::nullopt);
}

// The normal colour is dynamic: black in the light style and white in the dark one. A null record
// gets that same colour, and a file being copied turns grey.
TEST_F(StorageServiceLogicOfflineIconsTest, RowTimeColourGreyWhileCopying) {
    auto file = offline("/FILE/a", false);
    const ui::Color normal = SSL::displayTimeColor(file);
    EXPECT_EQ(normal.resolved(ui::UserInterfaceStyle::Light), ui::Color::black());
    EXPECT_EQ(normal.resolved(ui::UserInterfaceStyle::Dark), ui::Color::white());
    EXPECT_EQ(SSL::displayTimeColor(nullptr), normal);

    // The action type and the action file type are set together, as it is the pair that describes
    // a copy in progress.
    file->setActionType(std::string(fileInformation::kActionTypeCopy));
    file->setActionFileType(std::string(fileInformation::kActionFileTypeCopying));
    EXPECT_EQ(SSL::displayTimeColor(file), ui::Color::gray());

    // Before the dark appearance existed the black is black in both.
    ui::Device::current().setSystemVersion("12.4");
    // The colour is fetched under version 12.4 but resolved after the version is put back. It
    // still comes out black in the dark style, so the choice is made when the colour is created
    // and not when it is resolved.
    const ui::Color old = SSL::displayTimeColor(nullptr);
    // The device object is shared by the whole process, so the version must be put back or later
    // tests would run under 12.4.
    ui::Device::current().setSystemVersion("");
    EXPECT_EQ(old.resolved(ui::UserInterfaceStyle::Dark), ui::Color::black());
}

// The title's form depends on the interface language and on the region in AppleLocale, both read
// again at each call. Month, day, hour and minute are padded: 2026, 3, 5, 9, 7 becomes "Mar. 05,
// 2026 09:07".
TEST_F(StorageServiceLogicOfflineIconsTest, DateTitleOnLabelsAndButtonsOnly) {
    ns::UserDefaults::standardUserDefaults()->setString("en_US", "AppleLocale");
    auto label = std::make_shared<ui::Label>();
    auto button = std::make_shared<ui::Button>();
    auto other = std::make_shared<ui::TextField>();
    other->setText("keep");
    // Set beforehand to show that the call writes the title of the normal state and leaves the
    // highlighted one alone.
    button->setTitle(std::string("before"), ui::ControlStates::Highlighted);
    SSL::beginOrEndTimeSetTitleByButton(label, 2026, 3, 5, 9, 7);
    SSL::beginOrEndTimeSetTitleByButton(button, 2026, 12, 24, 18, 30);
    // A text field has a text too, but it is neither label nor button, so the call must leave
    // "keep" in place. The null control on the next line must simply be ignored.
    SSL::beginOrEndTimeSetTitleByButton(other, 2026, 3, 5, 9, 7);
    SSL::beginOrEndTimeSetTitleByButton(nullptr, 2026, 3, 5, 9, 7);
    EXPECT_EQ(label->text(), "Mar. 05, 2026 09:07");
    EXPECT_EQ(button->titleForState(ui::ControlStates::Normal), "Dec. 24, 2026 18:30");
    EXPECT_EQ(button->titleForState(ui::ControlStates::Highlighted), "before");
    EXPECT_EQ(other->text(), "keep");

    ns::UserDefaults::standardUserDefaults()->setString("ja_JP", "AppleLocale");
    SSL::beginOrEndTimeSetTitleByButton(label, 2026, 3, 5, 9, 7);
    EXPECT_EQ(label->text(), "2026年03月05日 09:07");

    // The Chinese interface writes dates the Chinese way in any region but Japan's, which keeps
    // its own; another language in that region stays English.
    struct Case {
        const char* language;
        const char* locale;
        const char* title;
    };
    for (const Case& c : {Case{"zh-Hans", "zh_CN", "2026年12月24日 18:30"}, Case{"zh-Hans", "en_US", "2026年12月24日 18:30"},
                          Case{"zh-Hans", "ja_JP", "2026年12月24日 18:30"}, Case{"en", "zh_CN", "Dec. 24, 2026 18:30"}}) {
        // The guard needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, and the title would be written in the previous language.
        testsupport::ScopedLanguage language(c.language);
        ns::UserDefaults::standardUserDefaults()->setString(c.locale, "AppleLocale");
        SSL::beginOrEndTimeSetTitleByButton(label, 2026, 12, 24, 18, 30);
        EXPECT_EQ(label->text(), c.title) << c.language << " " << c.locale;
    }
    // The standard defaults are shared between tests, so the region is removed again to keep it
    // from changing the date texts of others.
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey("AppleLocale");
}

// The image covers the view's bounds at one pixel per point, so a 6 by 4 view gives 6 by 4 pixels
// whatever the screen's scale.
TEST_F(StorageServiceLogicOfflineIconsTest, ScreenContentsAtBoundsSizeAndScaleOne) {
    EXPECT_EQ(SSL::imageWithScreenContents(nullptr), nullptr);
    // The origin is deliberately not zero. If the snapshot were drawn at the frame's position, the
    // content would be shifted by 30 and 40 and fall outside the image.
    auto view = std::make_shared<ui::View>(cg::Rect{30, 40, 6, 4});
    view->setBackgroundColor(ui::Color::rgba(1, 0, 0));
    // Placed in the parent's coordinates, covering columns 3 to 5 over the full height, so it also
    // proves that subviews are drawn.
    auto right = std::make_shared<ui::View>(cg::Rect{3, 0, 3, 4});
    right->setBackgroundColor(ui::Color::rgba(0, 0, 1));
    view->addSubview(right);
    const auto image = SSL::imageWithScreenContents(view);
    // Fatal on failure, because the lines below dereference the image.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 6);
    EXPECT_EQ(image->pixelHeight(), 4);
    EXPECT_EQ(image->scale(), 1.0);
    EXPECT_TRUE(image->pixelAt(0, 0).near({255, 0, 0, 255}));
    // Column 2 is the last red one and column 3 the first blue one, so a shift by a single pixel
    // would show.
    EXPECT_TRUE(image->pixelAt(2, 3).near({255, 0, 0, 255}));
    EXPECT_TRUE(image->pixelAt(3, 0).near({0, 0, 255, 255}));
    EXPECT_TRUE(image->pixelAt(5, 3).near({0, 0, 255, 255}));
}

// The application delegate of the frame, as far as the data manager's hooks go.
class HookRecordingDelegate : public AppDelegateShared {
public:
    void changeMemoViewController() override { ++memo; }
    void logicChatViewController() override { ++chat; }
    int memo = 0;
    int chat = 0;
};

// The memo notification must call the memo hook alone, and the server version notification must
// call both hooks, once each. The numbers carried, or their absence for the memo notification,
// make no difference to the counts.
TEST_F(StorageServiceLogicOfflineIconsTest, PolicyHeadersReachTheMainWindowHooksOncePerNotification) {
    auto delegate = std::make_shared<HookRecordingDelegate>();
    // The delegate gets the fixture's config, settings and manager before it is installed, so
    // whatever looks them up through the installed object finds the same ones as before.
    delegate->setConfig(config_);
    delegate->setSettings(settings_);
    delegate->setCalDataManger(manager_);
    delegate->setConfigDefine(commonAppDelegate::configDefine());
    commonAppDelegate::setObject(delegate);
    // A missing value is posted as an empty dictionary and not as a key without content, so the
    // receiver has to cope with the key being absent.
    auto post = [](const char* name, const char* key, const std::optional<std::string>& value) {
        ns::NotificationCenter::defaultCenter().post(
            name, nullptr, value ? ns::Value::dictionary({{key, *value}}) : ns::Value::dictionary());
    };
    struct Case {
        const char* name;
        const char* key;
        std::optional<std::string> value;
        int memo;
        int chat;
    };
    const std::vector<Case> cases = {
        {"NOTIFICATION_USE_NEW_MEMO_UI", "useNewMemoUI", "2.0", 1, 0},
        {"NOTIFICATION_USE_NEW_MEMO_UI", "useNewMemoUI", "1.0", 1, 0},
        {"NOTIFICATION_USE_NEW_MEMO_UI", "useNewMemoUI", std::nullopt, 1, 0},
        {"NOTIFICATION_CURRENT_SERVER_VERSION", "currentServerVersion", "2.5", 1, 1},
        {"NOTIFICATION_CURRENT_SERVER_VERSION", "currentServerVersion", "1.0", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.value_or("(none)"));
        // The counters start from zero for each post, so a hook called twice shows as 2 and cannot
        // hide in a running total.
        delegate->memo = 0;
        delegate->chat = 0;
        post(c.name, c.key, c.value);
        EXPECT_EQ(delegate->memo, c.memo);
        EXPECT_EQ(delegate->chat, c.chat);
    }
    // Puts the fixture's own delegate back, as the installed object is global state that outlasts
    // this test body.
    commonAppDelegate::setObject(delegate_);
}

}  // namespace
